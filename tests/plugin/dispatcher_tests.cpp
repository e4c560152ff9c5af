/*
 * Runs the dispatcher through real plug-in start-up against the fake host. Each case queues bridge
 * commands, runs a tick through drainCommands, and checks the game-thread log, shared state, host
 * calls or posted window messages that result. Cases cover the per-tick command limit and order,
 * setting refusals, capture modes, exit, dropping native commands on an unsupported game, and the
 * pause menu and loading screen commands. The last case checks the change test that forces the
 * next document refresh.
 */
#include <doctest.h>

#include <string>
#include <vector>

#include "core/command_queue.h"
#include "core/game_window.h"
#include "core/plugin_state.h"
#include "fake_host.h"
#include "http_client.h"
#include "log_reader.h"
#include "plugin/dispatcher.h"
#include "plugin/exports.h"
#include "plugin/state_refresh.h"
#include "queue_helpers.h"

namespace {

void startPlugin() {
    if (lifecycle.initialized.load()) cef_quit();
    cef_initialize(&fakeHostApi);
    // The bridge thread logs on its own; let its start-up line pass before counting lines.
    REQUIRE(waitForLogMessage("[BRIDGE] Listening on http://127.0.0.1:47651"));
    REQUIRE(waitForLogMessage("[KEYBOARD] Low-level hook installed."));
    BridgeCommand stale;
    // Commands queued during start-up are dropped so each case sees only its own.
    while (takeCommand(&stale)) {}
}

// Game-thread lines from the index on.
std::vector<std::string> messagesSince(size_t first) {
    std::vector<std::string> all = gameThreadMessages();
    return first < all.size() ? std::vector<std::string>(all.begin() + first, all.end()) : std::vector<std::string>();
}

int closeMessages = 0;
// Counts WM_CLOSE and returns 0 without calling DefWindowProcW, so the window stays alive for the
// DestroyWindow that follows.
LRESULT CALLBACK recordClose(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CLOSE) {
        ++closeMessages;
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

} // namespace

TEST_CASE("dispatcher: at most 32 commands a tick, in order; unknown kinds take a place") {
    startPlugin();
    // Kind 0 and the unknown kind 99 log nothing but each use one of the 32 places. That leaves 30
    // settings for the first tick and 8 for the second.
    push(0);
    push(99);  // no such kind
    for (int i = 0; i < 38; ++i) push(SETTING, "n" + std::to_string(i), i);
    size_t first = gameThreadMessages().size();
    drainCommands();
    std::vector<std::string> lines = messagesSince(first);
    REQUIRE(lines.size() == 30);
    for (int i = 0; i < 30; ++i) CHECK(lines[i] == "[NATIVE] Setting rejected/unsupported: n" + std::to_string(i));

    first = gameThreadMessages().size();
    drainCommands();
    lines = messagesSince(first);
    REQUIRE(lines.size() == 8);
    for (int i = 0; i < 8; ++i) CHECK(lines[i] == "[NATIVE] Setting rejected/unsupported: n" + std::to_string(30 + i));
    BridgeCommand none;
    CHECK_FALSE(takeCommand(&none));
    cef_quit();
}

TEST_CASE("dispatcher: a long setting name arrives unchanged and the refusal still refreshes the document") {
    startPlugin();
    // The 5000-character name reaches the log whole.
    std::string name(5000, 'q');
    menu.menuGeneration = 9;
    push(SETTING, name, 3);
    drainCommands();
    CHECK(gameThreadMessages().back() == "[NATIVE] Setting rejected/unsupported: " + name);
    CHECK(readStateSnapshot().find("\"menuGeneration\":9") != std::string::npos);
    cef_quit();
}

TEST_CASE("dispatcher: capture on and off") {
    startPlugin();
    struct Row { int32_t value; int32_t mode; const char* line; };
    // Value 2 picks mouse capture (mode 2), while any other value, including 0 and 7, picks
    // keyboard capture (mode 1). Each switch resets capturedKey to -1.
    const Row rows[] = {{2, 2, "[CAPTURE] Mouse capture enabled."},
                        {0, 1, "[CAPTURE] Keyboard capture enabled."},
                        {1, 1, "[CAPTURE] Keyboard capture enabled."},
                        {7, 1, "[CAPTURE] Keyboard capture enabled."}};
    for (const Row& r : rows) {
        capture.capturedKey = 65;
        push(CAPTURE_ON, "capture_on", r.value);
        drainCommands();
        CHECK(capture.captureMode.load() == r.mode);
        CHECK(capture.capturedKey.load() == -1);
        CHECK(gameThreadMessages().back() == r.line);
    }
    capture.capturedKey = 66;
    push(CAPTURE_OFF, "capture_off");
    drainCommands();
    CHECK(capture.captureMode.load() == 0);
    CHECK(capture.capturedKey.load() == -1);
    CHECK(gameThreadMessages().back() == "[CAPTURE] Capture disabled.");
    cef_quit();
}

TEST_CASE("dispatcher: exit posts WM_CLOSE to the game window found afresh") {
    startPlugin();
    push(EXIT, "exit");
    size_t first = gameThreadMessages().size();
    drainCommands();
    CHECK(messagesSince(first) ==
          std::vector<std::string>{"[MENU] Exit confirmed by user.", "[MENU] ERROR: game window not found for WM_CLOSE."});

    // The window is created only after the first exit, which shows that the exit command looks the
    // window up each time.
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = recordClose;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = GAME_WINDOW_CLASS;
    RegisterClassW(&windowClass);
    HWND window = CreateWindowExW(0, GAME_WINDOW_CLASS, L"game", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                                  windowClass.hInstance, nullptr);
    ShowWindow(window, SW_SHOW);
    push(EXIT, "exit");
    first = gameThreadMessages().size();
    drainCommands();
    CHECK(messagesSince(first) == std::vector<std::string>{"[MENU] Exit confirmed by user."});
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    CHECK(closeMessages == 1);
    DestroyWindow(window);
    cef_quit();
}

TEST_CASE("dispatcher: controls and bindings are dropped silently while the game is unsupported") {
    startPlugin();
    // Support is cleared after start-up, so the command queue itself is live and only the native
    // commands are dropped.
    native.nativeSupported = false;
    push(RESET_CONTROLS, "reset_controls");
    BridgeCommand bind;
    bind.kind = BIND;
    bind.action = 3;
    bind.type = 1;
    bind.key = 87;
    pushCommand(bind);
    size_t first = gameThreadMessages().size();
    drainCommands();
    CHECK(messagesSince(first).empty());
    cef_quit();
}

TEST_CASE("dispatcher: continue closes the pause menu and loading_hide hides the loading screen") {
    startPlugin();
    menu.menuOpen = 1;
    screens.loadingReady = 1;
    clearHostCalls();
    push(CONTINUE, "continue");
    push(LOADING_HIDE, "loading_hide");
    size_t first = gameThreadMessages().size();
    drainCommands();
    CHECK(hostCalls() == std::vector<std::string>{"setFocus(0x7F002009, 0)", "setHidden(0x7F002009, 1)",
                                                  "setHidden(0x7F002002, 0)", "setFocus(0x7F002003, 0)",
                                                  "setHidden(0x7F002003, 1)"});
    CHECK(messagesSince(first) ==
          std::vector<std::string>{"[MENU] CLOSED (HUD restored).", "[LOADING] Hidden. AUTH page is ready."});
    CHECK(menu.menuOpen.load() == 0);
    // loading_hide only raises the request flag; the loading line follows from it in the same
    // drain.
    CHECK(screens.loadingHideRequested.load() == 1);
    cef_quit();
}

TEST_CASE("what a page waits on forces the next refresh: the menu, a captured key, ESC handed to the page") {
    // The first call takes the current values as the baseline. After that, each call reports true
    // once per change and then false until something moves again.
    pageFacingStateMoved();
    CHECK_FALSE(pageFacingStateMoved());
    SharedInt32* moves[] = {&menu.menuGeneration, &capture.capturedKeyCounter, &capture.captureCancelCounter,
                            &capture.captureMode, &menu.escBackCounter};
    for (SharedInt32* value : moves) {
        value->fetch_add(1);
        CHECK(pageFacingStateMoved());
        CHECK_FALSE(pageFacingStateMoved());
        // The value is moved back and the call is made again, so the next item in the loop starts
        // from a synced baseline.
        value->fetch_sub(1);
        pageFacingStateMoved();
    }
    // Flipping menuOpen either way counts as a move.
    menu.menuOpen.exchange(menu.menuOpen.load() ? 0 : 1);
    CHECK(pageFacingStateMoved());
    menu.menuOpen.exchange(menu.menuOpen.load() ? 0 : 1);
    CHECK(pageFacingStateMoved());
}
