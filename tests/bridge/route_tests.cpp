#include <doctest.h>

#include <string>

#include "bridge/routes.h"

namespace {

std::string get(const std::string& target, const std::string& headers = "") {
    return "GET " + target + " HTTP/1.1\r\n" + headers + "\r\n";
}

const char* const OK = "{\"ok\":true}";
const char* const REFUSED = "{\"ok\":false}";
const char* const UNKNOWN = "{\"ok\":false,\"error\":\"unknown action\"}";
const char* const NOT_FOUND = "{\"ok\":false,\"error\":\"not found\"}";
const char* const FORBIDDEN = "{\"ok\":false,\"error\":\"forbidden\"}";

} // namespace

TEST_CASE("request log lines") {
    struct Row { std::string request, line; };
    const Row rows[] = {
        {get("/state"), "[BRIDGE] GET /state (origin=none)"},
        {"OPTIONS /action HTTP/1.1\r\nOrigin: null\r\n\r\n", "[BRIDGE] OPTIONS /action (origin=null)"},
        {get("/action?name=continue"), "[BRIDGE] GET /action?name=continue (origin=none)"},
        {"\r\n\r\n", "[BRIDGE]   (origin=none)"},
        {"GET /a\x01\x7F HTTP/1.1\r\n\r\n", "[BRIDGE] GET /a\\x01\\x7F (origin=none)"},
    };
    for (const Row& r : rows) CHECK(decideRoute(r.request).requestLine == r.line);
    CHECK(decideRoute("\r\n\r\n").status == 400);
}

TEST_CASE("routes: answers and effects") {
    struct Row { std::string request; int status; std::string body; RouteEffect effect; int kind; int value; };
    const Row rows[] = {
        {"OPTIONS /nowhere HTTP/1.1\r\n\r\n", 200, "OK", EFFECT_NONE, 0, 0},
        {get("/state?x=1"), 200, "", EFFECT_SERVE_STATE, 0, 0},
        {get("/State"), 404, NOT_FOUND, EFFECT_NONE, 0, 0},
        {get("/state/"), 404, NOT_FOUND, EFFECT_NONE, 0, 0},
        {get("/?x=1"), 404, NOT_FOUND, EFFECT_NONE, 0, 0},
        {"POST /action?name=continue HTTP/1.1\r\n\r\nbody", 400, REFUSED, EFFECT_NONE, 0, 0},
        {"get /state HTTP/1.1\r\n\r\n", 400, REFUSED, EFFECT_NONE, 0, 0},
        {"GET\r\n\r\n", 400, REFUSED, EFFECT_NONE, 0, 0},
        {get("/action"), 400, UNKNOWN, EFFECT_NONE, 0, 0},
        {get("/action?name=CONTINUE"), 400, UNKNOWN, EFFECT_NONE, 0, 0},
        {get("/action?name=continue&name=exit"), 200, OK, EFFECT_CLOSE_MENU, CONTINUE, 0},
        {get("/action?name=map"), 200, OK, EFFECT_QUEUE, MAP, 0},
        {get("/action?name=exit"), 200, OK, EFFECT_QUEUE, EXIT, 0},
        {get("/action?name=reset_controls"), 200, OK, EFFECT_QUEUE, RESET_CONTROLS, 0},
        {get("/action?name=capture_on&type=2"), 200, OK, EFFECT_QUEUE, CAPTURE_ON, 2},
        {get("/action?name=capture_on"), 200, OK, EFFECT_QUEUE, CAPTURE_ON, 1},
        {get("/action?name=capture_on&type=1"), 200, OK, EFFECT_QUEUE, CAPTURE_ON, 1},
        {get("/action?name=capture_on&type=0"), 200, OK, EFFECT_QUEUE, CAPTURE_ON, 1},
        {get("/action?name=capture_on&type=x"), 200, OK, EFFECT_QUEUE, CAPTURE_ON, 1},
        {get("/action?name=capture_off"), 200, OK, EFFECT_QUEUE, CAPTURE_OFF, 0},
        {get("/action?name=loading_hide"), 200, OK, EFFECT_QUEUE, LOADING_HIDE, 0},
        {get("/action?name=enable_esc"), 200, OK, EFFECT_ENABLE_ESC, 0, 0},
        {get("/action?name=disable_esc"), 200, OK, EFFECT_DISABLE_ESC, 0, 0},
        {get("/setting?name=hud&value="), 400, REFUSED, EFFECT_NONE, 0, 0},
        {get("/setting?value=1"), 400, REFUSED, EFFECT_NONE, 0, 0},
        {get("/setting?name=hud&value=abc"), 200, OK, EFFECT_QUEUE, SETTING, 0},
        {get("/setting?name=nosuch&value=1"), 200, OK, EFFECT_QUEUE, SETTING, 1},
        {get("/setting?name=sfxVolume&value=-5"), 200, OK, EFFECT_QUEUE, SETTING, -5},
        {get("/bind?action=59&type=0&key=7"), 400, REFUSED, EFFECT_NONE, 0, 0},
        {get("/bind?action=-1&type=0&key=7"), 400, REFUSED, EFFECT_NONE, 0, 0},
        {get("/bind?type=0&key=7"), 400, REFUSED, EFFECT_NONE, 0, 0},
        {get("/bind?action=3&type=3"), 400, REFUSED, EFFECT_NONE, 0, 0},
    };
    for (const Row& r : rows) {
        CAPTURE(r.request);
        RouteDecision d = decideRoute(r.request);
        CHECK(d.status == r.status);
        CHECK(d.body == r.body);
        CHECK(d.effect == r.effect);
        if (r.effect == EFFECT_QUEUE || r.effect == EFFECT_CLOSE_MENU) {
            CHECK(d.command.kind == r.kind);
            CHECK(d.command.value == r.value);
        }
    }
}

TEST_CASE("routes: command fields and the lines after the effect") {
    RouteDecision d = decideRoute(get("/action?name=continue"));
    CHECK(d.command.name == "continue");
    CHECK(d.effectLine == "[BRIDGE] Action: CONTINUE accepted");
    CHECK(decideRoute(get("/action?name=capture_on")).effectLine.empty());
    CHECK(decideRoute(get("/action?name=enable_esc")).effectLine == "[ESC] ESC ENABLED via web action (player in game).");
    CHECK(decideRoute(get("/action?name=disable_esc")).effectLine == "[ESC] ESC DISABLED via web action (player in auth).");

    d = decideRoute(get("/setting?name=nosuch&value=1"));
    CHECK(d.effectLine == "[BRIDGE] Setting applied: nosuch = 1");
    CHECK(d.command.name == "nosuch");
    d = decideRoute(get("/setting?name=a%0D%0Ab&value=-3"));
    CHECK(d.effectLine == "[BRIDGE] Setting applied: a\\x0D\\x0Ab = -3");
    CHECK(d.command.name == "a\r\nb");  // the command carries the name unchanged

    d = decideRoute(get("/bind?action=58&type=2&key=7"));
    CHECK(d.command.kind == BIND);
    CHECK(d.command.action == 58);
    CHECK(d.command.type == 2);
    CHECK(d.command.key == 7);
    CHECK(d.command.name.empty());
    CHECK(d.effectLine.empty());
    d = decideRoute(get("/bind?action=3&type=1"));
    CHECK(d.command.action == 3);
    CHECK(d.command.type == 1);
    CHECK(d.command.key == 0);
}

TEST_CASE("access: only the plug-in's own pages and local tools may call the bridge") {
    struct Row { std::string headers; bool allowed; };
    const Row rows[] = {
        {"", true},
        {"Origin: http://tavrinui\r\n", true},
        {"Origin: null\r\n", true},
        {"Origin: file://\r\n", true},
        {"Host: 127.0.0.1:47651\r\n", true},
        {"Host: LOCALHOST:47651\r\n", true},
        {"Origin: http://evil.example\r\n", false},
        {"origin: https://tavrinui\r\n", false},
        {"Host: evil.example:47651\r\n", false},
        {"Host: 127.0.0.1\r\n", false},
        {"Sec-Fetch-Site: cross-site\r\n", false},
        {"Sec-Fetch-Site: same-site\r\n", false},
        {"Sec-Fetch-Site: same-origin\r\n", true},
        {"Sec-Fetch-Site: none\r\n", true},
        {"Origin: null\r\nSec-Fetch-Site: cross-site\r\n", true},
        {"X-Note: Origin: http://evil.example\r\n", true},
        {"X-Note: a\r\nOrigin: http://evil.example\r\nHost: 127.0.0.1:47651\r\n", false},
    };
    for (const Row& r : rows) {
        CAPTURE(r.headers);
        CHECK(requestAllowed(get("/state", r.headers)) == r.allowed);
    }

    RouteDecision d = decideRoute(get("/action?name=continue", "Origin: http://evil.example\r\n"));
    CHECK(d.status == 403);
    CHECK(d.body == FORBIDDEN);
    CHECK(d.effect == EFFECT_NONE);
    CHECK(d.allowOrigin == "http://tavrinui");
    CHECK(d.requestLine == "[BRIDGE] GET /action?name=continue (origin=http://evil.example)");
    d = decideRoute("OPTIONS /state HTTP/1.1\r\nOrigin: http://evil.example\r\n\r\n");
    CHECK(d.status == 403);

    // Allowed requests echo the origin as found in the request.
    CHECK(decideRoute(get("/state", "Origin: null\r\n")).allowOrigin == "null");
    CHECK(decideRoute(get("/state")).allowOrigin == "");
}
