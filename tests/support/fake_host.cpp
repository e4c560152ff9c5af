/*
 * Records host calls as text lines in one list, guarded by an SRW lock, so entries called on
 * several threads append in one order. The second entry is only counted. Readers take the same
 * lock and return a copy or a count.
 */
#include "fake_host.h"

#include <windows.h>

#include <cstdio>

namespace {

SRWLOCK callsLock = SRWLOCK_INIT;
std::vector<std::string> calls;
int secondCalls = 0;

void record(const std::string& call) {
    AcquireSRWLockExclusive(&callsLock);
    calls.push_back(call);
    ReleaseSRWLockExclusive(&callsLock);
}

// Uppercase hex without padding, e.g. 0x7F002003.
std::string hexId(uint32_t id) {
    char text[16];
    snprintf(text, sizeof text, "0x%X", id);
    return text;
}

// A null url is written as "(null)" so that the line can still be built.
void __cdecl fakeCreateBrowser(uint32_t id, const char* url, int32_t hidden, int32_t focused) {
    record("createBrowser(" + hexId(id) + ", " + (url ? url : "(null)") + ", " + std::to_string(hidden) + ", " +
           std::to_string(focused) + ")");
}

void __cdecl fakeSecondEntry() {
    AcquireSRWLockExclusive(&callsLock);
    ++secondCalls;
    ReleaseSRWLockExclusive(&callsLock);
}

void __cdecl fakeSetHidden(uint32_t id, int32_t hidden) {
    record("setHidden(" + hexId(id) + ", " + std::to_string(hidden) + ")");
}

void __cdecl fakeSetFocus(uint32_t id, int32_t focused) {
    record("setFocus(" + hexId(id) + ", " + std::to_string(focused) + ")");
}

} // namespace

// The second entry is stored as a bare pointer; calling it only raises secondCalls and adds no
// line.
HostApi fakeHostApi = {fakeCreateBrowser, reinterpret_cast<void*>(fakeSecondEntry), fakeSetHidden, fakeSetFocus};

// Resets both the line list and the second-entry count under one lock.
void clearHostCalls() {
    AcquireSRWLockExclusive(&callsLock);
    calls.clear();
    secondCalls = 0;
    ReleaseSRWLockExclusive(&callsLock);
}

// Copies under the lock so the caller can iterate without holding it.
std::vector<std::string> hostCalls() {
    AcquireSRWLockExclusive(&callsLock);
    std::vector<std::string> copy = calls;
    ReleaseSRWLockExclusive(&callsLock);
    return copy;
}

int secondEntryCalls() {
    AcquireSRWLockExclusive(&callsLock);
    int count = secondCalls;
    ReleaseSRWLockExclusive(&callsLock);
    return count;
}
