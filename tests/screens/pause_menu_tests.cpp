#include <doctest.h>

#include <string>
#include <vector>

#include "core/clock.h"
#include "core/plugin_state.h"
#include "fake_host.h"
#include "plugin/exports.h"
#include "screens/screens.h"
#include "screens_fixture.h"

typedef std::vector<std::string> Lines;

namespace {

const char* const CLOSED_LINE = "[MENU] CLOSED (HUD restored).";

// One ESC request from the keyboard thread, handled at START_MS + elapsed.
void escRequestAt(uint64_t elapsed) {
    menu.escRequestPending = 1;
    setTestClock(START_MS + elapsed);
    handleEscRequest();
}

} // namespace

TEST_CASE("opening and closing the pause menu, with and without the server's minimap") {
    struct Case {
        int32_t minimap;
        Lines openCalls;
        Lines closeCalls;
    };
    const Case cases[] = {
        {0,
         {"setHidden(0x7F002002, 1)", "setHidden(0x7F002009, 0)", "setFocus(0x7F002009, 1)"},
         {"setFocus(0x7F002009, 0)", "setHidden(0x7F002009, 1)", "setHidden(0x7F002002, 0)"}},
        {1,
         {"setHidden(0x7F002002, 1)", "setHidden(0x12362, 1)", "setHidden(0x7F002009, 0)", "setFocus(0x7F002009, 1)"},
         {"setFocus(0x7F002009, 0)", "setHidden(0x7F002009, 1)", "setHidden(0x7F002002, 0)", "setHidden(0x12362, 0)"}},
    };
    for (const Case& c : cases) {
        CAPTURE(c.minimap);
        startScreens();
        screens.minimapReady = c.minimap;

        openPauseMenu();
        CHECK(hostCalls() == c.openCalls);
        CHECK(menu.menuOpen.load() == 1);
        CHECK(newLogLines() == Lines{"[MENU] OPEN. generation=1 (HUD hidden under pause)"});

        clearHostCalls();
        closePauseMenu();
        CHECK(hostCalls() == c.closeCalls);
        CHECK(menu.menuOpen.load() == 0);
        CHECK(menu.menuGeneration.load() == 1);  // closing does not count down

        // Closing a closed menu still issues its calls and logs; the next opening is generation 2.
        clearHostCalls();
        closePauseMenu();
        CHECK(hostCalls() == c.closeCalls);
        openPauseMenu();
        CHECK(newLogLines() == Lines{CLOSED_LINE, CLOSED_LINE, "[MENU] OPEN. generation=2 (HUD hidden under pause)"});
    }
}

TEST_CASE("without both visibility entries the menu neither opens nor closes") {
    for (int missing = 0; missing < 2; ++missing) {
        CAPTURE(missing);
        startScreens();
        if (missing == 0) lifecycle.apiSetHidden = nullptr;
        else lifecycle.apiSetFocus = nullptr;
        openPauseMenu();
        CHECK(menu.menuOpen.load() == 0);
        menu.menuOpen = 1;
        capture.captureMode = 1;
        closePauseMenu();
        CHECK(menu.menuOpen.load() == 1);
        CHECK(capture.captureMode.load() == 1);
        CHECK(menu.menuGeneration.load() == 0);
        CHECK(hostCalls().empty());
        CHECK(newLogLines().empty());
    }
}

TEST_CASE("closing the menu ends a key capture but keeps the captured key") {
    startScreens();
    openPauseMenu();
    capture.captureMode = 2;
    capture.capturedKey = 1003;
    closePauseMenu();
    CHECK(capture.captureMode.load() == 0);
    CHECK(capture.capturedKey.load() == 1003);
}

TEST_CASE("ESC requests toggle the menu at most once per 200 ms, counted from the last accepted one") {
    startScreens();
    screens.pauseBrowserReady = 1;
    CHECK(menu.lastEscRequestTick == 0);

    escRequestAt(0);  // the first request after start-up is accepted
    CHECK(menu.menuOpen.load() == 1);
    escRequestAt(150);
    CHECK(menu.menuOpen.load() == 1);
    escRequestAt(250);
    CHECK(menu.menuOpen.load() == 0);
    escRequestAt(400);  // 250 ms after the debounced one, but only 150 ms after the last accepted one
    CHECK(menu.menuOpen.load() == 0);
    escRequestAt(450);
    CHECK(menu.menuOpen.load() == 1);
    CHECK(menu.lastEscRequestTick == START_MS + 450);
    CHECK(menu.escRequestPending.load() == 0);

    // Without a pending request nothing happens, however much time has passed.
    setTestClock(START_MS + 5000);
    handleEscRequest();
    CHECK(menu.menuOpen.load() == 1);

    CHECK(newLogLines() == Lines{"[MENU] OPEN. generation=1 (HUD hidden under pause)",
                                 "[ESC] Debounced duplicate escape request (<200ms).", CLOSED_LINE,
                                 "[ESC] Debounced duplicate escape request (<200ms).",
                                 "[MENU] OPEN. generation=2 (HUD hidden under pause)"});
}

TEST_CASE("an ESC request before the pause browser is ready is dropped but still counts for the debounce") {
    startScreens();
    escRequestAt(0);
    CHECK(hostCalls().empty());
    CHECK(menu.menuOpen.load() == 0);
    CHECK(newLogLines() == Lines{"[ESC] LocalUI browser not ready."});

    screens.pauseBrowserReady = 1;
    escRequestAt(100);
    CHECK(newLogLines() == Lines{"[ESC] Debounced duplicate escape request (<200ms)."});

    // Ready, but the host lent no setFocus entry.
    lifecycle.apiSetFocus = nullptr;
    escRequestAt(300);
    CHECK(hostCalls().empty());
    CHECK(menu.menuOpen.load() == 0);
    CHECK(newLogLines() == Lines{"[ESC] LocalUI browser not ready."});
}

TEST_CASE("through the tick: ESC opens the menu, the HUD is hidden again on every tick, ESC closes it") {
    startScreens();
    markBrowsersRequested();
    screens.pauseBrowserReady = 1;

    menu.escRequestPending = 1;
    tickAt(0);
    CHECK(hostCalls() == Lines{"setHidden(0x7F002002, 1)", "setHidden(0x7F002009, 0)", "setFocus(0x7F002009, 1)"});

    // The host shows the HUD again; the next tick hides it.
    clearHostCalls();
    tickAt(16);
    CHECK(hostCalls() == Lines{"setHidden(0x7F002002, 1)"});

    clearHostCalls();
    menu.escRequestPending = 1;
    tickAt(300);
    CHECK(hostCalls() == Lines{"setHidden(0x7F002002, 1)", "setFocus(0x7F002009, 0)", "setHidden(0x7F002009, 1)",
                               "setHidden(0x7F002002, 0)"});

    clearHostCalls();
    tickAt(316);
    CHECK(hostCalls().empty());
    CHECK(newLogLines() == Lines{"[MENU] OPEN. generation=1 (HUD hidden under pause)", CLOSED_LINE});
}

TEST_CASE("ESC goes back in a page that shows a sub-view, and the next ESC closes a page that does not answer") {
    startScreens();
    screens.pauseBrowserReady = 1;
    escRequestAt(0);
    REQUIRE(menu.menuOpen.load() == 1);

    menu.escBackDeclared = 1;  // the page: "back_on"
    escRequestAt(300);
    CHECK(menu.menuOpen.load() == 1);
    CHECK(menu.escBackCounter.load() == 1);
    menu.escBackUnanswered = 0;  // the page went back one level and said so
    escRequestAt(600);
    CHECK(menu.menuOpen.load() == 1);
    CHECK(menu.escBackCounter.load() == 2);
    // This time the page never answers (hung, or gone): the next ESC closes the menu all the same.
    escRequestAt(900);
    CHECK(menu.menuOpen.load() == 0);
    CHECK(menu.escBackCounter.load() == 2);
    CHECK(menu.escBackDeclared.load() == 0);

    // A new opening starts in the main view: ESC closes the menu as it always did.
    escRequestAt(1200);
    CHECK(menu.menuOpen.load() == 1);
    CHECK(menu.escBackDeclared.load() == 0);
    menu.escBackDeclared = 1;
    menu.escBackDeclared = 0;  // the page went back to its main view ("back_off")
    escRequestAt(1500);
    CHECK(menu.menuOpen.load() == 0);

    CHECK(newLogLines() == Lines{"[MENU] OPEN. generation=1 (HUD hidden under pause)",
                                 "[ESC] Back request handed to the page. back=1",
                                 "[ESC] Back request handed to the page. back=2",
                                 "[ESC] The page did not answer the last back request: closing the menu.", CLOSED_LINE,
                                 "[MENU] OPEN. generation=2 (HUD hidden under pause)", CLOSED_LINE});
}
