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
#include "screens/secret_declaration.h"

// The host's first call, as the plug-in exports it.
extern "C" void __cdecl cef_initialize(const HostApi* api);

namespace {

std::string answer;
bool answerOpensStream = false;
bool answerOpensChannel = false;
std::string stateEvent;
std::string channelReply;
int32_t channelReplyFlags = 0;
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

std::string secretFieldOf(const HttpRequest& request) {
    std::string path, query;
    splitTarget(request.target, &path, &query);
    static const char FIELD[] = "secret=";
    for (size_t at = 0; at <= query.size();) {
        size_t end = query.find('&', at);
        if (end == std::string::npos) end = query.size();
        if (query.compare(at, sizeof FIELD - 1, FIELD) == 0) return query.substr(at + sizeof FIELD - 1, end - at - (sizeof FIELD - 1));
        at = end + 1;
    }
    return std::string();
}

// The simulator serves every page from its own origin; the game does not. There the HUD and the
// loading screen come from the host's origin with the secret that only reads, and the pause page
// from a file (Origin: null), with the run's secret when it declares it. A request from the
// simulator's origin is handled as the game's page would send it: with the reading secret as one
// of the host's, otherwise as the pause page's. The origin shown in the log and answered is the
// real one. Returns the real origin, or "" when the request is not from the simulator's pages.
std::string asTheGameSeesIt(std::string& text, bool complete) {
    HttpRequest parsed = complete ? parseRequest(text) : HttpRequest();
    std::string origin = parsed.originFields == 1 ? parsed.origin : std::string();
    size_t start = 0, stop = 0;
    if (origin.empty() || servedOrigins.find(" " + origin + " ") == std::string::npos || !findOriginLine(text, &start, &stop))
        return std::string();
    std::string secret = secretFieldOf(parsed);
    bool hostPage = !secret.empty() && secret == viewSecret();
    std::string seen = hostPage ? LOCAL_PAGE_ORIGIN : "null";
    text.replace(start, stop - start, "Origin: " + seen);
    simSetLogOriginAlias(seen, origin);
    return origin;
}

} // namespace

SIM_EXPORT(sim_alloc) char* simAlloc(uint32_t size) {
    return static_cast<char*>(malloc(size ? size : 1));
}

SIM_EXPORT(sim_free) void simFree(char* memory) {
    free(memory);
}

// Lays out the game and starts the plug-in, as the host's cef_initialize call does in the game.
// `unreadable`: what named the pause page's secret line where it could not be read (sim_read_secret_line).
SIM_EXPORT(sim_start) void simStart(const char* pauseUrl, uint32_t length, int32_t declaresSecret, const char* unreadable,
                                    uint32_t unreadableLength) {
    simSetPausePage(std::string(pauseUrl, length), declaresSecret != 0, std::string(unreadable, unreadableLength));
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
    std::string origin = asTheGameSeesIt(text, how == REQUEST_COMPLETE);
    BridgeAnswer handled = handleRequest(text, how);
    answer.swap(handled.bytes);
    answerOpensStream = handled.stream;
    answerOpensChannel = handled.channel;
    simSetLogOriginAlias("", "");
    if (!origin.empty()) {
        replaceFirst(answer, "\r\nAccess-Control-Allow-Origin: " LOCAL_PAGE_ORIGIN "\r\n", "\r\nAccess-Control-Allow-Origin: " + origin + "\r\n");
        replaceFirst(answer, "\r\nAccess-Control-Allow-Origin: null\r\n", "\r\nAccess-Control-Allow-Origin: " + origin + "\r\n");
    }
    return answer.data();
}

// One message of a page's channel: `handshake` is the request that opened it (as the page sent
// it), `message` what the page sent. The reply (sim_channel_reply_length) and what it asks for
// (sim_channel_reply_flags: 1 watch, 2 unwatch, 4 not a message of the channel: close it).
SIM_EXPORT(sim_channel_message) const char* simChannelMessage(const char* handshake, uint32_t handshakeLength,
                                                              const char* message, uint32_t messageLength) {
    std::string text(handshake, handshakeLength);
    asTheGameSeesIt(text, true);
    ChannelReply reply = handleChannelMessage(channelPeerOf(text), std::string(message, messageLength));
    simSetLogOriginAlias("", "");
    channelReply.swap(reply.text);
    channelReplyFlags = (reply.watch ? 1 : 0) | (reply.unwatch ? 2 : 0) | (reply.bad ? 4 : 0);
    return channelReply.data();
}

SIM_EXPORT(sim_channel_reply_length) uint32_t simChannelReplyLength() {
    return (uint32_t)channelReply.size();
}

SIM_EXPORT(sim_channel_reply_flags) int32_t simChannelReplyFlags() {
    return channelReplyFlags;
}

// 1 when the last answer opened a page's channel: its connection then carries WebSocket frames.
SIM_EXPORT(sim_answer_is_channel) int32_t simAnswerIsChannel() {
    return answerOpensChannel ? 1 : 0;
}

// The published document as a channel's message.
SIM_EXPORT(sim_state_message) const char* simStateMessage() {
    stateEvent = channelStateMessage(readStateSnapshot());
    return stateEvent.data();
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

// A pause page's HTML read for its secret line as the plug-in reads it: 0 it does not declare it,
// 1 it does, 2 it names it where it cannot be read (counted as declaring); what could not be read
// (sim_secret_line_unreadable) and where the line starts (sim_secret_line_offset).
namespace {
SecretLineReading lastSecretLine;
} // namespace

SIM_EXPORT(sim_read_secret_line) int32_t simReadSecretLine(const char* html, uint32_t length) {
    std::string text(html, length);
    if (text.size() > PAUSE_PAGE_READ_LIMIT) {
        lastSecretLine = SecretLineReading();
        lastSecretLine.declaration = SECRET_UNREADABLE;
        lastSecretLine.unreadable = "a page of " + std::to_string(text.size()) + " bytes, larger than it reads";
    } else {
        lastSecretLine = readSecretDeclaration(text);
    }
    return lastSecretLine.declaration;
}

SIM_EXPORT(sim_secret_line_unreadable) const char* simSecretLineUnreadable() {
    return lastSecretLine.unreadable.c_str();
}

SIM_EXPORT(sim_secret_line_offset) uint32_t simSecretLineOffset() {
    return (uint32_t)lastSecretLine.offset;
}

SIM_EXPORT(sim_view_secret) const char* simViewSecret() {
    return viewSecret().c_str();
}
