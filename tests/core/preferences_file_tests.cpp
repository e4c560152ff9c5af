/*
 * Tests loading and saving of TavrinUI.prefs beside the executable, checking both the resulting
 * current preferences and the exact log line each path writes. clean deletes the file, a folder of
 * that name and the ".new" file, and resets the log, so every case starts from nothing. writeBytes
 * and readBytes touch the file directly to set up and inspect it. loadPreferences replaces the
 * current preferences with the file's values, or with the system language at scale 100 when the
 * file is absent or refused.
 */
#include <doctest.h>

#include <windows.h>

#include <cstdlib>
#include <string>

#include "core/preferences.h"
#include "core/preferences_file.h"
#include "log/log_file.h"
#include "log_reader.h"

namespace {

std::wstring prefsPath() {
    return executableDirectory() + L"\\TavrinUI.prefs";
}

void writeBytes(const std::wstring& path, const std::string& bytes) {
    // CREATE_ALWAYS truncates an existing file; a folder in the way makes the REQUIRE fail.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    REQUIRE(file != INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(file, bytes.data(), (DWORD)bytes.size(), &written, nullptr);
    CloseHandle(file);
}

std::string readBytes(const std::wstring& path) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    // "(none)" marks a missing file; at most 512 bytes are read, enough for any file these tests
    // write.
    if (file == INVALID_HANDLE_VALUE) return "(none)";
    char buffer[512];
    DWORD got = 0;
    ReadFile(file, buffer, sizeof buffer, &got, nullptr);
    CloseHandle(file);
    return std::string(buffer, got);
}

void clean() {
    DeleteFileW(prefsPath().c_str());
    // Removes the folder some cases create in the file's place; RemoveDirectoryW only removes an
    // empty folder.
    RemoveDirectoryW(prefsPath().c_str());
    // Saving must leave no ".new" file behind, so one left by an earlier run is deleted first.
    DeleteFileW((prefsPath() + L".new").c_str());
    resetLogFile();
}

std::string systemTag() {
    return systemLanguage();
}

} // namespace

TEST_CASE("preferences at start: none, good, damaged, unreadable") {
    // The defaults as the log prints them; the language depends on the machine, so it is asked for
    // rather than written in.
    const std::string DEFAULTS = "language=" + systemTag() + ", uiScale=100";
    struct Row { const char* name; const char* content; std::string line; const char* language; int32_t uiScale; };
    const Row rows[] = {
        {"no file: the system's language at 100 %", nullptr, "[UI] Preferences: " + DEFAULTS + " (defaults).", nullptr, 100},
        {"a good file", "language=ru\r\nuiScale=115\r\n", "[UI] Preferences: language=ru, uiScale=115.", "ru", 115},
        {"a language no shipped page has", "language=DE-at\r\n", "[UI] Preferences: language=de-AT, uiScale=100.", "de-AT", 100},
        {"a damaged file", "language=ru\r\nuiScale=999\r\n", "[UI] Preferences file damaged or unreadable: defaults used (" + DEFAULTS + ").", nullptr, 100},
        {"binary junk", "\x89PNG\r\n\x1a\n\0\0", "[UI] Preferences file damaged or unreadable: defaults used (" + DEFAULTS + ").", nullptr, 100},
    };
    for (const Row& r : rows) {
        CAPTURE(r.name);
        clean();
        if (r.content) writeBytes(prefsPath(), r.content);
        // Set to values no row expects, so each check proves loadPreferences replaced every field,
        // including with defaults.
        setCurrentPreferences(Preferences{"es", 130});
        loadPreferences();
        // Each load writes exactly one log line.
        CHECK(logMessages() == std::vector<std::string>{r.line});
        CHECK(currentPreferences().language == (r.language ? r.language : systemTag()));
        CHECK(currentPreferences().uiScale == r.uiScale);
    }
    SUBCASE("a file too large to be one") {
        clean();
        // 13 bytes of a good setting plus 5000 newlines: refused for its size alone.
        writeBytes(prefsPath(), "language=ru\r\n" + std::string(5000, '\n'));
        loadPreferences();
        CHECK(countLogMessage("[UI] Preferences file damaged or unreadable: defaults used (" + DEFAULTS + ").") == 1);
    }
    SUBCASE("a folder where the file must be") {
        clean();
        // A folder cannot be read as a file and is reported like a damaged file.
        REQUIRE(CreateDirectoryW(prefsPath().c_str(), nullptr));
        loadPreferences();
        CHECK(countLogMessage("[UI] Preferences file damaged or unreadable: defaults used (" + DEFAULTS + ").") == 1);
    }
    clean();
}

TEST_CASE("saving writes the whole file in place of the old one, and a failed save keeps the old one") {
    clean();
    writeBytes(prefsPath(), "language=en\r\nuiScale=100\r\n");
    setCurrentPreferences(Preferences{"es", 85});
    CHECK(savePreferences());
    // The whole new text replaces the old file, with settings in the same order as written.
    CHECK(readBytes(prefsPath()) == "language=es\r\nuiScale=85\r\n");
    CHECK(GetFileAttributesW((prefsPath() + L".new").c_str()) == INVALID_FILE_ATTRIBUTES);
    CHECK(countLogMessage("[UI] Preferences saved: language=es, uiScale=85.") == 1);
    // Reset to defaults and reload, proving the saved file reads back.
    setCurrentPreferences(Preferences{});
    loadPreferences();
    CHECK(currentPreferences().language == "es");
    CHECK(currentPreferences().uiScale == 85);

    // A folder stands where the file must go: the save fails, says so, and leaves it as it was.
    clean();
    REQUIRE(CreateDirectoryW(prefsPath().c_str(), nullptr));
    setCurrentPreferences(Preferences{"ru", 130});
    CHECK_FALSE(savePreferences());
    std::vector<std::string> lines = logMessages();
    REQUIRE(lines.size() == 1);
    // The Win32 error number varies, so only the start and end of the line are fixed.
    CHECK(lines[0].rfind("[UI] Preferences not saved (Win32=", 0) == 0);
    CHECK(lines[0].find("): the old file is kept.") != std::string::npos);
    // The folder is still there, unchanged by the failed save.
    CHECK((GetFileAttributesW(prefsPath().c_str()) & FILE_ATTRIBUTE_DIRECTORY) != 0);
    CHECK(GetFileAttributesW((prefsPath() + L".new").c_str()) == INVALID_FILE_ATTRIBUTES);
    clean();
}

TEST_CASE("the default language is the system's user interface language") {
    // Wine takes it from the locale of the environment; the CTest run with LANG set names the answer.
    const char* expected = getenv("TAVRIN_EXPECT_LANGUAGE");
    // "en" when the run does not set the variable.
    if (!expected) expected = "en";
    CHECK(systemTag() == expected);
}
