/*
 * Writes changed game settings to disk once per burst of changes. flushSettingsSave waits until
 * 200 ms have passed since the last successful applySetting. It then calls saveGameSettings, which
 * runs the game's save routine only when persistence is available.
 */
#include <string>

#include "core/clock.h"
#include "core/plugin_state.h"
#include "log/log_file.h"
#include "native/game_access.h"
#include "native/native.h"

namespace {
const uint64_t SAVE_DEBOUNCE_MS = 200;
}

bool saveGameSettings() {
    if (!native.nativeSupported || !native.persistenceAvailable) return false;
    if (!gameSaveSettings()) {
        logLine("[NATIVE] EXCEPTION in SaveSettings.");
        return false;
    }
    return true;
}

void flushSettingsSave() {
    if (!native.nativeSupported || !native.settingsDirty) return;
    // A change at tick 1000 is skipped at 1150 and saved at 1200.
    if (tickNow() - native.settingsDirtyTick < SAVE_DEBOUNCE_MS) return;
    // Cleared first: a change that lands during the save marks the settings again.
    native.settingsDirty = false;
    if (native.persistenceAvailable) {
        logLine("[NATIVE] Saving changed GTA settings...");
        bool saved = saveGameSettings();
        logLine(std::string("[NATIVE] Settings persisted. save=") + (saved ? "YES" : "NO"));
    } else {
        logLine("[NATIVE] Settings applied for current session (persistence helper is patched).");
    }
}
