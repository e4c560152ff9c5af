/*
 * Drives real keyboard input through the desktop for keyboard hook tests. HookedGame reuses one
 * game-class window whose window procedure is replaced by recordingWindowProc, which records key
 * messages before passing every message on. Constructing shuts down any running plug-in, starts it
 * with the fake host, waits for the hook's log line and brings the window to the front.
 * Destruction shuts it down and resets shared state. sendKey and pressKey inject input with
 * SendInput, waitUntil pumps messages while polling, and settle uses a marker key to know earlier
 * input has arrived.
 */
#include "key_desktop.h"

#include "core/game_window.h"
#include "core/plugin_state.h"
#include "fake_host.h"
#include "log/log_file.h"
#include "log_reader.h"
#include "plugin/exports.h"
#include "test_windows.h"

namespace {

// Never bound by the game and unknown to every rule of the hook.
const WORD MARKER_VK = VK_F24;

// Filled by the window procedure on this thread as messages are pumped; shared by every
// HookedGame.
std::vector<KeyMessage> receivedKeys;
WNDPROC originalWindowProc = nullptr;
// One window for all tests: under Wine, creating and destroying a foreground window costs seconds.
HWND recordingWindow = nullptr;

LRESULT CALLBACK recordingWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Only the four key messages are recorded; every message still goes to the original procedure.
    if (message == WM_KEYDOWN || message == WM_KEYUP || message == WM_SYSKEYDOWN || message == WM_SYSKEYUP)
        receivedKeys.push_back({message, wParam});
    return CallWindowProcW(originalWindowProc, window, message, wParam, lParam);
}

} // namespace

// Pumps before each check so pending messages count, and unsigned tick subtraction survives the
// counter wrapping. Between checks it waits at most 10 ms or until input or a message arrives.
bool waitUntil(const std::function<bool()>& condition, DWORD timeoutMs) {
    DWORD start = GetTickCount();
    for (;;) {
        pumpMessages();
        if (condition()) return true;
        if (GetTickCount() - start >= timeoutMs) return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
}

void sendKey(WORD vk, bool down, WORD scan, DWORD flags) {
    INPUT input = {};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = vk;
    input.ki.wScan = scan;
    // A key-up adds KEYEVENTF_KEYUP to the caller's flags.
    input.ki.dwFlags = flags | (down ? 0 : KEYEVENTF_KEYUP);
    SendInput(1, &input, sizeof input);
}

void pressKey(WORD vk, WORD scan, DWORD flags) {
    sendKey(vk, true, scan, flags);
    sendKey(vk, false, scan, flags);
}

HookedGame::HookedGame() {
    // A plug-in left running is shut down first, so the start below installs the hook anew.
    if (lifecycle.initialized.load()) cef_quit();
    if (!recordingWindow) {
        recordingWindow = createTestWindow(GAME_WINDOW_CLASS, true);
        if (!recordingWindow) return;
        originalWindowProc =
            (WNDPROC)SetWindowLongPtrW(recordingWindow, GWLP_WNDPROC, (LONG_PTR)recordingWindowProc);
    }
    window = recordingWindow;
    cef_initialize(&fakeHostApi);
    bool hooked = waitUntil([] { return countLogMessage("[KEYBOARD] Low-level hook installed.") == 1; });
    // Ready only when the hook line was seen once and the window holds both foreground and focus.
    ready = hooked && bringToFront();
    // Drops keys recorded during setup.
    clearReceived();
}

HookedGame::~HookedGame() {
    cef_quit();
    // Nothing of one test's state leaks into the next.
    capture = CaptureState{};
    menu = MenuState{};
    native.nativeMapActive = 0;
    pumpMessages();
}

bool HookedGame::bringToFront() {
    SetForegroundWindow(window);
    SetFocus(window);
    HWND target = window;
    return waitUntil([target] { return GetForegroundWindow() == target && GetFocus() == target; });
}

std::vector<KeyMessage> HookedGame::received() const {
    return receivedKeys;
}

void HookedGame::clearReceived() {
    receivedKeys.clear();
}

bool HookedGame::settle() {
    size_t before = receivedKeys.size();
    // The marker arrives after anything sent before it, so seeing its key-up last means earlier
    // input has been delivered.
    pressKey(MARKER_VK);
    bool arrived = waitUntil([] {
        return !receivedKeys.empty() && receivedKeys.back() == KeyMessage{WM_KEYUP, MARKER_VK};
    });
    // Keeps the messages from before the marker and drops the marker's own; returns false if its
    // key-up never came within the wait.
    std::vector<KeyMessage> kept(receivedKeys.begin(), receivedKeys.begin() + before);
    for (size_t i = before; i < receivedKeys.size(); ++i)
        if (receivedKeys[i].vk != MARKER_VK) kept.push_back(receivedKeys[i]);
    receivedKeys = kept;
    return arrived;
}

std::vector<std::string> taggedLogLines(const std::string& tag) {
    // The hook's lines wait for the log writer thread: whatever the hook has handed off is written first.
    writeWaitingLogLines();
    std::vector<std::string> lines;
    for (const std::string& message : logMessages())
        if (message.compare(0, tag.size(), tag) == 0) lines.push_back(message);
    return lines;
}
