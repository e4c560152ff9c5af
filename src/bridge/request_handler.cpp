#include "bridge/bridge.h"

#include "bridge/http_message.h"
#include "bridge/routes.h"
#include "core/command_queue.h"
#include "core/page_secret.h"
#include "core/plugin_state.h"
#include "log/log_file.h"

void writeResponse(SOCKET client, int status, const char* contentType, const std::string& body,
                   const std::string& origin) {
    std::string answer = buildResponse(status, contentType, body, origin);
    size_t sent = 0;
    while (sent < answer.size()) {
        int n = send(client, answer.data() + sent, (int)(answer.size() - sent), 0);
        if (n <= 0) return;
        sent += (size_t)n;
    }
}

void handleRequest(SOCKET client, const std::string& requestText) {
    RouteDecision d = decideRoute(requestText, currentBridgeAccess());
    logLine(d.requestLine);
    switch (d.effect) {
    case EFFECT_CLOSE_MENU: menu.menuOpen.exchange(0); break;
    case EFFECT_ENABLE_ESC: menu.escEnabled.exchange(1); break;
    case EFFECT_DISABLE_ESC: menu.escEnabled.exchange(0); break;
    default: break;
    }
    if (!d.effectLine.empty()) logLine(d.effectLine);
    if (d.effect == EFFECT_CLOSE_MENU || d.effect == EFFECT_QUEUE) pushCommand(d.command);
    if (d.effect == EFFECT_SERVE_STATE) d.body = readStateSnapshot();
    writeResponse(client, d.status, d.contentType, d.body, d.allowOrigin);
}
