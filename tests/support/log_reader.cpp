/*
 * Reads TavrinUI.log from beside the executable in one pass and splits it into CR LF lines after
 * an optional byte-order mark. Each line either loses its 15-byte stamp or has that stamp parsed
 * into milliseconds. The filters and counters all build on logMessages.
 */
#include "log_reader.h"

#include <windows.h>

#include <cstdio>

#include "log/log_file.h"

std::string readLogBytes() {
    std::wstring path = executableDirectory() + L"\\TavrinUI.log";
    // The wide share flags let the file open while the plug-in still holds it for writing.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return std::string();
    std::string bytes;
    char chunk[4096];
    DWORD got = 0;
    while (ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got > 0) bytes.append(chunk, got);
    CloseHandle(file);
    return bytes;
}

std::vector<std::string> logMessages() {
    std::string bytes = readLogBytes();
    size_t pos = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    std::vector<std::string> messages;
    while (pos < bytes.size()) {
        size_t end = bytes.find("\r\n", pos);
        if (end == std::string::npos) end = bytes.size();
        std::string line = bytes.substr(pos, end - pos);
        // "[HH:MM:SS.mmm] " is 15 bytes.
        messages.push_back(line.size() >= 15 ? line.substr(15) : line);
        // Moves past the CR LF. A final line without one sets end to the size, so pos passes the
        // size and the loop stops; a trailing CR LF adds no empty line.
        pos = end + 2;
    }
    return messages;
}

std::vector<int> logStampsMs() {
    std::string bytes = readLogBytes();
    size_t pos = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    std::vector<int> stamps;
    while (pos < bytes.size()) {
        size_t end = bytes.find("\r\n", pos);
        if (end == std::string::npos) end = bytes.size();
        int h, m, s, ms;
        // E.g. "[01:02:03.004] x" gives ((1*60+2)*60+3)*1000+4 = 3723004.
        bool stamped = end - pos >= 15 && sscanf(bytes.c_str() + pos, "[%2d:%2d:%2d.%3d] ", &h, &m, &s, &ms) == 4;
        stamps.push_back(stamped ? ((h * 60 + m) * 60 + s) * 1000 + ms : -1);
        pos = end + 2;
    }
    return stamps;
}

bool logStampsInOrder() {
    std::vector<int> stamps = logStampsMs();
    // An unstamped line counts as -1, so any stamped line after it passes, while an unstamped line
    // after a stamped one fails.
    for (size_t i = 1; i < stamps.size(); ++i)
        if (stamps[i] < stamps[i - 1]) return false;
    return true;
}

std::vector<std::string> gameThreadMessages() {
    std::vector<std::string> lines;
    for (const std::string& m : logMessages())
        if (m.rfind("[KEYBOARD]", 0) != 0 && m.rfind("[BRIDGE]", 0) != 0) lines.push_back(m);
    return lines;
}

int countLogMessage(const std::string& message) {
    int count = 0;
    for (const std::string& m : logMessages())
        if (m == message) ++count;
    return count;
}

std::vector<std::string> withoutExecutableCheck(const std::vector<std::string>& messages) {
    std::vector<std::string> kept;
    for (const std::string& message : messages) {
        // Drops "[NATIVE] " lines except those starting "[NATIVE] supported="; lines of any other
        // kind are kept.
        bool checkLine = message.rfind("[NATIVE] ", 0) == 0 && message.rfind("[NATIVE] supported=", 0) != 0;
        if (!checkLine) kept.push_back(message);
    }
    return kept;
}
