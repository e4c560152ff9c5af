/*
 * Keeps the published state document current for the bridge. refreshStateSnapshot asks snapshotDue
 * whether a build is due, then builds the document and publishes it. pageFacingStateMoved compares
 * six values that pages wait on with their values at its previous call. The tick passes that
 * result as the force flag.
 */
#include "plugin/state_refresh.h"

#include "core/clock.h"
#include "core/command_queue.h"
#include "core/plugin_state.h"
#include "native/state_document.h"

void refreshStateSnapshot(bool force) {
    if (!snapshotDue(tickNow(), force)) return;
    // Built outside the snapshot lock: only the swap is under it.
    publishStateSnapshot(buildStateDocument());
}

namespace {

// What pages wait on, as last seen by the tick (game thread only).
struct PageFacingState {
    // menuOpen starts at -1, so the first call always reports a move.
    int32_t menuOpen = -1, menuGeneration = 0, captureMode = 0, capturedKeyCounter = 0, captureCancelCounter = 0,
            escBackCounter = 0;
    bool operator!=(const PageFacingState& o) const {
        return menuOpen != o.menuOpen || menuGeneration != o.menuGeneration || captureMode != o.captureMode ||
               capturedKeyCounter != o.capturedKeyCounter || captureCancelCounter != o.captureCancelCounter ||
               escBackCounter != o.escBackCounter;
    }
};

PageFacingState lastSeen;

} // namespace

bool pageFacingStateMoved() {
    PageFacingState now;
    now.menuOpen = menu.menuOpen.load();
    now.menuGeneration = menu.menuGeneration.load();
    now.captureMode = capture.captureMode.load();
    now.capturedKeyCounter = capture.capturedKeyCounter.load();
    now.captureCancelCounter = capture.captureCancelCounter.load();
    now.escBackCounter = menu.escBackCounter.load();
    bool moved = now != lastSeen;
    // Updated on every call, so each change is reported once.
    lastSeen = now;
    return moved;
}
