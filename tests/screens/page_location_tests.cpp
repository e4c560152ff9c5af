/*
 * Tests how a game folder is turned into the pause page address and what is read from that page.
 * The helpers build and delete real folders and files below the test executable's folder with
 * Win32 calls. The test cases then call percentEncode, pauseMenuUrlIn, pauseMenuUrl and
 * locatePausePageIn, and compare the results with URLs built from the same encoding rule. The
 * probe trees are cleared before use and again at the end, so files left behind by an earlier
 * failed run cannot change a result.
 */
#include <doctest.h>

#include <windows.h>

#include <string>

#include "log/log_file.h"
#include "screens/screens.h"

namespace {

// The address expected whenever no candidate file is found; results are compared with it as a
// whole string.
const char* const FALLBACK = "http://tavrinui/pause/index.html";

// Candidate paths relative to the game folder, in the order the tests expect them to be probed;
// entry i pairs with CANDIDATE_URL_TAILS[i].
const wchar_t* const CANDIDATES[] = {
    L"\\cef\\pause\\index.html",
    L"\\cef_dev\\pause\\index.html",
    L"\\___cef_dev\\pause\\index.html",
    L"\\cef\\tavrin_ui\\pause\\index.html",
};
// The URL ending expected for each candidate, in the same order: backslashes become forward
// slashes, and these names need no percent encoding.
const char* const CANDIDATE_URL_TAILS[] = {
    "/cef/pause/index.html",
    "/cef_dev/pause/index.html",
    "/___cef_dev/pause/index.html",
    "/cef/tavrin_ui/pause/index.html",
};

// Creates every missing folder of the path, then the path itself as an empty file or a folder.
void makePath(const std::wstring& path, bool asFolder) {
    // The search starts at index 3 so that the backslash of a drive prefix such as "C:\" is
    // skipped; each prefix ending before a backslash is created, and failures such as an existing
    // folder are ignored. Example: "C:\a\b\f" creates "C:\a", then "C:\a\b".
    for (size_t cut = path.find(L'\\', 3); cut != std::wstring::npos; cut = path.find(L'\\', cut + 1))
        CreateDirectoryW(path.substr(0, cut).c_str(), nullptr);
    if (asFolder) {
        // An existing folder counts as success, so repeated calls do no harm; the extra
        // parentheses let doctest take the || expression whole.
        REQUIRE((CreateDirectoryW(path.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS));
        return;
    }
    // CREATE_ALWAYS empties a file that already exists, so a candidate made earlier is reset to
    // zero bytes.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    REQUIRE(file != INVALID_HANDLE_VALUE);
    CloseHandle(file);
}

// Deletes every file and subfolder depth first, then the folder itself; no failure is reported, so
// a missing path is simply a no-op.
void removeTree(const std::wstring& path) {
    WIN32_FIND_DATAW entry;
    HANDLE search = FindFirstFileW((path + L"\\*").c_str(), &entry);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            std::wstring name = entry.cFileName;
            // Skipping these entries keeps the recursion from walking into the folder itself or
            // its parent.
            if (name == L"." || name == L"..") continue;
            std::wstring child = path + L"\\" + name;
            if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                removeTree(child);
            else
                DeleteFileW(child.c_str());
        } while (FindNextFileW(search, &entry));
        FindClose(search);
    }
    // Runs even when the search failed, so an empty or missing folder ends the same way.
    RemoveDirectoryW(path.c_str());
}

// makePath creates the parent folders and an empty file; the file is then reopened and truncated,
// and the whole content is written in one call.
void writeFile(const std::wstring& path, const std::string& content) {
    makePath(path, false);
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    REQUIRE(file != INVALID_HANDLE_VALUE);
    DWORD written = 0;
    // Only the call's success is required; the byte count in written is not compared.
    REQUIRE(WriteFile(file, content.data(), (DWORD)content.size(), &written, nullptr));
    CloseHandle(file);
}

// Works on its own copy; it turns a Windows path into URL path form before encoding.
std::string withForwardSlashes(std::string text) {
    for (char& c : text)
        if (c == '\\') c = '/';
    return text;
}

} // namespace

TEST_CASE("percentEncode copies the unreserved set and writes every other byte as two upper-case hex digits") {
    struct Case {
        std::string input;
        std::string expected;
    };
    // The cases cover the empty string, the whole copied set, a space, the two bytes that start
    // URL syntax, UTF-8 bytes, an embedded zero (kept by the length-3 constructor), control and
    // high bytes, and punctuation outside the copied set.
    const Case cases[] = {
        {"", ""},
        {"ABCXYZabcxyz0189-./:_~", "ABCXYZabcxyz0189-./:_~"},
        {"My Game", "My%20Game"},
        {"#%", "%23%25"},
        {"\xC3\xA9", "%C3%A9"},
        {std::string("a\0b", 3), "a%00b"},
        {"\x01\x0F\x10\x7F\x80\xFF", "%01%0F%10%7F%80%FF"},
        {"\\?&=+@!'()*,;[]{}\"<>|^`$", "%5C%3F%26%3D%2B%40%21%27%28%29%2A%2C%3B%5B%5D%7B%7D%22%3C%3E%7C%5E%60%24"},
    };
    for (const Case& c : cases) {
        CAPTURE(c.expected);
        CHECK(percentEncode(c.input) == c.expected);
    }
    // Every byte value outside the copied set is encoded.
    int encodedCount = 0;
    // Each single byte is either copied (1 character) or encoded (3 characters). The copied set is
    // 26 upper-case letters, 26 lower-case letters, 10 digits and the six marks "-./:_~", so 256 -
    // 68 = 188 bytes must be encoded.
    for (int byte = 0; byte < 256; ++byte)
        if (percentEncode(std::string(1, (char)byte)).size() == 3) ++encodedCount;
    CHECK(encodedCount == 256 - (26 + 26 + 10 + 6));
}

TEST_CASE("the pause page is probed in four places below the game folder, first found wins") {
    // Placed under the executable's folder, so the outcome does not depend on the current
    // directory.
    const std::wstring probeRoot = executableDirectory() + L"\\page_probe";
    // A game folder whose name needs encoding: space, number sign, percent sign, e with acute accent.
    const std::wstring gameFolder = probeRoot + L"\\My Game #%\u00e9 ~_-.x";
    // Clears anything left by a run that stopped before its final removeTree.
    removeTree(probeRoot);
    makePath(gameFolder, true);

    // The checkout's own folder is encoded by the rule checked above; the game folder's name is spelled out.
    const std::string base = percentEncode(withForwardSlashes(toUtf8(executableDirectory())));
    // Guarantees that base[1] exists before it is read.
    REQUIRE(base.size() >= 2);
    CHECK(base[1] == ':');  // the drive letter comes right after "file:///"
    // The folder name encoded by hand: a space is %20, # is %23, % is %25 and the accented e is
    // its UTF-8 bytes %C3%A9, while "~_-.x" is copied.
    const std::string gameUrl = "file:///" + base + "/page_probe/My%20Game%20%23%25%C3%A9%20~_-.x";

    // doctest runs the test body once for each subcase, so every subcase starts from the freshly
    // made game folder and ends with the removeTree below.
    SUBCASE("no candidate exists: the host-served page") {
        CHECK(pauseMenuUrlIn(gameFolder) == FALLBACK);
    }
    SUBCASE("each candidate alone is found and addressed with forward slashes") {
        for (int i = 0; i < 4; ++i) {
            CAPTURE(i);
            makePath(gameFolder + CANDIDATES[i], false);
            CHECK(pauseMenuUrlIn(gameFolder) == gameUrl + CANDIDATE_URL_TAILS[i]);
            // Deleting the file means the next loop pass sees only its own candidate.
            DeleteFileW((gameFolder + CANDIDATES[i]).c_str());
        }
    }
    SUBCASE("the first and the second exist: the first wins") {
        makePath(gameFolder + CANDIDATES[0], false);
        makePath(gameFolder + CANDIDATES[1], false);
        CHECK(pauseMenuUrlIn(gameFolder) == gameUrl + CANDIDATE_URL_TAILS[0]);
    }
    SUBCASE("a folder named index.html is skipped") {
        // A folder at the first candidate path must not count as a found page.
        makePath(gameFolder + CANDIDATES[0], true);
        makePath(gameFolder + CANDIDATES[2], false);
        CHECK(pauseMenuUrlIn(gameFolder) == gameUrl + CANDIDATE_URL_TAILS[2]);
        DeleteFileW((gameFolder + CANDIDATES[2]).c_str());
        // Once the only real file is gone, the leftover folder alone still gives the host-served
        // page.
        CHECK(pauseMenuUrlIn(gameFolder) == FALLBACK);
    }
    // No result is kept between calls: each call probes the file system again.
    SUBCASE("a file created between two calls is found by the second") {
        CHECK(pauseMenuUrlIn(gameFolder) == FALLBACK);
        makePath(gameFolder + CANDIDATES[3], false);
        CHECK(pauseMenuUrlIn(gameFolder) == gameUrl + CANDIDATE_URL_TAILS[3]);
    }
    removeTree(probeRoot);
}

TEST_CASE("an unknown game folder gives the host-served page even when a page exists in the current folder") {
    // The test runs in its own folder, so a relative candidate is reachable from here.
    makePath(executableDirectory() + L"\\cef\\pause\\index.html", false);
    // Confirms that the current directory is the executable's folder, so the relative path "."
    // does reach the file just made.
    REQUIRE(GetFileAttributesW(L".\\cef\\pause\\index.html") != INVALID_FILE_ATTRIBUTES);
    // Even with a candidate reachable through ".", that folder is not accepted as a game folder.
    CHECK(pauseMenuUrlIn(L".") == FALLBACK);
    CHECK(pauseMenuUrl().rfind("file:///", 0) == 0);
    removeTree(executableDirectory() + L"\\cef");
    // With the cef folder removed, the form without an argument falls back as well.
    CHECK(pauseMenuUrl() == FALLBACK);
}

TEST_CASE("the pause page found is read for its secret line; a missing or held file does not declare, a huge one does") {
    const std::wstring game = executableDirectory() + L"\\marker_probe";
    const std::wstring page = game + CANDIDATES[0];
    const std::string MARKER = "<meta name=\"tavrinui-bridge\" content=\"secret\">";
    removeTree(game);

    // declares is expected to be true for an unreadable line too, and unreadable holds the text
    // the reading reports back.
    struct Case { const char* name; std::string content; bool declares; std::string unreadable; };
    // The huge case puts 300 KiB of spaces after the marker; its expected message names the total
    // size, that is the marker's length plus 307200.
    const Case cases[] = {
        {"the line", "<!doctype html><head>" + MARKER + "</head>", true, ""},
        {"no line", "<title>Pause</title>", false, ""},
        {"a line not read as it", "<meta name=\"tavrinui-bridge\" content=\"none\">", true,
         "<meta name=\"tavrinui-bridge\" content=\"none\">"},
        {"huge file, line first", MARKER + std::string(300 * 1024, ' '), true,
         "a page of " + std::to_string(MARKER.size() + 300 * 1024) + " bytes, larger than it reads"},
    };
    // doctest repeats this loop on every pass through the test case, once for each subcase below.
    for (const Case& c : cases) {
        CAPTURE(c.name);
        writeFile(page, c.content);
        PausePageLocation found = locatePausePageIn(game);
        CHECK(found.isFile);
        CHECK(found.declaresSecret == c.declares);
        CHECK(found.unreadableSecretLine == c.unreadable);
        CHECK(found.url.find('#') == std::string::npos);
    }

    SUBCASE("a file held open by another program without sharing cannot be read: it does not declare") {
        writeFile(page, MARKER);
        // A share mode of 0 refuses every other opening while this handle is held, so the read
        // inside locatePausePageIn fails.
        HANDLE held = CreateFileW(page.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        REQUIRE(held != INVALID_HANDLE_VALUE);
        CHECK_FALSE(locatePausePageIn(game).declaresSecret);
        CloseHandle(held);
        // After the handle is closed, the same file declares again, so only the held handle caused
        // the earlier result.
        CHECK(locatePausePageIn(game).declaresSecret);
    }
    SUBCASE("the host-served page: no declaration") {
        // A folder that does not exist, so no candidate can be found there.
        PausePageLocation fallback = locatePausePageIn(game + L"\\nowhere");
        CHECK_FALSE(fallback.isFile);
        CHECK_FALSE(fallback.declaresSecret);
        CHECK(fallback.url == FALLBACK);
    }
    SUBCASE("the declaration is read from the page that is found") {
        DeleteFileW(page.c_str());
        // A folder now stands at the first candidate path, so the page must be read from the
        // second candidate.
        makePath(game + CANDIDATES[0], true);  // a folder: skipped
        writeFile(game + CANDIDATES[1], MARKER);
        CHECK(locatePausePageIn(game).declaresSecret);
    }
    removeTree(game);
}
