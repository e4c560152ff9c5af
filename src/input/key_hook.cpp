// The low-level keyboard hook: ESC becomes a pause-menu request, and keys are captured for binding.
//
// Windows calls it on the keyboard thread, inside that thread's GetMessageW, for every key event of
// the desktop, and holds the event until it returns; a hook that takes longer than
// LowLevelHooksTimeout (at most 1 s) is skipped, and on Windows 7 and later removed without a word.
// So it never waits. What it may call, and nothing else:
//   - atomic loads, exchanges, compare-exchanges and increments of the shared flags and counters;
//   - the system calls of the foreground test (GetForegroundWindow, GetWindowThreadProcessId,
//     GetCurrentProcessId), MapVirtualKeyW (toGameKeyCode) and CallNextHookEx;
//   - deferLogLine, which hands a line composed on the stack to the log writer thread without a
//     lock, a file or the heap (at most one SetEvent).
// No logLine (it takes the log's lock, which another thread may hold for as long as a disk or a
// scanner holds a write), no file, no heap, no lock. An ordinary key costs one atomic read and a
// few comparisons before it is handed on.
//
// Each line is handed off before the state it reports changes, so that a line another thread logs
// because of that change (the game thread's "[MENU] OPEN" after an ESC request) comes after it.

#include "input/keyboard.h"

#include "core/plugin_state.h"
#include "log/log_handoff.h"

namespace {

// Any window of our own process in front counts as the game having the keyboard.
bool gameHasForeground() {
    HWND foreground = GetForegroundWindow();
    if (!foreground) return false;
    DWORD processId = 0;
    GetWindowThreadProcessId(foreground, &processId);
    return processId == GetCurrentProcessId();
}

void deferLine(const char* message) {
    ShortLine line;
    deferLogLine(line.add(message));
}

// One request per press: auto-repeat key-downs find the latch set and are only withheld.
LRESULT requestFromEsc(bool keyDown, bool keyUp, const char* message) {
    if (keyDown) {
        int32_t released = 0;
        if (menu.escKeyHeld.compare_exchange_strong(released, 1)) {
            deferLine(message);
            menu.escRequestPending.exchange(1);
        }
    } else if (keyUp) {
        menu.escKeyHeld.exchange(0);
    }
    return 1;
}

// Keyboard capture: every key-down is offered to the page, and nothing reaches the game.
LRESULT captureKey(const KBDLLHOOKSTRUCT* event, bool keyDown) {
    if (!keyDown) return 1;
    int32_t key = toGameKeyCode(event);
    ShortLine line;
    if (key < 0) {
        deferLogLine(line.add("[CAPTURE] Unsupported VK=").addUnsigned(event->vkCode).add(" scan=").addUnsigned(event->scanCode));
        return 1;
    }
    deferLogLine(line.add("[CAPTURE] Native keyboard key captured. vk=").addUnsigned(event->vkCode).add(" scan=")
                     .addUnsigned(event->scanCode).add(" rs=").addSigned(key));
    // The key before the counter: a reader that sees the new count never pairs it with an old key.
    capture.capturedKey.exchange(key);
    capture.capturedKeyCounter.fetch_add(1);
    return 1;
}

} // namespace

LRESULT CALLBACK keyboardHookProc(int code, WPARAM wParam, LPARAM lParam) {
    const KBDLLHOOKSTRUCT* event = reinterpret_cast<const KBDLLHOOKSTRUCT*>(lParam);
    if (code != HC_ACTION || !event) return CallNextHookEx(threads.keyboardHook, code, wParam, lParam);

    int32_t mode = capture.captureMode.load();
    bool isEsc = event->vkCode == VK_ESCAPE;
    // The common case: no capture and not ESC.
    if (mode == 0 && !isEsc) return CallNextHookEx(threads.keyboardHook, code, wParam, lParam);

    bool keyDown = wParam == WM_KEYDOWN || wParam == WM_SYSKEYDOWN;
    bool keyUp = wParam == WM_KEYUP || wParam == WM_SYSKEYUP;

    if (mode != 0 && native.nativeMapActive.load() == 0 && gameHasForeground()) {
        if (isEsc) {
            if (keyDown) {
                deferLine("[CAPTURE] Cancelled by ESC.");
                capture.captureCancelCounter.fetch_add(1);
                capture.captureMode.exchange(0);
                capture.capturedKey.exchange(-1);
            }
            return 1;
        }
        if (mode == 1 && (keyDown || keyUp)) return captureKey(event, keyDown);
        // Mouse capture leaves every other key to the game.
    }

    // ESC is withheld while the pause menu owns it, unless the game's own menu is in control.
    if (isEsc && native.nativeMapActive.load() == 0 && gameHasForeground()) {
        if (menu.menuOpen.load() != 0) return requestFromEsc(keyDown, keyUp, "[ESC] Close pause menu request.");
        if (menu.escEnabled.load() != 0) return requestFromEsc(keyDown, keyUp, "[ESC] Open pause menu request.");
    }
    return CallNextHookEx(threads.keyboardHook, code, wParam, lParam);
}
