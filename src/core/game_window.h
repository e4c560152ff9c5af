#pragma once

#include <windows.h>

// Exact, case-sensitive class name of the game's main window.
#define GAME_WINDOW_CLASS L"Grand theft auto San Andreas"

struct GameWindowSearch {
    DWORD processId;  // input: the current process
    HWND window;      // output: null until found
};

// Leaves in search->window the first visible, unowned top-level window of search->processId
// whose class is GAME_WINDOW_CLASS. Never cached: callers look it up afresh on each use.
void findGameWindow(GameWindowSearch* search);
