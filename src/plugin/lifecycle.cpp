// Start-up, the per-frame tick and shut-down: the seven host entry points.

#include "plugin/exports.h"

#include <string>

#include "bridge/bridge.h"
#include "core/clock.h"
#include "core/game_window.h"
#include "core/page_secret.h"
#include "core/preferences_file.h"
#include "core/plugin_state.h"
#include "input/keyboard.h"
#include "log/log_file.h"
#include "native/native.h"
#include "plugin/dispatcher.h"
#include "plugin/state_refresh.h"
#include "screens/screens.h"

namespace {

const char* const BANNER_RULE = "================================================";

// Does nothing when the handle is already set, so a repeated start never makes a second thread. On
// failure it logs the prefix followed by the Win32 error, and the handle stays null.
void startThread(HANDLE& handle, DWORD* threadId, LPTHREAD_START_ROUTINE entry, const char* failureLine) {
    if (handle) return;
    DWORD id = 0;
    handle = CreateThread(nullptr, 0, entry, nullptr, 0, &id);
    if (!handle) {
        logLine(failureLine + std::to_string((unsigned long)GetLastError()));
        return;
    }
    if (threadId) *threadId = id;
}

// Waits at most waitMs, then closes the handle either way and nulls it so a later start can create
// the thread anew.
void stopThread(HANDLE& handle, DWORD waitMs) {
    if (!handle) return;
    WaitForSingleObject(handle, waitMs);
    CloseHandle(handle);
    handle = nullptr;
}

} // namespace

extern "C" void __cdecl cef_initialize(const HostApi* api) {
    resetLogFile();
    logLine(BANNER_RULE);
    logLine("TavrinUI Native Pause + HUD + Local Loading V3");
    logLine("Pause menu + HUD + local loading + GTA map + native GTA settings bridge");
    logLine(BANNER_RULE);

    // Returning here leaves initialized at 0, so the main loop does nothing.
    if (!api) {
        logLine("[CEF] ERROR: api == nullptr");
        return;
    }
    // Copied before any test, so the host's values are kept even when one is missing.
    lifecycle.apiCreateBrowser = api->createBrowser;
    lifecycle.apiSecondEntry = api->secondEntry;
    lifecycle.apiSetHidden = api->setHidden;
    lifecycle.apiSetFocus = api->setFocus;
    if (!lifecycle.apiCreateBrowser || !lifecycle.apiSecondEntry || !lifecycle.apiSetHidden || !lifecycle.apiSetFocus) {
        logLine("[CEF] ERROR: one of the 4 proven API pointers is null.");
        return;
    }

    // locksReady keeps the critical sections from being initialized twice on a repeated call.
    if (!handOff.locksReady) {
        InitializeCriticalSection(&handOff.queueLock);
        InitializeCriticalSection(&handOff.snapshotLock);
        handOff.locksReady = true;
    }
    // The main loop keeps resetting this until the game window exists.
    lifecycle.startTick = tickNow();
    native.nativeSupported = checkGameExecutable();

    lifecycle.initialized.exchange(1);
    lifecycle.stopRequested.exchange(0);
    menu.escEnabled.exchange(0);
    menu.escRequestPending.exchange(0);
    menu.escKeyHeld.exchange(0);
    capture.captureMode.exchange(0);
    capture.captureCancelCounter.exchange(0);
    capture.capturedKey.exchange(-1);
    capture.capturedKeyCounter.exchange(0);
    native.nativeMapActive.exchange(0);
    native.mapPagePhase.exchange(0);
    menu.menuGeneration.exchange(0);
    menu.escBackDeclared.exchange(0);
    menu.escBackUnanswered.exchange(0);
    menu.escBackCounter.exchange(0);
    screens.loadingCreateRequested.exchange(0);
    screens.loadingReady.exchange(0);
    screens.loadingHideRequested.exchange(0);
    screens.lastLoadingCheckTick = 0;

    logLine("[CEF] [OK] API ready (4 proven functions only).");
    logLine(std::string("[NATIVE] supported=") + (native.nativeSupported ? "YES" : "NO"));
    PausePageLocation pausePage = locatePausePage();
    logLine("[CEF] Menu URL=" + pausePage.url);
    ensurePageSecret();
    takeFilePageAccessFrom(pausePage, true);
    loadPreferences();

    // The first document is published before the bridge can serve it.
    refreshStateSnapshot(true);

    // The keyboard thread's id is kept for the WM_QUIT that cef_quit posts. The bridge thread is
    // stopped through its socket instead and needs no id.
    startThread(threads.keyboardThread, &threads.keyboardThreadId, keyboardThreadMain, "[KEYBOARD] CreateThread failed. Win32=");
    startThread(threads.bridgeThread, nullptr, bridgeThreadMain, "[BRIDGE] CreateThread failed. Win32=");
}

extern "C" void __cdecl cef_samp_mainloop() {
    if (!lifecycle.initialized.load()) return;

    GameWindowSearch search = {GetCurrentProcessId(), nullptr};
    findGameWindow(&search);
    uint64_t now = tickNow();
    if (!search.window) {
        // Delays and the loading screen's limit count from the window's first appearance.
        lifecycle.startTick = now;
        return;
    }

    uint64_t elapsed = now - lifecycle.startTick;
    // Each create function claims its request flag once, so calling them every tick after the
    // delay still creates each browser at most once.
    if (elapsed >= LOADING_CREATE_DELAY_MS) createLoadingBrowser();
    if (elapsed >= PAUSE_CREATE_DELAY_MS) createPauseBrowser();
    if (elapsed >= HUD_CREATE_DELAY_MS) createHudBrowser();

    maintainLoadingScreen(now);

    // The HUD stays hidden under the pause menu whatever the host does.
    if (menu.menuOpen.load() == 1 && lifecycle.apiSetHidden) lifecycle.apiSetHidden(HUD_BROWSER_ID, 1);

    watchNativeMap();
    // Cleared only once the page switch is no longer pending (phase 0) and the game menu has
    // closed, so the wait before the switch does not end the map.
    if (native.nativeMapActive.load() == 1 && native.mapPagePhase.load() == 0 && !isGameMenuActive()) {
        native.nativeMapActive.exchange(0);
        logLine("[MAP] Native GTA menu closed. Tavrin ESC control restored.");
    }

    handleEscRequest();
    // Commands run after ESC handling and before the save flush, so a setting changed now starts
    // its 200 ms wait at once.
    drainCommands();
    flushSettingsSave();
    // Last, so the snapshot reflects everything this tick changed; forced when something a page
    // waits on moved.
    refreshStateSnapshot(pageFacingStateMoved());
}

extern "C" void __cdecl cef_browser_created(uint32_t id, int32_t status) {
    handleBrowserCreated(id, status);
}

extern "C" void __cdecl cef_connect() {
    logLine("[CEF] cef_connect.");
}

extern "C" void __cdecl cef_disconnect() {
    menu.escEnabled.exchange(0);
    logLine("[CEF] cef_disconnect. ESC disabled.");
}

extern "C" void __cdecl cef_dxreset() {
    logLine("[CEF] cef_dxreset called.");
}

extern "C" void __cdecl cef_quit() {
    logLine("[CEF] cef_quit.");
    menu.escEnabled.exchange(0);
    lifecycle.stopRequested.exchange(1);

    // Closing the listening socket wakes the bridge thread from its blocking accept.
    SOCKET listening = threads.listenSocket.exchange(INVALID_SOCKET);
    if (listening != INVALID_SOCKET) {
        shutdown(listening, SD_BOTH);
        closesocket(listening);
    }
    stopThread(threads.bridgeThread, BRIDGE_STOP_WAIT_MS);

    // WM_QUIT goes to the keyboard thread's message queue, which lets its wait below end before
    // the time limit.
    if (threads.keyboardThreadId != 0) PostThreadMessageW(threads.keyboardThreadId, WM_QUIT, 0, 0);
    stopThread(threads.keyboardThread, KEYBOARD_STOP_WAIT_MS);
    threads.keyboardThreadId = 0;

    // Cleared last, so the main loop stops only after both threads have been waited on.
    lifecycle.initialized.exchange(0);
    logLine("TavrinUI Native Pause V1 stopped.");
}
