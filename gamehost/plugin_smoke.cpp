// Loads TavrinUI.dll from this program's folder, resolves the seven exports, and drives the plug-in
// as the browser host does for a couple of seconds: start-up, a game window, frames, shut-down.
// Every browser call the plug-in makes is printed; so is its log at the end.
#include <windows.h>

#include <cstdio>

#include "core/game_window.h"
#include "core/host_api.h"

namespace {

// Pointer types matching the exports' signatures; only five of the seven exports are cast to them,
// while cef_disconnect and cef_dxreset are only checked for presence.
typedef void(__cdecl* InitializeFn)(const HostApi*);
typedef void(__cdecl* NoArgumentFn)();
typedef void(__cdecl* BrowserCreatedFn)(uint32_t, int32_t);

// Only prints the request; no browser exists here, so the plug-in hears of one only through the
// cef_browser_created call after the frames.
void __cdecl hostCreateBrowser(uint32_t id, const char* url, int32_t hidden, int32_t focused) {
    printf("host: createBrowser(0x%X, %s, hidden=%d, focused=%d)\n", id, url ? url : "(null)", hidden, focused);
}
void __cdecl hostSecondEntry() {
    printf("host: ERROR: the second entry was called\n");
}
void __cdecl hostSetHidden(uint32_t id, int32_t hidden) {
    printf("host: setHidden(0x%X, %d)\n", id, hidden);
}
void __cdecl hostSetFocus(uint32_t id, int32_t focused) {
    printf("host: setFocus(0x%X, %d)\n", id, focused);
}

LRESULT CALLBACK gameWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(window, message, wParam, lParam);
}

} // namespace

int main() {
    setvbuf(stdout, nullptr, _IONBF, 0);
    HMODULE plugin = LoadLibraryW(L"TavrinUI.dll");
    if (!plugin) {
        printf("smoke: FAIL: TavrinUI.dll did not load (error %lu)\n", GetLastError());
        return 1;
    }
    // Checked in this order, and the first missing name ends the run with 1, so later names are
    // not printed.
    const char* names[] = {"cef_initialize", "cef_samp_mainloop", "cef_browser_created", "cef_connect",
                           "cef_disconnect", "cef_dxreset", "cef_quit"};
    for (const char* name : names) {
        FARPROC address = GetProcAddress(plugin, name);
        printf("smoke: export %-20s %s\n", name, address ? "found" : "MISSING");
        if (!address) return 1;
    }
    auto initialize = reinterpret_cast<InitializeFn>(reinterpret_cast<void*>(GetProcAddress(plugin, "cef_initialize")));
    auto tick = reinterpret_cast<NoArgumentFn>(reinterpret_cast<void*>(GetProcAddress(plugin, "cef_samp_mainloop")));
    auto browserCreated = reinterpret_cast<BrowserCreatedFn>(reinterpret_cast<void*>(GetProcAddress(plugin, "cef_browser_created")));
    auto connect = reinterpret_cast<NoArgumentFn>(reinterpret_cast<void*>(GetProcAddress(plugin, "cef_connect")));
    auto quit = reinterpret_cast<NoArgumentFn>(reinterpret_cast<void*>(GetProcAddress(plugin, "cef_quit")));

    // Static so the table stays valid for the whole run, even if the plug-in keeps the pointer
    // after cef_initialize returns; the second slot holds hostSecondEntry as a plain pointer.
    static HostApi api = {hostCreateBrowser, reinterpret_cast<void*>(hostSecondEntry), hostSetHidden, hostSetFocus};
    printf("smoke: cef_initialize\n");
    initialize(&api);

    // Registered under the class from core/game_window.h so the window looks like the game's to
    // the plug-in.
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = gameWindowProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = GAME_WINDOW_CLASS;
    RegisterClassW(&windowClass);
    HWND window = CreateWindowExW(0, GAME_WINDOW_CLASS, L"GTA: San Andreas", WS_OVERLAPPEDWINDOW, 0, 0, 640, 480,
                                  nullptr, nullptr, windowClass.hInstance, nullptr);
    ShowWindow(window, SW_SHOW);
    printf("smoke: game window shown; running frames for 1.5 s\n");

    connect();
    DWORD start = GetTickCount();
    // Unsigned subtraction keeps the elapsed time right across a GetTickCount wrap; at 16 ms per
    // frame this is about 90 ticks.
    while (GetTickCount() - start < 1500) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
        tick();
        Sleep(16);
    }
    // Reported once, after all frames, with AUTH_BROWSER_ID and 0.
    browserCreated(AUTH_BROWSER_ID, 0);
    printf("smoke: cef_quit\n");
    // The plug-in is told to quit before its window is destroyed and its DLL unloaded, so none of
    // its code runs after FreeLibrary.
    quit();
    DestroyWindow(window);
    FreeLibrary(plugin);

    printf("smoke: TavrinUI.log:\n");
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    wchar_t* slash = wcsrchr(path, L'\\');
    if (slash) wcscpy(slash + 1, L"TavrinUI.log");
    FILE* log = _wfopen(path, L"rb");
    if (!log) {
        printf("smoke: FAIL: no log\n");
        return 1;
    }
    char line[1024];
    while (fgets(line, sizeof line, log)) printf("  %s", line);
    fclose(log);
    printf("smoke: OK\n");
    return 0;
}
