#include "log/log_file.h"

#include <windows.h>

#include "log/log_handoff.h"

namespace {

// Held over the taking of waiting lines, the open, the write and the close, so that lines from
// every thread never interleave and the file holds them in the order of their stamps.
SRWLOCK logLock = SRWLOCK_INIT;

// A full log's turn-over (under logLock). Another program may hold the file so that it cannot be
// renamed: the lines then go on to LOG_FULL_BYTES, then stop until the rename succeeds.
struct TurnOver {
    bool tried = false;         // a rename was tried since the log last had room
    uint64_t lastTryTick = 0;   // GetTickCount64 of that try
    bool failureSaid = false;   // the failed rename has been logged
    bool full = false;          // LOG_FULL_BYTES reached: nothing is written
    uint32_t droppedLines = 0;  // lines not written while full
};
TurnOver turnOver;

// The stamp of the last line written (FILETIME, under logLock). A line is never stamped before the
// line above it, unless the clock itself was set back (by more than ORDER_SLACK).
uint64_t lastStamp = 0;
const uint64_t ORDER_SLACK = 10000000;  // 1 s in FILETIME units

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

// Under logLock.
uint64_t inOrder(uint64_t stamp) {
    if (stamp < lastStamp && lastStamp - stamp < ORDER_SLACK) stamp = lastStamp;
    lastStamp = stamp;
    return stamp;
}

// The line stamped with the local time of day of `stamp` (a FILETIME, UTC).
std::string lineAt(uint64_t stamp, const char* message, size_t length) {
    FILETIME utc = {(DWORD)stamp, (DWORD)(stamp >> 32)};
    FILETIME local;
    SYSTEMTIME time = {};
    if (!FileTimeToLocalFileTime(&utc, &local) || !FileTimeToSystemTime(&local, &time)) GetLocalTime(&time);
    return formatLogLine(time.wHour, time.wMinute, time.wSecond, time.wMilliseconds, std::string(message, length));
}

std::string lineAt(uint64_t stamp, const std::string& message) {
    return lineAt(stamp, message.data(), message.size());
}

// Lines about to be written together, stamps in order.
struct Batch {
    std::string text;
    uint32_t lines = 0;
    uint64_t firstStamp = 0;

    void add(uint64_t stamp, const std::string& line) {
        if (lines++ == 0) firstStamp = stamp;
        text += line;
    }
};

// The waiting lines deferred up to `now`, and a word on any the full ring turned away. Under logLock.
void takeWaitingLines(uint64_t now, Batch& batch) {
    WaitingLine waiting;
    while (takeWaitingLine(now, &waiting)) {
        uint64_t stamp = inOrder(waiting.stamp);
        batch.add(stamp, lineAt(stamp, waiting.text, waiting.length));
    }
    uint32_t lost = takeLostLineCount();
    if (lost) {
        uint64_t stamp = inOrder(now);
        batch.add(stamp, lineAt(stamp, "[KEYBOARD] " + std::to_string(lost) +
                                           " lines were lost: the log was held up and they filled their queue."));
    }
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
    if (text.empty()) return;
    HANDLE file = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(file, text.data(), (DWORD)text.size(), &written, nullptr);
    CloseHandle(file);
}

// How many lines a full log could not take, as the first line that it takes again.
std::string droppedNote(uint64_t stamp) {
    if (!turnOver.droppedLines) return std::string();
    return lineAt(stamp, "[CEF] " + std::to_string(turnOver.droppedLines) +
                             " lines were not written while the log was full.");
}

// Writes the batch, turning a full log over first: it becomes TavrinUI.log.1 (replacing an older
// one) and a new one starts, so that an evening of play never fills the disk. When another program
// keeps it from being renamed, the lines go on to LOG_FULL_BYTES and then stop; the rename is
// tried again at most once a second. Notes about the turn-over carry the batch's first stamp, so
// they stand in order before it. Under logLock.
void writeBatch(const std::wstring& path, const Batch& batch) {
    WIN32_FILE_ATTRIBUTE_DATA info;
    uint64_t size = 0;
    if (GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &info))
        size = ((uint64_t)info.nFileSizeHigh << 32) | info.nFileSizeLow;
    uint64_t stamp = batch.firstStamp;

    if (size < LOG_ROTATE_BYTES) {
        // The file has room (emptied or removed by someone else since it filled up).
        std::string note = droppedNote(stamp);
        turnOver = TurnOver();
        appendToLog(path, note + batch.text);
        return;
    }

    uint64_t tick = GetTickCount64();
    std::string note;
    if (!turnOver.tried || tick - turnOver.lastTryTick >= LOG_RENAME_RETRY_MS) {
        turnOver.tried = true;
        turnOver.lastTryTick = tick;
        std::wstring older = path + L".1";
        if (MoveFileExW(path.c_str(), older.c_str(), MOVEFILE_REPLACE_EXISTING)) {
            std::string first = lineAt(stamp, "[CEF] Log continued: the earlier lines are in TavrinUI.log.1") +
                                droppedNote(stamp);
            turnOver = TurnOver();
            startLogFile(path, first + batch.text);
            return;
        }
        if (!turnOver.failureSaid) {
            turnOver.failureSaid = true;
            note = lineAt(stamp, "[CEF] The log is full but could not be renamed to TavrinUI.log.1 (error " +
                                     std::to_string(GetLastError()) + "): it goes on up to 16 MB.");
        }
    }
    if (turnOver.full) {
        turnOver.droppedLines += batch.lines;
        return;
    }
    std::string fullLine = lineAt(stamp, "[CEF] The log is full: " + logFilePath() +
                                             " has reached 16 MB and another program keeps it from being renamed to "
                                             "TavrinUI.log.1. Nothing more is written until it can be.");
    if (size + note.size() + batch.text.size() + fullLine.size() <= LOG_FULL_BYTES) {
        appendToLog(path, note + batch.text);
        return;
    }
    turnOver.full = true;
    turnOver.droppedLines += batch.lines;
    if (size + note.size() + fullLine.size() <= LOG_FULL_BYTES) appendToLog(path, note + fullLine);
}

} // namespace

void resetLogFile() {
    std::wstring path = logFilePathWide();
    AcquireSRWLockExclusive(&logLock);
    // Lines still waiting belong to the run before, whose log this empties.
    WaitingLine waiting;
    while (takeWaitingLine(UINT64_MAX, &waiting)) {}
    takeLostLineCount();
    turnOver = TurnOver();
    lastStamp = 0;
    startLogFile(path, std::string());
    ReleaseSRWLockExclusive(&logLock);
}

void logLine(const std::string& message) {
    std::wstring path = logFilePathWide();

    AcquireSRWLockExclusive(&logLock);
    // Stamped once the log is ours, so the file is in the order of its stamps; lines waiting from
    // before this moment go first.
    uint64_t now = logClockNow();
    Batch batch;
    takeWaitingLines(now, batch);
    uint64_t stamp = inOrder(now);
    batch.add(stamp, lineAt(stamp, message));
    writeBatch(path, batch);
    ReleaseSRWLockExclusive(&logLock);
}

void writeWaitingLogLines() {
    std::wstring path = logFilePathWide();

    AcquireSRWLockExclusive(&logLock);
    Batch batch;
    takeWaitingLines(logClockNow(), batch);
    if (batch.lines) writeBatch(path, batch);
    ReleaseSRWLockExclusive(&logLock);
}

void holdLogFor(unsigned long ms, void* heldEvent) {
    AcquireSRWLockExclusive(&logLock);
    if (heldEvent) SetEvent(heldEvent);
    Sleep(ms);
    ReleaseSRWLockExclusive(&logLock);
}
