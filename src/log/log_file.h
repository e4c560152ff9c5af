#pragma once
// The plug-in's one log, "TavrinUI.log" beside the game's executable.

#include <cstdint>
#include <string>

// At this size the log becomes "TavrinUI.log.1" and a new one starts.
const uint64_t LOG_ROTATE_BYTES = 8 * 1024 * 1024;
// A full log that another program keeps from being renamed takes lines up to this size, then one
// line that says it is full, then nothing until the rename succeeds.
const uint64_t LOG_FULL_BYTES = 2 * LOG_ROTATE_BYTES;
// A failed rename is tried again at most this often.
const uint64_t LOG_RENAME_RETRY_MS = 1000;

// Folder of the process executable (not of this module), without a trailing separator; "." when unknown.
std::wstring executableDirectory();
// The part of a path before its last "\" or "/" (the whole path when it has none).
std::wstring directoryOfPath(const std::wstring& path);
std::string toUtf8(const std::wstring& text);

// UTF-8 path of the log file, computed afresh on each call.
std::string logFilePath();
// "[HH:MM:SS.mmm] message\r\n"
std::string formatLogLine(int hour, int minute, int second, int millisecond, const std::string& message);

// Empties the log and writes the UTF-8 byte-order mark.
void resetLogFile();
// Appends one time-stamped line, after the waiting lines deferred before it (log_handoff.h). Safe
// from any thread, but it waits for the log: a thread that must never wait defers its lines
// instead. Lines never interleave, and each is stamped when it is written, so the file is in order.
// A log that has reached LOG_ROTATE_BYTES is first renamed to "TavrinUI.log.1".
void logLine(const std::string& message);
// Writes the waiting lines now (the log writer thread; shut-down; tests that read the log).
void writeWaitingLogLines();
// Holds the log for `ms` on the calling thread, as a slow disk or a program scanning the file
// holds a write (for tests and the benchmark of a stalled log); `heldEvent`, an event handle, is
// set once the log is held.
void holdLogFor(unsigned long ms, void* heldEvent = nullptr);
