#include "log/log_file.h"

#include <windows.h>

namespace {

// Held over open, write and close so that lines from the three threads never interleave.
SRWLOCK logLock = SRWLOCK_INIT;
// Set once a full log could not be renamed, so that this is said only once (under logLock).
bool rotationFailureLogged = false;

// The file is opened through its wide path, so a game folder with non-ASCII characters works.
std::wstring logFilePathWide() {
    return executableDirectory() + L"\\TavrinUI.log";
}

void twoDigits(std::string& out, int value) {
    out += (char)('0' + value / 10 % 10);
    out += (char)('0' + value % 10);
}

} // namespace

std::string logFilePath() {
    return toUtf8(logFilePathWide());
}

std::string formatLogLine(int hour, int minute, int second, int millisecond, const std::string& message) {
    std::string line;
    line.reserve(message.size() + 18);
    line += '[';
    twoDigits(line, hour);
    line += ':';
    twoDigits(line, minute);
    line += ':';
    twoDigits(line, second);
    line += '.';
    line += (char)('0' + millisecond / 100 % 10);
    twoDigits(line, millisecond % 100);
    line += "] ";
    line += message;
    line += "\r\n";
    return line;
}

namespace {

std::string timedLine(const std::string& message) {
    SYSTEMTIME now;
    GetLocalTime(&now);
    return formatLogLine(now.wHour, now.wMinute, now.wSecond, now.wMilliseconds, message);
}

// A new, empty log holding the byte-order mark and `firstLines`. Under logLock.
void startLogFile(const std::wstring& path, const std::string& firstLines) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    std::string text = "\xEF\xBB\xBF" + firstLines;
    DWORD written = 0;
    WriteFile(file, text.data(), (DWORD)text.size(), &written, nullptr);
    CloseHandle(file);
}

void appendToLog(const std::wstring& path, const std::string& text) {
    HANDLE file = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(file, text.data(), (DWORD)text.size(), &written, nullptr);
    CloseHandle(file);
}

// A full log becomes TavrinUI.log.1 (replacing an older one) and a new one starts, so that an
// evening of play never fills the disk. True when `line` has been written. Under logLock.
bool rotateFullLog(const std::wstring& path, const std::string& line) {
    WIN32_FILE_ATTRIBUTE_DATA info;
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &info)) return false;
    uint64_t size = ((uint64_t)info.nFileSizeHigh << 32) | info.nFileSizeLow;
    if (size < LOG_ROTATE_BYTES) return false;
    std::wstring older = path + L".1";
    if (MoveFileExW(path.c_str(), older.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        rotationFailureLogged = false;
        startLogFile(path, timedLine("[CEF] Log continued: the earlier lines are in TavrinUI.log.1") + line);
        return true;
    }
    if (rotationFailureLogged) return false;
    // Another program holds the file: the lines go on here rather than nowhere.
    rotationFailureLogged = true;
    appendToLog(path, timedLine("[CEF] The log is full but could not be renamed to TavrinUI.log.1 (error " +
                                std::to_string(GetLastError()) + "): it keeps growing.") + line);
    return true;
}

} // namespace

void resetLogFile() {
    std::wstring path = logFilePathWide();
    AcquireSRWLockExclusive(&logLock);
    rotationFailureLogged = false;
    startLogFile(path, std::string());
    ReleaseSRWLockExclusive(&logLock);
}

void logLine(const std::string& message) {
    std::string line = timedLine(message);
    std::wstring path = logFilePathWide();

    AcquireSRWLockExclusive(&logLock);
    if (!rotateFullLog(path, line)) appendToLog(path, line);
    ReleaseSRWLockExclusive(&logLock);
}
