#pragma once
// The game thread's side of the published state document: built here, above the native layer that
// reads the game, and handed down to the snapshot store that the bridge serves from.

// Rebuilds and publishes the state document, at most every 120 ms unless forced.
void refreshStateSnapshot(bool force);
