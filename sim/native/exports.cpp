// The module's face to the Node side (sim/engine.js). The plug-in's seven host entry points are
// exported as they are (cef_initialize through simStart); what the plug-in's threads would do comes
// in here: a bridge request handed over whole, a key event as the low-level hook would see it.
#include <winsock2.h>

#include <cstdlib>
#include <string>

#include "bridge/bridge.h"
#include "bridge/http_message.h"
#include "core/command_queue.h"
#include "core/host_api.h"
#include "core/page_secret.h"
#include "core/plugin_state.h"
#include "game.h"
#include "imports.h"
#include "input/keyboard.h"
#include "platform.h"

// The host's first call, as the plug-in exports it.
extern "C" void __cdecl cef_initialize(const HostApi* api);

namespace {

std::string answer;
bool answerOpensStream = false;
std::string stateEvent;
std::string servedOrigins;  // the simulator's own page origins, each between spaces

void __cdecl hostCreateBrowser(uint32_t id, const char* url, int32_t hidden, int32_t focused) {
    simCreateBrowser(id, url, hidden, focused);
}
void __cdecl hostSetHidden(uint32_t id, int32_t hidden) { simSetHidden(id, hidden); }
void __cdecl hostSetFocus(uint32_t id, int32_t focused) { simSetFocus(id, focused); }

const HostApi HOST_API = {hostCreateBrowser, reinterpret_cast<void*>(hostSetHidden), hostSetHidden, hostSetFocus};

char lowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? (char)(c - 'A' + 'a') : c;
}

// Where the first header line named Origin starts and ends (its line break excluded); false when none.
bool findOriginLine(const std::string& text, size_t* start, size_t* end) {
    static const char NAME[] = "origin:";
    size_t lineStart = text.find("\r\n");
    while (lineStart != std::string::npos) {
        lineStart += 2;
        size_t lineEnd = text.find("\r\n", lineStart);
        if (lineEnd == lineStart) return false;
        size_t stop = lineEnd == std::string::npos ? text.size() : lineEnd;
        bool same = stop - lineStart >= sizeof NAME - 1;
        for (size_t i = 0; same && i < sizeof NAME - 1; ++i) same = lowerAscii(text[lineStart + i]) == NAME[i];
        if (same) {
            *start = lineStart;
            *end = stop;
            return true;
        }
        lineStart = lineEnd;
    }
    return false;
}

void replaceFirst(std::string& text, const std::string& from, const std::string& to) {
    size_t at = text.find(from);
    if (at != std::string::npos) text.replace(at, from.size(), to);
}

} // namespace

SIM_EXPORT(sim_alloc) char* simAlloc(uint32_t size) {
    return static_cast<char*>(malloc(size ? size : 1));
}

SIM_EXPORT(sim_free) void simFree(char* memory) {
    free(memory);
}

// Lays out the game and starts the plug-in, as the host's cef_initialize call does in the game.
SIM_EXPORT(sim_start) void simStart(const char* pauseUrl, uint32_t length, int32_t declaresSecret) {
    simSetPausePage(std::string(pauseUrl, length), declaresSecret != 0);
    simGameReset();
    cef_initialize(&HOST_API);
}

SIM_EXPORT(sim_set_served_origins) void simSetServedOrigins(const char* origins, uint32_t length) {
    servedOrigins = " " + std::string(origins, length) + " ";
}

// One request, as the bridge thread reads it from its connection, with how the reading ended
// (`RequestEnd`: 0 the whole header block, 1 the read limit, 2 the header deadline, 3 the client
// closed). The simulator's own pages come from its own origin, which it takes as the host's: the
// request is handled as one from http://tavrinui, and the answer and log name the real origin again.
SIM_EXPORT(sim_request) const char* simRequest(const char* bytes, uint32_t length, int32_t end) {
    std::string text(bytes, length);
    RequestEnd how = end >= REQUEST_COMPLETE && end <= REQUEST_CUT_SHORT ? (RequestEnd)end : REQUEST_CUT_SHORT;
    size_t start = 0, stop = 0;
    HttpRequest parsed = how == REQUEST_COMPLETE ? parseRequest(text) : HttpRequest();
    std::string origin = parsed.originFields == 1 ? parsed.origin : std::string();
    bool served = !origin.empty() && servedOrigins.find(" " + origin + " ") != std::string::npos;
    if (served && findOriginLine(text, &start, &stop)) {
        text.replace(start, stop - start, "Origin: " LOCAL_PAGE_ORIGIN);
        simSetLogOriginAlias(origin);
    }
    BridgeAnswer handled = handleRequest(text, how);
    answer.swap(handled.bytes);
    answerOpensStream = handled.stream;
    simSetLogOriginAlias("");
    if (served)
        replaceFirst(answer, "\r\nAccess-Control-Allow-Origin: " LOCAL_PAGE_ORIGIN "\r\n",
                     "\r\nAccess-Control-Allow-Origin: " + origin + "\r\n");
    return answer.data();
}

// What the bridge thread does on each turn of its loop: the count lines of folded log lines whose
// time is up (all of them with `all`, as when the bridge stops) are written.
SIM_EXPORT(sim_flush_bridge_log) void simFlushBridgeLog(int32_t all) {
    flushFoldedRefusals(all != 0);
}

SIM_EXPORT(sim_answer_length) uint32_t simAnswerLength() {
    return (uint32_t)answer.size();
}

// 1 when the last answer opened an event stream: its connection stays open for later documents.
SIM_EXPORT(sim_answer_is_stream) int32_t simAnswerIsStream() {
    return answerOpensStream ? 1 : 0;
}

// The published document's version, which counts every change, and the document as one event.
SIM_EXPORT(sim_snapshot_version) int32_t simSnapshotVersion() {
    return handOff.snapshotVersion.load();
}

SIM_EXPORT(sim_state_event) const char* simStateEvent() {
    stateEvent = streamEvent(readStateSnapshot());
    return stateEvent.data();
}

SIM_EXPORT(sim_state_event_length) uint32_t simStateEventLength() {
    return (uint32_t)stateEvent.size();
}

// A key event as the low-level hook gets it. 1 when the hook withholds it from the page and the
// game; a key it hands on reaches the game.
SIM_EXPORT(sim_key) int32_t simKey(uint32_t vk, int32_t extended, int32_t keyDown) {
    KBDLLHOOKSTRUCT event = {};
    event.vkCode = vk;
    event.flags = extended ? LLKHF_EXTENDED : 0;
    LRESULT withheld = keyboardHookProc(HC_ACTION, keyDown ? WM_KEYDOWN : WM_KEYUP, reinterpret_cast<LPARAM>(&event));
    if (withheld != 1) simGameKey(vk, keyDown != 0);
    return withheld == 1 ? 1 : 0;
}

// What the hook would withhold now, for the pages' own key handling: bit 0 ESC, bit 1 every key
// (keyboard capture). The game window is always in front here.
SIM_EXPORT(sim_hook_state) int32_t simHookState() {
    bool mapOpen = native.nativeMapActive.load() != 0;
    int32_t mode = capture.captureMode.load();
    bool escTaken = !mapOpen && (mode != 0 || menu.menuOpen.load() != 0 || menu.escEnabled.load() != 0);
    bool allTaken = !mapOpen && mode == 1;
    return (escTaken ? 1 : 0) | (allTaken ? 2 : 0);
}

SIM_EXPORT(sim_game_menu) int32_t simGameMenu() {
    return simGameMenuActive() ? 1 : 0;
}

SIM_EXPORT(sim_set_game_menu) void simSetGameMenu(int32_t open) {
    simSetGameMenuActive(open != 0);
}

SIM_EXPORT(sim_set_settings_read_only) void simSetSettingsReadOnlyExport(int32_t on) {
    simSetSettingsReadOnly(on != 0);
}

// Set before sim_start: the game is a build the plug-in does not support.
SIM_EXPORT(sim_set_other_build) void simSetOtherBuildExport(int32_t on) {
    simSetOtherBuild(on != 0);
}

SIM_EXPORT(sim_page_secret) const char* simPageSecret() {
    return pageSecret().c_str();
}
