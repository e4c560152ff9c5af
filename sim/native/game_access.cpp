// The plug-in's game access layer (native/game_access.h) over the simulated game. The game's memory
// lies at its own addresses in the module's memory, so reads and writes are plain; the one fault
// the simulator can make is a write to the settings' pages while they are read-only, which fails as
// the guarded write in the game does. Reads and writes keep the real gate on nativeSupported.
#include "native/game_access.h"

#include <cstring>

#include "core/plugin_state.h"
#include "game.h"

namespace {

template <typename T>
bool readPlain(uint32_t address, T& out) {
    if (!native.nativeSupported) return false;
    memcpy(&out, reinterpret_cast<const void*>(static_cast<uintptr_t>(address)), sizeof out);
    return true;
}

template <typename T>
bool writePlain(uint32_t address, T value) {
    if (!native.nativeSupported) return false;
    if (simSettingsReadOnly() && simInSettingsPage(address)) return false;
    memcpy(reinterpret_cast<void*>(static_cast<uintptr_t>(address)), &value, sizeof value);
    return true;
}

bool videoReady() {
    int32_t ready = 0;
    memcpy(&ready, reinterpret_cast<const void*>(static_cast<uintptr_t>(VIDEO_READY_POINTER)), sizeof ready);
    return ready != 0;
}

} // namespace

bool gameReadInt32(uint32_t address, int32_t& out) { return readPlain(address, out); }
bool gameReadFloat(uint32_t address, float& out) { return readPlain(address, out); }
bool gameReadByte(uint32_t address, uint8_t& out) { return readPlain(address, out); }
bool gameWriteInt32(uint32_t address, int32_t value) { return writePlain(address, value); }
bool gameWriteFloat(uint32_t address, float value) { return writePlain(address, value); }
bool gameWriteByte(uint32_t address, uint8_t value) { return writePlain(address, value); }

// The game's routines are called without the gate, as the real layer calls them.
bool gameSaveSettings() { simSaveSettings(); return true; }
bool gameStartMenu() { simStartMenu(); return true; }
bool gameSwitchMenuPage(int32_t page) { simSwitchMenuPage(page); return true; }
bool gameReinitControls() { simReinitControls(); return true; }

bool gameDeleteMatchingActionInitiators(int32_t action, int32_t key, int32_t type) {
    simDeleteMatchingActionInitiators(action, key, type);
    return true;
}

bool gameClearBinding(int32_t action, int32_t type) {
    simClearBinding(action, type);
    return true;
}

bool gameSetMouseBinding(int32_t action, int32_t key) {
    simSetMouseBinding(action, key);
    return true;
}

bool gameSetKeyBinding(int32_t action, int32_t key, int32_t type) {
    simSetKeyBinding(action, key, type);
    return true;
}

bool gameApplySfxVolume(uint8_t volume) {
    simApplySfxVolume(volume);
    return true;
}

bool gameApplyMusicVolume(uint8_t volume) {
    simApplyMusicVolume(volume);
    return true;
}

bool gameVideoModeCount(int32_t& count) {
    if (!videoReady()) return false;
    count = simVideoModeCount();
    return true;
}

bool gameVideoModeInfo(int32_t index, int32_t& width, int32_t& height) {
    if (!videoReady()) return false;
    int32_t record[VIDEO_MODE_RECORD_SIZE / 4] = {};
    if (simVideoModeInfo(record, index) == 0) return false;
    width = record[0];
    height = record[1];
    return true;
}

bool gameReadBytes(uint32_t address, void* out, uint32_t size) {
    if (!native.nativeSupported) return false;
    memcpy(out, reinterpret_cast<const void*>(static_cast<uintptr_t>(address)), size);
    return true;
}
