// The control channel: one command per line on standard input, each run on the game thread between
// frames, in order, and answered with a "done" or "failed" event carrying the command's number.
// The runner (gamehost/runner) sends them; it owns the command language that people type and
// scenarios use, and sends here only what has to happen inside the game's process:
//
//   N press KEY...                 N hold KEY        N release KEY
//                                  real key events; KEY is a virtual-key code, "e" after it for an
//                                  extended key (27 is ESC, 38e the arrow up)
//   N announce NAME|ID [STATUS]    a server browser appears (login, minimap, or an id)
//   N connect | disconnect | dxreset    the host's notifications
//   N gamemenu open|close          the game's own menu byte
//   N settings read-only|writable  writes to the game's settings fault, or not
//   N clock MS                     the plug-in's clock runs MS further ahead
//   N quit                         WM_CLOSE to the game window, as when the player closes the game
//   N ready NAME STATUS            the browser side has loaded the page of browser NAME (0) or not
//   N picture PATH | N picture off the game window shows this PNG of the pages, or its own layers
//   N browser-side-gone REASON     the browser side has ended; browsers report ready after the delay
#include "host.h"

#include <cstdlib>
#include <deque>

#include "gamesim.h"

bool closeRequested = false;

namespace {

CRITICAL_SECTION inputLock;
std::deque<std::string> pendingLines;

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
            pendingLines.push_back(line);
            LeaveCriticalSection(&inputLock);
        }
    }
    return 0;
}

bool takeLine(std::string* line) {
    EnterCriticalSection(&inputLock);
    bool any = !pendingLines.empty();
    if (any) {
        *line = pendingLines.front();
        pendingLines.pop_front();
    }
    LeaveCriticalSection(&inputLock);
    return any;
}

struct Command {
    std::string id;
    std::vector<std::string> words;  // the verb and its arguments
    std::string rest;                // everything after the verb
};

Command parse(const std::string& line) {
    Command command;
    size_t at = 0;
    auto nextWord = [&]() {
        size_t start = line.find_first_not_of(" \t", at);
        if (start == std::string::npos) {
            at = line.size();
            return std::string();
        }
        size_t end = line.find_first_of(" \t", start);
        if (end == std::string::npos) end = line.size();
        at = end;
        return line.substr(start, end - start);
    };
    command.id = nextWord();
    std::string verb = nextWord();
    if (verb.empty()) return command;
    command.words.push_back(verb);
    size_t restStart = line.find_first_not_of(" \t", at);
    command.rest = restStart == std::string::npos ? "" : line.substr(restStart);
    for (std::string word = nextWord(); !word.empty(); word = nextWord()) command.words.push_back(word);
    return command;
}

std::string word(const Command& command, size_t index) {
    return index < command.words.size() ? command.words[index] : "";
}

std::wstring widen(const std::string& text) {
    int size = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    std::wstring wide(size > 0 ? size - 1 : 0, L'\0');
    if (size > 1) MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, &wide[0], size);
    return wide;
}

void callPlugin(const char* name, void(__cdecl* exportFn)()) {
    sendEvent("plugin", JsonObject().text("call", name));
    exportFn();
}

// Runs one command; returns "" when it is done, or why it failed.
std::string run(const Command& command) {
    std::string verb = word(command, 0);
    if (verb == "press" || verb == "hold" || verb == "release") {
        std::vector<KeyCodes> keys;
        for (size_t i = 1; i < command.words.size(); i++) {
            KeyCodes key;
            if (!keyFromCode(command.words[i], &key)) return "no such key code " + command.words[i];
            keys.push_back(key);
        }
        if (keys.empty() || (verb != "press" && keys.size() != 1)) return "which key?";
        bringGameToFront();
        // Each key event with its moment and frame (no line in the transcript; benchmarks time by them).
        auto send = [](const KeyCodes& key, bool down) {
            long long at = wallMicros();
            sendKeyEvent(key, down);
            sendEvent("keySent", JsonObject().number("vk", key.vk).flag("down", down).number("atUs", at)
                                     .number("frame", (long long)frameNumber));
        };
        for (const KeyCodes& key : keys) {
            if (verb != "release") send(key, true);
            if (verb != "hold") send(key, false);
        }
    } else if (verb == "announce") {
        uint32_t id = 0;
        if (!browserIdByName(word(command, 1), &id)) return "unknown browser";
        announceServerBrowser(id, static_cast<int32_t>(strtol(word(command, 2).c_str(), nullptr, 10)));
    } else if (verb == "connect") {
        callPlugin("cef_connect", plugin.connect);
    } else if (verb == "disconnect") {
        callPlugin("cef_disconnect", plugin.disconnect);
    } else if (verb == "dxreset") {
        callPlugin("cef_dxreset", plugin.dxreset);
    } else if (verb == "gamemenu" && (word(command, 1) == "open" || word(command, 1) == "close")) {
        setGameMenuActive(word(command, 1) == "open");
    } else if (verb == "settings" && (word(command, 1) == "read-only" || word(command, 1) == "writable")) {
        gameSimSetSettingsReadOnly(word(command, 1) == "read-only");
        sendEvent("settings", JsonObject().flag("readOnly", word(command, 1) == "read-only"));
    } else if (verb == "clock") {
        skewPluginClock(strtoull(word(command, 1).c_str(), nullptr, 10));
    } else if (verb == "quit") {
        PostMessageW(gameWindow, WM_CLOSE, 0, 0);
    } else if (verb == "ready") {
        if (!reportPageLoaded(word(command, 1), static_cast<int32_t>(strtol(word(command, 2).c_str(), nullptr, 10))))
            reportError("the browser side reported a page of no such browser: " + word(command, 1));
    } else if (verb == "picture") {
        showPicture(command.rest == "off" ? std::wstring() : widen(command.rest));
    } else if (verb == "browser-side-gone") {
        fallBackToReadyDelay();
        showPicture(std::wstring());
        sendEvent("sideGone", JsonObject().text("reason", command.rest).number("readyDelayMs", static_cast<long long>(readyDelayMs)));
    } else {
        return "unknown command";
    }
    return "";
}

} // namespace

void startControlChannel() {
    InitializeCriticalSection(&inputLock);
    HANDLE thread = CreateThread(nullptr, 0, readStandardInput, nullptr, 0, nullptr);
    if (thread) CloseHandle(thread);
}

void stepControlChannel() {
    std::string line;
    while (takeLine(&line)) {
        Command command = parse(line);
        if (command.words.empty()) continue;
        std::string failure = run(command);
        JsonObject answer;
        answer.text("id", command.id);
        if (failure.empty()) {
            sendEvent("done", answer);
        } else {
            sendEvent("failed", answer.text("reason", failure));
        }
    }
}
