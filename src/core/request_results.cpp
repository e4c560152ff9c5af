/*
 * Keeps the newest RESULT_HISTORY results in a ring and hands out request numbers; nextSlot is
 * where the next result goes, keptCount how many slots are filled.
 */
#include "core/request_results.h"

#include <atomic>

namespace {

std::atomic<int32_t> lastRequestNumber{0};
std::string kept[RESULT_HISTORY];
int keptCount = 0;
int nextSlot = 0;

} // namespace

int32_t nextRequestNumber() {
    return lastRequestNumber.fetch_add(1) + 1;
}

void recordResult(const std::string& json) {
    kept[nextSlot] = json;
    nextSlot = (nextSlot + 1) % RESULT_HISTORY;
    if (keptCount < RESULT_HISTORY) ++keptCount;
}

void appendResults(std::string& out) {
    // With the ring full and nextSlot 3, first is 3: the oldest result sits where the next write
    // lands.
    int first = (nextSlot - keptCount + RESULT_HISTORY) % RESULT_HISTORY;
    for (int i = 0; i < keptCount; ++i) {
        if (i) out += ',';
        out += kept[(first + i) % RESULT_HISTORY];
    }
}
