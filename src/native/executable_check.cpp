// Decides once, at start-up, whether the game's memory may be used, and whether its save routine
// is the original one.
#include "native/executable_check.h"

#include <windows.h>

#include <string>

#include "core/plugin_state.h"
#include "log/log_file.h"
#include "log/log_text.h"
#include "native/fault_guard.h"
#include "native/game_access.h"
#include "native/native.h"

namespace {

// Four of the five values probeCoreLayout reads, at their places in the expected build; the fifth
// is MENU_ACTIVE_FLAG.
const uint32_t BRIGHTNESS_ADDRESS = 0xBA6784;
const uint32_t DRAW_DISTANCE_ADDRESS = 0xBA6788;
const uint32_t SFX_VOLUME_ADDRESS = 0xBA6797;
const uint32_t MUSIC_VOLUME_ADDRESS = 0xBA6798;
// Wider than what the settings ever write, so that any value the game can hold passes.
const uint32_t MAX_BRIGHTNESS = 0x800;
// Both bounds are exclusive in probeCoreLayout: exactly 0.05 or 20.0 fails.
const float MIN_DRAW_DISTANCE = 0.05f;
const float MAX_DRAW_DISTANCE = 20.0f;
// A volume byte above 64 fails the layout check.
const uint8_t MAX_VOLUME = 64;

template <typename T>
T readRaw(uint32_t address) {
    // The volatile read forces each access to happen where it is written, inside the guarded body.
    return *reinterpret_cast<const volatile T*>(static_cast<uintptr_t>(address));
}

} // namespace

bool readImageHeader(uint32_t base, ImageHeaderInfo& out) {
    // out is reset first, so on any failure the caller sees valid as false and zero fields.
    out = ImageHeaderInfo{};
    ImageHeaderInfo info = {};
    // The fields are gathered in a local and copied out only on full success, so a fault midway
    // never leaves a partial header in out.
    bool read = guarded([&] {
        // An early return leaves the lambda normally, so guarded still reports true; info.valid is
        // what tells a wrong signature apart.
        if (readRaw<uint16_t>(base) != IMAGE_DOS_SIGNATURE) return;
        // The 32-bit value at offset 0x3C of the DOS header is the offset of the NT headers.
        // Within them, +8 is the file header's time stamp and +0x28 is the optional header's
        // entry-point RVA.
        uint32_t headers = base + static_cast<uint32_t>(readRaw<int32_t>(base + 0x3C));
        if (readRaw<uint32_t>(headers) != IMAGE_NT_SIGNATURE) return;
        info.timeDateStamp = readRaw<uint32_t>(headers + 8);
        info.entryPointRva = readRaw<uint32_t>(headers + 0x28);
        info.valid = true;
    });
    if (!read || !info.valid) return false;
    out = info;
    return true;
}

bool probeCoreLayout() {
    uint32_t brightness = 0;
    float drawDistance = 0;
    uint8_t sfxVolume = 0, musicVolume = 0, menuActive = 0;
    // All five reads share one guard: a fault on any of them makes read false and the check fails.
    bool read = guarded([&] {
        brightness = readRaw<uint32_t>(BRIGHTNESS_ADDRESS);
        drawDistance = readRaw<float>(DRAW_DISTANCE_ADDRESS);
        sfxVolume = readRaw<uint8_t>(SFX_VOLUME_ADDRESS);
        musicVolume = readRaw<uint8_t>(MUSIC_VOLUME_ADDRESS);
        menuActive = readRaw<uint8_t>(MENU_ACTIVE_FLAG);
    });
    if (!read) return false;
    // Each value must lie in the range the expected build can hold; any value outside it is taken
    // as a different memory layout.
    if (brightness > MAX_BRIGHTNESS) return false;
    // Written so that a NaN fails.
    if (!(drawDistance > MIN_DRAW_DISTANCE && drawDistance < MAX_DRAW_DISTANCE)) return false;
    if (sfxVolume > MAX_VOLUME) return false;
    if (musicVolume > MAX_VOLUME) return false;
    // The menu flag must be 0 or 1.
    if (menuActive > 1) return false;
    return true;
}

bool prologueMatches(uint32_t address, const uint8_t (&pattern)[8]) {
    bool matches = false;
    bool read = guarded([&] {
        // The loop stops at the first byte that differs. A fault while reading also gives false,
        // through read.
        for (int i = 0; i < 8; i++) {
            if (readRaw<uint8_t>(address + i) != pattern[i]) return;
        }
        matches = true;
    });
    return read && matches;
}

bool checkGameExecutable() {
    HMODULE module = GetModuleHandleW(nullptr);
    if (!module) {
        logLine("[NATIVE] ERROR: GetModuleHandle(nullptr) failed.");
        return false;
    }
    uint32_t base = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(module));
    // Every fixed address in the bridge assumes the image is loaded at 0x400000, so an image
    // loaded anywhere else is rejected.
    if (base != GAME_IMAGE_BASE) {
        logLine("[NATIVE] Unsupported image base: 0x" + upperHex(base));
        return false;
    }
    ImageHeaderInfo header = {};
    // This read goes through readRaw rather than GameAccess, because nativeSupported is still
    // false and GameAccess would refuse it.
    if (!readImageHeader(GAME_IMAGE_BASE, header)) {
        logLine("[NATIVE] Exception or invalid PE headers.");
        return false;
    }
    // A patched or repacked build still has the same memory layout; only noted.
    if (header.timeDateStamp != EXPECTED_TIMESTAMP) logLine("[NATIVE] NOTE: patched timestamp 0x" + upperHex(header.timeDateStamp));
    if (header.entryPointRva != EXPECTED_ENTRY_RVA) logLine("[NATIVE] NOTE: patched entry RVA 0x" + upperHex(header.entryPointRva));
    // Only the base, the headers and the layout probe can reject the game. A different time stamp
    // or entry point is logged and the check goes on.
    if (!probeCoreLayout()) {
        logLine("[NATIVE] Core GTA memory layout check failed.");
        return false;
    }
    // Saving is allowed only when both of the game's save routines are unchanged.
    native.persistenceAvailable = prologueMatches(SAVE_SETTINGS_ROUTINE, SAVE_SETTINGS_PROLOGUE) &&
                           prologueMatches(PERSISTENCE_ROUTINE, PERSISTENCE_ROUTINE_PROLOGUE);
    logLine("[NATIVE] Core GTA memory layout accepted.");
    logLine(std::string("[NATIVE] settings persistence=") + (native.persistenceAvailable ? "YES" : "NO (session only)"));
    return true;
}
