// Helper of the tick benchmark: puts N visible top-level windows on the desktop, as other programs
// do on a real one, signals "tavrin_bench_crowd_ready" and keeps them until
// "tavrin_bench_crowd_stop" is set (both events are created by the benchmark).
//   window_crowd.exe [N]
#include <windows.h>

#include <cstdlib>

int main(int argc, char** argv) {
    int count = argc > 1 ? atoi(argv[1]) : 200;
    HANDLE ready = OpenEventW(EVENT_MODIFY_STATE, FALSE, L"tavrin_bench_crowd_ready");
    HANDLE stop = OpenEventW(SYNCHRONIZE, FALSE, L"tavrin_bench_crowd_stop");
    if (!ready || !stop) return 1;

    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"TavrinBenchCrowd";
    RegisterClassW(&windowClass);
    for (int i = 0; i < count; ++i) {
        HWND window = CreateWindowExW(0, windowClass.lpszClassName, L"other program", WS_OVERLAPPEDWINDOW,
                                      (i % 20) * 30, (i / 20) * 30, 160, 120, nullptr, nullptr, windowClass.hInstance,
                                      nullptr);
        ShowWindow(window, SW_SHOWNOACTIVATE);
    }
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    SetEvent(ready);

    // Answers its windows' messages until told to stop.
    while (MsgWaitForMultipleObjects(1, &stop, FALSE, INFINITE, QS_ALLINPUT) != WAIT_OBJECT_0) {
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    }
    return 0;
}
