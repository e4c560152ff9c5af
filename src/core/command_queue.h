#pragma once
// Hand-offs between the bridge thread and the game thread.

void refreshStateSnapshot(bool force);
