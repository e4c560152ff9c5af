// The waiting lines' ring and the log writer thread. The ring is a bounded queue of fixed slots
// (each with its own turn counter, so that a slot is handed between a producer and the taker
// without a lock): a producer claims the next position with one compare-exchange, fills the slot
// and publishes it by its turn; the taker, one at a time under the log's lock, reads slots in
// position order and gives each back for the next round. A producer never waits for the taker: a
// full ring turns the line away and counts it.

#include "log/log_handoff.h"

#include <windows.h>

#include <atomic>
#include <cstring>

#include "log/log_file.h"

namespace {

struct Slot {
    // The slot's turn, less its index: zero at load, so the ring needs no start-up. The slot holds
    // a line for position p once it reads p + 1 (less the index), and is free for position p once
    // it reads p.
    std::atomic<uint32_t> turn{0};
    uint64_t stamp = 0;
    size_t length = 0;
    char text[WAITING_LINE_CHARS];
};

Slot ring[WAITING_LINE_SLOTS];
std::atomic<uint32_t> nextIn{0};
uint32_t nextOut = 0;  // the taker's, under the log's lock
std::atomic<uint32_t> lostLines{0};

// Created once and never closed, like the plug-in's locks: a producer may still hold it when the
// writer stops.
std::atomic<HANDLE> wakeEvent{nullptr};
// Set by the producer that wakes the writer, cleared by the writer before it takes lines: a burst
// of lines costs one SetEvent.
std::atomic<int32_t> wakePending{0};
std::atomic<int32_t> writerStop{0};
HANDLE writerThread = nullptr;  // the starting thread's

uint32_t sequenceOf(const Slot& slot, uint32_t index) {
    return slot.turn.load() + index;
}

DWORD WINAPI logWriterMain(LPVOID) {
    HANDLE event = wakeEvent.load();
    for (;;) {
        WaitForSingleObject(event, INFINITE);
        wakePending.exchange(0);
        writeWaitingLogLines();
        if (writerStop.load() != 0) return 0;
    }
}

} // namespace

uint64_t logClockNow() {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    return ((uint64_t)now.dwHighDateTime << 32) | now.dwLowDateTime;
}

bool deferLogLine(const ShortLine& line) {
    uint64_t stamp = logClockNow();
    uint32_t position = nextIn.load();
    Slot* slot;
    for (;;) {
        uint32_t index = position % WAITING_LINE_SLOTS;
        slot = &ring[index];
        int32_t ahead = (int32_t)(sequenceOf(*slot, index) - position);
        if (ahead == 0) {
            if (nextIn.compare_exchange_weak(position, position + 1)) break;
        } else if (ahead < 0) {
            // The slot still holds the line of the round before: the ring is full.
            lostLines.fetch_add(1);
            return false;
        } else {
            position = nextIn.load();
        }
    }
    slot->stamp = stamp;
    slot->length = line.length < WAITING_LINE_CHARS ? line.length : WAITING_LINE_CHARS;
    memcpy(slot->text, line.text, slot->length);
    slot->turn.store(position + 1 - position % WAITING_LINE_SLOTS);

    HANDLE event = wakeEvent.load();
    if (event && wakePending.exchange(1) == 0) SetEvent(event);
    return true;
}

bool takeWaitingLine(uint64_t upTo, WaitingLine* out) {
    uint32_t index = nextOut % WAITING_LINE_SLOTS;
    Slot& slot = ring[index];
    // Not yet published (or claimed and still being filled): the lines after it wait with it.
    if ((int32_t)(sequenceOf(slot, index) - (nextOut + 1)) < 0) return false;
    if (slot.stamp > upTo) return false;
    out->stamp = slot.stamp;
    out->length = slot.length;
    memcpy(out->text, slot.text, slot.length);
    slot.turn.store(nextOut + WAITING_LINE_SLOTS - index);
    ++nextOut;
    return true;
}

uint32_t takeLostLineCount() {
    return lostLines.exchange(0);
}

void startLogWriter() {
    if (writerThread) return;
    if (!wakeEvent.load()) {
        HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        if (!event) {
            logLine("[KEYBOARD] The log writer could not start (CreateEvent, Win32=" + std::to_string(GetLastError()) +
                    "): the keyboard's lines wait for the next line logged.");
            return;
        }
        wakeEvent.store(event);
    }
    writerStop.exchange(0);
    writerThread = CreateThread(nullptr, 0, logWriterMain, nullptr, 0, nullptr);
    if (!writerThread)
        logLine("[KEYBOARD] The log writer could not start (CreateThread, Win32=" + std::to_string(GetLastError()) +
                "): the keyboard's lines wait for the next line logged.");
}

void stopLogWriter(unsigned long waitMs) {
    if (!writerThread) return;
    writerStop.exchange(1);
    SetEvent(wakeEvent.load());
    WaitForSingleObject(writerThread, waitMs);
    CloseHandle(writerThread);
    writerThread = nullptr;
}
