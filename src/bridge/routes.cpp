#include "bridge/routes.h"

#include <cstring>

#include "bridge/http_message.h"
#include "bridge/refusal_log.h"
#include "bridge/request_fields.h"
#include "bridge/websocket.h"
#include "core/host_api.h"
#include "core/preferences.h"
#include "core/setting_names.h"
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

// Actions that take effect at once on the bridge thread and queue nothing.
struct ImmediateAction {
    const char* name;
    RouteEffect effect;
    const char* line;
};

const ImmediateAction IMMEDIATE_ACTIONS[] = {
    {"enable_esc", EFFECT_ENABLE_ESC, "[ESC] ESC ENABLED via web action (player in game)."},
    {"disable_esc", EFFECT_DISABLE_ESC, "[ESC] ESC DISABLED via web action (player in auth)."},
    {"back_on", EFFECT_BACK_ON, "[ESC] The page shows a sub-view: ESC goes back in the page."},
    {"back_off", EFFECT_BACK_OFF, "[ESC] The page shows its main view: ESC closes the menu."},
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
    for (const ImmediateAction& a : IMMEDIATE_ACTIONS) {
        if (name != a.name) continue;
        d.effect = a.effect;
        d.effectLine = a.line;
        answer(d, 200, BODY_SUCCESS);
        return;
    }
    answer(d, 400, "{\"ok\":false,\"error\":\"unknown action\"}");
}

// Game memory belongs to the game thread: the setting is applied there by the queued command. A
// name outside the catalogue is refused here, at once and without a line, so that a page's typo
// is neither queued nor logged as applied.
void routeSetting(RouteDecision& d, const std::string& query) {
    std::string name = queryField(query, "name");
    std::string valueText = queryField(query, "value");
    if (name.empty() || valueText.empty()) {
        answer(d, 400, BODY_REFUSED);
        return;
    }
    if (settingIndex(name) < 0) {
        answer(d, 400, "{\"ok\":false,\"error\":\"unknown setting\"}");
        return;
    }
    int32_t value = parseIntOr(valueText, 0);
    d.effect = EFFECT_QUEUE;
    d.effectLine = "[BRIDGE] Setting applied: " + escapeForLog(name) + " = " + std::to_string(value);
    d.command.kind = SETTING;
    d.command.name = name;
    d.command.value = value;
    d.confirm = queryField(query, "confirm") == "1";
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
    d.confirm = queryField(query, "confirm") == "1";
    answer(d, 200, BODY_SUCCESS);
}

// The player's preference: checked here, so that a bad one changes nothing and says why.
void routePreference(RouteDecision& d, const std::string& query) {
    std::string name = queryField(query, "name");
    std::string value = queryField(query, "value");
    bool isLanguage = name == "language";
    Preferences checked;
    if (const char* error = checkPreference(name, value, &checked)) {
        d.body = std::string("{\"ok\":false,\"error\":\"") + error + "\"}";
        d.status = 400;
        // A page that names no language it could have is worth a line: the player keeps theirs.
        if (isLanguage) d.effectLine = std::string("[BRIDGE] Preference refused: language (") + error + "); the language stays " + currentPreferences().language + ".";
        return;
    }
    std::string shown = isLanguage ? "\"" + checked.language + "\"" : std::to_string(checked.uiScale);
    d.effect = EFFECT_PREFERENCE;
    d.effectLine = "[BRIDGE] Preference: " + name + " = " + (isLanguage ? checked.language : shown);
    d.preference = checked;
    d.command.kind = SAVE_PREFERENCES;
    d.command.name = name;
    d.command.value = isLanguage ? 0 : checked.uiScale;
    answer(d, 200, "");
    d.body = "{\"ok\":true,\"name\":\"" + name + "\",\"value\":" + shown + "}";
}

} // namespace

namespace {

const char* const TOOL_HEADER = "X-TavrinUI-Client";

std::string secretOf(const HttpRequest& request) {
    std::string path, query;
    splitTarget(request.target, &path, &query);
    return queryField(query, PAGE_SECRET_FIELD);
}

} // namespace

const char* refusalReason(const HttpRequest& request, const BridgeAccess& access) {
    if (const std::string* host = headerValue(request, "Host")) {
        std::string lower = lowerAscii(*host);
        if (lower != "127.0.0.1:47651" && lower != "localhost:47651") return "host not allowed";
    }
    if (request.originFields > 1) return "two Origin fields";
    bool withSecret = access.filePages == FILE_PAGES_NEED_SECRET && secretMatches(access.secret, secretOf(request));
    if (request.originFields == 0) {
        if (withSecret) return nullptr;
        const std::string* tool = headerValue(request, TOOL_HEADER);
        return tool && !tool->empty() ? nullptr : "no accepted Origin and no X-TavrinUI-Client header";
    }
    const std::string& origin = request.origin;
    if (origin == LOCAL_PAGE_ORIGIN) return nullptr;
    if (origin != "null" && origin != "file://") return "origin not allowed";
    if (access.filePages == FILE_PAGES_NEED_SECRET) return withSecret ? nullptr : "file page without this run's secret";
    // A file:/// page sends no Referer: one that names a site is a foreign page's sandboxed frame.
    const std::string* referer = headerValue(request, "Referer");
    if (referer && referer->compare(0, sizeof LOCAL_PAGE_ORIGIN, LOCAL_PAGE_ORIGIN "/") != 0) return "referer of another site";
    return nullptr;
}

CallerRights callerRights(const HttpRequest& request, const BridgeAccess& access) {
    CallerRights rights;
    if (request.originFields == 1 && request.origin == LOCAL_PAGE_ORIGIN) {
        std::string secret = secretOf(request);
        rights.mayChange = secretMatches(access.secret, secret);
        rights.ours = rights.mayChange || secretMatches(access.viewSecret, secret);
        return rights;
    }
    // Every other caller that got in is a tool, a file page with the secret, or a file page where
    // the pause page declares none.
    rights.mayChange = true;
    rights.ours = true;
    return rights;
}

bool requestAllowed(const std::string& requestText, const BridgeAccess& access) {
    return refusalReason(parseRequest(requestText), access) == nullptr;
}

std::string targetForLog(const std::string& target) {
    size_t mark = target.find('?');
    if (mark == std::string::npos) return target;
    std::string kept;
    size_t pos = mark + 1;
    for (;;) {
        size_t amp = target.find('&', pos);
        size_t end = amp == std::string::npos ? target.size() : amp;
        std::string segment = target.substr(pos, end - pos);
        if (urlDecode(segment.substr(0, segment.find('='))) != PAGE_SECRET_FIELD) {
            if (!kept.empty()) kept += '&';
            kept += segment;
        }
        if (amp == std::string::npos) break;
        pos = amp + 1;
    }
    // A query that held nothing but the secret leaves the bare path.
    if (kept.empty() && target.size() > mark + 1) return target.substr(0, mark);
    return target.substr(0, mark + 1) + kept;
}

namespace {

// Whether a GET to this path and query changes the game or the plug-in. Reading, following the
// state and the loading screen's hand-over change nothing a page could misuse.
bool changesSomething(const std::string& path, const std::string& query) {
    if (path == "/action") return queryField(query, "name") != "loading_hide";
    return path == "/setting" || path == "/bind" || path == "/preference";
}

// GET /channel: a WebSocket handshake as browsers send it, or nothing.
void routeChannel(RouteDecision& d, const HttpRequest& request) {
    const std::string* upgrade = headerValue(request, "Upgrade");
    const std::string* version = headerValue(request, "Sec-WebSocket-Version");
    const std::string* key = headerValue(request, "Sec-WebSocket-Key");
    if (!upgrade || lowerAscii(*upgrade) != "websocket" || !version || *version != "13" || !key || !validWebSocketKey(*key)) {
        answer(d, 400, "{\"ok\":false,\"error\":\"not a WebSocket handshake\"}");
        return;
    }
    d.effect = EFFECT_OPEN_CHANNEL;
    d.status = 101;
    d.body = webSocketAccept(*key);
}

std::string cutForLog(const std::string& text) {
    return text.size() > REFUSED_TARGET_LOG_CHARS ? text.substr(0, REFUSED_TARGET_LOG_CHARS) + "..." : text;
}

bool isLoopbackOrigin(const std::string& origin) {
    for (const char* host : {"http://127.0.0.1", "http://localhost", "http://[::1]"}) {
        size_t length = strlen(host);
        if (origin.compare(0, length, host) != 0) continue;
        if (origin.size() == length) return true;
        size_t digits = origin.size() - length - 1;
        if (origin[length] != ':' || digits < 1 || digits > 5) return false;
        for (size_t i = length + 1; i < origin.size(); ++i)
            if (origin[i] < '0' || origin[i] > '9') return false;
        return true;
    }
    return false;
}

// Origins whose pages may be ours, misplaced: a file page, the host's, one served on this machine
// (the simulator's, an author's own server). Only they may read why they were refused; a web site
// must not even learn that the game is running.
bool mayReadRefusal(const std::string& origin) {
    return origin == "null" || origin == "file://" || origin == LOCAL_PAGE_ORIGIN || isLoopbackOrigin(origin);
}

// A refusal: no effect, one short line, and an answer that carries no state. It names the
// requesting origin, so that a misplaced page of ours can read why, only where that page may be ours.
void refuse(RouteDecision& d, const HttpRequest& request, int status, const char* reason, const char* error) {
    d.refusal = reason;
    d.origin = request.origin;
    d.allowOrigin = request.originFields == 1 && mayReadRefusal(request.origin) ? request.origin : std::string();
    d.requestLine = std::string("[BRIDGE] Refused: ") + reason + ": " + escapeForLog(cutForLog(request.method)) + " " +
                    escapeForLog(cutForLog(targetForLog(request.target))) + " (origin=" +
                    (request.origin.empty() ? std::string("none") : escapeForLog(cutForLog(request.origin))) + ")";
    d.effect = EFFECT_NONE;
    d.status = status;
    d.contentType = "application/json";
    if (status == 403)
        d.body = std::string("{\"ok\":false,\"error\":\"forbidden\",\"reason\":\"") + reason + "\"}";
    else if (error)
        d.body = std::string("{\"ok\":false,\"error\":\"") + error + "\"}";
    else
        d.body = BODY_REFUSED;
}

} // namespace

RouteDecision decideRoute(const std::string& requestText, const BridgeAccess& access, RequestEnd end) {
    RouteDecision d;
    if (end != REQUEST_COMPLETE) {
        // Only the request line is taken from an unfinished request: its headers may be cut anywhere.
        HttpRequest line = parseRequest(requestText.substr(0, requestText.find("\r\n")));
        bool lineEnded = requestText.find("\r\n") != std::string::npos;
        if (end == REQUEST_OVER_LIMIT && !lineEnded) refuse(d, line, 414, "target too long", "target too long");
        else if (end == REQUEST_OVER_LIMIT) refuse(d, line, 431, "headers too large", "headers too large");
        else if (end == REQUEST_TIMED_OUT) refuse(d, line, 408, "request too slow", "request timeout");
        else refuse(d, line, 400, "request cut short", nullptr);
        return d;
    }
    HttpRequest request = parseRequest(requestText);
    if (request.malformed) {
        refuse(d, request, 400, "malformed header", nullptr);
        return d;
    }
    if (const char* reason = refusalReason(request, access)) {
        refuse(d, request, 403, reason, nullptr);
        return d;
    }
    d.requestLine = "[BRIDGE] " + escapeForLog(request.method) + " " + escapeForLog(targetForLog(request.target)) + " (origin=" +
                    (request.origin.empty() ? std::string("none") : escapeForLog(request.origin)) + ")";
    d.allowOrigin = request.origin;
    d.origin = request.origin;
    CallerRights rights = callerRights(request, access);
    d.mayChange = rights.mayChange;
    d.ours = rights.ours;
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
    if (!rights.mayChange && changesSomething(path, query)) {
        refuse(d, request, 403, READ_ONLY_REFUSAL, nullptr);
        return d;
    }
    if (path == "/state") {
        d.effect = EFFECT_SERVE_STATE;
        d.status = 200;
    } else if (path == "/action") {
        routeAction(d, query);
    } else if (path == "/setting") {
        routeSetting(d, query);
    } else if (path == "/bind") {
        routeBind(d, query);
    } else if (path == "/preference") {
        routePreference(d, query);
    } else if (path == "/events") {
        d.effect = EFFECT_OPEN_STREAM;
        d.status = 200;
        d.contentType = "text/event-stream";
    } else if (path == "/channel") {
        routeChannel(d, request);
    } else {
        answer(d, 404, "{\"ok\":false,\"error\":\"not found\"}");
    }
    return d;
}
