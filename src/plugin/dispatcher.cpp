/*
 * Runs the commands the bridge has queued, on the game thread. drainCommands takes them from the
 * command queue, at most 32 per call, and runCommand switches on the kind. Setting and binding
 * commands that carry a request id record a result. A setting command always forces a state
 * snapshot refresh; a binding command forces one only when it carries a request id. Pages can then
 * see the outcome without waiting for the next regular refresh.
 */
#include "plugin/dispatcher.h"

#include "core/command_queue.h"
#include "core/game_window.h"
#include "core/plugin_state.h"
#include "core/preferences_file.h"
#include "core/request_results.h"
#include "log/log_file.h"
#include "log/log_text.h"
#include "native/confirmations.h"
#include "native/native.h"
#include "plugin/state_refresh.h"
#include "screens/screens.h"

namespace {

const int MAX_COMMANDS_PER_TICK = 32;

void runCommand(const BridgeCommand& command) {
    switch (command.kind) {
    case CONTINUE:
        closePauseMenu();
        break;
    case MAP:
        logLine("[MENU] Native map requested.");
        closePauseMenu();
        // Set before the game's menu starts, so the keyboard hook already leaves ESC to the game.
        native.nativeMapActive.exchange(1);
        // If the game menu cannot be started, the flag is dropped and the pause menu comes back;
        // failures after the start are handled by watchNativeMap.
        if (!startNativeMap()) {
            native.nativeMapActive.exchange(0);
            openPauseMenu();
        }
        break;
    case EXIT: {
        logLine("[MENU] Exit confirmed by user.");
        // findGameWindow fills in the window of this process; WM_CLOSE is posted, so the close
        // happens later on the window's own thread.
        GameWindowSearch search = {GetCurrentProcessId(), nullptr};
        findGameWindow(&search);
        if (search.window) PostMessageW(search.window, WM_CLOSE, 0, 0);
        else logLine("[MENU] ERROR: game window not found for WM_CLOSE.");
        break;
    }
    case RESET_CONTROLS:
        if (!native.nativeSupported) break;
        if (resetControls()) {
            // Saved only after a successful reset.
            saveGameSettings();
            logLine("[NATIVE] Controls reset to GTA defaults and saved.");
        } else {
            logLine("[NATIVE] EXCEPTION in ReinitControls.");
        }
        break;
    case CAPTURE_ON:
        // The key is cleared before capture starts, so a key left from an earlier capture is never
        // reported; value 2 means mouse, any other value keyboard.
        capture.capturedKey.exchange(-1);
        capture.captureMode.exchange(command.value == 2 ? 2 : 1);
        logLine(command.value == 2 ? "[CAPTURE] Mouse capture enabled." : "[CAPTURE] Keyboard capture enabled.");
        break;
    case CAPTURE_OFF:
        // Mode off before the key is cleared.
        capture.captureMode.exchange(0);
        capture.capturedKey.exchange(-1);
        logLine("[CAPTURE] Capture disabled.");
        break;
    case LOADING_HIDE:
        requestLoadingHide();
        break;
    case SETTING: {
        bool applied = applySetting(command.name, command.value);
        if (!applied) logLine("[NATIVE] Setting rejected/unsupported: " + escapeForLog(command.name));
        // A result is recorded only for a non-zero request.
        if (command.request) recordResult(settingResult(command.request, command.name, applied));
        refreshStateSnapshot(true);
        break;
    }
    case BIND: {
        if (!native.nativeSupported) {
            // Unsupported: a failed result with empty before and after tables.
            if (command.request) recordResult(bindResult(command.request, (uint32_t)command.action, false, {}, {}));
            break;
        }
        BindingTable before, after;
        // The before table is read only when a result will be recorded.
        if (command.request) readBindingTable(&before);
        bool applied = bindAction((uint32_t)command.action, (uint32_t)command.type, command.key);
        if (applied) {
            saveGameSettings();
            logLine("[NATIVE] Binding saved: action=" + std::to_string(command.action) +
                    " type=" + std::to_string(command.type) + " key=" + std::to_string((uint32_t)command.key));
        }
        if (command.request) {
            readBindingTable(&after);
            recordResult(bindResult(command.request, (uint32_t)command.action, applied, before, after));
            refreshStateSnapshot(true);
        }
        break;
    }
    case SAVE_PREFERENCES:
        savePreferences();
        break;
    default:
        break;  // unknown kinds are dropped but still take their place in the tick
    }
}

} // namespace

void drainCommands() {
    BridgeCommand command;
    // count rises only for a command actually taken: with 40 queued, 32 run now and 8 on the next
    // call.
    for (int count = 0; count < MAX_COMMANDS_PER_TICK && takeCommand(&command);) {
        ++count;
        runCommand(command);
    }
}
