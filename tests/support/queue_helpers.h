#pragma once
// Queues a bridge command the way the routes do.

#include <string>

#include "core/command_queue.h"

inline void push(int32_t kind, const std::string& name = "", int32_t value = 0) {
    BridgeCommand command;
    command.kind = kind;
    command.name = name;
    command.value = value;
    pushCommand(command);
}
