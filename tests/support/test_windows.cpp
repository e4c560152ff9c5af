#include "test_windows.h"

namespace {
LRESULT CALLBACK testWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(window, message, wParam, lParam);
}
}

HWND createTestWindow(const std::wstring& className, bool visible, HWND owner) {
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = testWindowProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = className.c_str();
    RegisterClassW(&windowClass);  // fails harmlessly when already registered
    HWND window = CreateWindowExW(0, className.c_str(), L"test", WS_OVERLAPPEDWINDOW, 10, 10, 200, 150, owner, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    if (window && visible) ShowWindow(window, SW_SHOW);
    pumpMessages();
    return window;
}

void pumpMessages() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}
