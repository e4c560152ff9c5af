// Another process with a visible game-class window, for tests of the window search.
// Runs until it is terminated.
#include <windows.h>

#include "core/game_window.h"

static LRESULT CALLBACK ownerWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(window, message, wParam, lParam);
}

int main() {
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = ownerWindowProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = GAME_WINDOW_CLASS;
    RegisterClassW(&windowClass);
    HWND window = CreateWindowExW(0, GAME_WINDOW_CLASS, L"other game", WS_OVERLAPPEDWINDOW, 50, 50, 200, 150, nullptr,
                                  nullptr, windowClass.hInstance, nullptr);
    ShowWindow(window, SW_SHOW);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
    return 0;
}
