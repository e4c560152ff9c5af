// The control channel: one command per line on standard input, run in order on the game thread
// between frames. A command that waits (wait, expect) stays current over many frames while the
// game goes on. Each command ends with one line tagged "done" or "FAIL", so a driver on the other
// end of the pipe knows when to send the next one.
//
//   press KEY...          hold KEY / release KEY        real key events (ESC, A, F5, ENTER, ...)
//   announce login|minimap|ID [STATUS]                  a server browser appears
//   connect / disconnect / dxreset                      the host's notifications
//   wait MS               state                         screen
//   gamemenu open|close   clock +MS                     (the plug-in's clock runs ahead)
//   settings read-only|writable                         writes to the game's settings fault, or not
//   mark                  expectations below look only at what comes after the mark
//   expect log "TEXT" [within MS]                       a plug-in log line containing TEXT
//   expect no-log "TEXT"                                no log line after the mark contains TEXT
//   expect browser NAME shown|hidden|focused|unfocused|ready|requested|absent [within MS]
//   expect call NAME [within MS]                        a game routine call beginning with NAME
//   expect no-calls                                     the game's routines were never called
//   expect gamemenu open|closed [within MS]
//   expect game-key NAME [within MS]                    a key press reached the game's window
//   expect no-game-key                                  no key press reached it after the mark
//   echo TEXT             quit (WM_CLOSE to the game window, as when the player closes the game)
//
// Lines that begin with "!" come from the browser side (gamehost/browser) and are handled at once,
// even while a command waits:
//   !ready NAME STATUS    the page of the plug-in's browser NAME has loaded (0) or failed (other)
//   !picture PATH|off     the game window shows this PNG of the pages over the game, or its layers
//   !browser-side-gone TEXT   the browser side has ended; browsers report ready after the delay
#include "host.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstdlib>
#include <deque>
#include <sstream>

#include "gamesim.h"

bool expectationFailed = false;
bool closeRequested = false;

namespace {

const uint64_t DEFAULT_WITHIN_MS = 3000;

CRITICAL_SECTION inputLock;
std::deque<std::string> pendingLines;
std::deque<std::string> sideLines;  // "!" lines of the browser side

struct Current {
    bool active = false;
    std::string line;
    std::vector<std::string> words;
    std::string text;         // the quoted text of log expectations
    uint64_t deadline = 0;    // hostMs()
};
Current current;
size_t logCursor = 0;   // expectations look at log lines from here on
int callCursor = 0;     // and at game calls from here on
size_t keyCursor = 0;   // and at keys that reached the game

DWORD WINAPI readStandardInput(void*) {
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    std::string partial;
    char buffer[512];
    DWORD got = 0;
    while (ReadFile(input, buffer, sizeof buffer, &got, nullptr) && got > 0) {
        partial.append(buffer, got);
        size_t end;
        while ((end = partial.find('\n')) != std::string::npos) {
            std::string line = partial.substr(0, end);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            partial.erase(0, end + 1);
            EnterCriticalSection(&inputLock);
            (!line.empty() && line[0] == '!' ? sideLines : pendingLines).push_back(line);
            LeaveCriticalSection(&inputLock);
        }
    }
    return 0;
}

bool takeLine(std::string* line, std::deque<std::string>& from = pendingLines) {
    EnterCriticalSection(&inputLock);
    bool any = !from.empty();
    if (any) {
        *line = from.front();
        from.pop_front();
    }
    LeaveCriticalSection(&inputLock);
    return any;
}

void finish(bool ok, const std::string& reason = "") {
    if (ok) {
        say("done", current.line);
    } else {
        say("FAIL", current.line + (reason.empty() ? "" : ": " + reason));
        expectationFailed = true;
    }
    current = Current();
}

// Splits on spaces; a double-quoted part is kept whole (into text) and stands as one word "\"".
void parse(const std::string& line) {
    current = Current();
    current.active = true;
    current.line = line;
    std::string word;
    for (size_t i = 0; i <= line.size(); i++) {
        char c = i < line.size() ? line[i] : ' ';
        if (c == '"') {
            size_t close = line.find('"', i + 1);
            if (close == std::string::npos) close = line.size();
            current.text = line.substr(i + 1, close - i - 1);
            current.words.push_back("\"");
            i = close;
        } else if (c == ' ' || c == '\t') {
            if (!word.empty()) current.words.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    uint64_t within = DEFAULT_WITHIN_MS;
    for (size_t i = 0; i + 1 < current.words.size(); i++)
        if (current.words[i] == "within") within = strtoull(current.words[i + 1].c_str(), nullptr, 10);
    current.deadline = hostMs() + within;
}

std::string word(size_t index) {
    return index < current.words.size() ? current.words[index] : "";
}

bool browserIdByName(const std::string& name, uint32_t* id) {
    if (name == "hud") *id = HUD_BROWSER_ID;
    else if (name == "loading") *id = LOADING_BROWSER_ID;
    else if (name == "pause") *id = PAUSE_BROWSER_ID;
    else if (name == "minimap") *id = MINIMAP_BROWSER_ID;
    else if (name == "login") *id = AUTH_BROWSER_ID;
    else {
        char* end = nullptr;
        unsigned long value = strtoul(name.c_str(), &end, 0);
        if (name.empty() || *end) return false;
        *id = static_cast<uint32_t>(value);
    }
    return true;
}

bool browserIs(uint32_t id, const std::string& condition) {
    const Browser* browser = findBrowser(id);
    if (condition == "absent") return !browser;
    if (!browser) return false;
    if (condition == "requested") return true;
    if (condition == "ready") return browser->ready;
    if (condition == "shown") return !browser->hidden;
    if (condition == "hidden") return browser->hidden;
    if (condition == "focused") return browser->focused;
    if (condition == "unfocused") return !browser->focused;
    return false;
}

// A log line containing the text after the cursor; the cursor moves past it.
bool findLogLine(const std::string& text) {
    for (size_t i = logCursor; i < pluginLogLines.size(); i++)
        if (pluginLogLines[i].find(text) != std::string::npos) {
            logCursor = i + 1;
            return true;
        }
    return false;
}

bool findGameCall(const std::string& prefix) {
    int count = gameSimCallCount();
    for (int i = callCursor; i < count; i++)
        if (!isVideoModeQuery(i) && describeGameCall(i).compare(0, prefix.size(), prefix) == 0) {
            callCursor = i + 1;
            return true;
        }
    return false;
}

// What "expect call" looks for: the rest of the line, e.g. "SetKeyBinding(this=0xB70198, 2, 75, 0)",
// without a trailing "within MS".
std::string callPattern() {
    std::string rest = current.line.substr(current.line.find("call") + 4);
    size_t within = rest.rfind(" within ");
    if (within != std::string::npos) rest.erase(within);
    size_t first = rest.find_first_not_of(' ');
    size_t last = rest.find_last_not_of(' ');
    return first == std::string::npos ? "" : rest.substr(first, last - first + 1);
}

// Runs one step of an expectation; false while it is still waiting.
bool stepExpectation() {
    std::string what = word(1);
    bool met = false;
    std::string reason;
    if (what == "log") {
        met = findLogLine(current.text);
        reason = "no such log line";
    } else if (what == "no-log") {
        for (size_t i = logCursor; i < pluginLogLines.size(); i++)
            if (pluginLogLines[i].find(current.text) != std::string::npos) {
                finish(false, "logged: " + pluginLogLines[i]);
                return true;
            }
        finish(true);
        return true;
    } else if (what == "game-key") {
        for (size_t i = keyCursor; i < gameKeys.size() && !met; i++)
            if (gameKeys[i] == word(2)) {
                keyCursor = i + 1;
                met = true;
            }
        reason = "the key did not reach the game";
    } else if (what == "no-game-key") {
        finish(keyCursor == gameKeys.size(), keyCursor < gameKeys.size() ? gameKeys[keyCursor] + " reached the game" : "");
        return true;
    } else if (what == "browser") {
        uint32_t id = 0;
        if (!browserIdByName(word(2), &id)) {
            finish(false, "unknown browser");
            return true;
        }
        met = browserIs(id, word(3));
        reason = "the browser is not " + word(3);
    } else if (what == "call") {
        met = findGameCall(callPattern());
        reason = "no such game routine call";
    } else if (what == "no-calls") {
        int count = gameSimCallCount();
        finish(count == 0, count ? "first call: " + describeGameCall(0) : "");
        return true;
    } else if (what == "gamemenu") {
        met = gameMenuActive() == (word(2) == "open");
        reason = "the game's menu is not " + word(2);
    } else {
        finish(false, "unknown expectation");
        return true;
    }
    if (met) {
        finish(true);
        return true;
    }
    if (hostMs() >= current.deadline) {
        finish(false, reason);
        return true;
    }
    return false;
}

void pressKeys() {
    bringGameToFront();
    for (size_t i = 1; i < current.words.size(); i++) {
        KeyCodes key;
        if (!keyByName(word(i), &key)) {
            finish(false, "unknown key " + word(i));
            return;
        }
        sendKeyEvent(key, true);
        sendKeyEvent(key, false);
    }
    finish(true);
}

void holdOrRelease(bool down) {
    KeyCodes key;
    if (!keyByName(word(1), &key)) {
        finish(false, "unknown key");
        return;
    }
    bringGameToFront();
    sendKeyEvent(key, down);
    finish(true);
}

void announce() {
    uint32_t id = 0;
    if (!browserIdByName(word(1), &id)) {
        finish(false, "unknown browser");
        return;
    }
    announceServerBrowser(id, static_cast<int32_t>(strtol(word(2).c_str(), nullptr, 10)));
    finish(true);
}

// Starts a command; false when it goes on waiting in later frames.
bool startCommand() {
    std::string verb = word(0);
    if (verb.empty() || verb[0] == '#') {
        current = Current();
        return true;
    }
    if (verb == "press") pressKeys();
    else if (verb == "hold") holdOrRelease(true);
    else if (verb == "release") holdOrRelease(false);
    else if (verb == "announce") announce();
    else if (verb == "connect") { say("host", "cef_connect()"); plugin.connect(); finish(true); }
    else if (verb == "disconnect") { say("host", "cef_disconnect()"); plugin.disconnect(); finish(true); }
    else if (verb == "dxreset") { say("host", "cef_dxreset()"); plugin.dxreset(); finish(true); }
    else if (verb == "wait") { current.deadline = hostMs() + strtoull(word(1).c_str(), nullptr, 10); return false; }
    else if (verb == "state") { say("state", fetchStateDocument()); finish(true); }
    else if (verb == "screen") {
        for (const std::string& line : screenModelLines()) say("screen", line);
        finish(true);
    } else if (verb == "gamemenu") {
        setGameMenuActive(word(1) == "open");
        finish(true);
    } else if (verb == "settings" && (word(1) == "read-only" || word(1) == "writable")) {
        gameSimSetSettingsReadOnly(word(1) == "read-only");
        say("game", "the game's settings are now " + word(1));
        finish(true);
    } else if (verb == "clock") {
        skewPluginClock(strtoull(word(1).c_str() + (word(1)[0] == '+' ? 1 : 0), nullptr, 10));
        finish(true);
    } else if (verb == "mark") {
        logCursor = pluginLogLines.size();
        callCursor = gameSimCallCount();
        keyCursor = gameKeys.size();
        finish(true);
    } else if (verb == "expect") {
        return stepExpectation();
    } else if (verb == "echo") {
        say("echo", current.line.size() > 5 ? current.line.substr(5) : "");
        finish(true);
    } else if (verb == "quit") {
        PostMessageW(gameWindow, WM_CLOSE, 0, 0);
        finish(true);
    } else {
        finish(false, "unknown command");
    }
    return true;
}

std::wstring widen(const std::string& text) {
    int size = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    std::wstring wide(size > 0 ? size - 1 : 0, L'\0');
    if (size > 1) MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, &wide[0], size);
    return wide;
}

// One line of the browser side.
void runSideLine(const std::string& line) {
    size_t space = line.find(' ');
    std::string verb = line.substr(1, space == std::string::npos ? std::string::npos : space - 1);
    std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
    if (verb == "ready") {
        size_t last = rest.rfind(' ');
        std::string name = last == std::string::npos ? rest : rest.substr(0, last);
        int32_t status = last == std::string::npos ? 0 : static_cast<int32_t>(strtol(rest.c_str() + last + 1, nullptr, 10));
        if (!reportPageLoaded(name, status)) say("ERROR", "the browser side reported a page of no such browser: " + name);
    } else if (verb == "picture") {
        showPicture(rest == "off" ? std::wstring() : widen(rest));
    } else if (verb == "browser-side-gone") {
        say("host", "the browser side has ended (" + rest + "); the game goes on, and browsers now report ready " +
                        std::to_string(readyDelayMs) + " ms after their request");
        fallBackToReadyDelay();
        showPicture(std::wstring());
    } else {
        say("ERROR", "unknown line from the browser side: " + line);
    }
}

} // namespace

void startControlChannel() {
    InitializeCriticalSection(&inputLock);
    HANDLE thread = CreateThread(nullptr, 0, readStandardInput, nullptr, 0, nullptr);
    if (thread) CloseHandle(thread);
}

void stepControlChannel() {
    std::string side;
    while (takeLine(&side, sideLines)) runSideLine(side);
    for (;;) {
        if (current.active) {
            if (word(0) == "wait") {
                if (hostMs() < current.deadline) return;
                finish(true);
            } else if (!stepExpectation()) {
                return;
            }
            continue;
        }
        std::string line;
        if (!takeLine(&line)) return;
        parse(line);
        if (!startCommand()) return;
    }
}

std::string fetchStateDocument() {
    SOCKET client = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (client == INVALID_SOCKET) return "(no socket)";
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(47651);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    DWORD timeout = 2000;
    setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), sizeof timeout);
    std::string answer;
    if (connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        const char request[] = "GET /state HTTP/1.1\r\nHost: 127.0.0.1:47651\r\n\r\n";
        send(client, request, sizeof request - 1, 0);
        char buffer[4096];
        int got;
        while ((got = recv(client, buffer, sizeof buffer, 0)) > 0) answer.append(buffer, got);
    }
    closesocket(client);
    size_t body = answer.find("\r\n\r\n");
    return body == std::string::npos ? "(the bridge did not answer)" : answer.substr(body + 4);
}
