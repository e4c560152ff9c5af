#pragma once
// Hand-offs between the bridge thread and the game thread: commands one way (commandQueue under
// queueLock), the published state document the other (stateJsonCache under snapshotLock).
// Neither lock is ever held with the other, while a command runs or while a document is built.

#include <cstdint>
#include <string>

enum CommandKind : int32_t {
    CONTINUE = 1,
    MAP = 2,
    EXIT = 3,
    RESET_CONTROLS = 4,
    CAPTURE_ON = 5,
    CAPTURE_OFF = 6,
    LOADING_HIDE = 7,
    SETTING = 8,
    BIND = 9,
    SAVE_PREFERENCES = 10,
};

struct BridgeCommand {
    int32_t kind = 0;
    std::string name;   // action name for kinds 1..7, setting name for SETTING, empty for BIND, preference name
    int32_t value = 0;  // CAPTURE_ON: 2 mouse, 1 keyboard; SETTING: the new value
    int32_t action = 0; // BIND: game action 0..58
    int32_t type = 0;   // BIND: binding type 0..2
    int32_t key = 0;    // BIND: game key code
    int32_t request = 0; // SETTING, BIND: the request number to confirm the result under; 0 for none
};

const uint64_t SNAPSHOT_INTERVAL_MS = 120;

// Dropped silently before cef_initialize has created the locks.
void pushCommand(const BridgeCommand& command);
// False when the queue is empty (or the locks do not exist yet).
bool takeCommand(BridgeCommand* command);

// The game thread asks before it builds a document: true at most every 120 ms, always when forced,
// never before the locks exist. A true answer counts as the refresh, so the next waits from now.
bool snapshotDue(uint64_t now, bool force);
// Publishes a document the game thread has built: the lock covers only the swap, so readers never
// wait for a build. A document that differs from the last one counts a new version, which the
// bridge thread looks for while pages follow the state.
void publishStateSnapshot(std::string document);
// A copy of the published document; {"supported":false} before the locks exist. With `version`,
// also the version of that copy.
std::string readStateSnapshot(int32_t* version = nullptr);
