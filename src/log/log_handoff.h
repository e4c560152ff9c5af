#pragma once
// Lines from a thread that must never wait for the log (the keyboard thread, whose hook Windows
// calls with every key of the desktop): they go into a fixed ring without a lock, a system call
// that can block or the heap, and the log writer thread writes them out, in order. Every other
// line written meanwhile takes the waiting ones first (logLine), so a line that follows from one
// of them comes after it in the file.

#include <cstddef>
#include <cstdint>

// The longest message a waiting line holds; a longer one is cut.
const size_t WAITING_LINE_CHARS = 116;
// The ring's size: a stalled log holds this many lines before further ones are counted as lost.
const uint32_t WAITING_LINE_SLOTS = 256;

// A message put together without the heap, on the stack of the thread that may not wait.
struct ShortLine {
    char text[WAITING_LINE_CHARS];
    size_t length = 0;

    ShortLine& add(const char* literal) {
        while (*literal && length < WAITING_LINE_CHARS) text[length++] = *literal++;
        return *this;
    }
    ShortLine& addUnsigned(uint32_t value) {
        char digits[10];
        int count = 0;
        do {
            digits[count++] = (char)('0' + value % 10);
            value /= 10;
        } while (value);
        while (count > 0 && length < WAITING_LINE_CHARS) text[length++] = digits[--count];
        return *this;
    }
    ShortLine& addSigned(int32_t value) {
        if (value >= 0) return addUnsigned((uint32_t)value);
        add("-");
        return addUnsigned(0u - (uint32_t)value);
    }
};

// Stamps the line with the time now and hands it to the log writer. Never waits: no lock, no file,
// no heap; one compare-exchange, and at most one SetEvent to wake the writer. False when the ring
// is full (the line is counted, and the count is logged once the log takes lines again).
bool deferLogLine(const ShortLine& line);

// The log writer thread: the thread that owns the waiting lines' producer starts it before its
// first line and stops it after its last (stopLogWriter waits at most waitMs, then leaves it to
// end by itself). Lines deferred while no writer runs wait for the next line logged by any thread.
void startLogWriter();
void stopLogWriter(unsigned long waitMs);

// ---- for the log's own writing (log_file.cpp), under its lock ----

// A waiting line, taken out of the ring.
struct WaitingLine {
    uint64_t stamp;  // FILETIME of the moment it was deferred, UTC
    size_t length;
    char text[WAITING_LINE_CHARS];
};
// The oldest waiting line deferred at or before `upTo` (a FILETIME); false when there is none.
// One taker at a time (the log's lock).
bool takeWaitingLine(uint64_t upTo, WaitingLine* out);
// Lines the full ring turned away since the last call.
uint32_t takeLostLineCount();
// The system time now as a FILETIME (UTC, 100-ns units): the clock of every stamp in the log.
uint64_t logClockNow();
