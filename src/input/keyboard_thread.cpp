// The keyboard thread: Windows calls a low-level hook only on the thread that installed it, and only
// while that thread waits for messages, so this thread does nothing else. While its hook is in
// place it never waits for the log either (a key event cannot reach the hook while the thread is
// blocked): its lines go to the log writer thread, which it starts first and stops last.

#include "input/keyboard.h"

#include <string>

#include "core/plugin_state.h"
#include "log/log_file.h"
#include "log/log_handoff.h"

namespace {

// The log writer has a short while to finish the last lines; it goes on by itself after that.
const unsigned long LOG_WRITER_STOP_WAIT_MS = 1000;

} // namespace

DWORD WINAPI keyboardThreadMain(LPVOID) {
    threads.keyboardThreadId = GetCurrentThreadId();

    // Make the message queue before the stop flag is read: a WM_QUIT posted to a thread without a
    // queue is lost, and the thread would then wait in GetMessageW for good.
    MSG message;
    PeekMessageW(&message, nullptr, WM_USER, WM_USER, PM_NOREMOVE);

    // Linked into an executable rather than the DLL there is no module handle of our own; the
    // executable's module then owns the hook.
    HINSTANCE module = lifecycle.moduleHandle ? lifecycle.moduleHandle : GetModuleHandleW(nullptr);
    startLogWriter();
    threads.keyboardHook = SetWindowsHookExW(WH_KEYBOARD_LL, keyboardHookProc, module, 0);
    if (!threads.keyboardHook) {
        unsigned long error = GetLastError();
        logLine("[KEYBOARD] Hook install failed. Win32=" + std::to_string(error));
        stopLogWriter(LOG_WRITER_STOP_WAIT_MS);
        return 0;
    }
    ShortLine installed;
    deferLogLine(installed.add("[KEYBOARD] Low-level hook installed."));

    // Hook calls do not wake the loop, so the stop flag is seen before it and after each message;
    // normally the loop ends on the WM_QUIT that cef_quit posts.
    if (lifecycle.stopRequested.load() == 0) {
        while (GetMessageW(&message, nullptr, 0, 0) > 0) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
            if (lifecycle.stopRequested.load() != 0) break;
        }
    }

    if (threads.keyboardHook) {
        UnhookWindowsHookEx(threads.keyboardHook);
        threads.keyboardHook = nullptr;
    }
    // The hook is gone: this line may wait, and it takes every line still waiting before it.
    logLine("[KEYBOARD] Hook stopped.");
    stopLogWriter(LOG_WRITER_STOP_WAIT_MS);
    return 0;
}
