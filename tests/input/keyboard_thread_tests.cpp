/*
 * Checks the life of the keyboard hook thread through the plug-in's exported start and stop calls.
 * Each test starts the thread through HookedGame or cef_initialize, keeps a duplicated handle to
 * it, calls cef_quit, and then checks that the thread has already ended, that the hook field is
 * cleared, and which hook lines the log holds. The shared records threads, lifecycle and menu
 * carry state from one test to the next, so tests that start the thread themselves first call
 * cef_quit if lifecycle.initialized is still set.
 */
#include <doctest.h>

#include <string>
#include <vector>

#include "core/plugin_state.h"
#include "fake_host.h"
#include "input/keyboard.h"
#include "key_desktop.h"
#include "log/log_file.h"
#include "log_reader.h"
#include "plugin/exports.h"

namespace {

const std::string INSTALLED = "[KEYBOARD] Low-level hook installed.";
const std::string STOPPED = "[KEYBOARD] Hook stopped.";

// Gives the position of the first entry equal to message, or -1 when there is none, so a missing
// line compares as earlier than every line that is found.
int indexOf(const std::vector<std::string>& messages, const std::string& message) {
    for (size_t i = 0; i < messages.size(); ++i)
        if (messages[i] == message) return int(i);
    return -1;
}

// A second handle, so the test can still ask whether the thread ended after cef_quit closed its own.
HANDLE keepThreadHandle() {
    HANDLE copy = nullptr;
    // The copy has the same access as the original and is not inheritable; if duplication fails,
    // copy stays null.
    DuplicateHandle(GetCurrentProcess(), threads.keyboardThread, GetCurrentProcess(), &copy, 0, FALSE, DUPLICATE_SAME_ACCESS);
    return copy;
}

} // namespace

TEST_CASE("each start runs one hook thread that logs once, ends within cef_quit's wait and takes the hook along") {
    // Runs twice in one process, so the second round checks that a thread started after a full
    // stop behaves the same way.
    for (int start = 1; start <= 2; ++start) {
        CAPTURE(start);
        HookedGame game;
        REQUIRE(game.ready);
        REQUIRE(threads.keyboardThread != nullptr);
        HANDLE thread = keepThreadHandle();
        REQUIRE(thread != nullptr);

        cef_quit();
        // A zero timeout means the thread must already be gone when cef_quit returns, not merely
        // soon after.
        CHECK(WaitForSingleObject(thread, 0) == WAIT_OBJECT_0);
        // Starts at 1 so that a failed GetExitCodeThread cannot pass as a clean exit.
        DWORD exitCode = 1;
        GetExitCodeThread(thread, &exitCode);
        CHECK(exitCode == 0);
        CloseHandle(thread);
        CHECK(threads.keyboardHook == nullptr);

        std::vector<std::string> messages = logMessages();
        CHECK(countLogMessage(INSTALLED) == 1);
        CHECK(countLogMessage(STOPPED) == 1);
        // cef_quit's own line comes before the hook's stop line, and the stop line comes before
        // the plug-in's last line.
        CHECK(indexOf(messages, "[CEF] cef_quit.") < indexOf(messages, STOPPED));
        CHECK(indexOf(messages, STOPPED) < indexOf(messages, "TavrinUI Native Pause V1 stopped."));

        // The hook is gone: ESC reaches the window even with ESC enabled.
        menu.escEnabled = 1;
        pressKey(VK_ESCAPE);
        CHECK(game.settle());
        CHECK(game.received() == std::vector<KeyMessage>{{WM_KEYDOWN, VK_ESCAPE}, {WM_KEYUP, VK_ESCAPE}});
        CHECK(menu.escRequestPending.load() == 0);
    }
}

TEST_CASE("cef_quit right after cef_initialize still ends the thread within its wait") {
    // Stops a run left over from an earlier test, so that this cef_initialize really starts a new
    // thread.
    if (lifecycle.initialized.load()) cef_quit();
    cef_initialize(&fakeHostApi);
    REQUIRE(threads.keyboardThread != nullptr);
    HANDLE thread = keepThreadHandle();
    cef_quit();
    CHECK(WaitForSingleObject(thread, 0) == WAIT_OBJECT_0);
    CloseHandle(thread);
    CHECK(countLogMessage(INSTALLED) == 1);
    CHECK(countLogMessage(STOPPED) == 1);
}

TEST_CASE("a thread that finds the stop already requested skips its loop and ends without WM_QUIT") {
    if (lifecycle.initialized.load()) cef_quit();
    resetLogFile();
    // Set before the thread exists, so keyboardThreadMain sees the stop at once and, since the log
    // was just reset, writes exactly its install and stop lines.
    lifecycle.stopRequested = 1;
    HANDLE thread = CreateThread(nullptr, 0, keyboardThreadMain, nullptr, 0, nullptr);
    REQUIRE(thread != nullptr);
    CHECK(WaitForSingleObject(thread, 5000) == WAIT_OBJECT_0);
    CloseHandle(thread);
    CHECK(logMessages() == std::vector<std::string>{INSTALLED, STOPPED});
    CHECK(threads.keyboardHook == nullptr);
    CHECK(threads.keyboardThreadId != 0);  // the thread recorded its own id
    // No cef_quit runs for this hand-made thread, so the recorded id is cleared here, leaving
    // later tests to start with none.
    threads.keyboardThreadId = 0;
}

TEST_CASE("a second cef_initialize while the thread runs starts no second thread") {
    HookedGame game;
    REQUIRE(game.ready);
    HANDLE first = threads.keyboardThread;
    DWORD firstId = threads.keyboardThreadId;
    HANDLE thread = keepThreadHandle();

    cef_initialize(&fakeHostApi);  // empties the log
    CHECK(threads.keyboardThread == first);
    CHECK(threads.keyboardThreadId == firstId);

    // The one hook still works.
    menu.escEnabled = 1;
    pressKey(VK_ESCAPE);
    // A single press with ESC enabled raises the request at once, which shows the running hook was
    // neither replaced nor lost.
    CHECK(menu.escRequestPending.load() == 1);

    cef_quit();
    CHECK(WaitForSingleObject(thread, 0) == WAIT_OBJECT_0);
    CloseHandle(thread);
    // Zero because the second cef_initialize emptied the log after the only install line; the one
    // stop line comes from the one thread.
    CHECK(countLogMessage(INSTALLED) == 0);
    CHECK(countLogMessage(STOPPED) == 1);
}
