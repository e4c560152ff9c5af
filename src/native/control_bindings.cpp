/*
 * Changes one binding slot through the game's own routines, in the order the game uses them, and
 * resets all controls through the game. Each routine call is guarded. A fault at any step stops
 * the change, logs it and returns false, and a later step is never reached.
 */
#include "native/control_bindings.h"

#include <string>

#include "core/plugin_state.h"
#include "log/log_file.h"
#include "native/game_access.h"
#include "native/native.h"

bool bindAction(uint32_t action, uint32_t type, int32_t key) {
    if (!native.nativeSupported || action >= ACTION_COUNT || type > 2) return false;
    // A key of 0 or NO_KEY_CODE means the slot is only emptied: the free step and the bind step
    // are both skipped, and just the clear runs.
    bool binds = key != 0 && key != NO_KEY_CODE;

    // The game's own rules: free the key from whatever action holds it, empty the slot, then bind.
    if (binds && !gameDeleteMatchingActionInitiators((int32_t)action, key, (int32_t)type)) {
        logLine("[NATIVE] EXCEPTION in DeleteMatchingActionInitiators.");
        return false;
    }
    // Clearing runs for every valid request. If it faults, changed is false, the bind step is not
    // attempted and the request is refused.
    bool changed = gameClearBinding((int32_t)action, (int32_t)type);
    if (changed && binds) {
        // Slot 2 is the mouse slot, and the mouse routine takes no slot argument. Slots 0 and 1 go
        // to the keyboard routine with their slot number.
        changed = type == 2 ? gameSetMouseBinding((int32_t)action, key)
                            : gameSetKeyBinding((int32_t)action, key, (int32_t)type);
    }
    if (!changed) {
        logLine("[NATIVE] EXCEPTION while changing binding.");
        return false;
    }
    logLine("[NATIVE] Binding applied by GTA rules: action=" + std::to_string((int32_t)action) +
            " type=" + std::to_string((int32_t)type) + " key=" + std::to_string((uint32_t)key));
    return true;
}

bool resetControls() {
    return gameReinitControls();
}
