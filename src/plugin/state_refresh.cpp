#include "plugin/state_refresh.h"

#include "core/clock.h"
#include "core/command_queue.h"
#include "native/state_document.h"

void refreshStateSnapshot(bool force) {
    if (!snapshotDue(tickNow(), force)) return;
    // Built outside the snapshot lock: only the swap is under it.
    publishStateSnapshot(buildStateDocument());
}
