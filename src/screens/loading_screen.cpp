// The local loading screen: kept on top until the first hide request, and for at most a minute.

#include "screens/screens.h"

#include "core/plugin_state.h"
#include "log/log_file.h"

void requestLoadingHide() {
    // Set before the host calls, so the upkeep stops at its next pass.
    loadingHideRequested.exchange(1);
    if (loadingReady.load() == 1 && apiSetHidden && apiSetFocus) {
        apiSetFocus(LOADING_BROWSER_ID, 0);
        apiSetHidden(LOADING_BROWSER_ID, 1);
        logLine("[LOADING] Hidden. AUTH page is ready.");
        return;
    }
    // Carried out when the browser reports ready.
    logLine("[LOADING] Hide requested. Waiting for browser READY.");
}

void maintainLoadingScreen(uint64_t now) {
    if (loadingReady.load() != 1 || loadingHideRequested.load() != 0 || !apiSetHidden || !apiSetFocus) return;
    if (now - lastLoadingCheckTick < LOADING_CHECK_INTERVAL_MS) return;
    lastLoadingCheckTick = now;

    if (now - startTick > LOADING_MAX_VISIBLE_MS) {
        logLine("[LOADING] Maximum maintenance timeout (60s) reached -> auto-hiding.");
        requestLoadingHide();
        return;
    }
    // Back on top and focused, even if another browser took the focus meanwhile.
    apiSetHidden(LOADING_BROWSER_ID, 0);
    apiSetFocus(LOADING_BROWSER_ID, 1);
}
