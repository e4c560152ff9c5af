#include <doctest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "core/clock.h"
#include "core/page_secret.h"
#include "core/plugin_state.h"
#include "fake_host.h"
#include "log/log_file.h"
#include "log_reader.h"
#include "plugin/exports.h"
#include "screens/screens.h"
#include "screens_fixture.h"

typedef std::vector<std::string> Lines;

namespace {

// Each browser's address carries its secret: the pause page the one that may change the game, the
// HUD and the loading screen the one that only reads.
std::string createLoadingCall() {
    // The fragment carries the secret the page will hold. The loading and HUD pages get viewSecret
    // and the pause page gets pageSecret. The two trailing numbers differ per browser: 0, 1 for
    // loading, 1, 0 for pause and 0, 0 for the HUD.
    return "createBrowser(0x7F002003, http://tavrinui/loading/index.html#tavrinui-secret=" + viewSecret() + ", 0, 1)";
}
std::string createPauseCall() {
    return "createBrowser(0x7F002009, http://tavrinui/pause/index.html#tavrinui-secret=" + pageSecret() + ", 1, 0)";
}
std::string createHudCall() {
    return "createBrowser(0x7F002002, http://tavrinui/hud/index.html#tavrinui-secret=" + viewSecret() + ", 0, 0)";
}

// The logged URL has no fragment, so neither secret is ever written to the log.
const Lines LOADING_LINES = {"[LOADING] Creating LOCAL Tavrin loading browser.",
                             "[LOADING] URL=http://tavrinui/loading/index.html", "[LOADING] Create request returned."};
const Lines PAUSE_LINES = {"[UI] Creating ONE LocalUI browser.", "[UI] URL=http://tavrinui/pause/index.html",
                           "[UI] Create request returned."};
const Lines HUD_LINES = {"[HUD] Creating Tavrin HUD browser.", "[HUD] URL=http://tavrinui/hud/index.html",
                         "[HUD] Create request returned."};

} // namespace

TEST_CASE("no browser is created while the game window is missing") {
    startScreens(false);
    // With no window, every tick moves startTick to the present, so the elapsed time never grows
    // and nothing is requested, even at 70000.
    for (uint64_t elapsed : {0, 250, 900, 5000, 70000}) {
        tickAt(elapsed);
        CHECK(lifecycle.startTick == START_MS + elapsed);
    }
    CHECK(hostCalls().empty());
    CHECK(newLogLines().empty());
    CHECK(screens.loadingCreateRequested.load() == 0);
    CHECK(screens.localUiCreateRequested.load() == 0);
    CHECK(screens.hudCreateRequested.load() == 0);
}

TEST_CASE("with the game window visible the three browsers are requested at 200, 800 and 1100 ms, once each") {
    startScreens();
    struct Step {
        uint64_t elapsed;
        Lines calls;
        Lines lines;
    };
    // Each delay is checked one millisecond early and exactly on time, so 199 gives nothing and
    // 200 gives the loading request. The step at 60000 shows that no request repeats.
    const Step steps[] = {
        {0, {}, {}},
        {199, {}, {}},
        {200, {createLoadingCall()}, LOADING_LINES},
        {799, {}, {}},
        {800, {createPauseCall()}, PAUSE_LINES},
        {1099, {}, {}},
        {1100, {createHudCall()}, HUD_LINES},
        {1101, {}, {}},
        {60000, {}, {}},
    };
    for (const Step& step : steps) {
        CAPTURE(step.elapsed);
        clearHostCalls();
        tickAt(step.elapsed);
        CHECK(hostCalls() == step.calls);
        CHECK(newLogLines() == step.lines);
    }
    CHECK(screens.loadingCreateRequested.load() == 1);
    CHECK(screens.localUiCreateRequested.load() == 1);
    CHECK(screens.hudCreateRequested.load() == 1);
    CHECK(lifecycle.startTick == START_MS);
}

TEST_CASE("a tick far past every delay requests all three in the order loading, pause, HUD") {
    startScreens();
    // One tick past all three delays runs the steps in a fixed order, loading first.
    tickAt(5000);
    CHECK(hostCalls() == Lines{createLoadingCall(), createPauseCall(), createHudCall()});
    Lines expected = LOADING_LINES;
    expected.insert(expected.end(), PAUSE_LINES.begin(), PAUSE_LINES.end());
    expected.insert(expected.end(), HUD_LINES.begin(), HUD_LINES.end());
    CHECK(newLogLines() == expected);
}

TEST_CASE("a hide requested before 200 ms means the loading browser is never created") {
    startScreens();
    tickAt(100);
    // At 100 ms the login browser's callback sets the hide request. The loading creation step is
    // then skipped at 200, while pause and HUD are still created at their delays.
    cef_browser_created(AUTH_BROWSER_ID, 0);
    CHECK(newLogLines() == Lines{"[CEF] Browser callback ID=74597 status=0",
                                 "[LOADING] Hide requested. Waiting for browser READY.",
                                 "[CEF] Auth browser created (0x12365). Local loading hidden, ESC disabled for auth."});
    for (uint64_t elapsed : {200, 800, 1100, 2000}) tickAt(elapsed);
    CHECK(hostCalls() == Lines{createPauseCall(), createHudCall()});
    CHECK(screens.loadingCreateRequested.load() == 0);
}

TEST_CASE("a second start-up requests only the loading browser again") {
    startScreens();
    tickAt(1100);
    CHECK(hostCalls() == Lines{createLoadingCall(), createPauseCall(), createHudCall()});
    cef_quit();
    clearHostCalls();
    // The new start-up sets startTick to START_MS+5000, so 5199 is 199 ms and 5200 is exactly 200
    // ms after it. The pause and HUD flags survive start-up, so only the loading browser is
    // requested again.
    setTestClock(START_MS + 5000);
    cef_initialize(&fakeHostApi);
    for (uint64_t elapsed : {5199, 5200, 6100, 9000}) tickAt(elapsed);
    CHECK(hostCalls() == Lines{createLoadingCall()});
    CHECK(countLogMessage("[LOADING] Creating LOCAL Tavrin loading browser.") == 1);
    CHECK(countLogMessage("[UI] Creating ONE LocalUI browser.") == 0);
    CHECK(countLogMessage("[HUD] Creating Tavrin HUD browser.") == 0);
}

TEST_CASE("without the host's createBrowser entry nothing is requested and the one-shot flags stay down") {
    startScreens();
    // Without the entry the steps return before raising their flags, so the requests would still
    // run once the entry was back.
    lifecycle.apiCreateBrowser = nullptr;
    tickAt(2000);
    CHECK(hostCalls().empty());
    CHECK(newLogLines().empty());
    CHECK(screens.loadingCreateRequested.load() == 0);
    CHECK(screens.localUiCreateRequested.load() == 0);
    CHECK(screens.hudCreateRequested.load() == 0);
}

TEST_CASE("a pause page added after start-up is the address the pause browser is created with") {
    const std::wstring cefFolder = executableDirectory() + L"\\cef";
    startScreens();
    // At start-up no page existed, so the menu URL is the http one. The file written below is
    // picked up when the browser is created, not at start-up.
    CHECK(countLogMessage("[CEF] Menu URL=http://tavrinui/pause/index.html") == 1);

    CreateDirectoryW(cefFolder.c_str(), nullptr);
    CreateDirectoryW((cefFolder + L"\\pause").c_str(), nullptr);
    HANDLE file = CreateFileW((cefFolder + L"\\pause\\index.html").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    REQUIRE(file != INVALID_HANDLE_VALUE);
    CloseHandle(file);

    // The file URL uses forward slashes and a percent-encoded folder path, built the same way as
    // the address the plug-in uses.
    std::string base = toUtf8(executableDirectory());
    for (char& c : base)
        if (c == '\\') c = '/';
    const std::string fileUrl = "file:///" + percentEncode(base) + "/cef/pause/index.html";
    // All flags are set and only the pause flag is lowered again, so the tick at 800 runs the
    // pause step alone.
    markBrowsersRequested();
    screens.localUiCreateRequested = 0;
    tickAt(800);
    CHECK(hostCalls() == Lines{"createBrowser(0x7F002009, " + fileUrl + ", 1, 0)"});
    CHECK(newLogLines() ==
          Lines{"[UI] Creating ONE LocalUI browser.", "[UI] URL=" + fileUrl, "[UI] Create request returned."});

    // Removes the page and folders so later tests see no local pause page.
    DeleteFileW((cefFolder + L"\\pause\\index.html").c_str());
    RemoveDirectoryW((cefFolder + L"\\pause").c_str());
    RemoveDirectoryW(cefFolder.c_str());
}

TEST_CASE("a pause page that declares the secret is created with it in its fragment; the log never shows it") {
    const std::wstring cefFolder = executableDirectory() + L"\\cef";
    const std::wstring page = cefFolder + L"\\pause\\index.html";
    CreateDirectoryW(cefFolder.c_str(), nullptr);
    CreateDirectoryW((cefFolder + L"\\pause").c_str(), nullptr);
    // CREATE_ALWAYS replaces the page's content on each call, so later steps can swap a declaring
    // page for a plain one.
    auto writePage = [&](const std::string& content) {
        HANDLE file = CreateFileW(page.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        REQUIRE(file != INVALID_HANDLE_VALUE);
        DWORD written = 0;
        WriteFile(file, content.data(), (DWORD)content.size(), &written, nullptr);
        CloseHandle(file);
    };
    writePage("<meta name=\"tavrinui-bridge\" content=\"secret\">");
    std::string base = toUtf8(executableDirectory());
    for (char& c : base)
        if (c == '\\') c = '/';
    const std::string fileUrl = "file:///" + percentEncode(base) + "/cef/pause/index.html";

    startScreens();
    const std::string secret = pageSecret();
    // The secret is lowercase hex, two characters per byte, and differs from the view secret.
    REQUIRE(secret.size() == 2 * PAGE_SECRET_BYTES);
    CHECK(secret.find_first_not_of("0123456789abcdef") == std::string::npos);
    CHECK(viewSecret().size() == 2 * PAGE_SECRET_BYTES);
    CHECK(viewSecret() != secret);
    CHECK(countLogMessage("[BRIDGE] The pause page declares the bridge secret: file:// pages need this run's secret.") == 1);
    CHECK(currentBridgeAccess().filePages == FILE_PAGES_NEED_SECRET);
    markBrowsersRequested();
    screens.localUiCreateRequested = 0;
    tickAt(800);
    CHECK(hostCalls() == Lines{"createBrowser(0x7F002009, " + fileUrl + "#tavrinui-secret=" + secret + ", 1, 0)"});
    CHECK(countLogMessage("[UI] URL=" + fileUrl) == 1);
    // Checks every log line, not just the URL line, for the secret.
    for (const std::string& line : logMessages()) CHECK(line.find(secret) == std::string::npos);

    // A second start in the same process keeps the secret the created page holds.
    startScreens();
    // A second start-up in one process does not make a new secret, so the already created page
    // still holds a valid one.
    CHECK(pageSecret() == secret);

    // A page that does not declare: file pages are taken without a secret, and the log says so at start.
    writePage("<title>another pause page</title>");
    // A page without the declaration makes file pages open, and the pause address then has no
    // fragment.
    startScreens();
    CHECK(countLogMessage("[BRIDGE] The pause page does not declare the bridge secret: file:// pages are accepted without one.") == 1);
    CHECK(currentBridgeAccess().filePages == FILE_PAGES_OPEN);
    markBrowsersRequested();
    screens.localUiCreateRequested = 0;
    tickAt(800);
    CHECK(hostCalls() == Lines{"createBrowser(0x7F002009, " + fileUrl + ", 1, 0)"});

    DeleteFileW(page.c_str());
    RemoveDirectoryW((cefFolder + L"\\pause").c_str());
    RemoveDirectoryW(cefFolder.c_str());
    // With the page gone, a new start-up returns to requiring the secret.
    startScreens();
    CHECK(currentBridgeAccess().filePages == FILE_PAGES_NEED_SECRET);
}

// Each case starts a fresh plug-in with ESC enabled, sets the three flags it needs and runs one
// callback. Examples: the login page clears ESC, but an unknown server browser keeps it while
// still hiding a shown loading screen. The pause callback closes an open menu without showing the
// HUD, and a HUD that reports while the menu is open is hidden at once.
TEST_CASE("cef_browser_created: readiness, first visible state and the hand-over to the server") {
    struct Case {
        const char* name;
        uint32_t id;
        int32_t status;
        int32_t menuOpenBefore, loadingReadyBefore, hideRequestedBefore;
        Lines calls;
        Lines lines;
        // After: menuOpen, escEnabled, pauseBrowserReady, loadingReady, loadingHideRequested, minimapReady
        int32_t after[6];
    };
    const Case cases[] = {
        {"login page before the loading screen is ready", AUTH_BROWSER_ID, 0, 0, 0, 0, {},
         {"[CEF] Browser callback ID=74597 status=0", "[LOADING] Hide requested. Waiting for browser READY.",
          "[CEF] Auth browser created (0x12365). Local loading hidden, ESC disabled for auth."},
         {0, 0, 0, 0, 1, 0}},
        {"login page with the loading screen shown", AUTH_BROWSER_ID, -2, 0, 1, 0,
         {"setFocus(0x7F002003, 0)", "setHidden(0x7F002003, 1)"},
         {"[CEF] Browser callback ID=74597 status=-2", "[LOADING] Hidden. AUTH page is ready.",
          "[CEF] Auth browser created (0x12365). Local loading hidden, ESC disabled for auth."},
         {0, 0, 0, 1, 1, 0}},
        {"pause browser", PAUSE_BROWSER_ID, 1, 0, 0, 0, {"setFocus(0x7F002009, 0)", "setHidden(0x7F002009, 1)"},
         {"[CEF] Browser callback ID=2130714633 status=1", "[CEF] Tavrin pause browser READY and hidden."},
         {0, 0, 1, 0, 0, 0}},
        {"pause browser while the menu is open: closed, HUD not shown", PAUSE_BROWSER_ID, 0, 1, 0, 0,
         {"setFocus(0x7F002009, 0)", "setHidden(0x7F002009, 1)"},
         {"[CEF] Browser callback ID=2130714633 status=0", "[CEF] Tavrin pause browser READY and hidden."},
         {0, 0, 1, 0, 0, 0}},
        {"HUD", HUD_BROWSER_ID, 0, 0, 0, 0, {},
         {"[CEF] Browser callback ID=2130714626 status=0", "[CEF] Tavrin HUD browser READY."},
         {0, 1, 0, 0, 0, 0}},
        {"HUD while the menu is open", HUD_BROWSER_ID, 0, 1, 0, 0, {"setHidden(0x7F002002, 1)"},
         {"[CEF] Browser callback ID=2130714626 status=0", "[CEF] Tavrin HUD browser READY.",
          "[CEF] HUD ready while pause menu is open -> hidden immediately."},
         {1, 1, 0, 0, 0, 0}},
        {"loading screen", LOADING_BROWSER_ID, 0, 0, 0, 0, {"setHidden(0x7F002003, 0)", "setFocus(0x7F002003, 1)"},
         {"[CEF] Browser callback ID=2130714627 status=0", "[CEF] Tavrin LOCAL loading browser READY.",
          "[LOADING] READY and visible."},
         {0, 1, 0, 1, 0, 0}},
        {"loading screen after a hide request", LOADING_BROWSER_ID, 0, 0, 0, 1,
         {"setFocus(0x7F002003, 0)", "setHidden(0x7F002003, 1)"},
         {"[CEF] Browser callback ID=2130714627 status=0", "[CEF] Tavrin LOCAL loading browser READY.",
          "[LOADING] READY after hide request -> hidden immediately."},
         {0, 1, 0, 1, 1, 0}},
        {"server minimap", MINIMAP_BROWSER_ID, 0, 0, 0, 0, {"setFocus(0x12362, 0)"},
         {"[CEF] Browser callback ID=74594 status=0", "[CEF] Local minimap browser READY."},
         {0, 1, 0, 0, 0, 1}},
        {"unknown server browser", 0x80000001u, -1, 0, 1, 0, {"setFocus(0x7F002003, 0)", "setHidden(0x7F002003, 1)"},
         {"[CEF] Browser callback ID=2147483649 status=-1",
          "[CEF] External/Server browser created ID=2147483649 -> auto-hiding local loading screen.",
          "[LOADING] Hidden. AUTH page is ready."},
         {0, 1, 0, 1, 1, 0}},
    };
    for (const Case& c : cases) {
        CAPTURE(c.name);
        startScreens();
        menu.escEnabled = 1;
        menu.menuOpen = c.menuOpenBefore;
        screens.loadingReady = c.loadingReadyBefore;
        screens.loadingHideRequested = c.hideRequestedBefore;
        cef_browser_created(c.id, c.status);
        CHECK(hostCalls() == c.calls);
        CHECK(newLogLines() == c.lines);
        const int32_t after[6] = {menu.menuOpen.load(), menu.escEnabled.load(), screens.pauseBrowserReady.load(),
                                  screens.loadingReady.load(), screens.loadingHideRequested.load(), screens.minimapReady.load()};
        for (int i = 0; i < 6; ++i) {
            CAPTURE(i);
            CHECK(after[i] == c.after[i]);
        }
    }
}

// With both visibility entries missing, each callback still logs and changes its flags as usual
// and only skips the host calls. For example, the pause callback still closes the menu and the
// login callback still clears ESC.
TEST_CASE("cef_browser_created without the visibility entries skips only the host calls") {
    startScreens();
    lifecycle.apiSetHidden = nullptr;
    lifecycle.apiSetFocus = nullptr;
    menu.escEnabled = 1;
    menu.menuOpen = 1;
    cef_browser_created(HUD_BROWSER_ID, 0);
    cef_browser_created(PAUSE_BROWSER_ID, 0);
    cef_browser_created(MINIMAP_BROWSER_ID, 0);
    cef_browser_created(LOADING_BROWSER_ID, 0);
    cef_browser_created(AUTH_BROWSER_ID, 0);
    CHECK(hostCalls().empty());
    CHECK(newLogLines() == Lines{"[CEF] Browser callback ID=2130714626 status=0", "[CEF] Tavrin HUD browser READY.",
                                 "[CEF] Browser callback ID=2130714633 status=0",
                                 "[CEF] Tavrin pause browser READY and hidden.",
                                 "[CEF] Browser callback ID=74594 status=0", "[CEF] Local minimap browser READY.",
                                 "[CEF] Browser callback ID=2130714627 status=0",
                                 "[CEF] Tavrin LOCAL loading browser READY.", "[LOADING] READY and visible.",
                                 "[CEF] Browser callback ID=74597 status=0",
                                 "[LOADING] Hide requested. Waiting for browser READY.",
                                 "[CEF] Auth browser created (0x12365). Local loading hidden, ESC disabled for auth."});
    CHECK(screens.pauseBrowserReady.load() == 1);
    CHECK(menu.menuOpen.load() == 0);
    CHECK(screens.minimapReady.load() == 1);
    CHECK(screens.loadingReady.load() == 1);
    CHECK(screens.loadingHideRequested.load() == 1);
    CHECK(menu.escEnabled.load() == 0);
}
