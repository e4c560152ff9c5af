#pragma once
// The one-time decision whether the running executable is the game build whose addresses the
// native bridge uses (checkGameExecutable, declared in native.h), and whether its own save
// routine may be called. These read game memory in the fault guard without the nativeSupported
// gate, which is still false while the check runs.

#include <cstdint>

const uint32_t EXPECTED_TIMESTAMP = 0x427101CA;
const uint32_t EXPECTED_ENTRY_RVA = 0x424570;
const uint8_t SAVE_SETTINGS_PROLOGUE[8] = {0x83, 0xEC, 0x0C, 0x56, 0x57, 0x8B, 0xF9, 0xE8};
const uint32_t PERSISTENCE_ROUTINE = 0x57C8F0;
const uint8_t PERSISTENCE_ROUTINE_PROLOGUE[8] = {0x83, 0xEC, 0x44, 0x56, 0x57, 0x8B, 0xF9, 0xE8};

struct ImageHeaderInfo {
    bool valid; // both signatures matched
    uint32_t timeDateStamp;
    uint32_t entryPointRva;
};

// Reads the time stamp and entry point of the image at base; false on a fault or a wrong signature.
bool readImageHeader(uint32_t base, ImageHeaderInfo& out);
// The five core settings hold values the expected build can hold.
bool probeCoreLayout();
// The 8 code bytes at address equal pattern.
bool prologueMatches(uint32_t address, const uint8_t (&pattern)[8]);
