// Where the pause page is found: a local file below the game's folder, or the page the host serves.

#include "screens/screens.h"

#include <windows.h>

#include <cstring>

#include "core/host_api.h"
#include "core/page_secret.h"
#include "log/log_file.h"
#include "screens/secret_declaration.h"

namespace {

// Probed in this order below the folder, which has no trailing separator; the first that exists
// and is not a folder is used, even if later ones also exist.
const wchar_t* const PAUSE_PAGE_CANDIDATES[] = {
    L"\\cef\\pause\\index.html",
    L"\\cef_dev\\pause\\index.html",
    L"\\___cef_dev\\pause\\index.html",
    L"\\cef\\tavrin_ui\\pause\\index.html",
};

// Used when no candidate file is found, or when the folder is ".".
const char* const PAUSE_PAGE_FALLBACK = LOCAL_PAGE_ORIGIN "/pause/index.html";

// Besides the unreserved bytes, '/' and ':' pass through so a drive path such as "C:/Game" keeps
// its separators and colon.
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
    // Worst case: every byte becomes three characters.
    encoded.reserve(text.size() * 3);
    for (char c : text) {
        unsigned char byte = (unsigned char)c;
        if (isCopiedUnchanged(byte)) {
            encoded += (char)byte;
        } else {
            encoded += '%';
            // The high nibble picks the first digit: byte 0xC3 gives "%C3", a space (0x20) gives
            // "%20".
            encoded += HEX_DIGITS[byte >> 4];
            encoded += HEX_DIGITS[byte & 0x0F];
        }
    }
    return encoded;
}

SecretLineReading readPageSecretLine(const std::wstring& file) {
    SecretLineReading reading;
    // The wide share flags let the page be read while another program holds it open for writing or
    // deleting.
    HANDLE handle = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return reading;
    // Only a plain file of a page's size is read: never a device, a pipe or something huge. One
    // too large to read whole might declare further on: it counts as declaring.
    LARGE_INTEGER size = {};
    // If the size cannot be had, plain is false and the reading stays not declared.
    bool plain = GetFileType(handle) == FILE_TYPE_DISK && GetFileSizeEx(handle, &size);
    bool readable = plain && size.QuadPart <= (LONGLONG)PAUSE_PAGE_READ_LIMIT;
    if (plain && !readable) {
        reading.declaration = SECRET_UNREADABLE;
        reading.unreadable = "a page of " + std::to_string((long long)size.QuadPart) + " bytes, larger than it reads";
    }
    std::string text;
    if (readable) {
        text.resize((size_t)size.QuadPart);
        size_t held = 0;
        // ReadFile may return fewer bytes than asked; a failure or zero bytes (the file shrank)
        // ends the loop, and the text is cut to what arrived.
        while (held < text.size()) {
            DWORD got = 0;
            if (!ReadFile(handle, &text[held], (DWORD)(text.size() - held), &got, nullptr) || got == 0) break;
            held += got;
        }
        text.resize(held);
    }
    CloseHandle(handle);
    // An open failure or a non-disk file returns the default, not declared.
    return readable ? readSecretDeclaration(text) : reading;
}

PausePageLocation locatePausePageIn(const std::wstring& directory) {
    PausePageLocation page;
    page.url = PAUSE_PAGE_FALLBACK;
    // Without the executable's path a "file:///./" address would depend on the browser's own folder.
    if (directory == L".") return page;

    for (const wchar_t* candidate : PAUSE_PAGE_CANDIDATES) {
        std::wstring path = directory + candidate;
        DWORD attributes = GetFileAttributesW(path.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
        page.isFile = true;
        SecretLineReading secretLine = readPageSecretLine(path);
        // Both SECRET_DECLARED and SECRET_UNREADABLE count as declaring.
        page.declaresSecret = secretLine.declaration != SECRET_NOT_DECLARED;
        page.unreadableSecretLine = secretLine.unreadable;
        for (wchar_t& c : path)
            if (c == L'\\') c = L'/';
        // Non-ASCII path characters go to UTF-8 first, so each of their bytes is percent-encoded.
        page.url = "file:///" + percentEncode(toUtf8(path));
        return page;
    }
    return page;
}

PausePageLocation locatePausePage() {
    return locatePausePageIn(executableDirectory());
}

std::string pauseMenuUrlIn(const std::wstring& directory) {
    return locatePausePageIn(directory).url;
}

// Probes the disk anew on each call, so a page added or removed later is seen.
std::string pauseMenuUrl() {
    return pauseMenuUrlIn(executableDirectory());
}
