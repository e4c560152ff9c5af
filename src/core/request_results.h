#pragma once
// What the game made of the requests a page asked to have confirmed. A page that adds "confirm=1"
// to /setting or /bind gets a request number in the answer; once the game thread has carried the
// command out, the state document's "results" holds one object for that number with what the game
// now holds. Only the newest few are kept: the pages poll far more often than they change things.

#include <cstdint>
#include <string>

const int RESULT_HISTORY = 16;

// Bridge thread: the next request number (1, 2, ...).
int32_t nextRequestNumber();
// Game thread only (the dispatcher records, the state document reads).
void recordResult(const std::string& json);
// The kept results, oldest first, as the elements of a JSON array.
void appendResults(std::string& out);
