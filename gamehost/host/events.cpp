// The host's output: one event per line, "@" and a JSON object, so the runner reads what happened
// without guessing at sentences. The runner turns them into the transcript a person reads.
#include "host.h"

#include <cstdio>

#include "gamesim.h"

bool runFailed = false;

namespace {

uint64_t hostStart = GetTickCount64();
int gameCallsSeen = 0;

std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        unsigned char byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            char escape[8];
            snprintf(escape, sizeof escape, "\\u%04x", byte);
            out += escape;
        } else {
            out += c;  // UTF-8 passes as it is
        }
    }
    return out + "\"";
}

} // namespace

uint64_t hostMs() {
    return GetTickCount64() - hostStart;
}

uint64_t frameNumber = 0;
long long tickStartedAt = 0;

long long wallMicros() {
    typedef void(WINAPI * PreciseTimeFn)(FILETIME*);
    static PreciseTimeFn precise = reinterpret_cast<PreciseTimeFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetSystemTimePreciseAsFileTime")));
    FILETIME now;
    if (precise) precise(&now);
    else GetSystemTimeAsFileTime(&now);
    const long long EPOCH_1970 = 116444736000000000LL;  // 1601 to 1970 in 100-ns units
    long long ticks = (long long)(((uint64_t)now.dwHighDateTime << 32) | now.dwLowDateTime);
    return (ticks - EPOCH_1970) / 10;
}

JsonObject& JsonObject::text(const char* key, const std::string& value) {
    return json(key, quoted(value));
}

JsonObject& JsonObject::number(const char* key, long long value) {
    return json(key, std::to_string(value));
}

JsonObject& JsonObject::flag(const char* key, bool value) {
    return json(key, value ? "true" : "false");
}

JsonObject& JsonObject::json(const char* key, const std::string& value) {
    fields += (fields.empty() ? "" : ",") + quoted(key) + ":" + value;
    return *this;
}

std::string JsonObject::finish() const {
    return "{" + fields + "}";
}

void sendEvent(const char* kind, const JsonObject& fields) {
    std::string rest = fields.finish();
    std::string line = "@{\"ev\":" + quoted(kind) + (rest.size() > 2 ? "," + rest.substr(1) : "}") + "\n";
    fwrite(line.data(), 1, line.size(), stdout);
    fflush(stdout);
}

void reportError(const std::string& text) {
    runFailed = true;
    sendEvent("error", JsonObject().text("text", text));
}

// Every routine call in the game's record, in order, the video-mode queries of each state document
// included (the runner leaves those out of what it shows). The calls of one frame go out as one
// event: a state document asks for the video modes a dozen times and more, several times a second.
void followGameCalls() {
    int count = gameSimCallCount();
    if (count < gameCallsSeen) gameCallsSeen = 0;  // the record was cleared
    if (count == gameCallsSeen) return;
    std::string list;
    for (; gameCallsSeen < count; gameCallsSeen++) {
        GameSimCall call = {};
        if (!gameSimGetCall(gameCallsSeen, &call)) continue;
        std::string args = "[";
        for (int i = 0; i < call.argCount && i < 3; i++) args += (i ? "," : "") + std::to_string(call.args[i]);
        list += (list.empty() ? "" : ",") +
                JsonObject().text("name", call.name).number("this", call.thisObject).json("args", args + "]").finish();
    }
    sendEvent("calls", JsonObject().json("calls", "[" + list + "]"));
    // Handed on: the record keeps only what the host has not sent yet, or a long run would grow it
    // by every state document's video-mode queries.
    gameSimDropCalls(count);
    gameCallsSeen = 0;
}
