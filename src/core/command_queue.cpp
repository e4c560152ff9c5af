#include "core/command_queue.h"

#include <deque>

#include "core/plugin_state.h"

namespace {

std::deque<BridgeCommand> commandQueue;
std::string stateJsonCache =
    "{\"supported\":false,\"menuOpen\":false,\"menuGeneration\":0,\"captureCancelCounter\":0,"
    "\"settings\":{},\"bindings\":{}}";

} // namespace

void pushCommand(const BridgeCommand& command) {
    if (!locksReady) return;
    EnterCriticalSection(&queueLock);
    commandQueue.push_back(command);
    LeaveCriticalSection(&queueLock);
}

bool takeCommand(BridgeCommand* command) {
    if (!locksReady) return false;
    EnterCriticalSection(&queueLock);
    if (commandQueue.empty()) {
        LeaveCriticalSection(&queueLock);
        return false;
    }
    *command = std::move(commandQueue.front());
    commandQueue.pop_front();
    LeaveCriticalSection(&queueLock);
    return true;
}

bool snapshotDue(uint64_t now, bool force) {
    if (!locksReady) return false;
    if (!force && now - lastSnapshotTick < SNAPSHOT_INTERVAL_MS) return false;
    lastSnapshotTick = now;
    return true;
}

void publishStateSnapshot(std::string document) {
    if (!locksReady) return;
    EnterCriticalSection(&snapshotLock);
    stateJsonCache.swap(document);
    LeaveCriticalSection(&snapshotLock);
}

std::string readStateSnapshot() {
    if (!locksReady) return "{\"supported\":false}";
    EnterCriticalSection(&snapshotLock);
    std::string copy = stateJsonCache;
    LeaveCriticalSection(&snapshotLock);
    return copy;
}
