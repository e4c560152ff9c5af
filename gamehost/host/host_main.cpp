// The runnable host's entry: gta_sa.exe loads this driver DLL and calls gameMain on its main thread,
// which from then on is the game thread. Like the browser host inside the game, it loads
// TavrinUI.dll from the game's folder, hands it the browser table, shows the game window and calls
// the plug-in's tick every frame; WM_CLOSE ends the game: cef_quit, unload, exit code 0.
//
//   gta_sa.exe [game switches...] tavrin_host.dll [--host-ready-delay=MS | --host-ready=pages]
//   (--host-ready=pages: a browser is reported when the browser side says its page has loaded)
#include "host.h"

#include <tlhelp32.h>

#include <atomic>
#include <cstdio>
#include <cwchar>

PluginExports plugin;

namespace {

const DWORD FRAME_MS = 16;  // about 60 frames a second
const int STARTUP_FRAMES_WITHOUT_WINDOW = 10;

std::atomic<uint64_t> pluginClockSkew{0};
bool pluginClockHooked = false;

uint64_t WINAPI skewedTickCount64() {
    return GetTickCount64() + pluginClockSkew.load();
}

std::wstring gameFolder() {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    wchar_t* slash = wcsrchr(path, L'\\');
    if (slash) slash[1] = 0;
    return path;
}

template <typename T>
bool resolve(T* slot, const char* name) {
    *slot = reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(plugin.module, name)));
    if (!*slot) reportError(std::string("TavrinUI.dll has no export ") + name);
    return *slot != nullptr;
}

bool loadPlugin() {
    std::wstring path = gameFolder() + L"TavrinUI.dll";
    plugin.module = LoadLibraryW(path.c_str());
    if (!plugin.module) {
        reportError("TavrinUI.dll did not load from the game's folder (error " + std::to_string(GetLastError()) + ")");
        return false;
    }
    return resolve(&plugin.initialize, "cef_initialize") & resolve(&plugin.mainloop, "cef_samp_mainloop") &
           resolve(&plugin.browserCreated, "cef_browser_created") & resolve(&plugin.connect, "cef_connect") &
           resolve(&plugin.disconnect, "cef_disconnect") & resolve(&plugin.dxreset, "cef_dxreset") &
           resolve(&plugin.quit, "cef_quit");
}

IMAGE_NT_HEADERS32* moduleHeaders(HMODULE module) {
    uint8_t* base = reinterpret_cast<uint8_t*>(module);
    return reinterpret_cast<IMAGE_NT_HEADERS32*>(base + reinterpret_cast<IMAGE_DOS_HEADER*>(base)->e_lfanew);
}

// Points the plug-in's import of GetTickCount64 at a clock that the host can move forward, so a
// scenario can reach the plug-in's long time limits without waiting for them.
void hookPluginClock() {
    uint8_t* base = reinterpret_cast<uint8_t*>(plugin.module);
    IMAGE_DATA_DIRECTORY imports = moduleHeaders(plugin.module)->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (!imports.VirtualAddress) return;
    for (auto* library = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); library->Name; library++) {
        if (_stricmp(reinterpret_cast<char*>(base + library->Name), "KERNEL32.dll") != 0) continue;
        auto* names = reinterpret_cast<IMAGE_THUNK_DATA32*>(base + library->OriginalFirstThunk);
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA32*>(base + library->FirstThunk);
        for (; names->u1.AddressOfData; names++, slots++) {
            if (names->u1.Ordinal & IMAGE_ORDINAL_FLAG32) continue;
            auto* byName = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (strcmp(reinterpret_cast<char*>(byName->Name), "GetTickCount64") != 0) continue;
            DWORD old;
            VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE, &old);
            slots->u1.Function = reinterpret_cast<DWORD>(skewedTickCount64);
            VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, old, &old);
            pluginClockHooked = true;
        }
    }
}

// Threads whose code starts inside TavrinUI.dll and that have not ended.
std::vector<DWORD> runningPluginThreads() {
    typedef LONG(WINAPI * QueryThreadFn)(HANDLE, ULONG, void*, ULONG, ULONG*);
    const ULONG THREAD_START_ADDRESS = 9;  // ThreadQuerySetWin32StartAddress
    auto query = reinterpret_cast<QueryThreadFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationThread")));
    std::vector<DWORD> running;
    uintptr_t low = reinterpret_cast<uintptr_t>(plugin.module);
    uintptr_t high = low + moduleHeaders(plugin.module)->OptionalHeader.SizeOfImage;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (!query || snapshot == INVALID_HANDLE_VALUE) return running;
    THREADENTRY32 entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID != GetCurrentProcessId()) continue;
        HANDLE thread = OpenThread(THREAD_QUERY_INFORMATION, FALSE, entry.th32ThreadID);
        if (!thread) continue;
        uintptr_t start = 0;
        DWORD code = 0;
        if (query(thread, THREAD_START_ADDRESS, &start, sizeof start, nullptr) == 0 && start >= low && start < high &&
            GetExitCodeThread(thread, &code) && code == STILL_ACTIVE)
            running.push_back(entry.th32ThreadID);
        CloseHandle(thread);
    }
    CloseHandle(snapshot);
    return running;
}

// The game opens and closes its own menu by itself (StartMenu, ESC): the events and the window
// follow the byte it sets.
void followGameMenu() {
    static bool wasActive = false;
    bool active = gameMenuActive();
    if (active == wasActive) return;
    wasActive = active;
    sendEvent("gameMenu", JsonObject().flag("open", active));
    repaintGameWindow();
}

void runFrame() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    tickStartedAt = wallMicros();
    tableCallMicros = 0;
    plugin.mainloop();
    reportDueBrowsers();
    followGameCalls();
    followGameMenu();
}

void readOptions(int argc, wchar_t** argv) {
    for (int i = 1; i < argc; i++) {
        if (wcsncmp(argv[i], L"--host-ready-delay=", 19) == 0) readyDelayMs = wcstoul(argv[i] + 19, nullptr, 10);
        else if (wcscmp(argv[i], L"--host-ready=pages") == 0) readyFromPages = true;
        else fwprintf(stderr, L"tavrin_host: unknown option %ls (ignored)\n", argv[i]);
    }
}

// Stops the plug-in as the game does when it closes. Returns the exit code.
int shutDown() {
    sendEvent("plugin", JsonObject().text("call", "cef_quit"));
    plugin.quit();
    std::vector<DWORD> running = runningPluginThreads();
    for (DWORD id : running) reportError("a plug-in thread is still running after cef_quit (thread " + std::to_string(id) + ")");
    if (running.empty()) {
        FreeLibrary(plugin.module);
        sendEvent("unloaded");
    }
    // The window goes with the process, as the game's does; destroying it first costs seconds under Wine.
    int code = !running.empty() ? 4 : (runFailed || secondEntryWasCalled()) ? 1 : 0;
    sendEvent("exit", JsonObject().number("code", code));
    return code;
}

} // namespace

void skewPluginClock(uint64_t ms) {
    if (!pluginClockHooked) {
        reportError("the plug-in's clock could not be moved (no GetTickCount64 import)");
        return;
    }
    pluginClockSkew += ms;
    sendEvent("clock", JsonObject().number("aheadMs", static_cast<long long>(pluginClockSkew.load())));
}

extern "C" __declspec(dllexport) int __cdecl gameMain(int argc, wchar_t** argv) {
    setvbuf(stdout, nullptr, _IONBF, 0);
    readOptions(argc, argv);
    if (!loadPlugin()) return 3;
    hookPluginClock();
    if (!createGameWindow()) {
        reportError("the game window could not be created");
        return 3;
    }
    startControlChannel();
    sendEvent("plugin", JsonObject().text("call", "cef_initialize"));
    plugin.initialize(&hostApi);
    sendEvent("initialized");
    // The game starts its frames before its window is up; the plug-in waits for the window. Commands
    // already waiting run here too (a server browser announced before the window is up).
    for (int frame = 0; frame < STARTUP_FRAMES_WITHOUT_WINDOW; frame++) {
        runFrame();
        stepControlChannel();
        Sleep(FRAME_MS);
    }
    uint64_t showStart = hostMs();
    showGameWindow();
    sendEvent("window", JsonObject()
                            .number("shownInMs", static_cast<long long>(hostMs() - showStart))
                            .flag("readyFromPages", readyFromPages)
                            .number("readyDelayMs", static_cast<long long>(readyDelayMs)));
    while (!closeRequested) {
        ++frameNumber;
        uint64_t frameStart = hostMs();
        runFrame();
        stepControlChannel();
        uint64_t spent = hostMs() - frameStart;
        if (spent < FRAME_MS) Sleep(static_cast<DWORD>(FRAME_MS - spent));
    }
    return shutDown();
}
