#include "log/log_file.h"

#include <windows.h>

namespace {

// Held over open, write and close so that lines from the three threads never interleave.
SRWLOCK logLock = SRWLOCK_INIT;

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

void resetLogFile() {
    std::wstring path = logFilePathWide();
    AcquireSRWLockExclusive(&logLock);
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        static const char BOM[3] = {'\xEF', '\xBB', '\xBF'};
        DWORD written = 0;
        WriteFile(file, BOM, sizeof BOM, &written, nullptr);
        CloseHandle(file);
    }
    ReleaseSRWLockExclusive(&logLock);
}

void logLine(const std::string& message) {
    SYSTEMTIME now;
    GetLocalTime(&now);
    std::string line = formatLogLine(now.wHour, now.wMinute, now.wSecond, now.wMilliseconds, message);
    std::wstring path = logFilePathWide();

    AcquireSRWLockExclusive(&logLock);
    HANDLE file = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        DWORD written = 0;
        WriteFile(file, line.data(), (DWORD)line.size(), &written, nullptr);
        CloseHandle(file);
    }
    ReleaseSRWLockExclusive(&logLock);
}
