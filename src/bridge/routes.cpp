#include "bridge/routes.h"

#include "bridge/http_message.h"
#include "bridge/request_fields.h"
#include "core/host_api.h"
#include "log/log_text.h"

namespace {

const char* const BODY_SUCCESS = "{\"ok\":true}";
const char* const BODY_REFUSED = "{\"ok\":false}";

std::string lowerAscii(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
    return text;
}

struct QueuedAction {
    const char* name;
    CommandKind kind;
    const char* line;  // logged when accepted; null for none
};

const QueuedAction QUEUED_ACTIONS[] = {
    {"continue", CONTINUE, "[BRIDGE] Action: CONTINUE accepted"},
    {"map", MAP, "[BRIDGE] Action: MAP accepted"},
    {"exit", EXIT, "[BRIDGE] Action: EXIT accepted"},
    {"reset_controls", RESET_CONTROLS, "[BRIDGE] Action: RESET_CONTROLS accepted"},
    {"capture_on", CAPTURE_ON, nullptr},
    {"capture_off", CAPTURE_OFF, nullptr},
    {"loading_hide", LOADING_HIDE, nullptr},
};

void answer(RouteDecision& d, int status, const char* body) {
    d.status = status;
    d.contentType = "application/json";
    d.body = body;
}

void routeAction(RouteDecision& d, const std::string& query) {
    std::string name = queryField(query, "name");
    for (const QueuedAction& a : QUEUED_ACTIONS) {
        if (name != a.name) continue;
        d.effect = a.kind == CONTINUE ? EFFECT_CLOSE_MENU : EFFECT_QUEUE;
        if (a.line) d.effectLine = a.line;
        d.command.kind = a.kind;
        d.command.name = name;
        if (a.kind == CAPTURE_ON) d.command.value = parseIntOr(queryField(query, "type"), 0) == 2 ? 2 : 1;
        answer(d, 200, BODY_SUCCESS);
        return;
    }
    if (name == "enable_esc") {
        d.effect = EFFECT_ENABLE_ESC;
        d.effectLine = "[ESC] ESC ENABLED via web action (player in game).";
        answer(d, 200, BODY_SUCCESS);
    } else if (name == "disable_esc") {
        d.effect = EFFECT_DISABLE_ESC;
        d.effectLine = "[ESC] ESC DISABLED via web action (player in auth).";
        answer(d, 200, BODY_SUCCESS);
    } else {
        answer(d, 400, "{\"ok\":false,\"error\":\"unknown action\"}");
    }
}

// Game memory belongs to the game thread: the setting is applied there by the queued command.
void routeSetting(RouteDecision& d, const std::string& query) {
    std::string name = queryField(query, "name");
    std::string valueText = queryField(query, "value");
    if (name.empty() || valueText.empty()) {
        answer(d, 400, BODY_REFUSED);
        return;
    }
    int32_t value = parseIntOr(valueText, 0);
    d.effect = EFFECT_QUEUE;
    d.effectLine = "[BRIDGE] Setting applied: " + escapeForLog(name) + " = " + std::to_string(value);
    d.command.kind = SETTING;
    d.command.name = name;
    d.command.value = value;
    answer(d, 200, BODY_SUCCESS);
}

void routeBind(RouteDecision& d, const std::string& query) {
    int32_t action = parseIntOr(queryField(query, "action"), -1);
    int32_t type = parseIntOr(queryField(query, "type"), -1);
    int32_t key = parseIntOr(queryField(query, "key"), 0);
    if ((uint32_t)action > 58 || (uint32_t)type > 2) {
        answer(d, 400, BODY_REFUSED);
        return;
    }
    d.effect = EFFECT_QUEUE;
    d.command.kind = BIND;
    d.command.action = action;
    d.command.type = type;
    d.command.key = key;
    answer(d, 200, BODY_SUCCESS);
}

} // namespace

bool requestAllowed(const std::string& requestText) {
    std::string value;
    bool hasOrigin = findHeader(requestText, "Origin", &value);
    if (hasOrigin && value != LOCAL_PAGE_ORIGIN && value != "null" && value != "file://") return false;
    if (findHeader(requestText, "Host", &value)) {
        std::string host = lowerAscii(value);
        if (host != "127.0.0.1:47651" && host != "localhost:47651") return false;
    }
    if (!hasOrigin && findHeader(requestText, "Sec-Fetch-Site", &value)) {
        std::string site = lowerAscii(value);
        if (site == "cross-site" || site == "same-site") return false;
    }
    return true;
}

RouteDecision decideRoute(const std::string& requestText) {
    HttpRequest request = parseRequest(requestText);
    RouteDecision d;
    d.requestLine = "[BRIDGE] " + escapeForLog(request.method) + " " + escapeForLog(request.target) + " (origin=" +
                    (request.origin.empty() ? std::string("none") : escapeForLog(request.origin)) + ")";
    d.allowOrigin = request.origin;

    if (!requestAllowed(requestText)) {
        d.allowOrigin = LOCAL_PAGE_ORIGIN;
        answer(d, 403, "{\"ok\":false,\"error\":\"forbidden\"}");
        return d;
    }
    if (request.method == "OPTIONS") {
        d.status = 200;
        d.contentType = "text/plain";
        d.body = "OK";
        return d;
    }
    if (request.method != "GET" || request.target.empty()) {
        answer(d, 400, BODY_REFUSED);
        return d;
    }
    std::string path, query;
    splitTarget(request.target, &path, &query);
    if (path == "/state") {
        d.effect = EFFECT_SERVE_STATE;
        d.status = 200;
    } else if (path == "/action") {
        routeAction(d, query);
    } else if (path == "/setting") {
        routeSetting(d, query);
    } else if (path == "/bind") {
        routeBind(d, query);
    } else {
        answer(d, 404, "{\"ok\":false,\"error\":\"not found\"}");
    }
    return d;
}
