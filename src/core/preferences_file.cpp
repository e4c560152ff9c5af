// The player's preferences on disk: "TavrinUI.prefs" beside the game's executable, read at start and
// written whole on every change. A new file is written under another name and then put in place, so
// a crash or a full disk never leaves half a file where the old one was.

#include "core/preferences_file.h"

#include <windows.h>

#include "core/preferences.h"
#include "log/log_file.h"

namespace {

const wchar_t* const PREFERENCES_FILE = L"\\TavrinUI.prefs";
// Built by preferencesPath like the target, so the new file sits in the same folder and the rename
// only replaces the entry there.
const wchar_t* const PREFERENCES_TEMP = L"\\TavrinUI.prefs.new";
// A preferences file is a few dozen bytes; anything larger is not one.
const DWORD PREFERENCES_FILE_LIMIT = 4096;

std::wstring preferencesPath(const wchar_t* name) {
    return executableDirectory() + name;
}

std::string describe(const Preferences& preferences) {
    return "language=" + preferences.language + ", uiScale=" + std::to_string(preferences.uiScale);
}

enum ReadResult { READ_OK, READ_MISSING, READ_FAILED };

// Only a missing file or folder counts as READ_MISSING; any other open error, a non-disk handle, a
// file over PREFERENCES_FILE_LIMIT or a short read is READ_FAILED.
ReadResult readSmallFile(const std::wstring& path, std::string* text) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? READ_MISSING : READ_FAILED;
    }
    LARGE_INTEGER size = {};
    ReadResult result = READ_FAILED;
    if (GetFileType(file) == FILE_TYPE_DISK && GetFileSizeEx(file, &size) && size.QuadPart <= PREFERENCES_FILE_LIMIT) {
        text->resize((size_t)size.QuadPart);
        DWORD got = 0;
        // An empty file needs no read and is READ_OK with empty text, which the parser then
        // judges.
        if (text->empty() || (ReadFile(file, &(*text)[0], (DWORD)text->size(), &got, nullptr) && got == text->size()))
            result = READ_OK;
    }
    CloseHandle(file);
    return result;
}

} // namespace

std::string systemLanguage() {
    switch (PRIMARYLANGID(GetUserDefaultUILanguage())) {
    case LANG_RUSSIAN: return "ru";
    case LANG_PORTUGUESE: return "pt-BR";
    case LANG_SPANISH: return "es";
    default: return DEFAULT_LANGUAGE;
    }
}

// A missing file is not parsed and gives the defaults, with the system's language.
void loadPreferences() {
    Preferences defaults;
    defaults.language = systemLanguage();
    Preferences preferences = defaults;
    std::string text;
    ReadResult read = readSmallFile(preferencesPath(PREFERENCES_FILE), &text);
    if (read == READ_FAILED || (read == READ_OK && !parsePreferencesFile(text, &preferences))) {
        // Reset so that nothing the parser left in preferences survives a failed parse.
        preferences = defaults;
        logLine("[UI] Preferences file damaged or unreadable: defaults used (" + describe(defaults) + ").");
    } else {
        logLine("[UI] Preferences: " + describe(preferences) + (read == READ_MISSING ? " (defaults)." : "."));
    }
    setCurrentPreferences(preferences);
}

bool savePreferences() {
    Preferences preferences = currentPreferences();
    std::string text = preferencesFileText(preferences);
    std::wstring target = preferencesPath(PREFERENCES_FILE);
    std::wstring temporary = preferencesPath(PREFERENCES_TEMP);
    // CREATE_ALWAYS truncates a temporary left behind by an earlier failed save; no sharing keeps
    // other programs out while it is written.
    HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    bool written = false;
    if (file != INVALID_HANDLE_VALUE) {
        DWORD wrote = 0;
        written = WriteFile(file, text.data(), (DWORD)text.size(), &wrote, nullptr) && wrote == text.size() &&
                  FlushFileBuffers(file);
        CloseHandle(file);
    }
    if (written && MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        logLine("[UI] Preferences saved: " + describe(preferences) + ".");
        return true;
    }
    // Read before DeleteFileW, which may overwrite the last error; the target has not been touched
    // on this path.
    DWORD error = GetLastError();
    DeleteFileW(temporary.c_str());
    logLine("[UI] Preferences not saved (Win32=" + std::to_string((unsigned long)error) + "): the old file is kept.");
    return false;
}
