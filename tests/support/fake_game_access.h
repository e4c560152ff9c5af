#pragma once
// A substitute for the game access layer, for unit tests of the layers above it that run in a
// plain test process: the same operations (native/game_access.h), over memory kept by address
// (bytes never written read as 0) and a record of the routine calls. Link the object library
// tavrin_fake_game_access into a test and it takes the place of the real layer.
// Reads and writes keep the real gate: false while nativeSupported is false.

#include <cstdint>
#include <string>
#include <vector>

// Forgets all memory, calls, faults and modes; the video system is ready, with no modes.
void fakeGameReset();
void fakeGameSetInt32(uint32_t address, int32_t value);
void fakeGameSetFloat(uint32_t address, float value);
void fakeGameSetByte(uint32_t address, uint8_t value);
int32_t fakeGameInt32(uint32_t address);
float fakeGameFloat(uint32_t address);
uint8_t fakeGameByte(uint32_t address);
// Any read or write touching this address faults (false; reads leave the preset).
void fakeGameFaultAt(uint32_t address);
// The routine of this name (as recorded below) faults: the call is recorded, then false.
void fakeGameFaultRoutine(const std::string& name);
void fakeGameSetVideoReady(bool ready);
void fakeGameSetVideoModes(const std::vector<std::pair<int32_t, int32_t>>& modes);
// Calls in order, e.g. "SaveSettings()", "SetKeyBinding(5, 87, 1)", "ApplySfxVolume(64)",
// "VideoModeInfo(3)".
std::vector<std::string> fakeGameCalls();
void fakeGameClearCalls();
