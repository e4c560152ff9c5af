// The pause menu over the game, with the HUD and the server's minimap hidden beneath it.

#include "screens/screens.h"

#include "core/clock.h"
#include "core/plugin_state.h"
#include "log/log_file.h"

void openPauseMenu() {
    if (!lifecycle.apiSetHidden || !lifecycle.apiSetFocus) return;
    lifecycle.apiSetHidden(HUD_BROWSER_ID, 1);
    if (screens.minimapReady.load() == 1) lifecycle.apiSetHidden(MINIMAP_BROWSER_ID, 1);
    lifecycle.apiSetHidden(PAUSE_BROWSER_ID, 0);
    lifecycle.apiSetFocus(PAUSE_BROWSER_ID, 1);
    menu.menuOpen.exchange(1);
    // Every opening starts in the page's main view.
    menu.escBackDeclared.exchange(0);
    menu.escBackUnanswered.exchange(0);
    int32_t generation = menu.menuGeneration.fetch_add(1) + 1;
    logLine("[MENU] OPEN. generation=" + std::to_string(generation) + " (HUD hidden under pause)");
}

void closePauseMenu() {
    if (!lifecycle.apiSetHidden || !lifecycle.apiSetFocus) return;
    lifecycle.apiSetFocus(PAUSE_BROWSER_ID, 0);
    lifecycle.apiSetHidden(PAUSE_BROWSER_ID, 1);
    lifecycle.apiSetHidden(HUD_BROWSER_ID, 0);
    if (screens.minimapReady.load() == 1) lifecycle.apiSetHidden(MINIMAP_BROWSER_ID, 0);
    menu.menuOpen.exchange(0);
    menu.escBackDeclared.exchange(0);
    menu.escBackUnanswered.exchange(0);
    // A key capture belongs to the menu; the last captured key stays readable.
    capture.captureMode.exchange(0);
    logLine("[MENU] CLOSED (HUD restored).");
}

void handleEscRequest() {
    if (menu.escRequestPending.exchange(0) == 0) return;
    uint64_t now = tickNow();
    // Counted from the last accepted request, so a held or bouncing key cannot stretch the window.
    if (now - menu.lastEscRequestTick < ESC_DEBOUNCE_MS) {
        logLine("[ESC] Debounced duplicate escape request (<200ms).");
        return;
    }
    menu.lastEscRequestTick = now;

    if (lifecycle.apiSetHidden && lifecycle.apiSetFocus && screens.pauseBrowserReady.load() == 1) {
        // The request carries no direction: the menu's state now decides it.
        if (menu.menuOpen.load() == 0) {
            openPauseMenu();
            return;
        }
        if (menu.escBackDeclared.load() == 1) {
            // A page that never answered (hung, gone) must not keep the player in the menu: the next
            // ESC closes it.
            if (menu.escBackUnanswered.exchange(1) == 0) {
                int32_t count = menu.escBackCounter.fetch_add(1) + 1;
                logLine("[ESC] Back request handed to the page. back=" + std::to_string(count));
                return;
            }
            logLine("[ESC] The page did not answer the last back request: closing the menu.");
        }
        closePauseMenu();
        return;
    }
    logLine("[ESC] LocalUI browser not ready.");
}
