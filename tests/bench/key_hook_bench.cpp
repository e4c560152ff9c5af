// Cost of one keyboard hook call, measured by hand (not a test: timings depend on the machine).
// Build, then run under Wine from the build folder:
//   cd build/tests/bench && WINEPREFIX=$PWD/../../wine32 ../../../scripts/wine-run.sh key_hook_bench.exe
// Each path is called directly in batches; the median of the batches is printed in ns per call.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "core/game_window.h"
#include "core/plugin_state.h"
#include "input/keyboard.h"
#include "log/log_file.h"

namespace {

typedef LRESULT(CALLBACK* HookProc)(int, WPARAM, LPARAM);

// What any hook costs at least: handing the event on.
LRESULT CALLBACK passThroughProc(int code, WPARAM wParam, LPARAM lParam) {
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

LRESULT CALLBACK toGameKeyCodeOnly(int, WPARAM, LPARAM lParam) {
    return toGameKeyCode(reinterpret_cast<const KBDLLHOOKSTRUCT*>(lParam));
}

LRESULT CALLBACK logLineOnly(int, WPARAM, LPARAM) {
    logLine("[CAPTURE] Native keyboard key captured. vk=65 scan=30 rs=65");
    return 1;
}

double nowNs() {
    static LARGE_INTEGER frequency = {};
    if (!frequency.QuadPart) QueryPerformanceFrequency(&frequency);
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    return double(counter.QuadPart) * 1e9 / double(frequency.QuadPart);
}

double medianNsPerCall(HookProc volatile proc, WPARAM message, KBDLLHOOKSTRUCT event, int callsPerBatch,
                       int batches) {
    std::vector<double> perCall;
    for (int b = 0; b < batches; ++b) {
        double start = nowNs();
        for (int i = 0; i < callsPerBatch; ++i) proc(HC_ACTION, message, (LPARAM)&event);
        perCall.push_back((nowNs() - start) / callsPerBatch);
    }
    std::sort(perCall.begin(), perCall.end());
    return perCall[perCall.size() / 2];
}

void report(const char* name, double ns) {
    printf("%-58s %12.0f ns/call\n", name, ns);
}

} // namespace

int main() {
    // A game-class window of this process in front, as during play.
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = GAME_WINDOW_CLASS;
    RegisterClassW(&windowClass);
    HWND window = CreateWindowExW(0, GAME_WINDOW_CLASS, L"bench", WS_OVERLAPPEDWINDOW, 10, 10, 200, 150, nullptr,
                                  nullptr, windowClass.hInstance, nullptr);
    ShowWindow(window, SW_SHOW);
    SetForegroundWindow(window);
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    printf("game window in front: %s\n", GetForegroundWindow() == window ? "yes" : "NO");
    resetLogFile();

    KBDLLHOOKSTRUCT keyA = {};
    keyA.vkCode = 'A';
    keyA.scanCode = 0x1E;
    KBDLLHOOKSTRUCT esc = {};
    esc.vkCode = VK_ESCAPE;
    esc.scanCode = 0x01;

    const int FAST_CALLS = 20000, FAST_BATCHES = 21;
    const int SLOW_CALLS = 200, SLOW_BATCHES = 21;

    captureMode = 0;
    menuOpen = 0;
    escEnabled = 0;
    // Alternated, so that a warm-up or a busy machine does not favour one of the two.
    for (int round = 0; round < 2; ++round) {
        report("pass-through (CallNextHookEx only)",
               medianNsPerCall(passThroughProc, WM_KEYDOWN, keyA, FAST_CALLS, FAST_BATCHES));
        report("common path: no capture, key A",
               medianNsPerCall(keyboardHookProc, WM_KEYDOWN, keyA, FAST_CALLS, FAST_BATCHES));
    }
    report("ESC, menu closed and ESC disabled (foreground test)",
           medianNsPerCall(keyboardHookProc, WM_KEYDOWN, esc, SLOW_CALLS, SLOW_BATCHES));

    captureMode = 1;
    report("capture path: keyboard capture, key A down (logs)",
           medianNsPerCall(keyboardHookProc, WM_KEYDOWN, keyA, SLOW_CALLS, SLOW_BATCHES));
    report("capture path: keyboard capture, key A up",
           medianNsPerCall(keyboardHookProc, WM_KEYUP, keyA, SLOW_CALLS, SLOW_BATCHES));
    captureMode = 0;
    report("  part: toGameKeyCode (MapVirtualKeyW)",
           medianNsPerCall(toGameKeyCodeOnly, WM_KEYDOWN, keyA, SLOW_CALLS, SLOW_BATCHES));
    report("  part: one logLine", medianNsPerCall(logLineOnly, WM_KEYDOWN, keyA, SLOW_CALLS, SLOW_BATCHES));
    printf("keys captured: %d\n", int(capturedKeyCounter.load()));

    DestroyWindow(window);
    return 0;
}
