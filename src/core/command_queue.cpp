/*
 * Carries commands from the bridge thread to the game thread in first-in, first-out order, and
 * holds the game thread's last published state document for the bridge to copy. Before the locks
 * exist, every operation drops its input or answers false or a fixed default.
 */
#include "core/command_queue.h"

#include <deque>

#include "core/plugin_state.h"

namespace {

std::deque<BridgeCommand> commandQueue;
// Answered until the first publish: the game is marked unsupported, with empty settings and
// bindings.
std::string stateJsonCache =
    "{\"supported\":false,\"menuOpen\":false,\"menuGeneration\":0,\"captureCancelCounter\":0,"
    "\"settings\":{},\"bindings\":{}}";

} // namespace

void pushCommand(const BridgeCommand& command) {
    if (!handOff.locksReady) return;
    EnterCriticalSection(&handOff.queueLock);
    commandQueue.push_back(command);
    LeaveCriticalSection(&handOff.queueLock);
}

bool takeCommand(BridgeCommand* command) {
    if (!handOff.locksReady) return false;
    EnterCriticalSection(&handOff.queueLock);
    if (commandQueue.empty()) {
        LeaveCriticalSection(&handOff.queueLock);
        return false;
    }
    *command = std::move(commandQueue.front());
    commandQueue.pop_front();
    LeaveCriticalSection(&handOff.queueLock);
    return true;
}

bool snapshotDue(uint64_t now, bool force) {
    if (!handOff.locksReady) return false;
    // Unsigned difference: with lastSnapshotTick 1000, now 1100 gives 100 and waits, while now
    // 1120 gives 120 and refreshes.
    if (!force && now - handOff.lastSnapshotTick < SNAPSHOT_INTERVAL_MS) return false;
    handOff.lastSnapshotTick = now;
    return true;
}

void publishStateSnapshot(std::string document) {
    if (!handOff.locksReady) return;
    EnterCriticalSection(&handOff.snapshotLock);
    // An identical document keeps the old text and version, so the bridge sees no change.
    if (document != stateJsonCache) {
        stateJsonCache.swap(document);
        // The bridge thread looks at the version at its own pace while pages follow the state.
        handOff.snapshotVersion.fetch_add(1);
    }
    LeaveCriticalSection(&handOff.snapshotLock);
}

std::string readStateSnapshot(int32_t* version) {
    if (!handOff.locksReady) {
        if (version) *version = 0;
        return "{\"supported\":false}";
    }
    EnterCriticalSection(&handOff.snapshotLock);
    std::string copy = stateJsonCache;
    if (version) *version = handOff.snapshotVersion.load();
    LeaveCriticalSection(&handOff.snapshotLock);
    return copy;
}
