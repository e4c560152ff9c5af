/*
 * Stores the module handle at process attach and turns off thread attach notifications.
 */
#include "core/plugin_state.h"

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        lifecycle.moduleHandle = instance;
        DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}
