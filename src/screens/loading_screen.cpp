// The local loading screen: kept on top until the first hide request, and for at most a minute.

#include "screens/screens.h"

#include "core/plugin_state.h"
#include "log/log_file.h"

void requestLoadingHide() {
    // Set before the host calls, so the upkeep stops at its next pass.
    screens.loadingHideRequested.exchange(1);
    if (screens.loadingReady.load() == 1 && lifecycle.apiSetHidden && lifecycle.apiSetFocus) {
        lifecycle.apiSetFocus(LOADING_BROWSER_ID, 0);
        lifecycle.apiSetHidden(LOADING_BROWSER_ID, 1);
        logLine("[LOADING] Hidden. AUTH page is ready.");
        return;
    }
    // Carried out when the browser reports ready.
    logLine("[LOADING] Hide requested. Waiting for browser READY.");
}

void maintainLoadingScreen(uint64_t now) {
    if (screens.loadingReady.load() != 1 || screens.loadingHideRequested.load() != 0 || !lifecycle.apiSetHidden || !lifecycle.apiSetFocus) return;
    if (now - screens.lastLoadingCheckTick < LOADING_CHECK_INTERVAL_MS) return;
    screens.lastLoadingCheckTick = now;

    if (now - lifecycle.startTick > LOADING_MAX_VISIBLE_MS) {
        logLine("[LOADING] Maximum maintenance timeout (60s) reached -> auto-hiding.");
        requestLoadingHide();
        return;
    }
    // Back on top and focused, even if another browser took the focus meanwhile.
    lifecycle.apiSetHidden(LOADING_BROWSER_ID, 0);
    lifecycle.apiSetFocus(LOADING_BROWSER_ID, 1);
}
