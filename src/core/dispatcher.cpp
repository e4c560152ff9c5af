/*
 * Defines drainCommands with an empty body: calling it does nothing.
 */
#include "core/dispatcher.h"

void drainCommands() {}
