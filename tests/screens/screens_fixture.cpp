/*
 * Shared start-up for the screens tests: the plug-in is restarted against the fake host with the
 * test clock at START_MS. One test window stands in for the game window across all starts. A count
 * of the log lines already seen lets newLogLines return only what was written since the previous
 * call.
 */
#include "screens_fixture.h"

#include "core/clock.h"
#include "core/game_window.h"
#include "core/plugin_state.h"
#include "fake_host.h"
#include "log_reader.h"
#include "plugin/exports.h"
#include "test_windows.h"

namespace {

// Created on first use and reused by every later start; nothing here destroys it.
HWND gameWindow = nullptr;
size_t logLinesSeen = 0;

// Matches these prefixes only at position 0.
bool fromOtherThread(const std::string& line) {
    return line.rfind("[KEYBOARD]", 0) == 0 || line.rfind("[BRIDGE]", 0) == 0;
}

} // namespace

void showGameWindow(bool visible) {
    if (!gameWindow) gameWindow = createTestWindow(GAME_WINDOW_CLASS, visible);
    ShowWindow(gameWindow, visible ? SW_SHOW : SW_HIDE);
    pumpMessages();
}

void startScreens(bool gameWindowVisible) {
    // Stopping first makes cef_initialize run its full start-up again rather than return early.
    if (lifecycle.initialized.load()) cef_quit();
    setTestClock(START_MS);
    // Start-up leaves some of these as they are (the one-shot browser requests, menuOpen).
    screens = ScreenState{};
    menu = MenuState{};
    cef_initialize(&fakeHostApi);
    showGameWindow(gameWindowVisible);
    clearHostCalls();
    // Lines written during start-up are counted as seen, so they are not returned by newLogLines.
    logLinesSeen = logMessages().size();
}

void markBrowsersRequested() {
    screens.localUiCreateRequested = 1;
    screens.hudCreateRequested = 1;
    screens.loadingCreateRequested = 1;
}

void tickAt(uint64_t elapsed) {
    setTestClock(START_MS + elapsed);
    cef_samp_mainloop();
}

std::vector<std::string> newLogLines() {
    std::vector<std::string> all = logMessages();
    std::vector<std::string> lines;
    for (size_t i = logLinesSeen; i < all.size(); ++i)
        if (!fromOtherThread(all[i])) lines.push_back(all[i]);
    // Lines filtered out by fromOtherThread are also marked as seen, so they never come back
    // later.
    logLinesSeen = all.size();
    return lines;
}
