/*
 * Tests the plug-in's exported lifecycle: start-up with a null or partial host table, a full
 * start-up and a repeated one, start-up after shut-down, the per-tick clock and HUD handling, and
 * the connect, device reset and disconnect notifications. Each test case begins with stopPlugin,
 * so it starts from a stopped plug-in, an empty host record and the clock at 100000. Most test
 * cases end with cef_quit. The checks read the shared flags and thread handles directly, and the
 * log through logMessages or gameThreadMessages.
 */
#include <doctest.h>

#include <string>
#include <vector>

#include "core/clock.h"
#include "core/game_window.h"
#include "core/plugin_state.h"
#include "fake_host.h"
#include "log_reader.h"
#include "plugin/exports.h"
#include "test_windows.h"

namespace {

// The four lines every start-up writes first; withBanner puts them in front of the lines a test
// expects after them.
const std::vector<std::string> BANNER = {
    "================================================",
    "TavrinUI Native Pause + HUD + Local Loading V3",
    "Pause menu + HUD + local loading + GTA map + native GTA settings bridge",
    "================================================",
};

std::vector<std::string> withBanner(std::vector<std::string> rest) {
    std::vector<std::string> all = BANNER;
    all.insert(all.end(), rest.begin(), rest.end());
    return all;
}

// Leaves the plug-in stopped, the host record empty and the clock in the test's hands.
void stopPlugin() {
    // Quits only a plug-in that is running; the clock is then set to a fixed value the test
    // controls.
    if (initialized.load()) cef_quit();
    clearHostCalls();
    setTestClock(100000);
}

} // namespace

TEST_CASE("a null host table stops start-up after the banner and the error line") {
    stopPlugin();
    cef_initialize(nullptr);
    // The whole log is compared, so start-up wrote nothing after the error line.
    CHECK(logMessages() == withBanner({"[CEF] ERROR: api == nullptr"}));
    CHECK(initialized.load() == 0);
    CHECK(keyboardThread == nullptr);
    CHECK(bridgeThread == nullptr);

    // The tick does nothing at all, not even the window search that would move startTick.
    startTick = 5;
    // A visible game window exists for the first tick and is gone for the second; startTick stays
    // 5 in both cases.
    HWND window = createTestWindow(GAME_WINDOW_CLASS, true);
    cef_samp_mainloop();
    DestroyWindow(window);
    cef_samp_mainloop();
    CHECK(startTick == 5);
    CHECK(hostCalls().empty());
}

TEST_CASE("a null entry is reported, the four entries are still stored, nothing starts") {
    stopPlugin();
    // A copy of the fake table with one entry cleared, so the other three can be checked as
    // stored.
    HostApi api = fakeHostApi;
    api.setHidden = nullptr;
    cef_initialize(&api);
    CHECK(logMessages() == withBanner({"[CEF] ERROR: one of the 4 proven API pointers is null."}));
    // The extra parentheses let doctest compare function pointers as a single expression.
    CHECK((apiCreateBrowser == fakeHostApi.createBrowser));
    CHECK(apiSecondEntry == fakeHostApi.secondEntry);
    CHECK((apiSetHidden == nullptr));
    CHECK((apiSetFocus == fakeHostApi.setFocus));
    CHECK(initialized.load() == 0);
    CHECK(keyboardThread == nullptr);
    CHECK(bridgeThread == nullptr);

    // cef_quit with no thread only logs its two lines and sets the flags.
    escEnabled = 1;
    // With no thread started, shutting down only writes its two lines and sets the flags.
    cef_quit();
    CHECK(logMessages() == withBanner({"[CEF] ERROR: one of the 4 proven API pointers is null.", "[CEF] cef_quit.",
                                      "TavrinUI Native Pause V1 stopped."}));
    CHECK(escEnabled.load() == 0);
    CHECK(stopRequested.load() == 1);
    CHECK(initialized.load() == 0);
}

TEST_CASE("start-up resets the state flags, keeps the one-shot page flags and starts each thread once") {
    stopPlugin();
    // Every flag is first set away from its start-up value, so the checks below show which ones
    // start-up resets.
    escEnabled = 1; escRequestPending = 1; escKeyHeld = 1; captureMode = 2; captureCancelCounter = 7;
    capturedKey = 65; capturedKeyCounter = 9; nativeMapActive = 1; mapPagePhase = 1; menuGeneration = 4;
    loadingCreateRequested = 1; loadingReady = 1; loadingHideRequested = 1; lastLoadingCheckTick = 77;
    localUiCreateRequested = 1; hudCreateRequested = 1; pauseBrowserReady = 1; menuOpen = 1;

    setTestClock(123456);
    cef_initialize(&fakeHostApi);
    CHECK(initialized.load() == 1);
    CHECK(stopRequested.load() == 0);
    CHECK(startTick == 123456);
    CHECK(locksReady);
    for (AtomicFlag* reset : {&escEnabled, &escRequestPending, &escKeyHeld, &nativeMapActive, &mapPagePhase,
                              &loadingCreateRequested, &loadingReady, &loadingHideRequested})
        CHECK(reset->load() == 0);
    CHECK(captureMode.load() == 0);
    CHECK(captureCancelCounter.load() == 0);
    // The captured key resets to -1, not 0.
    CHECK(capturedKey.load() == -1);
    CHECK(capturedKeyCounter.load() == 0);
    CHECK(menuGeneration.load() == 0);
    CHECK(lastLoadingCheckTick == 0);
    // Untouched by start-up: the pause and HUD browsers are never requested twice.
    CHECK(localUiCreateRequested.load() == 1);
    CHECK(hudCreateRequested.load() == 1);
    CHECK(pauseBrowserReady.load() == 1);
    CHECK(menuOpen.load() == 1);

    // Banner, the executable check's own lines (this test program is not the game), then the three
    // start-up lines; and how the bridge takes file:/// pages (no local pause page here).
    std::vector<std::string> messages = gameThreadMessages();
    REQUIRE(messages.size() >= 7);
    CHECK(std::vector<std::string>(messages.begin(), messages.begin() + 4) == BANNER);
    // The bound i + 3 < size leaves out the last three lines: every line between the banner and
    // those three must start with "[NATIVE] ".
    for (size_t i = 4; i + 3 < messages.size(); ++i) CHECK(messages[i].rfind("[NATIVE] ", 0) == 0);
    CHECK(messages[messages.size() - 3] == "[CEF] [OK] API ready (4 proven functions only).");
    CHECK(messages[messages.size() - 2] == "[NATIVE] supported=NO");
    CHECK(messages.back().rfind("[CEF] Menu URL=", 0) == 0);
    // Counted over the whole log rather than the game-thread lines, and it must appear exactly
    // once.
    CHECK(countLogMessage("[BRIDGE] No local pause page: file:// pages are refused.") == 1);

    REQUIRE(keyboardThread != nullptr);
    REQUIRE(bridgeThread != nullptr);
    CHECK(keyboardThreadId != 0);
    // Saved so that the second start-up can be shown to keep the same threads and lock.
    HANDLE keyboard = keyboardThread, bridge = bridgeThread;
    DWORD keyboardId = keyboardThreadId;
    CRITICAL_SECTION* queueLockAddress = &queueLock;
    // Comparing both the lock's address and its DebugInfo pointer checks that the lock was not set
    // up a second time.
    void* lockDebugInfo = queueLock.DebugInfo;

    // A second start-up starts no second thread and creates no second lock.
    cef_initialize(&fakeHostApi);
    CHECK(keyboardThread == keyboard);
    CHECK(bridgeThread == bridge);
    CHECK(keyboardThreadId == keyboardId);
    CHECK(&queueLock == queueLockAddress);
    CHECK(queueLock.DebugInfo == lockDebugInfo);
    // The second host entry is never called during either start-up.
    CHECK(secondEntryCalls() == 0);

    cef_quit();
    // Shutting down clears both handles and the keyboard thread id.
    CHECK(keyboardThread == nullptr);
    CHECK(bridgeThread == nullptr);
    CHECK(keyboardThreadId == 0);
    CHECK(initialized.load() == 0);
    CHECK(stopRequested.load() == 1);
    messages = gameThreadMessages();
    REQUIRE(messages.size() >= 2);
    CHECK(messages[messages.size() - 2] == "[CEF] cef_quit.");
    CHECK(messages.back() == "TavrinUI Native Pause V1 stopped.");
}

TEST_CASE("start-up after shut-down runs every step again") {
    stopPlugin();
    cef_initialize(&fakeHostApi);
    cef_quit();
    // Set between shut-down and the next start-up, so the next check shows start-up clears it
    // again.
    loadingCreateRequested = 1;
    cef_initialize(&fakeHostApi);
    CHECK(initialized.load() == 1);
    CHECK(stopRequested.load() == 0);
    CHECK(loadingCreateRequested.load() == 0);
    CHECK(keyboardThread != nullptr);
    CHECK(bridgeThread != nullptr);
    std::vector<std::string> messages = gameThreadMessages();
    REQUIRE(messages.size() >= 5);
    // The new start-up empties the log, so its first line is the banner again.
    CHECK(messages[0] == BANNER[0]);  // the log was emptied again
    // The log file begins with the UTF-8 byte-order mark EF BB BF.
    CHECK(readLogBytes().compare(0, 3, "\xEF\xBB\xBF") == 0);
    cef_quit();
}

TEST_CASE("the tick keeps the browser clock at the present until the game window is visible") {
    stopPlugin();
    setTestClock(1000);
    cef_initialize(&fakeHostApi);
    advanceTestClock(500);
    // No game window exists, so the tick moves startTick to the present: 1000 + 500 = 1500.
    cef_samp_mainloop();
    CHECK(startTick == 1500);

    HWND window = createTestWindow(GAME_WINDOW_CLASS, true);
    advanceTestClock(300);
    cef_samp_mainloop();
    // The window was created at 1500 and the clock now reads 1800, yet startTick stays at 1500
    // while the window is visible.
    CHECK(startTick == 1500);  // the window is there: the clock runs from its first appearance
    ShowWindow(window, SW_HIDE);
    pumpMessages();
    cef_samp_mainloop();
    // Once the window is hidden, the tick moves startTick to the present again, 1800.
    CHECK(startTick == 1800);
    DestroyWindow(window);
    cef_quit();
    // Hands the clock back after the test is done with it.
    releaseTestClock();
}

TEST_CASE("the tick hides the HUD again on every tick while the pause menu is open") {
    stopPlugin();
    cef_initialize(&fakeHostApi);
    HWND window = createTestWindow(GAME_WINDOW_CLASS, true);
    menuOpen = 1;
    clearHostCalls();
    cef_samp_mainloop();
    cef_samp_mainloop();
    // Each of the two ticks hides the HUD again while the menu is open.
    CHECK(hostCalls() == std::vector<std::string>{"setHidden(0x7F002002, 1)", "setHidden(0x7F002002, 1)"});
    menuOpen = 0;
    clearHostCalls();
    cef_samp_mainloop();
    // With the menu closed, a tick makes no host call.
    CHECK(hostCalls().empty());
    DestroyWindow(window);
    cef_quit();
}

TEST_CASE("connect, device reset and disconnect notifications") {
    stopPlugin();
    cef_initialize(&fakeHostApi);
    escEnabled = 1;
    cef_connect();
    cef_dxreset();
    // Connecting and a device reset leave the ESC flag as it was; only disconnecting clears it.
    CHECK(escEnabled.load() == 1);
    cef_disconnect();
    CHECK(escEnabled.load() == 0);
    std::vector<std::string> messages = gameThreadMessages();
    REQUIRE(messages.size() >= 3);
    // The last three game-thread lines must be the three notifications, in the order they were
    // called.
    CHECK(std::vector<std::string>(messages.end() - 3, messages.end()) ==
          std::vector<std::string>{"[CEF] cef_connect.", "[CEF] cef_dxreset called.", "[CEF] cef_disconnect. ESC disabled."});
    cef_quit();
}
