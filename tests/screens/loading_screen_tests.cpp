/*
 * Tests the loading screen's upkeep and hide paths. Once the loading browser reports ready, a tick
 * at least 250 ms after the last check shows and focuses it again. This continues until a hide is
 * requested or an upkeep pass finds more than 60000 ms since startTick. A hide request unfocuses
 * and hides the screen only once it is ready; before that it only waits.
 */
#include <doctest.h>

#include <string>
#include <vector>

#include "core/plugin_state.h"
#include "fake_host.h"
#include "plugin/exports.h"
#include "screens/screens.h"
#include "screens_fixture.h"

typedef std::vector<std::string> Lines;

namespace {

// Showing comes before focusing, and unfocusing before hiding.
const Lines SHOW_AND_FOCUS = {"setHidden(0x7F002003, 0)", "setFocus(0x7F002003, 1)"};
const Lines UNFOCUS_AND_HIDE = {"setFocus(0x7F002003, 0)", "setHidden(0x7F002003, 1)"};
const char* const HIDDEN_LINE = "[LOADING] Hidden. AUTH page is ready.";
const char* const WAITING_LINE = "[LOADING] Hide requested. Waiting for browser READY.";

// A started plug-in whose browsers are all requested and whose loading screen has reported ready.
void startWithLoadingScreenShown() {
    startScreens();
    markBrowsersRequested();
    cef_browser_created(LOADING_BROWSER_ID, 0);
    clearHostCalls();
    newLogLines();
}

} // namespace

TEST_CASE("the loading screen is shown and focused again every 250 ms") {
    startWithLoadingScreenShown();
    struct Step {
        uint64_t elapsed;
        bool upkeep;
    };
    // The 250 ms count runs from the last pass, not from a fixed grid. After the pass at 250, 499
    // is still too early, and 520 is the next pass, which is why lastLoadingCheckTick ends at
    // START_MS+520.
    const Step steps[] = {{0, true}, {100, false}, {249, false}, {250, true}, {499, false}, {520, true}, {700, false}};
    for (const Step& step : steps) {
        CAPTURE(step.elapsed);
        clearHostCalls();
        tickAt(step.elapsed);
        CHECK(hostCalls() == (step.upkeep ? SHOW_AND_FOCUS : Lines{}));
    }
    CHECK(screens.lastLoadingCheckTick == START_MS + 520);
    CHECK(newLogLines().empty());
}

TEST_CASE("the loading screen is hidden at the first upkeep pass later than 60000 ms") {
    startWithLoadingScreenShown();
    tickAt(0);
    clearHostCalls();
    // Exactly 60000 ms is not yet over the limit, so this pass still shows the screen.
    tickAt(60000);  // not yet more than 60000 ms
    CHECK(hostCalls() == SHOW_AND_FOCUS);
    clearHostCalls();
    // Over the limit but only 249 ms after the last pass, so no upkeep pass runs to notice it.
    tickAt(60249);  // more than 60000 ms, but no upkeep pass
    CHECK(hostCalls().empty());
    CHECK(newLogLines().empty());
    tickAt(60250);
    CHECK(hostCalls() == UNFOCUS_AND_HIDE);
    CHECK(newLogLines() == Lines{"[LOADING] Maximum maintenance timeout (60s) reached -> auto-hiding.", HIDDEN_LINE});
    CHECK(screens.loadingHideRequested.load() == 1);

    // The upkeep has stopped for good.
    clearHostCalls();
    tickAt(60500);
    tickAt(90000);
    CHECK(hostCalls().empty());
    CHECK(newLogLines().empty());
}

TEST_CASE("the 60 s count starts when the game window appears") {
    startScreens(false);
    markBrowsersRequested();
    // The missing window keeps moving startTick, so the 60000 ms count begins at START_MS+50000.
    tickAt(50000);  // no window yet: the count starts over
    showGameWindow(true);
    cef_browser_created(LOADING_BROWSER_ID, 0);
    clearHostCalls();
    tickAt(110000);  // 60000 ms after the window was last missing
    CHECK(hostCalls() == SHOW_AND_FOCUS);
    clearHostCalls();
    tickAt(110250);
    CHECK(hostCalls() == UNFOCUS_AND_HIDE);
}

TEST_CASE("a hide requested before the loading screen is ready is carried out when it reports") {
    startScreens();
    markBrowsersRequested();
    requestLoadingHide();
    CHECK(hostCalls().empty());
    CHECK(newLogLines() == Lines{WAITING_LINE});
    tickAt(300);
    // The screen is not ready yet, so the tick neither shows it nor carries out the waiting hide.
    CHECK(hostCalls().empty());

    cef_browser_created(LOADING_BROWSER_ID, 0);
    CHECK(hostCalls() == UNFOCUS_AND_HIDE);
    CHECK(newLogLines() == Lines{"[CEF] Browser callback ID=2130714627 status=0",
                                 "[CEF] Tavrin LOCAL loading browser READY.",
                                 "[LOADING] READY after hide request -> hidden immediately."});
    clearHostCalls();
    tickAt(600);
    tickAt(900);
    CHECK(hostCalls().empty());  // never shown
}

TEST_CASE("every hide request repeats the hide, e.g. two server browsers one after the other") {
    startWithLoadingScreenShown();
    // Hides are not merged: each server browser's callback runs the full unfocus-and-hide sequence
    // again.
    cef_browser_created(0x1000, 0);
    cef_browser_created(0x1001, 0);
    Lines twice = UNFOCUS_AND_HIDE;
    twice.insert(twice.end(), UNFOCUS_AND_HIDE.begin(), UNFOCUS_AND_HIDE.end());
    CHECK(hostCalls() == twice);
    CHECK(newLogLines() == Lines{"[CEF] Browser callback ID=4096 status=0",
                                 "[CEF] External/Server browser created ID=4096 -> auto-hiding local loading screen.",
                                 HIDDEN_LINE, "[CEF] Browser callback ID=4097 status=0",
                                 "[CEF] External/Server browser created ID=4097 -> auto-hiding local loading screen.",
                                 HIDDEN_LINE});
}

TEST_CASE("without the visibility entries a hide request only records itself") {
    startWithLoadingScreenShown();
    lifecycle.apiSetHidden = nullptr;
    // With setHidden missing, even a ready screen gets no host call, not even the setFocus. The
    // request logs the waiting line and only records the flag.
    requestLoadingHide();
    CHECK(screens.loadingHideRequested.load() == 1);
    CHECK(hostCalls().empty());
    CHECK(newLogLines() == Lines{WAITING_LINE});
}
