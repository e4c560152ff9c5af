/*
 * Creates windows whose procedure only does the default handling, runs this thread's queued
 * messages, and starts and ends helper programs found beside the test executable.
 */
#include "test_windows.h"

#include "log/log_file.h"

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
    // Passing an owner makes the window owned, but it stays top-level.
    HWND window = CreateWindowExW(0, className.c_str(), L"test", WS_OVERLAPPEDWINDOW, 10, 10, 200, 150, owner, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    if (window && visible) ShowWindow(window, SW_SHOW);
    // Lets the creation and show messages run before the test looks at the window.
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

bool startHelperProcess(const wchar_t* exeName, PROCESS_INFORMATION* info) {
    std::wstring path = executableDirectory() + L"\\" + exeName;
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    // The quoted path serves as the command line; CreateProcessW may write into this buffer, hence
    // the non-const &command[0].
    std::wstring command = L"\"" + path + L"\"";
    return CreateProcessW(path.c_str(), &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, info);
}

void stopHelperProcess(PROCESS_INFORMATION* info) {
    // Relies on info being zeroed when the start was never tried or failed.
    if (!info->hProcess) return;
    TerminateProcess(info->hProcess, 0);
    WaitForSingleObject(info->hProcess, 10000);
    CloseHandle(info->hProcess);
    CloseHandle(info->hThread);
    *info = PROCESS_INFORMATION();
}
