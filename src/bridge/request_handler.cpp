#include "bridge/bridge.h"

#include "bridge/http_message.h"
#include "bridge/refusal_log.h"
#include "bridge/request_fields.h"
#include "bridge/routes.h"
#include "core/clock.h"
#include "core/command_queue.h"
#include "core/page_secret.h"
#include "core/preferences.h"
#include "core/request_results.h"
#include "core/plugin_state.h"
#include "log/log_file.h"

namespace {

// Touched by the bridge thread only.
RefusalLog refusals;
RefusalLog repeats;  // accepted requests that change nothing

// A request that changes nothing in the plug-in or the game: a read, a stream, a preflight, an
// answer of 400 or 404. Its line says nothing new when it comes again, and is folded.
bool changesNothing(const RouteDecision& d) {
    bool reads = d.effect == EFFECT_NONE || d.effect == EFFECT_SERVE_STATE || d.effect == EFFECT_OPEN_STREAM ||
                 d.effect == EFFECT_OPEN_CHANNEL;
    return reads && d.effectLine.empty();
}

// Logs the request and carries out its effect; the decision says what to answer.
RouteDecision carryOut(const std::string& requestText, RequestEnd end) {
    RouteDecision d = decideRoute(requestText, currentBridgeAccess(), end);
    // The counts whose time is up come before this request's line.
    flushFoldedRefusals(false);
    if (!d.refusal.empty()) {
        if (noteRefusal(refusals, d.refusal, d.origin, tickNow())) logLine(d.requestLine);
        return d;
    }
    // Every request that acts keeps its line, and the line of what it did.
    if (!changesNothing(d) || noteRepeatedRequest(repeats, d.requestLine, d.origin, tickNow())) logLine(d.requestLine);
    switch (d.effect) {
    case EFFECT_CLOSE_MENU: menu.menuOpen.exchange(0); break;
    case EFFECT_ENABLE_ESC: menu.escEnabled.exchange(1); break;
    case EFFECT_DISABLE_ESC: menu.escEnabled.exchange(0); break;
    case EFFECT_BACK_ON:
    case EFFECT_BACK_OFF:
        // Either answers the last ESC handed to the page.
        menu.escBackDeclared.exchange(d.effect == EFFECT_BACK_ON ? 1 : 0);
        menu.escBackUnanswered.exchange(0);
        break;
    case EFFECT_PREFERENCE:
        setCurrentPreference(d.command.name, d.preference);
        break;
    default: break;
    }
    if (d.confirm) {
        d.command.request = nextRequestNumber();
        d.body = "{\"ok\":true,\"request\":" + std::to_string(d.command.request) + "}";
    }
    if (!d.effectLine.empty()) logLine(d.effectLine);
    if (d.effect == EFFECT_CLOSE_MENU || d.effect == EFFECT_QUEUE || d.effect == EFFECT_PREFERENCE) pushCommand(d.command);
    if (d.effect == EFFECT_SERVE_STATE) d.body = readStateSnapshot();
    return d;
}

bool startsWithIgnoringCase(const std::string& text, size_t at, const char* prefix) {
    for (size_t i = 0; prefix[i]; ++i) {
        if (at + i >= text.size()) return false;
        char c = text[at + i];
        if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

// The handshake's header lines that say who calls (Host, Origin, the tool's name, ...), kept to be
// said again with every message; the lines of the handshake itself are left out.
} // namespace

ChannelPeer channelPeerOf(const std::string& requestText) {
    ChannelPeer peer;
    size_t lineStart = requestText.find("\r\n");
    while (lineStart != std::string::npos) {
        lineStart += 2;
        size_t lineEnd = requestText.find("\r\n", lineStart);
        if (lineEnd == std::string::npos || lineEnd == lineStart) break;
        bool handshake = startsWithIgnoringCase(requestText, lineStart, "upgrade:") ||
                         startsWithIgnoringCase(requestText, lineStart, "connection:") ||
                         startsWithIgnoringCase(requestText, lineStart, "sec-websocket-");
        if (!handshake) peer.headers.append(requestText, lineStart, lineEnd - lineStart + 2);
        lineStart = lineEnd;
    }
    HttpRequest request = parseRequest(requestText);
    std::string path, query;
    splitTarget(request.target, &path, &query);
    peer.secret = queryField(query, PAGE_SECRET_FIELD);
    return peer;
}

namespace {

const size_t CHANNEL_TARGET_LIMIT = 2048;

// "<id> <target>": an id of 1 to 9 digits, then a target of printable ASCII that starts with "/".
bool readChannelRequest(const std::string& message, std::string* id, std::string* target) {
    size_t space = message.find(' ');
    if (space == std::string::npos || space == 0 || space > 9) return false;
    for (size_t i = 0; i < space; ++i)
        if (message[i] < '0' || message[i] > '9') return false;
    *id = message.substr(0, space);
    *target = message.substr(space + 1);
    if (target->empty() || (*target)[0] != '/' || target->size() > CHANNEL_TARGET_LIMIT) return false;
    for (char c : *target)
        if (c <= 0x20 || c >= 0x7F) return false;
    return true;
}

} // namespace

void flushFoldedRefusals(bool all) {
    uint64_t now = tickNow();
    for (const std::string& line : takeFoldedRefusals(refusals, now, all)) logLine(line);
    for (const std::string& line : takeFoldedRefusals(repeats, now, all)) logLine(line);
}

BridgeAnswer handleRequest(const std::string& requestText, RequestEnd end) {
    RouteDecision d = carryOut(requestText, end);
    BridgeAnswer answer;
    answer.ours = d.ours;
    if (d.refusal.empty() && d.effect == EFFECT_OPEN_STREAM) {
        answer.stream = true;
        answer.bytes = buildStreamHead(d.allowOrigin) + streamEvent(readStateSnapshot(&answer.version));
        return answer;
    }
    if (d.refusal.empty() && d.effect == EFFECT_OPEN_CHANNEL) {
        answer.channel = true;
        answer.peer = channelPeerOf(requestText);
        answer.bytes = "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                       "Sec-WebSocket-Accept: " + d.body + "\r\n\r\n";
        return answer;
    }
    answer.bytes = buildResponse(d.status, d.contentType, d.body, d.allowOrigin);
    return answer;
}

ChannelReply handleChannelMessage(const ChannelPeer& peer, const std::string& message) {
    ChannelReply reply;
    if (message == "unwatch") {
        reply.unwatch = true;
        return reply;
    }
    std::string id, target;
    if (!readChannelRequest(message, &id, &target)) {
        reply.bad = true;
        return reply;
    }
    if (!peer.secret.empty()) target += std::string(target.find('?') == std::string::npos ? "?" : "&") + PAGE_SECRET_FIELD + "=" + peer.secret;
    RouteDecision d = carryOut("GET " + target + " HTTP/1.1\r\n" + peer.headers + "\r\n", REQUEST_COMPLETE);
    std::string body = d.body;
    if (d.refusal.empty() && d.effect == EFFECT_OPEN_STREAM) {
        reply.watch = true;
        body = "{\"ok\":true}";
    }
    reply.text = "{\"id\":" + id + ",\"status\":" + std::to_string(d.status) + ",\"body\":" + body + "}";
    return reply;
}

std::string channelStateMessage(const std::string& document) {
    std::string message;
    message.reserve(document.size() + 10);
    message += "{\"state\":";
    message += document;
    message += '}';
    return message;
}
