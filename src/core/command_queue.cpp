#include "core/command_queue.h"

void refreshStateSnapshot(bool) {}
