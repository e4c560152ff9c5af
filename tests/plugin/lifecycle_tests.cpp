/*
 * Tests the plug-in's lifecycle exports through the shared state records. cef_initialize checks
 * the host table, stores its four entries, resets the per-run flags and starts the keyboard and
 * bridge threads. cef_samp_mainloop is the per-tick step, and cef_quit stops the threads and sets
 * the stop flags. Each test begins with stopPlugin so that a running plug-in, recorded host calls
 * or a moved clock from an earlier test cannot leak in. Log checks compare the whole log against
 * the banner plus the test's own lines, because each start-up empties the log again.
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
#include "state_records.h"
#include "test_windows.h"

namespace {

// The four lines every start-up writes first, before any check on the host table.
const std::vector<std::string> BANNER = {
    "================================================",
    "TavrinUI Native Pause + HUD + Local Loading V3",
    "Pause menu + HUD + local loading + GTA map + native GTA settings bridge",
    "================================================",
};

// Copies the banner and appends the given lines, so withBanner({}) is the banner alone and
// withBanner({x}) is five lines ending in x.
std::vector<std::string> withBanner(std::vector<std::string> rest) {
    std::vector<std::string> all = BANNER;
    all.insert(all.end(), rest.begin(), rest.end());
    return all;
}

// Leaves the plug-in stopped, the host record empty and the clock in the test's hands.
void stopPlugin() {
    if (lifecycle.initialized.load()) cef_quit();
    clearHostCalls();
    // Fixes the clock at 100000 so that tests which set no clock of their own still see a fixed
    // present when they compare ticks.
    setTestClock(100000);
}

} // namespace

TEST_CASE("a null host table stops start-up after the banner and the error line") {
    stopPlugin();
    cef_initialize(nullptr);
    CHECK(logMessages() == withBanner({"[CEF] ERROR: api == nullptr"}));
    CHECK(lifecycle.initialized.load() == 0);
    CHECK(threads.keyboardThread == nullptr);
    CHECK(threads.bridgeThread == nullptr);

    // The tick does nothing at all, not even the window search that would move startTick.
    lifecycle.startTick = 5;
    HWND window = createTestWindow(GAME_WINDOW_CLASS, true);
    cef_samp_mainloop();
    DestroyWindow(window);
    cef_samp_mainloop();
    CHECK(lifecycle.startTick == 5);
    CHECK(hostCalls().empty());
}

TEST_CASE("a null entry is reported, the four entries are still stored, nothing starts") {
    stopPlugin();
    // A copy of the fake table, so only this test sees the null setHidden entry.
    HostApi api = fakeHostApi;
    api.setHidden = nullptr;
    cef_initialize(&api);
    CHECK(logMessages() == withBanner({"[CEF] ERROR: one of the 4 proven API pointers is null."}));
    // The doubled parentheses keep doctest from decomposing the comparison, since it cannot print
    // function pointers.
    CHECK((lifecycle.apiCreateBrowser == fakeHostApi.createBrowser));
    CHECK(lifecycle.apiSecondEntry == fakeHostApi.secondEntry);
    CHECK((lifecycle.apiSetHidden == nullptr));
    CHECK((lifecycle.apiSetFocus == fakeHostApi.setFocus));
    CHECK(lifecycle.initialized.load() == 0);
    CHECK(threads.keyboardThread == nullptr);
    CHECK(threads.bridgeThread == nullptr);

    // cef_quit with no thread only logs its two lines and sets the flags.
    menu.escEnabled = 1;
    cef_quit();
    CHECK(logMessages() == withBanner({"[CEF] ERROR: one of the 4 proven API pointers is null.", "[CEF] cef_quit.",
                                      "TavrinUI Native Pause V1 stopped."}));
    CHECK(menu.escEnabled.load() == 0);
    CHECK(lifecycle.stopRequested.load() == 1);
    CHECK(lifecycle.initialized.load() == 0);
}

TEST_CASE("start-up resets the state flags, keeps the one-shot page flags and starts each thread once") {
    stopPlugin();
    // Every field of the screen, menu and capture records away from its start value.
    for (AtomicFlag* flag : {&screens.localUiCreateRequested, &screens.hudCreateRequested, &screens.loadingCreateRequested,
                             &screens.pauseBrowserReady, &screens.loadingReady, &screens.minimapReady,
                             &screens.loadingHideRequested, &menu.menuOpen, &menu.escEnabled, &menu.escRequestPending,
                             &menu.escKeyHeld, &native.nativeMapActive, &native.mapPagePhase})
        *flag = 1;
    screens.lastLoadingCheckTick = 77;
    menu.menuGeneration = 4;
    menu.lastEscRequestTick = 55;
    capture.captureMode = 2;
    capture.capturedKey = 65;
    capture.capturedKeyCounter = 9;
    capture.captureCancelCounter = 7;

    setTestClock(123456);
    cef_initialize(&fakeHostApi);
    CHECK(lifecycle.initialized.load() == 1);
    CHECK(lifecycle.stopRequested.load() == 0);
    CHECK(lifecycle.startTick == 123456);
    CHECK(handOff.locksReady);
    // Capture, ESC and the loading screen start afresh. Untouched: the pause and HUD browsers are
    // never requested twice, so their flags stay, and with them menuOpen and the minimap's.
    ScreenState keptScreens;
    keptScreens.localUiCreateRequested = 1;
    keptScreens.hudCreateRequested = 1;
    keptScreens.pauseBrowserReady = 1;
    keptScreens.minimapReady = 1;
    CHECK(screens == keptScreens);
    MenuState keptMenu;
    keptMenu.menuOpen = 1;
    keptMenu.lastEscRequestTick = 55;
    CHECK(menu == keptMenu);
    CHECK(capture == CaptureState{});
    CHECK(native.nativeMapActive.load() == 0);
    CHECK(native.mapPagePhase.load() == 0);

    // Banner, the executable check's own lines (this test program is not the game), then the four
    // start-up lines; and how the bridge takes file:/// pages (no local pause page here).
    std::vector<std::string> messages = gameThreadMessages();
    // Four banner lines plus the four closing lines is the least possible. The loop then requires
    // every line between them to come from the executable check, whose count can vary.
    REQUIRE(messages.size() >= 8);
    CHECK(std::vector<std::string>(messages.begin(), messages.begin() + 4) == BANNER);
    for (size_t i = 4; i + 4 < messages.size(); ++i) CHECK(messages[i].rfind("[NATIVE] ", 0) == 0);
    CHECK(messages[messages.size() - 4] == "[CEF] [OK] API ready (4 proven functions only).");
    CHECK(messages[messages.size() - 3] == "[NATIVE] supported=NO");
    CHECK(messages[messages.size() - 2].rfind("[CEF] Menu URL=", 0) == 0);
    CHECK(messages.back().rfind("[UI] Preferences: language=", 0) == 0);
    CHECK(countLogMessage("[BRIDGE] No local pause page: file:// pages are refused.") == 1);

    REQUIRE(threads.keyboardThread != nullptr);
    REQUIRE(threads.bridgeThread != nullptr);
    CHECK(threads.keyboardThreadId != 0);
    HANDLE keyboard = threads.keyboardThread, bridge = threads.bridgeThread;
    DWORD keyboardId = threads.keyboardThreadId;
    // The lock's address and debug-info pointer are kept so the second start-up can be checked for
    // not creating the lock again.
    CRITICAL_SECTION* queueLockAddress = &handOff.queueLock;
    void* lockDebugInfo = handOff.queueLock.DebugInfo;

    // A second start-up starts no second thread and creates no second lock.
    cef_initialize(&fakeHostApi);
    CHECK(threads.keyboardThread == keyboard);
    CHECK(threads.bridgeThread == bridge);
    CHECK(threads.keyboardThreadId == keyboardId);
    CHECK(&handOff.queueLock == queueLockAddress);
    CHECK(handOff.queueLock.DebugInfo == lockDebugInfo);
    // Start-up never calls the host's second entry, even when it runs twice.
    CHECK(secondEntryCalls() == 0);

    // Quitting clears both handles and the thread id, which is what lets a later start-up create
    // the threads again.
    cef_quit();
    CHECK(threads.keyboardThread == nullptr);
    CHECK(threads.bridgeThread == nullptr);
    CHECK(threads.keyboardThreadId == 0);
    CHECK(lifecycle.initialized.load() == 0);
    CHECK(lifecycle.stopRequested.load() == 1);
    messages = gameThreadMessages();
    REQUIRE(messages.size() >= 2);
    CHECK(messages[messages.size() - 2] == "[CEF] cef_quit.");
    CHECK(messages.back() == "TavrinUI Native Pause V1 stopped.");
}

TEST_CASE("start-up after shut-down runs every step again") {
    stopPlugin();
    cef_initialize(&fakeHostApi);
    cef_quit();
    // Raised between the runs to show that the second start-up resets it again.
    screens.loadingCreateRequested = 1;
    cef_initialize(&fakeHostApi);
    CHECK(lifecycle.initialized.load() == 1);
    CHECK(lifecycle.stopRequested.load() == 0);
    CHECK(screens.loadingCreateRequested.load() == 0);
    CHECK(threads.keyboardThread != nullptr);
    CHECK(threads.bridgeThread != nullptr);
    std::vector<std::string> messages = gameThreadMessages();
    REQUIRE(messages.size() >= 5);
    // The first line is the banner's first line, not a line from the earlier run.
    CHECK(messages[0] == BANNER[0]);  // the log was emptied again
    CHECK(readLogBytes().compare(0, 3, "\xEF\xBB\xBF") == 0);
    cef_quit();
}

// While the game window is missing or hidden, each tick moves startTick to the present. Trace: the
// clock starts at 1000 and 500 ms later, with no window, the tick sets 1500. The window then
// appears and, at 1800, the tick keeps 1500.
TEST_CASE("the tick keeps the browser clock at the present until the game window is visible") {
    stopPlugin();
    setTestClock(1000);
    cef_initialize(&fakeHostApi);
    advanceTestClock(500);
    cef_samp_mainloop();
    CHECK(lifecycle.startTick == 1500);

    HWND window = createTestWindow(GAME_WINDOW_CLASS, true);
    advanceTestClock(300);
    cef_samp_mainloop();
    CHECK(lifecycle.startTick == 1500);  // the window is there: the clock runs from its first appearance
    ShowWindow(window, SW_HIDE);
    // Lets the hide message reach the window before the tick checks its visibility.
    pumpMessages();
    cef_samp_mainloop();
    CHECK(lifecycle.startTick == 1800);
    DestroyWindow(window);
    cef_quit();
    // Hands the clock back to the real time source for the tests that follow.
    releaseTestClock();
}

TEST_CASE("the tick hides the HUD again on every tick while the pause menu is open") {
    stopPlugin();
    cef_initialize(&fakeHostApi);
    HWND window = createTestWindow(GAME_WINDOW_CLASS, true);
    menu.menuOpen = 1;
    // Start-up ran at the same clock reading as these ticks, so zero ms have elapsed and no
    // browser is requested. The only recorded calls are the HUD hides.
    clearHostCalls();
    cef_samp_mainloop();
    cef_samp_mainloop();
    CHECK(hostCalls() == std::vector<std::string>{"setHidden(0x7F002002, 1)", "setHidden(0x7F002002, 1)"});
    menu.menuOpen = 0;
    clearHostCalls();
    cef_samp_mainloop();
    CHECK(hostCalls().empty());
    DestroyWindow(window);
    cef_quit();
}

// Connect and device reset leave ESC as it is, and only disconnect clears it. Each of the three
// writes one log line, checked in order at the end of the log.
TEST_CASE("connect, device reset and disconnect notifications") {
    stopPlugin();
    cef_initialize(&fakeHostApi);
    menu.escEnabled = 1;
    cef_connect();
    cef_dxreset();
    CHECK(menu.escEnabled.load() == 1);
    cef_disconnect();
    CHECK(menu.escEnabled.load() == 0);
    std::vector<std::string> messages = gameThreadMessages();
    REQUIRE(messages.size() >= 3);
    CHECK(std::vector<std::string>(messages.end() - 3, messages.end()) ==
          std::vector<std::string>{"[CEF] cef_connect.", "[CEF] cef_dxreset called.", "[CEF] cef_disconnect. ESC disabled."});
    cef_quit();
}
