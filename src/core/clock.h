#pragma once
// The plug-in's one clock: GetTickCount64 milliseconds, or a value that a test drives.

#include <cstdint>

uint64_t tickNow();

// Tests only: from now on tickNow() returns this value until releaseTestClock().
void setTestClock(uint64_t ms);
void advanceTestClock(uint64_t ms);
void releaseTestClock();
