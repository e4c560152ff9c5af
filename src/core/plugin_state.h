#pragma once
// Every process-global variable of the plug-in. Flags and counters shared between threads are
// 32-bit atomics (sequentially consistent); tick times and handles are plain and belong to one thread.

#include <winsock2.h>
#include <windows.h>

#include <atomic>
#include <cstdint>

#include "core/host_api.h"

typedef std::atomic<int32_t> AtomicFlag;

// Host interface and lifecycle
extern CreateBrowserFn apiCreateBrowser;
extern void* apiSecondEntry;
extern SetHiddenFn apiSetHidden;
extern SetFocusFn apiSetFocus;
extern AtomicFlag initialized;
extern AtomicFlag stopRequested;
extern HMODULE moduleHandle;
extern uint64_t startTick;
extern bool locksReady;
extern HANDLE keyboardThread;
extern DWORD keyboardThreadId;
extern HANDLE bridgeThread;
extern HHOOK keyboardHook;
// Taken by atomic exchange with INVALID_SOCKET so that exactly one side closes it.
extern std::atomic<SOCKET> listenSocket;
extern bool winsockStarted;

// Screens and ESC
extern AtomicFlag localUiCreateRequested;
extern AtomicFlag hudCreateRequested;
extern AtomicFlag loadingCreateRequested;
extern AtomicFlag pauseBrowserReady;
extern AtomicFlag loadingReady;
extern AtomicFlag minimapReady;
extern AtomicFlag loadingHideRequested;
extern uint64_t lastLoadingCheckTick;
extern AtomicFlag menuOpen;
extern std::atomic<int32_t> menuGeneration;
extern AtomicFlag escEnabled;
extern AtomicFlag escRequestPending;
extern AtomicFlag escKeyHeld;
extern uint64_t lastEscRequestTick;
// ESC back in the page: while the page declares a sub-view (bridge thread), an ESC press while the
// menu is open is counted for the page instead of closing the menu (game thread), unless the page has
// not answered the last one. Cleared whenever the menu opens or closes.
extern AtomicFlag escBackDeclared;
extern AtomicFlag escBackUnanswered;
extern std::atomic<int32_t> escBackCounter;

// Key capture: 0 none, 1 keyboard, 2 mouse
extern std::atomic<int32_t> captureMode;
extern std::atomic<int32_t> capturedKey;
extern std::atomic<int32_t> capturedKeyCounter;
extern std::atomic<int32_t> captureCancelCounter;

// Native game bridge
extern bool nativeSupported;
extern bool persistenceAvailable;
extern bool settingsDirty;
extern uint64_t settingsDirtyTick;
extern AtomicFlag nativeMapActive;
extern AtomicFlag mapPagePhase;
extern uint64_t mapStartTick;

// Queue and snapshot locks (the queue and the published document live with their operations)
extern CRITICAL_SECTION queueLock;
extern CRITICAL_SECTION snapshotLock;
extern uint64_t lastSnapshotTick;

// Tick constants, milliseconds
const uint64_t LOADING_CREATE_DELAY_MS = 200;
const uint64_t PAUSE_CREATE_DELAY_MS = 800;
const uint64_t HUD_CREATE_DELAY_MS = 1100;
const uint64_t LOADING_CHECK_INTERVAL_MS = 250;
const uint64_t LOADING_MAX_VISIBLE_MS = 60000;
const DWORD BRIDGE_STOP_WAIT_MS = 2200;
const DWORD KEYBOARD_STOP_WAIT_MS = 2000;
