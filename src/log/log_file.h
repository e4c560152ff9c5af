#pragma once
// The plug-in's one log, "TavrinUI.log" beside the game's executable.

#include <cstdint>
#include <string>

// At this size the log becomes "TavrinUI.log.1" and a new one starts.
const uint64_t LOG_ROTATE_BYTES = 8 * 1024 * 1024;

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
// Appends one time-stamped line. Safe from any thread; lines never interleave.
// A log that has reached LOG_ROTATE_BYTES is first renamed to "TavrinUI.log.1".
void logLine(const std::string& message);
