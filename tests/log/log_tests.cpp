/*
 * Tests the plug-in's log file: the layout of a stamped line, how the log path is derived from the
 * executable's directory, UTF-8 conversion, the byte-order mark and banner written at start, and
 * what happens to lines that cannot be written. It also covers whole lines from several threads at
 * once and rotation to TavrinUI.log.1 when the file grows full, including when a viewer keeps it
 * from being renamed. Every test works on the single log file beside the test executable, and
 * those that read it first reset or overwrite it.
 */
#include <doctest.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "log/log_file.h"
#include "log_reader.h"
#include "plugin/exports.h"

TEST_CASE("log lines: time stamp layout with zero-filled fields") {
    // Each row holds the clock fields, the message and the exact expected line: hours, minutes and
    // seconds padded to two digits, milliseconds to three, then a space, the message and CRLF. For
    // example, 9, 5, 3, 7 gives [09:05:03.007], and an empty message still keeps the space after
    // the stamp.
    struct Row { int h, m, s, ms; const char* message; const char* line; };
    const Row rows[] = {
        {9, 5, 3, 7, "[KEYBOARD] Hook stopped.", "[09:05:03.007] [KEYBOARD] Hook stopped.\r\n"},
        {23, 59, 59, 999, "x", "[23:59:59.999] x\r\n"},
        {0, 0, 0, 0, "[CEF] cef_quit.", "[00:00:00.000] [CEF] cef_quit.\r\n"},
        {12, 30, 0, 50, "", "[12:30:00.050] \r\n"},
    };
    for (const Row& r : rows) CHECK(formatLogLine(r.h, r.m, r.s, r.ms, r.message) == r.line);
}

TEST_CASE("paths: the directory ends before the last separator of either kind") {
    // The cut falls at whichever separator, backslash or slash, comes last; a drive root keeps
    // just the drive and colon, and a bare file name with neither separator comes back whole.
    CHECK(directoryOfPath(L"C:\\Games\\GTA San Andreas\\gta_sa.exe") == L"C:\\Games\\GTA San Andreas");
    CHECK(directoryOfPath(L"C:/Games/gta/gta_sa.exe") == L"C:/Games/gta");
    CHECK(directoryOfPath(L"C:\\Games/gta\\x/gta_sa.exe") == L"C:\\Games/gta\\x");
    CHECK(directoryOfPath(L"D:\\gta_sa.exe") == L"D:");
    CHECK(directoryOfPath(L"gta_sa.exe") == L"gta_sa.exe");

    wchar_t self[4096] = {};
    // Compares against the same derivation from this executable's own path, so the checks hold
    // wherever the tests run.
    GetModuleFileNameW(nullptr, self, 4096);
    CHECK(executableDirectory() == directoryOfPath(self));
    CHECK(logFilePath() == toUtf8(directoryOfPath(self)) + "\\TavrinUI.log");
}

TEST_CASE("toUtf8 converts wide text, empty stays empty") {
    CHECK(toUtf8(L"") == "");
    CHECK(toUtf8(L"ab") == "ab");
    // U+00E9 takes two UTF-8 bytes and U+20AC three.
    CHECK(toUtf8(L"\u00E9\u20AC") == "\xC3\xA9\xE2\x82\xAC");
}

TEST_CASE("the log starts with the byte-order mark and the first banner line") {
    // With a null host API, start-up still writes the banner and then logs the error, which gives
    // the expected lines below.
    cef_initialize(nullptr);
    std::string bytes = readLogBytes();
    REQUIRE(bytes.size() > 4);
    // The UTF-8 byte-order mark comes first, then the opening bracket of the first line's time
    // stamp.
    CHECK(bytes.compare(0, 4, "\xEF\xBB\xBF[") == 0);
    std::vector<std::string> expected = {
        "================================================",
        "TavrinUI Native Pause + HUD + Local Loading V3",
        "Pause menu + HUD + local loading + GTA map + native GTA settings bridge",
        "================================================",
        "[CEF] ERROR: api == nullptr",
    };
    CHECK(logMessages() == expected);

    // A second reset empties the file again.
    logLine("[CEF] something");
    resetLogFile();
    CHECK(readLogBytes() == "\xEF\xBB\xBF");
}

TEST_CASE("a line that cannot be written is dropped without harm") {
    resetLogFile();
    std::wstring path = executableDirectory() + L"\\TavrinUI.log";
    // With a share mode of 0, the logger cannot open the file while this handle is open, so its
    // line is lost; once the handle is closed, the next line gets through.
    HANDLE held = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    REQUIRE(held != INVALID_HANDLE_VALUE);
    logLine("[CEF] lost");
    CloseHandle(held);
    logLine("[CEF] kept");
    CHECK(logMessages() == std::vector<std::string>{"[CEF] kept"});
}

namespace {
// Long lines from four concurrent writers mean a torn or interleaved write would show up as a line
// that matches no expected entry.
const int WRITERS = 4;
const int LINES_EACH = 150;

DWORD WINAPI writeLines(LPVOID param) {
    // The writer index travels in the thread parameter through intptr_t.
    int writer = (int)(intptr_t)param;
    for (int i = 0; i < LINES_EACH; ++i)
        logLine("[TEST] writer " + std::to_string(writer) + " line " + std::to_string(i) + " " +
                std::string(120, (char)('a' + writer)));
    return 0;
}
}

TEST_CASE("concurrent lines from several threads stay whole") {
    resetLogFile();
    HANDLE threads[WRITERS];
    for (int w = 0; w < WRITERS; ++w) threads[w] = CreateThread(nullptr, 0, writeLines, (LPVOID)(intptr_t)w, 0, nullptr);
    WaitForMultipleObjects(WRITERS, threads, TRUE, INFINITE);
    for (HANDLE t : threads) CloseHandle(t);

    std::set<std::string> expected;
    for (int w = 0; w < WRITERS; ++w)
        for (int i = 0; i < LINES_EACH; ++i)
            expected.insert("[TEST] writer " + std::to_string(w) + " line " + std::to_string(i) + " " +
                            std::string(120, (char)('a' + w)));
    std::vector<std::string> messages = logMessages();
    // The size check catches duplicates or extra fragments, which the set comparison alone would
    // fold together.
    CHECK(messages.size() == expected.size());
    CHECK(std::set<std::string>(messages.begin(), messages.end()) == expected);
    // Each line is stamped when its turn comes, so none is stamped before the one above it.
    CHECK(logStampsInOrder());
}

namespace {

std::wstring logPathWide() {
    return executableDirectory() + L"\\TavrinUI.log";
}

std::string readFile(const std::wstring& path) {
    std::string bytes;
    // Opening with full sharing lets this read run without stopping the logger from writing to,
    // renaming or deleting the file.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    // A missing file reads as an empty string.
    if (file == INVALID_HANDLE_VALUE) return bytes;
    char chunk[65536];
    DWORD got = 0;
    while (ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got > 0) bytes.append(chunk, got);
    CloseHandle(file);
    return bytes;
}

// Fills the log up to the rotation size with lines of dots.
void fillLog(uint64_t size) {
    // CREATE_ALWAYS replaces the log with dot lines alone, with no byte-order mark and no stamps.
    HANDLE file = CreateFileW(logPathWide().c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              CREATE_ALWAYS, 0, nullptr);
    REQUIRE(file != INVALID_HANDLE_VALUE);
    // Each line is 1024 bytes including CRLF, and whole lines are written until at least size
    // bytes are in, so the file can end up to 1023 bytes past size.
    std::string line(1022, '.');
    line += "\r\n";
    DWORD written = 0;
    for (uint64_t at = 0; at < size; at += line.size()) WriteFile(file, line.data(), (DWORD)line.size(), &written, nullptr);
    CloseHandle(file);
}

} // namespace

TEST_CASE("a full log becomes TavrinUI.log.1 and a new one says where the earlier lines are") {
    std::wstring older = logPathWide() + L".1";
    DeleteFileW(older.c_str());
    // Sitting 2048 bytes under the rotation size leaves room for one more line, so no older file
    // appears yet.
    fillLog(LOG_ROTATE_BYTES - 2048);
    logLine("[CEF] still room");
    CHECK(GetFileAttributesW(older.c_str()) == INVALID_FILE_ATTRIBUTES);
    // At the rotation size, the next line moves the full file to TavrinUI.log.1 and starts a new
    // log with the mark and a pointer line.
    fillLog(LOG_ROTATE_BYTES);
    logLine("[CEF] after the turn");
    std::string old = readFile(older);
    // The older file holds the dots, at least the rotation size of them, and not the line that
    // caused the turn.
    CHECK(old.size() >= LOG_ROTATE_BYTES);
    CHECK(old.find("after the turn") == std::string::npos);
    std::vector<std::string> expected = {"[CEF] Log continued: the earlier lines are in TavrinUI.log.1", "[CEF] after the turn"};
    CHECK(readLogBytes().compare(0, 3, "\xEF\xBB\xBF") == 0);
    CHECK(logMessages() == expected);
    CHECK(logStampsInOrder());

    // Again: the older file is replaced.
    fillLog(LOG_ROTATE_BYTES);
    // A second turn replaces the older file, which then no longer holds the first turn's line.
    logLine("[CEF] second turn");
    CHECK(readFile(older).find("after the turn") == std::string::npos);
    CHECK(logMessages().back() == "[CEF] second turn");
    DeleteFileW(older.c_str());
}

TEST_CASE("a full log that another program holds grows to twice its size, says so, and turns over once let go") {
    std::wstring older = logPathWide() + L".1";
    DeleteFileW(older.c_str());
    // Past the rotation size and 4096 bytes short of LOG_FULL_BYTES, the next line tries to
    // rotate, and the hard cap is only a few kilobytes away.
    fillLog(LOG_FULL_BYTES - 4096);
    // A viewer that opened the log without letting it be renamed.
    HANDLE viewer = CreateFileW(logPathWide().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    // Because FILE_SHARE_DELETE is missing from its share mode, this handle blocks the rename,
    // while writes still go through.
    REQUIRE(viewer != INVALID_HANDLE_VALUE);
    logLine("[CEF] one");
    std::vector<std::string> messages = logMessages();
    REQUIRE(messages.size() >= 2);
    // The failed rename is reported with its error code, just ahead of the line that set off the
    // attempt.
    CHECK(messages[messages.size() - 2].rfind("[CEF] The log is full but could not be renamed to TavrinUI.log.1 (error ", 0) == 0);
    CHECK(messages.back() == "[CEF] one");

    // Lines go on until the next would pass twice the cap; then one line says so, and where.
    const std::string FULL = "[CEF] The log is full: " + logFilePath() + " has reached 16 MB";
    // Eight lines of about 900 bytes need more than the room left, so the cap is reached partway
    // through; the line that would cross it gives way to the full notice, and later lines, lost
    // among them, are dropped.
    for (int i = 0; i < 8; ++i) logLine("[CEF] " + std::string(900, 'x'));
    logLine("[CEF] lost");
    messages = logMessages();
    CHECK(messages.back().rfind(FULL, 0) == 0);
    CHECK(messages[messages.size() - 2] == "[CEF] " + std::string(900, 'x'));
    // The notice itself still fits under LOG_FULL_BYTES.
    CHECK(readLogBytes().size() <= LOG_FULL_BYTES);
    // Only one notice appears, however many lines are refused after it.
    CHECK(std::count_if(messages.begin(), messages.end(), [&](const std::string& m) { return m.rfind(FULL, 0) == 0; }) == 1);
    // The viewer still blocks the rename, so no older file exists yet.
    CHECK(GetFileAttributesW(older.c_str()) == INVALID_FILE_ATTRIBUTES);

    // Let go, the log turns over at the next try (at most a second after the last), and says what it lost.
    CloseHandle(viewer);
    Sleep((DWORD)LOG_RENAME_RETRY_MS + 100);
    logLine("[CEF] turned over");
    messages = logMessages();
    // The turn started a new file, so it holds only the pointer line, the count of unwritten lines
    // and the new line.
    REQUIRE(messages.size() == 3);
    CHECK(messages[0] == "[CEF] Log continued: the earlier lines are in TavrinUI.log.1");
    int dropped = 0;
    // sscanf returns 1 only when the text around the number matches as well.
    CHECK(sscanf(messages[1].c_str(), "[CEF] %d lines were not written while the log was full.", &dropped) == 1);
    CHECK(dropped >= 2);  // the line that did not fit and "lost"
    CHECK(messages[2] == "[CEF] turned over");
    // The older file is the capped one, so it stays within LOG_FULL_BYTES.
    CHECK(readFile(older).size() <= LOG_FULL_BYTES);
    DeleteFileW(older.c_str());
    // Leaves a fresh, small log for the tests that follow.
    resetLogFile();
}
