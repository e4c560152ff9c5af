/*
 * Gives the log two Windows helpers: the directory of the running executable, and UTF-8 bytes for
 * wide-character text. executableDirectory asks Windows for the module's file name and cuts it
 * with directoryOfPath, falling back to "." when the name cannot be read.
 */
#include "log/log_file.h"

#include <windows.h>

std::wstring directoryOfPath(const std::wstring& path) {
    // Either separator counts. "C:\g\gta.exe" gives "C:\g", while a path with no separator, such
    // as "gta.exe", is returned whole.
    size_t cut = path.find_last_of(L"\\/");
    if (cut == std::wstring::npos) return path;
    return path.substr(0, cut);
}

std::wstring executableDirectory() {
    wchar_t buffer[4096] = {};
    DWORD length = GetModuleFileNameW(nullptr, buffer, 4096);
    // A zero length is GetModuleFileNameW's failure result; otherwise it is the count of
    // characters written, so the string is built from exactly that many.
    if (length == 0) return L".";
    return directoryOfPath(std::wstring(buffer, length));
}

std::string toUtf8(const std::wstring& text) {
    if (text.empty()) return std::string();
    // The first call passes no buffer and only asks for the byte count. The second fills a string
    // of exactly that size. A failed count query gives an empty string.
    int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), (int)text.size(), nullptr, 0, nullptr, nullptr);
    if (size <= 0) return std::string();
    std::string result((size_t)size, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), (int)text.size(), &result[0], size, nullptr, nullptr);
    return result;
}
