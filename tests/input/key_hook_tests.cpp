#include <doctest.h>

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/plugin_state.h"
#include "input/keyboard.h"
#include "fake_host.h"
#include "key_desktop.h"
#include "log/log_file.h"
#include "log_reader.h"
#include "plugin/exports.h"
#include "state_records.h"
#include "test_windows.h"

// Under Wine a low-level hook has run before SendInput returns, and a key it handed on is already
// queued for the window: the plug-in's state can be read right after sending. settle() makes sure
// of the window's side before a test says that a key did not reach it.

namespace {

const WORD SCAN_A = 0x1E;
const WORD SCAN_W = 0x11;
const WORD SCAN_F5 = 0x3F;
const WORD SCAN_ENTER = 0x1C;

const std::vector<KeyMessage> NOTHING;

std::vector<KeyMessage> pressed(WPARAM vk) {
    return {{WM_KEYDOWN, vk}, {WM_KEYUP, vk}};
}

// The menu and capture records as a test sets them up or expects them; every other field keeps its
// start value.
MenuState menuRecord(int32_t menuOpen, int32_t escEnabled) {
    MenuState record;
    record.menuOpen = menuOpen;
    record.escEnabled = escEnabled;
    return record;
}

CaptureState captureRecord(int32_t mode, int32_t key = -1, int32_t keyCounter = 0, int32_t cancelCounter = 0) {
    CaptureState record;
    record.captureMode = mode;
    record.capturedKey = key;
    record.capturedKeyCounter = keyCounter;
    record.captureCancelCounter = cancelCounter;
    return record;
}

// Stops keyboard capture, so that settle()'s own key can pass, and waits for it.
bool settleAfterCapture(HookedGame& game) {
    capture.captureMode = 0;
    return game.settle();
}

// Another process whose window takes the foreground and records the keys it receives.
struct OtherProcessInFront {
    PROCESS_INFORMATION info = {};
    HWND window = nullptr;

    OtherProcessInFront() {
        if (!startHelperProcess(L"key_window_owner.exe", &info)) return;
        waitUntil([this] {
            HWND found = FindWindowW(L"TavrinKeyRecorder", nullptr);
            if (found && GetForegroundWindow() == found) window = found;
            return window != nullptr;
        }, 30000);
    }
    ~OtherProcessInFront() { stopHelperProcess(&info); }
    std::wstring received() const {
        wchar_t text[512] = {};
        GetWindowTextW(window, text, 512);
        return text;
    }
};

} // namespace

TEST_CASE("ESC reaches the game while the menu is closed and ESC is disabled") {
    HookedGame game;
    REQUIRE(game.ready);
    pressKey(VK_ESCAPE);
    CHECK(game.settle());
    CHECK(game.received() == pressed(VK_ESCAPE));
    CHECK(menu == MenuState{});
    CHECK(taggedLogLines("[ESC]").empty());
}

TEST_CASE("with ESC enabled each press makes exactly one open request, however long it is held") {
    HookedGame game;
    REQUIRE(game.ready);
    menu.escEnabled = 1;
    for (int press = 1; press <= 2; ++press) {
        CAPTURE(press);
        menu.escRequestPending = 0;  // taken by the game thread between presses
        sendKey(VK_ESCAPE, true);
        CHECK(menu.escRequestPending.load() == 1);
        CHECK(menu.escKeyHeld.load() == 1);
        menu.escRequestPending = 0;
        for (int repeat = 0; repeat < 3; ++repeat) sendKey(VK_ESCAPE, true);  // auto-repeat
        CHECK(menu.escRequestPending.load() == 0);
        sendKey(VK_ESCAPE, false);
        CHECK(menu.escKeyHeld.load() == 0);
        CHECK(taggedLogLines("[ESC]") == std::vector<std::string>(press, "[ESC] Open pause menu request."));
    }
    CHECK(game.settle());
    CHECK(game.received() == NOTHING);
}

TEST_CASE("with the pause menu open ESC makes a close request even when ESC is disabled") {
    HookedGame game;
    REQUIRE(game.ready);
    menu.menuOpen = 1;
    sendKey(VK_ESCAPE, true);
    sendKey(VK_ESCAPE, true);
    sendKey(VK_ESCAPE, false);
    CHECK(menu.escRequestPending.load() == 1);
    CHECK(menu.escKeyHeld.load() == 0);
    CHECK(taggedLogLines("[ESC]") == std::vector<std::string>{"[ESC] Close pause menu request."});
    CHECK(game.settle());
    CHECK(game.received() == NOTHING);
}

TEST_CASE("an ESC key-up that is handed on leaves the latch, so the next press makes no request") {
    HookedGame game;
    REQUIRE(game.ready);
    menu.escEnabled = 1;
    sendKey(VK_ESCAPE, true);
    menu.escEnabled = 0;
    sendKey(VK_ESCAPE, false);  // reaches the game
    CHECK(menu.escKeyHeld.load() == 1);

    menu.escEnabled = 1;
    menu.escRequestPending = 0;
    pressKey(VK_ESCAPE);  // withheld, no request; its key-up clears the latch
    CHECK(menu.escRequestPending.load() == 0);
    CHECK(menu.escKeyHeld.load() == 0);
    pressKey(VK_ESCAPE);
    CHECK(menu.escRequestPending.load() == 1);
    CHECK(taggedLogLines("[ESC]").size() == 2);
    CHECK(game.settle());
    CHECK(game.received() == std::vector<KeyMessage>{{WM_KEYUP, VK_ESCAPE}});
}

TEST_CASE("with another process's window in front every key passes untouched, also during a capture") {
    HookedGame game;
    REQUIRE(game.ready);
    {
        OtherProcessInFront other;
        REQUIRE(other.window != nullptr);
        menu = menuRecord(1, 1);
        capture = captureRecord(1);
        sendKey(VK_ESCAPE, true);
        sendKey(VK_ESCAPE, true);
        sendKey(VK_ESCAPE, false);
        pressKey('A', SCAN_A, KEYEVENTF_SCANCODE);
        CHECK(waitUntil([&] { return other.received() == L"d27 d27 u27 d65 u65 "; }));
        CHECK(menu == menuRecord(1, 1));
        CHECK(capture == captureRecord(1));
        CHECK(taggedLogLines("[ESC]").empty());
        CHECK(taggedLogLines("[CAPTURE]").empty());
    }
    capture.captureMode = 0;
    REQUIRE(game.bringToFront());
    CHECK(game.settle());
    CHECK(game.received() == NOTHING);
}

TEST_CASE("while the game's own menu has control every key reaches the game, also during a capture") {
    HookedGame game;
    REQUIRE(game.ready);
    menu = menuRecord(1, 1);
    native.nativeMapActive = 1;
    for (int mode : {0, 1, 2}) {
        CAPTURE(mode);
        capture = captureRecord(mode);
        game.clearReceived();
        pressKey(VK_ESCAPE);
        pressKey('A', SCAN_A, KEYEVENTF_SCANCODE);
        CHECK(game.settle());
        std::vector<KeyMessage> expected = pressed(VK_ESCAPE);
        expected.push_back({WM_KEYDOWN, 'A'});
        expected.push_back({WM_KEYUP, 'A'});
        CHECK(game.received() == expected);
        CHECK(capture == captureRecord(mode));
    }
    CHECK(menu == menuRecord(1, 1));
    CHECK(taggedLogLines("[ESC]").empty());
    CHECK(taggedLogLines("[CAPTURE]").empty());
}

TEST_CASE("keyboard capture of A gives 65 on every key-down, auto-repeat included, and the game sees none of it") {
    HookedGame game;
    REQUIRE(game.ready);
    capture = captureRecord(1, -1, 7);
    sendKey('A', true, SCAN_A, KEYEVENTF_SCANCODE);
    CHECK(capture.capturedKey.load() == 65);
    CHECK(capture.capturedKeyCounter.load() == 8);
    sendKey('A', true, SCAN_A, KEYEVENTF_SCANCODE);  // auto-repeat
    CHECK(capture.capturedKeyCounter.load() == 9);
    sendKey('A', false, SCAN_A, KEYEVENTF_SCANCODE);
    CHECK(capture == captureRecord(1, 65, 9));
    CHECK(taggedLogLines("[CAPTURE]") ==
          std::vector<std::string>(2, "[CAPTURE] Native keyboard key captured. vk=65 scan=30 rs=65"));
    CHECK(settleAfterCapture(game));
    CHECK(game.received() == NOTHING);
}

TEST_CASE("captured keys are named by their scan code and extended flag") {
    struct Case {
        const char* name;
        WORD vk;
        WORD scan;
        DWORD flags;
        int32_t code;
        const char* line;
    };
    const Case CASES[] = {
        {"F5", VK_F5, SCAN_F5, 0, 1005, "[CAPTURE] Native keyboard key captured. vk=116 scan=63 rs=1005"},
        {"keypad Enter", VK_RETURN, SCAN_ENTER, KEYEVENTF_EXTENDEDKEY, 1039,
         "[CAPTURE] Native keyboard key captured. vk=13 scan=28 rs=1039"},
        {"main Enter", VK_RETURN, SCAN_ENTER, 0, 1045, "[CAPTURE] Native keyboard key captured. vk=13 scan=28 rs=1045"},
    };
    HookedGame game;
    REQUIRE(game.ready);
    for (const Case& c : CASES) {
        CAPTURE(c.name);
        resetLogFile();
        int32_t before = capture.capturedKeyCounter.load();
        capture.capturedKey = -1;
        capture.captureMode = 1;
        pressKey(c.vk, c.scan, KEYEVENTF_SCANCODE | c.flags);
        CHECK(capture.capturedKey.load() == c.code);
        CHECK(capture.capturedKeyCounter.load() == before + 1);
        CHECK(taggedLogLines("[CAPTURE]") == std::vector<std::string>{c.line});
        CHECK(settleAfterCapture(game));
        CHECK(game.received() == NOTHING);
    }
}

TEST_CASE("a key outside the table is logged as unsupported and withheld, and the capture goes on") {
    HookedGame game;
    REQUIRE(game.ready);
    capture = captureRecord(1, 65, 3);  // after an earlier capture
    pressKey(108);  // keypad separator: no game code, no scan code
    CHECK(capture == captureRecord(1, 65, 3));
    CHECK(taggedLogLines("[CAPTURE]") == std::vector<std::string>{"[CAPTURE] Unsupported VK=108 scan=0"});
    CHECK(settleAfterCapture(game));
    CHECK(game.received() == NOTHING);
}

TEST_CASE("mouse capture lets W through, and ESC cancels it") {
    HookedGame game;
    REQUIRE(game.ready);
    capture = captureRecord(2);
    pressKey('W', SCAN_W, KEYEVENTF_SCANCODE);
    CHECK(game.settle());
    CHECK(game.received() == pressed('W'));
    CHECK(capture == captureRecord(2));
    CHECK(taggedLogLines("[CAPTURE]").empty());

    game.clearReceived();
    sendKey(VK_ESCAPE, true);
    CHECK(capture == captureRecord(0, -1, 0, 1));
    CHECK(taggedLogLines("[CAPTURE]") == std::vector<std::string>{"[CAPTURE] Cancelled by ESC."});
    // The capture is over when the key comes up: with the menu closed and ESC disabled it passes.
    sendKey(VK_ESCAPE, false);
    CHECK(game.settle());
    CHECK(game.received() == std::vector<KeyMessage>{{WM_KEYUP, VK_ESCAPE}});
    CHECK(menu.escRequestPending.load() == 0);
}

TEST_CASE("ESC cancels a keyboard capture; held on with the menu open, its repeat asks to close the menu") {
    HookedGame game;
    REQUIRE(game.ready);
    menu = menuRecord(1, 0);
    capture = captureRecord(1, 65, 4);
    sendKey(VK_ESCAPE, true);
    CHECK(capture == captureRecord(0, -1, 4, 1));
    CHECK(menu == menuRecord(1, 0));

    sendKey(VK_ESCAPE, true);  // auto-repeat after the capture ended
    CHECK(menu.escRequestPending.load() == 1);
    sendKey(VK_ESCAPE, false);
    CHECK(menu.escKeyHeld.load() == 0);
    CHECK(taggedLogLines("[CAPTURE]") == std::vector<std::string>{"[CAPTURE] Cancelled by ESC."});
    CHECK(taggedLogLines("[ESC]") == std::vector<std::string>{"[ESC] Close pause menu request."});
    CHECK(game.settle());
    CHECK(game.received() == NOTHING);
}

TEST_CASE("a hook call that is no action, or has no key record, is handed on without a look") {
    HookedGame game;
    REQUIRE(game.ready);
    menu = menuRecord(1, 1);
    capture = captureRecord(1);
    KBDLLHOOKSTRUCT esc = {};
    esc.vkCode = VK_ESCAPE;
    esc.scanCode = 1;
    CHECK(keyboardHookProc(HC_ACTION + 3, WM_KEYDOWN, (LPARAM)&esc) == 0);
    CHECK(keyboardHookProc(HC_ACTION, WM_KEYDOWN, 0) == 0);
    CHECK(menu == menuRecord(1, 1));
    CHECK(capture == captureRecord(1));

    // The same event as an action is taken: the foreground test passes on this thread too.
    CHECK(keyboardHookProc(HC_ACTION, WM_KEYDOWN, (LPARAM)&esc) == 1);
    CHECK(capture.captureCancelCounter.load() == 1);
}

namespace {

const DWORD STALL_MS = 2000;
// A hook call that waited for the log would take the rest of the stall. What a call costs (its p99
// and worst against the common path, goal 1 ms) is the benchmark's: on an emulated CPU shared with
// other work the foreground test's system calls alone take a few milliseconds now and then.
const double HOOK_CALL_LIMIT_MS = 100.0;

DWORD WINAPI holdLogThread(LPVOID held) {
    holdLogFor(STALL_MS, held);
    return 0;
}

// One call of the hook procedure as Windows makes it, in milliseconds.
double timedHookCall(WPARAM message, DWORD vk, DWORD scan) {
    KBDLLHOOKSTRUCT event = {};
    event.vkCode = vk;
    event.scanCode = scan;
    LARGE_INTEGER frequency, start, end;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    LRESULT result = keyboardHookProc(HC_ACTION, message, (LPARAM)&event);
    QueryPerformanceCounter(&end);
    CHECK(result == 1);
    return double(end.QuadPart - start.QuadPart) * 1000.0 / double(frequency.QuadPart);
}

std::vector<std::string> menuLines() {
    std::vector<std::string> lines;
    for (const std::string& line : taggedLogLines("["))
        if (line.rfind("[ESC]", 0) == 0 || line.rfind("[CAPTURE]", 0) == 0 || line.rfind("[MENU]", 0) == 0)
            lines.push_back(line);
    return lines;
}

} // namespace

TEST_CASE("a stalled log delays the hook's lines, never its keys") {
    HookedGame game;
    REQUIRE(game.ready);
    // The browsers exist already, so that the tick logs nothing before it handles ESC.
    ScreenState screensBefore = screens;
    screens.loadingCreateRequested = 1;
    screens.localUiCreateRequested = 1;
    screens.hudCreateRequested = 1;
    cef_browser_created(PAUSE_BROWSER_ID, 1);
    menu.escEnabled = 1;
    clearHostCalls();

    HANDLE held = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE stall = CreateThread(nullptr, 0, holdLogThread, held, 0, nullptr);
    REQUIRE(WaitForSingleObject(held, 10000) == WAIT_OBJECT_0);

    // A capture through the installed hook, then the same key straight into the procedure, timed;
    // ESC cancels the capture, and the next ESC asks for the menu.
    capture.captureMode = 1;
    pressKey('A', SCAN_A, KEYEVENTF_SCANCODE);
    CHECK(capture == captureRecord(1, 65, 1));
    std::vector<double> calls;
    calls.push_back(timedHookCall(WM_KEYDOWN, 'A', SCAN_A));
    calls.push_back(timedHookCall(WM_KEYUP, 'A', SCAN_A));
    CHECK(capture == captureRecord(1, 65, 2));
    pressKey(VK_ESCAPE);
    CHECK(capture == captureRecord(0, -1, 2, 1));
    calls.push_back(timedHookCall(WM_KEYDOWN, VK_ESCAPE, 1));
    calls.push_back(timedHookCall(WM_KEYUP, VK_ESCAPE, 1));
    CHECK(menu.escRequestPending.load() == 1);
    for (double ms : calls) CHECK(ms < HOOK_CALL_LIMIT_MS);
    // All of that happened while the log was held, and none of its lines is written yet.
    CHECK(WaitForSingleObject(stall, 0) == WAIT_TIMEOUT);
    CHECK(readLogBytes().find("[CAPTURE]") == std::string::npos);

    // The tick opens the menu at once; only its own line waits for the log.
    cef_samp_mainloop();
    CHECK(menu.menuOpen.load() == 1);
    std::vector<std::string> shown = hostCalls();
    char pauseShown[48];
    snprintf(pauseShown, sizeof pauseShown, "setHidden(0x%X, 0)", PAUSE_BROWSER_ID);
    CHECK(std::find(shown.begin(), shown.end(), pauseShown) != shown.end());
    CHECK(WaitForSingleObject(stall, 10000) == WAIT_OBJECT_0);
    CloseHandle(stall);
    CloseHandle(held);

    // ESC closes it again once the log is free.
    pressKey(VK_ESCAPE);
    cef_samp_mainloop();
    CHECK(menu.menuOpen.load() == 0);

    const std::vector<std::string> expected = {
        "[CAPTURE] Native keyboard key captured. vk=65 scan=30 rs=65",
        "[CAPTURE] Native keyboard key captured. vk=65 scan=30 rs=65",
        "[CAPTURE] Cancelled by ESC.",
        "[ESC] Open pause menu request.",
        "[MENU] OPEN. generation=1 (HUD hidden under pause)",
        "[ESC] Close pause menu request.",
        "[MENU] CLOSED (HUD restored).",
    };
    CHECK(menuLines() == expected);
    CHECK(logStampsInOrder());
    CHECK(game.settle());
    CHECK(game.received() == NOTHING);
    screens = screensBefore;
}
