#include "bridge/bridge.h"

#include "bridge/http_message.h"
#include "bridge/refusal_log.h"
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
    bool reads = d.effect == EFFECT_NONE || d.effect == EFFECT_SERVE_STATE || d.effect == EFFECT_OPEN_STREAM;
    return reads && d.effectLine.empty();
}

} // namespace

void flushFoldedRefusals(bool all) {
    uint64_t now = tickNow();
    for (const std::string& line : takeFoldedRefusals(refusals, now, all)) logLine(line);
    for (const std::string& line : takeFoldedRefusals(repeats, now, all)) logLine(line);
}

BridgeAnswer handleRequest(const std::string& requestText, RequestEnd end) {
    RouteDecision d = decideRoute(requestText, currentBridgeAccess(), end);
    BridgeAnswer answer;
    // The counts whose time is up come before this request's line.
    flushFoldedRefusals(false);
    if (!d.refusal.empty()) {
        if (noteRefusal(refusals, d.refusal, d.origin, tickNow())) logLine(d.requestLine);
        answer.bytes = buildResponse(d.status, d.contentType, d.body, d.allowOrigin);
        return answer;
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
        (d.command.name == "language" ? preferredLanguage : preferredUiScale).exchange(d.command.value);
        break;
    default: break;
    }
    if (d.confirm) {
        d.command.request = nextRequestNumber();
        d.body = "{\"ok\":true,\"request\":" + std::to_string(d.command.request) + "}";
    }
    if (!d.effectLine.empty()) logLine(d.effectLine);
    if (d.effect == EFFECT_CLOSE_MENU || d.effect == EFFECT_QUEUE || d.effect == EFFECT_PREFERENCE) pushCommand(d.command);
    if (d.effect == EFFECT_OPEN_STREAM) {
        answer.stream = true;
        answer.bytes = buildStreamHead(d.allowOrigin) + streamEvent(readStateSnapshot(&answer.version));
        return answer;
    }
    if (d.effect == EFFECT_SERVE_STATE) d.body = readStateSnapshot();
    answer.bytes = buildResponse(d.status, d.contentType, d.body, d.allowOrigin);
    return answer;
}
