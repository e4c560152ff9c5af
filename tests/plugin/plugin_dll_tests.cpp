/*
 * Loads the built DLL by name and checks that the seven exports resolve under their undecorated
 * names. It then calls each one through a cdecl pointer in a full run: start, three ticks, a
 * browser callback, connect, device reset, disconnect and quit. The log is read with the
 * executable-check lines removed, and the library is unloaded at the end.
 */
#include <doctest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "core/host_api.h"
#include "fake_host.h"
#include "log_reader.h"

namespace {
// These signatures must match the exports' own, or calls through them would read arguments
// wrongly.
typedef void(__cdecl* InitializeFn)(const HostApi*);
typedef void(__cdecl* NoArgumentFn)();
typedef void(__cdecl* BrowserCreatedFn)(uint32_t, int32_t);
}

TEST_CASE("the DLL loads and its seven cdecl exports resolve and run") {
    HMODULE plugin = LoadLibraryW(L"TavrinUI.dll");
    REQUIRE(plugin != nullptr);

    const char* names[] = {"cef_initialize", "cef_samp_mainloop", "cef_browser_created", "cef_connect",
                           "cef_disconnect", "cef_dxreset", "cef_quit"};
    for (const char* name : names) {
        CAPTURE(name);
        CHECK((GetProcAddress(plugin, name) != nullptr));
    }
    // No underscore-prefixed name exists, so the exports are not decorated.
    CHECK((GetProcAddress(plugin, "_cef_initialize") == nullptr));

    // The cast goes through void* to turn the FARPROC into the typed pointer.
    auto initialize = reinterpret_cast<InitializeFn>(reinterpret_cast<void*>(GetProcAddress(plugin, "cef_initialize")));
    auto tick = reinterpret_cast<NoArgumentFn>(reinterpret_cast<void*>(GetProcAddress(plugin, "cef_samp_mainloop")));
    auto browserCreated = reinterpret_cast<BrowserCreatedFn>(reinterpret_cast<void*>(GetProcAddress(plugin, "cef_browser_created")));
    auto connect = reinterpret_cast<NoArgumentFn>(reinterpret_cast<void*>(GetProcAddress(plugin, "cef_connect")));
    auto disconnect = reinterpret_cast<NoArgumentFn>(reinterpret_cast<void*>(GetProcAddress(plugin, "cef_disconnect")));
    auto dxreset = reinterpret_cast<NoArgumentFn>(reinterpret_cast<void*>(GetProcAddress(plugin, "cef_dxreset")));
    auto quit = reinterpret_cast<NoArgumentFn>(reinterpret_cast<void*>(GetProcAddress(plugin, "cef_quit")));
    REQUIRE((initialize != nullptr));
    REQUIRE((quit != nullptr));

    initialize(&fakeHostApi);
    for (int i = 0; i < 3; ++i) tick();
    // The browser ID is one of the fake host's values and the status is negative.
    browserCreated(0x12345, -1);
    connect();
    dxreset();
    disconnect();
    quit();

    // With the executable-check lines removed, the first message is the banner's first line.
    std::vector<std::string> messages = withoutExecutableCheck(logMessages());
    REQUIRE(messages.size() >= 8);
    CHECK(messages[0] == "================================================");
    CHECK(countLogMessage("[CEF] [OK] API ready (4 proven functions only).") == 1);
    CHECK(countLogMessage("[CEF] cef_connect.") == 1);
    CHECK(countLogMessage("[CEF] cef_dxreset called.") == 1);
    CHECK(countLogMessage("[CEF] cef_disconnect. ESC disabled.") == 1);
    CHECK(messages.back() == "TavrinUI Native Pause V1 stopped.");
    CHECK(secondEntryCalls() == 0);

    // FreeLibrary returns nonzero when the unload succeeds.
    CHECK(FreeLibrary(plugin));
}
