#include "core/plugin_state.h"

CreateBrowserFn apiCreateBrowser = nullptr;
void* apiSecondEntry = nullptr;
SetHiddenFn apiSetHidden = nullptr;
SetFocusFn apiSetFocus = nullptr;
AtomicFlag initialized{0};
AtomicFlag stopRequested{0};
HMODULE moduleHandle = nullptr;
uint64_t startTick = 0;
bool locksReady = false;
HANDLE keyboardThread = nullptr;
DWORD keyboardThreadId = 0;
HANDLE bridgeThread = nullptr;
HHOOK keyboardHook = nullptr;
std::atomic<SOCKET> listenSocket{INVALID_SOCKET};
bool winsockStarted = false;

AtomicFlag escBackDeclared{0};
AtomicFlag escBackUnanswered{0};
std::atomic<int32_t> escBackCounter{0};

AtomicFlag localUiCreateRequested{0};
AtomicFlag hudCreateRequested{0};
AtomicFlag loadingCreateRequested{0};
AtomicFlag pauseBrowserReady{0};
AtomicFlag loadingReady{0};
AtomicFlag minimapReady{0};
AtomicFlag loadingHideRequested{0};
uint64_t lastLoadingCheckTick = 0;
AtomicFlag menuOpen{0};
std::atomic<int32_t> menuGeneration{0};
AtomicFlag escEnabled{0};
AtomicFlag escRequestPending{0};
AtomicFlag escKeyHeld{0};
uint64_t lastEscRequestTick = 0;

std::atomic<int32_t> captureMode{0};
std::atomic<int32_t> capturedKey{-1};
std::atomic<int32_t> capturedKeyCounter{0};
std::atomic<int32_t> captureCancelCounter{0};

bool nativeSupported = false;
bool persistenceAvailable = false;
bool settingsDirty = false;
uint64_t settingsDirtyTick = 0;
AtomicFlag nativeMapActive{0};
AtomicFlag mapPagePhase{0};
uint64_t mapStartTick = 0;

CRITICAL_SECTION queueLock;
CRITICAL_SECTION snapshotLock;
uint64_t lastSnapshotTick = 0;
