// Where the pause page is found: a local file below the game's folder, or the page the host serves.

#include "screens/screens.h"

#include <windows.h>

#include "core/host_api.h"
#include "log/log_file.h"

namespace {

const wchar_t* const PAUSE_PAGE_CANDIDATES[] = {
    L"\\cef\\pause\\index.html",
    L"\\cef_dev\\pause\\index.html",
    L"\\___cef_dev\\pause\\index.html",
    L"\\cef\\tavrin_ui\\pause\\index.html",
};

const char* const PAUSE_PAGE_FALLBACK = LOCAL_PAGE_ORIGIN "/pause/index.html";

bool isCopiedUnchanged(unsigned char byte) {
    if (byte >= 'A' && byte <= 'Z') return true;
    if (byte >= 'a' && byte <= 'z') return true;
    if (byte >= '0' && byte <= '9') return true;
    return byte == '-' || byte == '.' || byte == '/' || byte == ':' || byte == '_' || byte == '~';
}

} // namespace

std::string percentEncode(const std::string& text) {
    static const char HEX_DIGITS[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(text.size() * 3);
    for (char c : text) {
        unsigned char byte = (unsigned char)c;
        if (isCopiedUnchanged(byte)) {
            encoded += (char)byte;
        } else {
            encoded += '%';
            encoded += HEX_DIGITS[byte >> 4];
            encoded += HEX_DIGITS[byte & 0x0F];
        }
    }
    return encoded;
}

std::string pauseMenuUrlIn(const std::wstring& directory) {
    // Without the executable's path a "file:///./" address would depend on the browser's own folder.
    if (directory == L".") return PAUSE_PAGE_FALLBACK;

    for (const wchar_t* candidate : PAUSE_PAGE_CANDIDATES) {
        std::wstring path = directory + candidate;
        DWORD attributes = GetFileAttributesW(path.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
        for (wchar_t& c : path)
            if (c == L'\\') c = L'/';
        return "file:///" + percentEncode(toUtf8(path));
    }
    return PAUSE_PAGE_FALLBACK;
}

std::string pauseMenuUrl() {
    return pauseMenuUrlIn(executableDirectory());
}
