/*
 * Fakes the game access layer for tests: the game read and write functions work on a sparse
 * per-byte map, and the game routine functions append a text line to a call log. Every read and
 * write first checks native.nativeSupported and the fault set, and touches the map only when both
 * allow it. Routine functions record the call and then fail only when their name has been marked
 * faulty. The video mode functions also depend on videoReady. Tests set state through the
 * fakeGame* helpers, which skip the gate and the faults, and call fakeGameReset between cases.
 */
#include "fake_game_access.h"

#include <cstring>
#include <map>
#include <set>

#include "core/plugin_state.h"
#include "native/game_access.h"

namespace {

// One entry per byte address, filled byte by byte in the host's order, so a 4-byte value stored at
// 0x100 takes keys 0x100 to 0x103.
std::map<uint32_t, uint8_t> memory;
std::set<uint32_t> faultingAddresses;
std::set<std::string> faultingRoutines;
std::vector<std::string> calls;
std::vector<std::pair<int32_t, int32_t>> videoModes;
bool videoReady = true;

// A range faults when any one of its bytes is marked: with a fault at 0x104, a 4-byte access at
// 0x101 fails but one at 0x100 succeeds.
bool touchesFault(uint32_t address, size_t size) {
    for (size_t i = 0; i < size; i++)
        if (faultingAddresses.count(address + static_cast<uint32_t>(i))) return true;
    return false;
}

void store(uint32_t address, const void* bytes, size_t size) {
    for (size_t i = 0; i < size; i++) memory[address + static_cast<uint32_t>(i)] = static_cast<const uint8_t*>(bytes)[i];
}

// Bytes that were never stored come back as 0.
void load(uint32_t address, void* bytes, size_t size) {
    for (size_t i = 0; i < size; i++) {
        auto found = memory.find(address + static_cast<uint32_t>(i));
        static_cast<uint8_t*>(bytes)[i] = found == memory.end() ? 0 : found->second;
    }
}

template <typename T>
bool readValue(uint32_t address, T& out) {
    // The checks come before load, so a failed read leaves out exactly as the caller set it.
    if (!native.nativeSupported || touchesFault(address, sizeof(T))) return false;
    load(address, &out, sizeof(T));
    return true;
}

template <typename T>
bool writeValue(uint32_t address, T value) {
    // A refused write leaves the map unchanged.
    if (!native.nativeSupported || touchesFault(address, sizeof(T))) return false;
    store(address, &value, sizeof(T));
    return true;
}

// Builds the log line, e.g. {5, 87, 1} gives "SetKeyBinding(5, 87, 1)". The line is recorded even
// when the routine faults. Routines do not check nativeSupported.
bool routine(const std::string& name, const std::vector<int32_t>& args = {}) {
    std::string call = name + "(";
    for (size_t i = 0; i < args.size(); i++) call += (i ? ", " : "") + std::to_string(args[i]);
    calls.push_back(call + ")");
    return faultingRoutines.count(name) == 0;
}

} // namespace

void fakeGameReset() {
    memory.clear();
    faultingAddresses.clear();
    faultingRoutines.clear();
    calls.clear();
    videoModes.clear();
    videoReady = true;
}

// These test-side accessors ignore nativeSupported and the fault set, so presets can be placed at
// faulting addresses.
void fakeGameSetInt32(uint32_t address, int32_t value) { store(address, &value, 4); }
void fakeGameSetFloat(uint32_t address, float value) { store(address, &value, 4); }
void fakeGameSetByte(uint32_t address, uint8_t value) { store(address, &value, 1); }
int32_t fakeGameInt32(uint32_t address) { int32_t v; load(address, &v, 4); return v; }
float fakeGameFloat(uint32_t address) { float v; load(address, &v, 4); return v; }
uint8_t fakeGameByte(uint32_t address) { uint8_t v; load(address, &v, 1); return v; }
void fakeGameFaultAt(uint32_t address) { faultingAddresses.insert(address); }
void fakeGameFaultRoutine(const std::string& name) { faultingRoutines.insert(name); }
void fakeGameSetVideoReady(bool ready) { videoReady = ready; }
void fakeGameSetVideoModes(const std::vector<std::pair<int32_t, int32_t>>& modes) { videoModes = modes; }
std::vector<std::string> fakeGameCalls() { return calls; }
void fakeGameClearCalls() { calls.clear(); }

bool gameReadInt32(uint32_t address, int32_t& out) { return readValue(address, out); }
bool gameReadFloat(uint32_t address, float& out) { return readValue(address, out); }
bool gameReadByte(uint32_t address, uint8_t& out) { return readValue(address, out); }
bool gameReadBytes(uint32_t address, void* out, uint32_t size) {
    if (!native.nativeSupported || touchesFault(address, size)) return false;
    load(address, out, size);
    return true;
}
bool gameWriteInt32(uint32_t address, int32_t value) { return writeValue(address, value); }
bool gameWriteFloat(uint32_t address, float value) { return writeValue(address, value); }
bool gameWriteByte(uint32_t address, uint8_t value) { return writeValue(address, value); }

bool gameSaveSettings() { return routine("SaveSettings"); }
bool gameStartMenu() { return routine("StartMenu"); }
bool gameSwitchMenuPage(int32_t page) { return routine("SwitchMenuPage", {page}); }
bool gameReinitControls() { return routine("ReinitControls"); }
bool gameDeleteMatchingActionInitiators(int32_t action, int32_t key, int32_t type) {
    return routine("DeleteMatchingActionInitiators", {action, key, type});
}
bool gameClearBinding(int32_t action, int32_t type) { return routine("ClearBinding", {action, type}); }
bool gameSetMouseBinding(int32_t action, int32_t key) { return routine("SetMouseBinding", {action, key}); }
bool gameSetKeyBinding(int32_t action, int32_t key, int32_t type) { return routine("SetKeyBinding", {action, key, type}); }
// The uint8_t widens to int32_t in the argument list, so a volume of 64 is logged as "64" and not
// as a character.
bool gameApplySfxVolume(uint8_t volume) { return routine("ApplySfxVolume", {volume}); }
bool gameApplyMusicVolume(uint8_t volume) { return routine("ApplyMusicVolume", {volume}); }

bool gameVideoModeCount(int32_t& count) {
    // When the video system is not ready, the call fails before anything is recorded.
    if (!videoReady) return false;
    if (!routine("VideoModeCount")) return false;
    count = static_cast<int32_t>(videoModes.size());
    return true;
}

bool gameVideoModeInfo(int32_t index, int32_t& width, int32_t& height) {
    if (!videoReady) return false;
    // The call is recorded before the range check, so an out-of-range index still shows in the
    // log. It then returns false and leaves width and height untouched.
    if (!routine("VideoModeInfo", {index})) return false;
    if (index < 0 || index >= static_cast<int32_t>(videoModes.size())) return false;
    width = videoModes[index].first;
    height = videoModes[index].second;
    return true;
}
