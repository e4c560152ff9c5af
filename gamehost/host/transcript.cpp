// The transcript: every line the host prints, stamped with the host's own milliseconds, and the two
// things it follows as they grow: the plug-in's log file and the game's record of routine calls.
#include "host.h"

#include <cstdio>
#include <cstring>

#include "gamesim.h"

std::vector<std::string> pluginLogLines;

namespace {

const uint64_t LOG_POLL_INTERVAL_MS = 20;

uint64_t hostStart = GetTickCount64();
long logOffset = 0;
std::string partialLine;
uint64_t lastLogPoll = 0;
int gameCallsSeen = 0;

std::wstring logFilePath() {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    wchar_t* slash = wcsrchr(path, L'\\');
    if (slash) slash[1] = 0;
    return std::wstring(path) + L"TavrinUI.log";
}

// A page polls /state many times a second, and each request is a log line: a run of the same
// request is printed once, then counted.
std::string pollLine;  // the request line of the run, without its time
int pollRepeats = 0;

void endPollRun() {
    if (pollRepeats > 0) say("log ", "  (" + std::to_string(pollRepeats) + " more of " + pollLine + ")");
    pollRepeats = 0;
    pollLine.clear();
}

void takeLogLine(std::string line) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() >= 3 && static_cast<unsigned char>(line[0]) == 0xEF) line.erase(0, 3);  // the UTF-8 mark
    pluginLogLines.push_back(line);
    size_t bracket = line.find("] ");
    std::string text = bracket == std::string::npos ? line : line.substr(bracket + 2);
    if (text.compare(0, 20, "[BRIDGE] GET /state ") == 0) {
        if (text == pollLine) {
            pollRepeats++;
            return;
        }
        endPollRun();
        pollLine = text;
    } else {
        endPollRun();
    }
    say("log ", line);
}

} // namespace

uint64_t hostMs() {
    return GetTickCount64() - hostStart;
}

void say(const char* tag, const std::string& text) {
    printf("[%7llu] %s %s\n", static_cast<unsigned long long>(hostMs()), tag, text.c_str());
    fflush(stdout);
}

std::string hexId(uint32_t id) {
    char text[16];
    snprintf(text, sizeof text, "0x%X", id);
    return text;
}

void followPluginLog() {
    if (hostMs() - lastLogPoll < LOG_POLL_INTERVAL_MS) return;
    lastLogPoll = hostMs();
    FILE* file = _wfopen(logFilePath().c_str(), L"rb");
    if (!file) return;
    fseek(file, 0, SEEK_END);
    long size = ftell(file);
    if (size < logOffset) {  // emptied by a new cef_initialize
        logOffset = 0;
        partialLine.clear();
    }
    if (size > logOffset) {
        std::string bytes(static_cast<size_t>(size - logOffset), '\0');
        fseek(file, logOffset, SEEK_SET);
        size_t got = fread(&bytes[0], 1, bytes.size(), file);
        bytes.resize(got);
        logOffset += static_cast<long>(got);
        partialLine += bytes;
        size_t end;
        while ((end = partialLine.find('\n')) != std::string::npos) {
            takeLogLine(partialLine.substr(0, end));
            partialLine.erase(0, end + 1);
        }
    }
    fclose(file);
}

std::string describeGameCall(int index) {
    GameSimCall call = {};
    if (!gameSimGetCall(index, &call)) return "";
    std::string text = call.name;
    text += "(";
    if (call.thisObject) text += "this=" + hexId(call.thisObject) + (call.argCount ? ", " : "");
    for (int i = 0; i < call.argCount && i < 3; i++) text += (i ? ", " : "") + std::to_string(call.args[i]);
    return text + ")";
}

void followGameCalls() {
    int count = gameSimCallCount();
    if (count < gameCallsSeen) gameCallsSeen = 0;  // the record was cleared
    for (; gameCallsSeen < count; gameCallsSeen++)
        if (!isVideoModeQuery(gameCallsSeen)) say("game", describeGameCall(gameCallsSeen));
}

// Every state document asks for the video modes: those reads would drown the transcript.
bool isVideoModeQuery(int index) {
    GameSimCall call = {};
    return gameSimGetCall(index, &call) && strncmp(call.name, "VideoMode", 9) == 0;
}
