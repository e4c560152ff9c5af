/*
 * Returns GetTickCount64 milliseconds unless a test has set its own value, which holds until
 * released.
 */
#include "core/clock.h"

#include <atomic>
#include <windows.h>

namespace {
std::atomic<int32_t> testClockActive{0};
std::atomic<uint64_t> testClockMs{0};
}

uint64_t tickNow() {
    if (testClockActive.load()) return testClockMs.load();
    return GetTickCount64();
}

void setTestClock(uint64_t ms) {
    testClockMs.store(ms);
    testClockActive.store(1);
}

void advanceTestClock(uint64_t ms) {
    // Moves only the test value; tickNow ignores it until setTestClock.
    testClockMs.fetch_add(ms);
}

void releaseTestClock() {
    testClockActive.store(0);
}
