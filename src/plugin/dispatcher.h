#pragma once

// Runs up to 32 queued bridge commands on the game thread.
void drainCommands();
