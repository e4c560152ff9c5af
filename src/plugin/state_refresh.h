#pragma once
// The game thread's side of the published state document: built here, above the native layer that
// reads the game, and handed down to the snapshot store that the bridge serves from.

// Rebuilds and publishes the state document, at most every 120 ms unless forced.
void refreshStateSnapshot(bool force);
// True when something a page waits on has moved since the last call: the menu opened or closed, a
// key was captured or a capture cancelled, ESC was handed to the page. The tick then forces the
// refresh, so that an event stream carries it at once rather than at the next 120 ms.
bool pageFacingStateMoved();
