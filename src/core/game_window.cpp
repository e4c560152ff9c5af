/*
 * Walks the top-level windows with EnumWindows and stops at the first one that passes every test,
 * storing it in the search record.
 */
#include "core/game_window.h"

#include <cwchar>

namespace {

BOOL CALLBACK checkTopLevelWindow(HWND window, LPARAM param) {
    GameWindowSearch* search = reinterpret_cast<GameWindowSearch*>(param);
    if (!search) return TRUE;
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner != search->processId) return TRUE;
    if (!IsWindowVisible(window)) return TRUE;
    // A window that has an owner is passed over.
    if (GetWindow(window, GW_OWNER)) return TRUE;
    wchar_t className[64] = {};
    GetClassNameW(window, className, 64);
    if (wcscmp(className, GAME_WINDOW_CLASS) != 0) return TRUE;
    search->window = window;
    // Returning FALSE ends the enumeration at this match.
    return FALSE;
}

} // namespace

void findGameWindow(GameWindowSearch* search) {
    EnumWindows(checkTopLevelWindow, reinterpret_cast<LPARAM>(search));
}
