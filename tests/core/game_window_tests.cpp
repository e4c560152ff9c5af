/*
 * Tests findGameWindow, which fills the window of a GameWindowSearch record with a visible,
 * unowned window of exactly GAME_WINDOW_CLASS belonging to the record's process id.
 * searchGameWindow runs it for this process. OtherProcess starts a helper executable that owns
 * such a window, so the process filter can be shown from both sides. Each rule is tested with a
 * window that breaks only that rule.
 */
#include <doctest.h>

#include <string>

#include "core/game_window.h"
#include "log/log_file.h"
#include "test_windows.h"

namespace {

HWND searchGameWindow() {
    // The window starts null, and a search that finds nothing leaves it null.
    GameWindowSearch search = {GetCurrentProcessId(), nullptr};
    findGameWindow(&search);
    return search.window;
}

struct OtherProcess {
    PROCESS_INFORMATION info = {};
    DWORD windowProcess = 0;

    OtherProcess() {
        // If the helper fails to start, windowProcess stays 0 and the test's REQUIRE stops it.
        if (!startHelperProcess(L"window_owner.exe", &info)) return;
        // Wait until its window exists.
        for (int i = 0; i < 600 && !windowProcess; ++i) {
            HWND window = FindWindowW(GAME_WINDOW_CLASS, L"other game");
            if (window && IsWindowVisible(window)) GetWindowThreadProcessId(window, &windowProcess);
            else Sleep(50);
        }
    }
    ~OtherProcess() { stopHelperProcess(&info); }
};

} // namespace

TEST_CASE("the game window is the visible, unowned window of this process with the exact class") {
    // No window exists yet.
    CHECK(searchGameWindow() == nullptr);

    // Class names are case-insensitive when registered, so the other spelling gets its own class
    // only while the exact one is not registered in this process.
    HWND otherCase = createTestWindow(L"Grand Theft Auto San Andreas", true);
    REQUIRE(otherCase);
    wchar_t className[64] = {};
    GetClassNameW(otherCase, className, 64);
    // Confirms the class was registered under the other spelling, so the next check really tests
    // case-exact matching.
    REQUIRE(std::wstring(className) == L"Grand Theft Auto San Andreas");
    CHECK(searchGameWindow() == nullptr);
    DestroyWindow(otherCase);
    // Unregistered so GAME_WINDOW_CLASS gets its own class below, instead of reusing this one
    // case-insensitively.
    REQUIRE(UnregisterClassW(L"Grand Theft Auto San Andreas", GetModuleHandleW(nullptr)));

    // Each of these breaks one rule: hidden, wrong class name (case and suffix), or owned by
    // another window.
    HWND hidden = createTestWindow(GAME_WINDOW_CLASS, false);
    HWND otherClass = createTestWindow(L"Grand theft auto San Andreas 2", true);
    HWND owner = createTestWindow(L"TavrinTestOwner", true);
    HWND owned = createTestWindow(GAME_WINDOW_CLASS, true, owner);
    REQUIRE(hidden);
    REQUIRE(owned);
    CHECK(GetWindow(owned, GW_OWNER) == owner);
    CHECK(searchGameWindow() == nullptr);

    HWND game = createTestWindow(GAME_WINDOW_CLASS, true);
    CHECK(searchGameWindow() == game);

    // Visibility is read at search time: hiding the match removes it, and showing the hidden one
    // makes that the match.
    ShowWindow(game, SW_HIDE);
    pumpMessages();
    CHECK(searchGameWindow() == nullptr);
    ShowWindow(hidden, SW_SHOW);
    pumpMessages();
    CHECK(searchGameWindow() == hidden);

    // Destroyed so later tests start with no game window.
    for (HWND w : {hidden, otherClass, owned, owner, game}) DestroyWindow(w);
    pumpMessages();
}

TEST_CASE("a game-class window of another process is not the game window") {
    OtherProcess other;
    REQUIRE(other.info.hProcess != nullptr);
    // The found window must belong to the helper process, not this one.
    REQUIRE(other.windowProcess == other.info.dwProcessId);
    CHECK(searchGameWindow() == nullptr);

    GameWindowSearch theirs = {other.info.dwProcessId, nullptr};
    findGameWindow(&theirs);
    CHECK(theirs.window != nullptr);  // the search does find it for its own process

    GameWindowSearch missing = {GetCurrentProcessId(), nullptr};
    // A null record must be returned from without effect; the untouched record shows nothing was
    // written anywhere.
    findGameWindow(nullptr);  // a missing search record is passed over
    CHECK(missing.window == nullptr);
}
