/*
 * Opens the game's own map from the pause menu in two steps. startNativeMap starts the game menu
 * if it is not already up, stamps mapStartTick and sets mapPagePhase to 1. watchNativeMap runs
 * each tick: once 250 ms have passed and the menu is active, it switches to MAP_MENU_PAGE. If the
 * switch fails, or the menu is still inactive at 1500 ms, it clears nativeMapActive and reopens
 * the pause menu.
 */
#include "core/clock.h"
#include "core/plugin_state.h"
#include "log/log_file.h"
#include "native/game_access.h"
#include "native/native.h"
#include "screens/screens.h"

namespace {

const int32_t MAP_MENU_PAGE = 5;
const uint64_t MAP_SWITCH_DELAY_MS = 250;
const uint64_t MAP_START_TIMEOUT_MS = 1500;

// A failed read counts the same as a zero flag: menu not active.
bool menuFlagSet() {
    uint8_t flag = 0;
    return gameReadByte(MENU_ACTIVE_FLAG, flag) && flag != 0;
}

} // namespace

bool isGameMenuActive() {
    return native.nativeSupported && menuFlagSet();
}

bool startNativeMap() {
    if (!native.nativeSupported) {
        logLine("[MAP] Native GTA bridge unavailable for this executable.");
        return false;
    }
    // gameStartMenu runs only when the flag is clear, so a menu that is already up is not started
    // twice.
    if (!menuFlagSet() && !gameStartMenu()) {
        logLine("[MAP] Failed to start native GTA menu.");
        return false;
    }
    native.mapStartTick = tickNow();
    native.mapPagePhase.exchange(1);
    logLine("[MAP] GTA menu start requested. Waiting before opening MAP page.");
    return true;
}

void watchNativeMap() {
    if (native.mapPagePhase.load() == 0) return;
    uint64_t elapsed = tickNow() - native.mapStartTick;
    // For example, 100 ms after the start this returns and the phase stays 1, so a later tick
    // tries again.
    if (elapsed < MAP_SWITCH_DELAY_MS) return;

    if (isGameMenuActive()) {
        bool switched = menuFlagSet() && gameSwitchMenuPage(MAP_MENU_PAGE);
        // The phase is cleared whether or not the switch worked, so each start gets one switch
        // attempt.
        native.mapPagePhase.exchange(0);
        if (switched) {
            logLine("[MAP] Native GTA MAP page opened safely.");
        } else {
            native.nativeMapActive.exchange(0);
            logLine("[MAP] Failed to switch to native MAP page. Returning to Tavrin menu.");
            openPauseMenu();
        }
    } else if (elapsed >= MAP_START_TIMEOUT_MS) {
        native.mapPagePhase.exchange(0);
        native.nativeMapActive.exchange(0);
        logLine("[MAP] GTA menu did not become active. Returning to Tavrin menu.");
        openPauseMenu();
    }
}
