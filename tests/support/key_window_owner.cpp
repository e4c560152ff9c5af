// Another process whose window takes the foreground and keeps a record of the keys it receives in
// its title ("d27 u27 d65 ..."), so a test can tell which keys reached it. Runs until terminated.
#include <windows.h>

#include <string>

static std::wstring received;

static LRESULT CALLBACK recorderWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_KEYDOWN || message == WM_SYSKEYDOWN || message == WM_KEYUP || message == WM_SYSKEYUP) {
        bool down = message == WM_KEYDOWN || message == WM_SYSKEYDOWN;
        received += (down ? L"d" : L"u") + std::to_wstring(unsigned(wParam)) + L" ";
        if (received.size() > 400) received.erase(0, received.size() - 400);
        SetWindowTextW(window, received.c_str());
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

int main() {
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = recorderWindowProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"TavrinKeyRecorder";
    RegisterClassW(&windowClass);
    HWND window = CreateWindowExW(0, L"TavrinKeyRecorder", L"", WS_OVERLAPPEDWINDOW, 60, 60, 200, 150, nullptr,
                                  nullptr, windowClass.hInstance, nullptr);
    ShowWindow(window, SW_SHOW);
    SetForegroundWindow(window);
    SetFocus(window);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}
