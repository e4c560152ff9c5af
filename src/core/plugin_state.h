#pragma once
// The plug-in's process-global state, one record per owner. Each record says once which thread
// writes what; a field that more than one thread touches is a 32-bit atomic (sequentially
// consistent), the others are plain and belong to the thread named.

#include <winsock2.h>
#include <windows.h>

#include <atomic>
#include <cstdint>

#include "core/host_api.h"

// A 32-bit atomic that can also be copied as a value (a copy reads it once), so that a test can set
// up, reset or compare a whole record in one statement. The plug-in itself never copies a record.
struct SharedInt32 : std::atomic<int32_t> {
    using Atomic = std::atomic<int32_t>;
    using Atomic::Atomic;
    using Atomic::operator=;
    SharedInt32() noexcept = default;
    SharedInt32(const SharedInt32& other) noexcept : Atomic(other.load()) {}
    SharedInt32& operator=(const SharedInt32& other) noexcept {
        store(other.load());
        return *this;
    }
};
typedef SharedInt32 AtomicFlag;

// Host table and lifecycle: written on the game thread by cef_initialize and cef_quit (moduleHandle
// by DllMain before either); the keyboard and bridge threads only read stopRequested. startTick
// is the game thread's: the tick moves it until the game window appears.
struct LifecycleState {
    CreateBrowserFn apiCreateBrowser = nullptr;
    void* apiSecondEntry = nullptr;
    SetHiddenFn apiSetHidden = nullptr;
    SetFocusFn apiSetFocus = nullptr;
    AtomicFlag initialized{0};
    AtomicFlag stopRequested{0};
    HMODULE moduleHandle = nullptr;
    uint64_t startTick = 0;
};
extern LifecycleState lifecycle;

// The keyboard and bridge threads: the game thread starts them in cef_initialize and waits for
// them in cef_quit; each thread keeps its own entries (keyboardThreadId, also recorded at start,
// and keyboardHook on the keyboard thread; listenSocket and winsockStarted on the bridge thread).
// listenSocket is taken by atomic exchange with INVALID_SOCKET, so that exactly one side closes it.
struct WorkerThreads {
    HANDLE keyboardThread = nullptr;
    DWORD keyboardThreadId = 0;
    HHOOK keyboardHook = nullptr;
    HANDLE bridgeThread = nullptr;
    std::atomic<SOCKET> listenSocket{INVALID_SOCKET};
    bool winsockStarted = false;
    // Event streams the bridge holds open, as of its last turn (the bridge thread writes it; tests
    // and the benchmark read it).
    std::atomic<int> openStreams{0};
};
extern WorkerThreads threads;

// The plug-in's browsers: the game thread's. The tick requests each once and keeps the loading
// screen up; the host's reports mark them ready.
struct ScreenState {
    AtomicFlag localUiCreateRequested{0};
    AtomicFlag hudCreateRequested{0};
    AtomicFlag loadingCreateRequested{0};
    AtomicFlag pauseBrowserReady{0};
    AtomicFlag loadingReady{0};
    AtomicFlag minimapReady{0};
    AtomicFlag loadingHideRequested{0};
    uint64_t lastLoadingCheckTick = 0;
};
extern ScreenState screens;

// The pause menu and ESC. The game thread opens and closes the menu; the keyboard hook raises
// escRequestPending and latches escKeyHeld; the bridge clears menuOpen on "continue" and sets
// escEnabled. lastEscRequestTick is the game thread's.
// ESC back in the page: while the page declares a sub-view (the bridge sets escBackDeclared and
// clears escBackUnanswered), an ESC press while the menu is open is counted for the page in
// escBackCounter instead of closing the menu (game thread), unless the page has not answered the
// last one. The game thread clears both flags whenever the menu opens or closes.
struct MenuState {
    AtomicFlag menuOpen{0};
    SharedInt32 menuGeneration{0};
    AtomicFlag escEnabled{0};
    AtomicFlag escRequestPending{0};
    AtomicFlag escKeyHeld{0};
    uint64_t lastEscRequestTick = 0;
    AtomicFlag escBackDeclared{0};
    AtomicFlag escBackUnanswered{0};
    SharedInt32 escBackCounter{0};
};
extern MenuState menu;

// Key capture for binding. The game thread turns it on and off (bridge commands, the menu closing)
// and reads it into the state document; the keyboard hook stores and counts captured keys and
// cancels on ESC. captureMode: 0 none, 1 keyboard, 2 mouse.
struct CaptureState {
    SharedInt32 captureMode{0};
    SharedInt32 capturedKey{-1};
    SharedInt32 capturedKeyCounter{0};
    SharedInt32 captureCancelCounter{0};
};
extern CaptureState capture;

// The native game bridge and the hand-off to the game's own map: the game thread's. The keyboard
// hook reads nativeMapActive, which leaves every key to the game's own menu while it is set.
struct NativeState {
    bool nativeSupported = false;
    bool persistenceAvailable = false;
    bool settingsDirty = false;
    uint64_t settingsDirtyTick = 0;
    AtomicFlag nativeMapActive{0};
    AtomicFlag mapPagePhase{0};
    uint64_t mapStartTick = 0;
};
extern NativeState native;

// Between the bridge thread and the game thread: the locks of the command queue and of the
// published state document (the queue and the document live with their operations). cef_initialize
// creates the locks once, on the game thread, before either side uses them; lastSnapshotTick is
// the game thread's.
struct HandOffState {
    bool locksReady = false;
    CRITICAL_SECTION queueLock{};
    CRITICAL_SECTION snapshotLock{};
    uint64_t lastSnapshotTick = 0;
    // Counts the published documents that differ from the one before (under snapshotLock): the
    // bridge's event streams send one event per change.
    SharedInt32 snapshotVersion{0};
};
extern HandOffState handOff;

// Tick constants, milliseconds
const uint64_t LOADING_CREATE_DELAY_MS = 200;
const uint64_t PAUSE_CREATE_DELAY_MS = 800;
const uint64_t HUD_CREATE_DELAY_MS = 1100;
const uint64_t LOADING_CHECK_INTERVAL_MS = 250;
const uint64_t LOADING_MAX_VISIBLE_MS = 60000;
const DWORD BRIDGE_STOP_WAIT_MS = 2200;
const DWORD KEYBOARD_STOP_WAIT_MS = 2000;
