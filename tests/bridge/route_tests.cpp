#include <doctest.h>

#include <string>

#include "bridge/refusal_log.h"
#include "bridge/routes.h"
#include "core/setting_names.h"

namespace {

// A tool's request unless other header lines are given.
const char* const TOOL = "X-TavrinUI-Client: tests\r\n";

std::string get(const std::string& target, const std::string& headers = TOOL) {
    return "GET " + target + " HTTP/1.1\r\n" + headers + "\r\n";
}

const char* const OK = "{\"ok\":true}";
const char* const REFUSED = "{\"ok\":false}";
const char* const UNKNOWN = "{\"ok\":false,\"error\":\"unknown action\"}";
const char* const NOT_FOUND = "{\"ok\":false,\"error\":\"not found\"}";
const char* const UNKNOWN_SETTING = "{\"ok\":false,\"error\":\"unknown setting\"}";

BridgeAccess filePagesOpen() {
    BridgeAccess access;
    access.filePages = FILE_PAGES_OPEN;
    return access;
}

RouteDecision decide(const std::string& request) {
    return decideRoute(request, filePagesOpen());
}

} // namespace

TEST_CASE("request log lines") {
    struct Row { std::string request, line; };
    const Row rows[] = {
        {get("/state"), "[BRIDGE] GET /state (origin=none)"},
        {"OPTIONS /action HTTP/1.1\r\nOrigin: null\r\n\r\n", "[BRIDGE] OPTIONS /action (origin=null)"},
        {get("/action?name=continue"), "[BRIDGE] GET /action?name=continue (origin=none)"},
        {"\r\nX-TavrinUI-Client: t\r\n\r\n", "[BRIDGE]   (origin=none)"},
        {"GET /a\x01\x7F HTTP/1.1\r\nX-TavrinUI-Client: t\r\n\r\n", "[BRIDGE] GET /a\\x01\\x7F (origin=none)"},
        // Read as UTF-8 a viewer would break the line (U+2028, NEL as C1 0x85) or turn it round
        // (U+202E) and show a line of its own: every byte past ASCII is escaped, valid UTF-8 or not.
        {"GET /state?x=\xE2\x80\xA8[BRIDGE]\xC2\x85" "Action:\xE2\x80\xAE\x80\xFF HTTP/1.1\r\nX-TavrinUI-Client: t\r\n\r\n",
         "[BRIDGE] GET /state?x=\\xE2\\x80\\xA8[BRIDGE]\\xC2\\x85Action:\\xE2\\x80\\xAE\\x80\\xFF (origin=none)"},
    };
    for (const Row& r : rows) CHECK(decide(r.request).requestLine == r.line);
    CHECK(decide("\r\nX-TavrinUI-Client: t\r\n\r\n").status == 400);
}

TEST_CASE("routes: answers and effects") {
    struct Row { std::string request; int status; std::string body; RouteEffect effect; int kind; int value; };
    const Row rows[] = {
        {"OPTIONS /nowhere HTTP/1.1\r\nOrigin: http://tavrinui\r\n\r\n", 200, "OK", EFFECT_NONE, 0, 0},
        {get("/state?x=1"), 200, "", EFFECT_SERVE_STATE, 0, 0},
        {get("/State"), 404, NOT_FOUND, EFFECT_NONE, 0, 0},
        {get("/state/"), 404, NOT_FOUND, EFFECT_NONE, 0, 0},
        {get("/?x=1"), 404, NOT_FOUND, EFFECT_NONE, 0, 0},
        {"POST /action?name=continue HTTP/1.1\r\nX-TavrinUI-Client: t\r\n\r\nbody", 400, REFUSED, EFFECT_NONE, 0, 0},
        {"get /state HTTP/1.1\r\nX-TavrinUI-Client: t\r\n\r\n", 400, REFUSED, EFFECT_NONE, 0, 0},
        {"GET\r\nX-TavrinUI-Client: t\r\n\r\n", 400, REFUSED, EFFECT_NONE, 0, 0},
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
        {get("/setting?name=nosuch&value=1"), 400, UNKNOWN_SETTING, EFFECT_NONE, 0, 0},
        {get("/setting?name=sfxVolume&value=-5"), 200, OK, EFFECT_QUEUE, SETTING, -5},
        {get("/bind?action=59&type=0&key=7"), 400, REFUSED, EFFECT_NONE, 0, 0},
        {get("/bind?action=-1&type=0&key=7"), 400, REFUSED, EFFECT_NONE, 0, 0},
        {get("/bind?type=0&key=7"), 400, REFUSED, EFFECT_NONE, 0, 0},
        {get("/bind?action=3&type=3"), 400, REFUSED, EFFECT_NONE, 0, 0},
    };
    for (const Row& r : rows) {
        CAPTURE(r.request);
        RouteDecision d = decide(r.request);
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
    RouteDecision d = decide(get("/action?name=continue"));
    CHECK(d.command.name == "continue");
    CHECK(d.effectLine == "[BRIDGE] Action: CONTINUE accepted");
    CHECK(decide(get("/action?name=capture_on")).effectLine.empty());
    CHECK(decide(get("/action?name=enable_esc")).effectLine == "[ESC] ESC ENABLED via web action (player in game).");
    CHECK(decide(get("/action?name=disable_esc")).effectLine == "[ESC] ESC DISABLED via web action (player in auth).");

    d = decide(get("/setting?name=radarMode&value=-3"));
    CHECK(d.effectLine == "[BRIDGE] Setting applied: radarMode = -3");
    CHECK(d.command.name == "radarMode");

    d = decide(get("/bind?action=58&type=2&key=7"));
    CHECK(d.command.kind == BIND);
    CHECK(d.command.action == 58);
    CHECK(d.command.type == 2);
    CHECK(d.command.key == 7);
    CHECK(d.command.name.empty());
    CHECK(d.effectLine.empty());
    d = decide(get("/bind?action=3&type=1"));
    CHECK(d.command.action == 3);
    CHECK(d.command.type == 1);
    CHECK(d.command.key == 0);
}

TEST_CASE("routes: a setting outside the catalogue is refused at once, with no line and nothing queued") {
    // Known names in any letter case but their own, near misses, bytes a log would escape, and
    // each catalogue name (all taken).
    const char* const unknown[] = {"Brightness", "brightnes", "brightness%20", "hud%01", "a%0D%0Ab", "nosuch",
                                   "resolutionWidth", "mouseSensitivity%00"};
    for (const char* name : unknown) {
        CAPTURE(name);
        for (const char* confirm : {"", "&confirm=1"}) {
            RouteDecision d = decide(get(std::string("/setting?name=") + name + "&value=1" + confirm));
            CHECK(d.status == 400);
            CHECK(d.body == UNKNOWN_SETTING);
            CHECK(d.effect == EFFECT_NONE);
            CHECK(d.effectLine.empty());
            CHECK_FALSE(d.confirm);  // no request number: nothing will say more of it
        }
    }
    for (const char* name : SETTING_NAMES) {
        CAPTURE(name);
        RouteDecision d = decide(get(std::string("/setting?name=") + name + "&value=1&confirm=1"));
        CHECK(d.status == 200);
        CHECK(d.effect == EFFECT_QUEUE);
        CHECK(d.command.name == name);
        CHECK(d.effectLine == std::string("[BRIDGE] Setting applied: ") + name + " = 1");
        CHECK(d.confirm);
    }
    // A missing value is the refused request it was, known name or not.
    CHECK(decide(get("/setting?name=nosuch&value=")).body == REFUSED);
}

TEST_CASE("access: only the plug-in's own pages and tools that say so may call the bridge") {
    const std::string S = "0123456789abcdef0123456789abcdef";
    BridgeAccess needSecret;
    needSecret.secret = S;
    const std::string MOZILLA = "User-Agent: Mozilla/5.0 (X11; Linux x86_64) HeadlessChrome/72.0.3617.0 Safari/537.36\r\n";
    const std::string FOREIGN_REFERER = "Referer: http://server.example/index.html\r\n";
    // Whether a file:/// page's request is taken without a secret (open) or only with it.
    struct Row { std::string target, headers; bool open, withSecret; };
    const Row rows[] = {
        // Tools say who they are; the header's value is theirs to choose, but not empty.
        {"/state", "X-TavrinUI-Client: curl\r\n", true, true},
        {"/state", "x-tavrinui-client:bench\r\nUser-Agent: node\r\nSec-Fetch-Mode: cors\r\n", true, true},
        {"/state", "", false, false},
        {"/state", "User-Agent: curl/8.0\r\n", false, false},
        {"/state", "X-TavrinUI-Client:   \r\n", false, false},
        {"/state?X-TavrinUI-Client=1", "", false, false},
        // What a browser may or may not send decides nothing any more.
        {"/action?name=disable_esc", FOREIGN_REFERER + MOZILLA, false, false},
        {"/action?name=disable_esc", MOZILLA, false, false},
        {"/state", "Sec-Fetch-Site: none\r\nSec-Fetch-Mode: navigate\r\n" + MOZILLA, false, false},
        {"/state", "Sec-Fetch-Site: same-origin\r\n", false, false},
        {"/state", "Sec-Fetch-Site: cross-site\r\nX-TavrinUI-Client: x\r\n", true, true},
        // The host's own pages.
        {"/state", "Origin: http://tavrinui\r\n", true, true},
        {"/state", "Origin: http://tavrinui\r\nReferer: http://tavrinui/hud/index.html\r\n" + MOZILLA, true, true},
        // File pages, and the run's secret.
        {"/state", "Origin: null\r\n", true, false},
        {"/state", "Origin: file://\r\n", true, false},
        {"/state?secret=" + S, "Origin: null\r\n", true, true},
        {"/action?name=exit&secret=" + S, "Origin: file://\r\n" + MOZILLA, true, true},
        {"/state?secret=" + S, "", false, true},  // a file page's load that carries no Origin
        {"/state?secret=0123456789abcdef0123456789abcdeF", "Origin: null\r\n", true, false},
        {"/state?secret=0123456789abcdef", "Origin: null\r\n", true, false},
        {"/state?secret=", "Origin: null\r\n", true, false},
        // A foreign page's sandboxed frame: Origin null, and its site as the Referer unless withheld.
        {"/state", "Origin: null\r\n" + FOREIGN_REFERER, false, false},
        {"/state", "Origin: null\r\nReferer: http://tavrinui/pause/index.html\r\n", true, false},
        // Foreign origins, with or without the tool header; two Origin fields; a foreign Host.
        {"/state", "Origin: http://evil.example\r\n", false, false},
        {"/state", "Origin: http://evil.example\r\nX-TavrinUI-Client: x\r\n", false, false},
        {"/state", "origin: https://tavrinui\r\n", false, false},
        {"/state", "Origin:\r\nX-TavrinUI-Client: x\r\n", false, false},
        {"/state", "Origin: http://tavrinui\r\nOrigin: http://evil.example\r\n", false, false},
        {"/state", "Origin: http://tavrinui\r\norigin: http://tavrinui\r\n", false, false},
        {"/state", "Host: 127.0.0.1:47651\r\nX-TavrinUI-Client: x\r\n", true, true},
        {"/state", "Host: LOCALHOST:47651\r\nX-TavrinUI-Client: x\r\n", true, true},
        {"/state", "Host: evil.example:47651\r\nX-TavrinUI-Client: x\r\n", false, false},
        {"/state", "Host: 127.0.0.1\r\nOrigin: http://tavrinui\r\n", false, false},
        // Only real fields count.
        {"/state", "X-Note: Origin: http://tavrinui\r\n", false, false},
        {"/state", "X-Note: X-TavrinUI-Client: x\r\n", false, false},
    };
    for (const Row& r : rows) {
        CAPTURE(r.target);
        CAPTURE(r.headers);
        CHECK(requestAllowed(get(r.target, r.headers), filePagesOpen()) == r.open);
        CHECK(requestAllowed(get(r.target, r.headers), needSecret) == r.withSecret);
    }
    // Without a secret (no random source) no file page gets in.
    CHECK_FALSE(requestAllowed(get("/state?secret=", "Origin: null\r\n"), BridgeAccess()));
}

TEST_CASE("a refusal has no effect, carries no state and is one short line") {
    const std::string S = "0123456789abcdef0123456789abcdef";
    BridgeAccess needSecret;
    needSecret.secret = S;
    struct Row { std::string request; std::string reason, allowOrigin, line; };
    const Row rows[] = {
        {get("/action?name=continue", "Origin: http://evil.example\r\n"), "origin not allowed", "",
         "[BRIDGE] Refused: origin not allowed: GET /action?name=continue (origin=http://evil.example)"},
        {"OPTIONS /state HTTP/1.1\r\nOrigin: http://evil.example\r\nAccess-Control-Request-Headers: x-tavrinui-client\r\n\r\n",
         "origin not allowed", "", "[BRIDGE] Refused: origin not allowed: OPTIONS /state (origin=http://evil.example)"},
        // A page served on this machine (the simulator's, an author's own server) is told why.
        {get("/state", "Origin: http://localhost:8000\r\n"), "origin not allowed", "http://localhost:8000",
         "[BRIDGE] Refused: origin not allowed: GET /state (origin=http://localhost:8000)"},
        {get("/state", "Origin: http://evil\xE2\x80\xAE.example\r\n"), "origin not allowed", "",
         "[BRIDGE] Refused: origin not allowed: GET /state (origin=http://evil\\xE2\\x80\\xAE.example)"},
        {get("/setting?name=brightness&value=7", ""), "no accepted Origin and no X-TavrinUI-Client header", "",
         "[BRIDGE] Refused: no accepted Origin and no X-TavrinUI-Client header: GET /setting?name=brightness&value=7 (origin=none)"},
        {get("/state", "Origin: http://tavrinui\r\nOrigin: http://evil.example\r\n"), "two Origin fields", "",
         "[BRIDGE] Refused: two Origin fields: GET /state (origin=http://tavrinui)"},
        // A file page without the secret may read why; the secret never reaches the log.
        {get("/action?name=exit&secret=0123456789abcdef0123456789abcdeF", "Origin: null\r\n"), "file page without this run's secret",
         "null", "[BRIDGE] Refused: file page without this run's secret: GET /action?name=exit (origin=null)"},
        {get("/state", "X-TavrinUI-Client: t\r\nBad Name: x\r\n"), "malformed header", "",
         "[BRIDGE] Refused: malformed header: GET /state (origin=none)"},
        {get("/state?" + std::string(4000, 'a'), "Origin: http://evil.example\r\n"), "origin not allowed", "",
         "[BRIDGE] Refused: origin not allowed: GET /state?" + std::string(193, 'a') + "... (origin=http://evil.example)"},
        {get("/state", "Host: evil.example:47651\r\nX-TavrinUI-Client: x\r\n"), "host not allowed", "",
         "[BRIDGE] Refused: host not allowed: GET /state (origin=none)"},
    };
    for (const Row& r : rows) {
        CAPTURE(r.request.substr(0, 80));
        RouteDecision d = decideRoute(r.request, needSecret);
        CHECK(d.status == (r.reason == "malformed header" ? 400 : 403));
        CHECK(d.effect == EFFECT_NONE);
        CHECK(d.refusal == r.reason);
        CHECK(d.allowOrigin == r.allowOrigin);
        CHECK(d.requestLine == r.line);
        CHECK(d.effectLine.empty());
        if (d.status == 403) CHECK(d.body == "{\"ok\":false,\"error\":\"forbidden\",\"reason\":\"" + r.reason + "\"}");
    }
    // Where the pause page declares no secret, a file page that names another site is a foreign
    // page's sandboxed frame.
    RouteDecision framed = decideRoute(get("/action?name=exit", "Origin: null\r\nReferer: http://server.example/\r\n"), filePagesOpen());
    CHECK(framed.status == 403);
    CHECK(framed.refusal == "referer of another site");
    CHECK(framed.requestLine == "[BRIDGE] Refused: referer of another site: GET /action?name=exit (origin=null)");
    CHECK(framed.effect == EFFECT_NONE);
    RouteDecision d = decideRoute(get("/setting?name=brightness&value=25&secret=" + S, "Origin: null\r\n"), needSecret);
    CHECK(d.status == 200);
    CHECK(d.command.kind == SETTING);
    CHECK(d.requestLine == "[BRIDGE] GET /setting?name=brightness&value=25 (origin=null)");

    // Only an origin whose pages may be ours reads why it was refused; a web site may not even learn
    // that the game runs.
    struct Reader { const char* origin; bool reads; };
    const Reader readers[] = {
        {"null", true}, {"file://", true}, {"http://127.0.0.1:47650", true}, {"http://127.0.0.1", true},
        {"http://localhost:8000", true}, {"http://[::1]:8000", true}, {"http://localhost:65535", true},
        {"http://evil.example", false}, {"https://127.0.0.1:8000", false}, {"http://127.0.0.1.evil.example", false},
        {"http://localhost.evil.example:8000", false}, {"http://localhost:", false}, {"http://localhost:123456", false},
        {"http://localhost:80x", false}, {"http://127.0.0.1:8000/", false}, {"HTTP://LOCALHOST:8000", false},
        {"http://localhost@evil.example", false}, {"", false},
    };
    for (const Reader& r : readers) {
        CAPTURE(r.origin);
        RouteDecision refused = decideRoute(get("/action?name=exit", std::string("Origin: ") + r.origin + "\r\n"), needSecret);
        CHECK(refused.status == 403);
        CHECK(refused.allowOrigin == (r.reads ? r.origin : ""));
    }
    // The host's own origin is refused only for another Host; it may read why.
    CHECK(decideRoute(get("/state", "Host: evil.example:47651\r\nOrigin: http://tavrinui\r\n"), needSecret).allowOrigin == "http://tavrinui");

    // Accepted requests echo their origin; a tool's answer allows none.
    CHECK(decide(get("/state", "Origin: null\r\n")).allowOrigin == "null");
    CHECK(decide(get("/state", "Origin: http://tavrinui\r\n")).allowOrigin == "http://tavrinui");
    CHECK(decide(get("/state")).allowOrigin == "");
}

TEST_CASE("a request whose header block did not arrive whole is refused before it is read") {
    const std::string longTarget = "GET /action?name=exit&pad=" + std::string(9000, 'x');
    const std::string manyHeaders = "GET /action?name=exit HTTP/1.1\r\nX-TavrinUI-Client: t\r\nX-Pad: " + std::string(9000, 'y');
    struct Row { std::string text; RequestEnd end; int status; std::string body, line; };
    const Row rows[] = {
        {longTarget.substr(0, 8192), REQUEST_OVER_LIMIT, 414, "{\"ok\":false,\"error\":\"target too long\"}",
         "[BRIDGE] Refused: target too long: GET /action?name=exit&pad=" + std::string(178, 'x') + "... (origin=none)"},
        {manyHeaders.substr(0, 8192), REQUEST_OVER_LIMIT, 431, "{\"ok\":false,\"error\":\"headers too large\"}",
         "[BRIDGE] Refused: headers too large: GET /action?name=exit (origin=none)"},
        {"GET /action?name=exit HTTP/1.1\r\nX-TavrinUI-Client: t\r\n", REQUEST_TIMED_OUT, 408,
         "{\"ok\":false,\"error\":\"request timeout\"}", "[BRIDGE] Refused: request too slow: GET /action?name=exit (origin=none)"},
        {"GET /action?name=exit HTTP/1.1\r\nOrigin: http://tavrinui\r\n", REQUEST_CUT_SHORT, 400, "{\"ok\":false}",
         "[BRIDGE] Refused: request cut short: GET /action?name=exit (origin=none)"},
        {"GET /action?name=exit&secret=abc", REQUEST_TIMED_OUT, 408, "{\"ok\":false,\"error\":\"request timeout\"}",
         "[BRIDGE] Refused: request too slow: GET /action?name=exit (origin=none)"},
    };
    for (const Row& r : rows) {
        CAPTURE(r.end);
        RouteDecision d = decideRoute(r.text, filePagesOpen(), r.end);
        CHECK(d.status == r.status);
        CHECK(d.body == r.body);
        CHECK(d.effect == EFFECT_NONE);
        CHECK(d.allowOrigin.empty());
        CHECK(d.requestLine == r.line);
    }
}

TEST_CASE("identical refusals within 10 s are folded into one line") {
    RefusalLog log;
    CHECK(noteRefusal(log, "origin not allowed", "http://a", 1000));
    for (int i = 0; i < 5; ++i) CHECK_FALSE(noteRefusal(log, "origin not allowed", "http://a", 2000 + i));
    CHECK(noteRefusal(log, "origin not allowed", "http://b", 2000));    // another origin
    CHECK(noteRefusal(log, "two Origin fields", "http://a", 2000));     // another reason
    CHECK(takeFoldedRefusals(log, 10999, false).empty());
    CHECK(takeFoldedRefusals(log, 11000, false) == std::vector<std::string>{"[BRIDGE] (5 more refused: origin not allowed)"});
    CHECK(noteRefusal(log, "origin not allowed", "http://a", 11001));   // a new window
    CHECK_FALSE(noteRefusal(log, "origin not allowed", "http://b", 11001));
    CHECK(takeFoldedRefusals(log, 11002, true) == std::vector<std::string>{"[BRIDGE] (1 more refused: origin not allowed)"});
    CHECK(log.entries.empty());

    // Ever new origins fill the table, then are folded by their reason alone.
    size_t logged = 0;
    for (int i = 0; i < 1000; ++i) logged += noteRefusal(log, "origin not allowed", "http://" + std::to_string(i), 50000);
    CHECK(logged == REFUSAL_FOLD_ENTRIES + 1);
    CHECK(log.entries.size() == REFUSAL_FOLD_ENTRIES + 1);
}

TEST_CASE("an accepted request that changes nothing is folded when the same line comes again within 10 s") {
    const std::string polls = "[BRIDGE] GET /state (origin=none)";
    const std::string page = "[BRIDGE] GET /state (origin=http://tavrinui)";
    RefusalLog log;
    CHECK(noteRepeatedRequest(log, polls, "", 1000));
    for (int i = 0; i < 500; ++i) CHECK_FALSE(noteRepeatedRequest(log, polls, "", 1001 + i));
    CHECK(noteRepeatedRequest(log, page, "http://tavrinui", 1200));                             // another origin
    CHECK(noteRepeatedRequest(log, "[BRIDGE] GET /state?x=1 (origin=none)", "", 1300));         // another line
    CHECK_FALSE(noteRepeatedRequest(log, page, "http://tavrinui", 11199));
    // Each window's count comes once its time is up, then the line is written again in full.
    CHECK(takeFoldedRefusals(log, 10999, false).empty());
    CHECK(takeFoldedRefusals(log, 11000, false) == std::vector<std::string>{"[BRIDGE] (500 more: GET /state (origin=none))"});
    CHECK(noteRepeatedRequest(log, polls, "", 11001));
    CHECK(takeFoldedRefusals(log, 11300, false) == std::vector<std::string>{"[BRIDGE] (1 more: GET /state (origin=http://tavrinui))"});
    CHECK(takeFoldedRefusals(log, 11301, true).empty());  // nothing counted in the windows left
    CHECK(log.entries.empty());

    // Ever new lines fill the table; past it they are counted together.
    size_t logged = 0;
    for (int i = 0; i < 1000; ++i) logged += noteRepeatedRequest(log, "[BRIDGE] GET /state?" + std::to_string(i) + " (origin=none)", "", 50000);
    CHECK(logged == REFUSAL_FOLD_ENTRIES + 1);
    CHECK(takeFoldedRefusals(log, 60000, false) == std::vector<std::string>{"[BRIDGE] (967 more requests without effect)"});
}

TEST_CASE("the logged target has no secret in it") {
    struct Row { std::string target, logged; };
    const Row rows[] = {
        {"/state?secret=abc", "/state"},
        {"/setting?name=brightness&value=25&secret=abc", "/setting?name=brightness&value=25"},
        {"/action?secret=abc&name=exit", "/action?name=exit"},
        {"/state?secret=a&x=1&secret=b", "/state?x=1"},
        {"/state?%73ecret=abc", "/state"},
        {"/state?secret", "/state"},
        {"/state?secretive=1", "/state?secretive=1"},
        {"/state?", "/state?"},
        {"/state", "/state"},
        {"/a?b&&c", "/a?b&&c"},
    };
    for (const Row& r : rows) CHECK(targetForLog(r.target) == r.logged);
}

TEST_CASE("the player's preferences: a good one takes effect and is saved, a bad one says why") {
    struct Row { std::string query; int status; std::string body; std::string language; int32_t uiScale; };
    const Row rows[] = {
        {"name=language&value=ru", 200, "{\"ok\":true,\"name\":\"language\",\"value\":\"ru\"}", "ru", 100},
        {"name=language&value=pt-br", 200, "{\"ok\":true,\"name\":\"language\",\"value\":\"pt-BR\"}", "pt-BR", 100},
        // A language no shipped page has: its file may come later, or from a server.
        {"name=language&value=de", 200, "{\"ok\":true,\"name\":\"language\",\"value\":\"de\"}", "de", 100},
        {"name=uiScale&value=130", 200, "{\"ok\":true,\"name\":\"uiScale\",\"value\":130}", "en", 130},
        {"name=language&value=klingon%21", 400, "{\"ok\":false,\"error\":\"malformed language tag\"}", "", 0},
        {"name=language&value=de%22%7D%2C%7B", 400, "{\"ok\":false,\"error\":\"malformed language tag\"}", "", 0},
        {"name=uiScale&value=200", 400, "{\"ok\":false,\"error\":\"scale out of range\"}", "", 0},
        {"name=uiScale", 400, "{\"ok\":false,\"error\":\"missing value\"}", "", 0},
        {"name=language&value=" + std::string(300, 'x'), 400, "{\"ok\":false,\"error\":\"value too long\"}", "", 0},
        {"name=%22%7D&value=1", 400, "{\"ok\":false,\"error\":\"unknown preference\"}", "", 0},
        {"", 400, "{\"ok\":false,\"error\":\"unknown preference\"}", "", 0},
    };
    for (const Row& r : rows) {
        CAPTURE(r.query);
        RouteDecision d = decide(get("/preference?" + r.query));
        CHECK(d.status == r.status);
        CHECK(d.body == r.body);
        CHECK(d.effect == (r.status == 200 ? EFFECT_PREFERENCE : EFFECT_NONE));
        if (r.status == 200) {
            CHECK(d.command.kind == SAVE_PREFERENCES);
            CHECK(d.preference.language == r.language);
            CHECK(d.preference.uiScale == r.uiScale);
        }
    }
    CHECK(decide(get("/preference?name=language&value=ES")).effectLine == "[BRIDGE] Preference: language = es");
    CHECK(decide(get("/preference?name=uiScale&value=85")).effectLine == "[BRIDGE] Preference: uiScale = 85");
    // A language that is no tag keeps the player's, and says so (without the page's bytes).
    CHECK(decide(get("/preference?name=language&value=%0D%0Afake")).effectLine ==
          "[BRIDGE] Preference refused: language (malformed language tag); the language stays en.");
    CHECK(decide(get("/preference?name=uiScale&value=7")).effectLine.empty());
    // The same access rule as every route.
    CHECK(decide(get("/preference?name=language&value=ru", "Origin: http://server.example\r\n")).status == 403);
}

TEST_CASE("a page may ask for a request number to confirm, and declare where ESC goes") {
    CHECK(decide(get("/setting?name=brightness&value=33&confirm=1")).confirm);
    CHECK(decide(get("/bind?action=12&type=0&key=75&confirm=1")).confirm);
    CHECK_FALSE(decide(get("/setting?name=brightness&value=33")).confirm);
    CHECK_FALSE(decide(get("/setting?name=brightness&value=33&confirm=yes")).confirm);
    CHECK_FALSE(decide(get("/bind?action=99&type=0&key=75&confirm=1")).confirm);  // refused: nothing to confirm

    RouteDecision on = decide(get("/action?name=back_on"));
    CHECK(on.effect == EFFECT_BACK_ON);
    CHECK(on.body == OK);
    CHECK(on.effectLine == "[ESC] The page shows a sub-view: ESC goes back in the page.");
    RouteDecision off = decide(get("/action?name=back_off"));
    CHECK(off.effect == EFFECT_BACK_OFF);
    CHECK(off.effectLine == "[ESC] The page shows its main view: ESC closes the menu.");
}

TEST_CASE("a page of the host's origin changes the game only with the pause page's secret; without it, it only reads") {
    const std::string S = "0123456789abcdef0123456789abcdef";
    const std::string V = "fedcba9876543210fedcba9876543210";
    BridgeAccess access;
    access.secret = S;
    access.viewSecret = V;
    const std::string HOST = "Origin: http://tavrinui\r\n";
    auto withField = [](const std::string& target, const std::string& secret) {
        if (secret.empty()) return target;
        return target + (target.find('?') == std::string::npos ? "?" : "&") + "secret=" + secret;
    };
    const char* const reading[] = {"/state", "/events", "/action?name=loading_hide", "/nowhere"};
    const char* const changing[] = {"/action?name=exit", "/action?name=continue", "/action?name=back_off",
                                    "/action?name=capture_on", "/action?name=enable_esc", "/action?name=nosuch",
                                    "/action", "/setting?name=brightness&value=1", "/bind?action=1&type=0&key=75",
                                    "/preference?name=language&value=ru"};
    struct Who { const char* name; std::string secret; bool mayChange, ours; };
    const Who callers[] = {
        {"the pause page's secret", S, true, true},
        {"the HUD's secret", V, false, true},
        {"no secret", "", false, false},
        {"a wrong secret", "00000000000000000000000000000000", false, false},
    };
    for (const Who& who : callers) {
        CAPTURE(who.name);
        for (const char* target : reading) {
            CAPTURE(target);
            RouteDecision d = decideRoute(get(withField(target, who.secret), HOST), access);
            CHECK(d.refusal.empty());
            CHECK(d.ours == who.ours);
        }
        for (const char* target : changing) {
            CAPTURE(target);
            RouteDecision d = decideRoute(get(withField(target, who.secret), HOST), access);
            CHECK(d.mayChange == who.mayChange);
            if (who.mayChange) {
                CHECK(d.refusal.empty());
                continue;
            }
            CHECK(d.status == 403);
            CHECK(d.refusal == READ_ONLY_REFUSAL);
            CHECK(d.effect == EFFECT_NONE);
            CHECK(d.body == "{\"ok\":false,\"error\":\"forbidden\",\"reason\":\"host page without this run's secret\"}");
        }
    }
    // The view secret is no key for anything else: a tool or a file page showing it is refused.
    CHECK(decideRoute(get("/state?secret=" + V, ""), access).refusal == "no accepted Origin and no X-TavrinUI-Client header");
    CHECK(decideRoute(get("/state?secret=" + V, "Origin: null\r\n"), access).refusal == "file page without this run's secret");
    // Tools and file pages with the secret may change things, and are ours.
    RouteDecision tool = decideRoute(get("/action?name=exit"), access);
    CHECK(tool.mayChange);
    CHECK(tool.ours);
    RouteDecision file = decideRoute(get("/action?name=exit&secret=" + S, "Origin: null\r\n"), access);
    CHECK(file.mayChange);
    CHECK(file.ours);
}

TEST_CASE("GET /channel upgrades to the page's WebSocket channel, and nothing else does") {
    const std::string KEY = "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n";
    const std::string HANDSHAKE = "Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Version: 13\r\n" + KEY;
    RouteDecision d = decide(get("/channel", std::string(TOOL) + HANDSHAKE));
    CHECK(d.effect == EFFECT_OPEN_CHANNEL);
    CHECK(d.status == 101);
    CHECK(d.body == "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
    CHECK(decide(get("/channel", "Origin: null\r\nUPGRADE: WebSocket\r\nSec-WebSocket-Version: 13\r\n" + KEY)).effect == EFFECT_OPEN_CHANNEL);
    const std::string NOT_A_HANDSHAKE = "{\"ok\":false,\"error\":\"not a WebSocket handshake\"}";
    for (const std::string& headers : {std::string(TOOL), std::string(TOOL) + "Upgrade: h2c\r\nSec-WebSocket-Version: 13\r\n" + KEY,
                                       std::string(TOOL) + "Upgrade: websocket\r\nSec-WebSocket-Version: 8\r\n" + KEY,
                                       std::string(TOOL) + "Upgrade: websocket\r\nSec-WebSocket-Version: 13\r\n",
                                       std::string(TOOL) + "Upgrade: websocket\r\nSec-WebSocket-Version: 13\r\nSec-WebSocket-Key: short\r\n"}) {
        CAPTURE(headers);
        RouteDecision refused = decide(get("/channel", headers));
        CHECK(refused.effect == EFFECT_NONE);
        CHECK(refused.status == 400);
        CHECK(refused.body == NOT_A_HANDSHAKE);
    }
    // A handshake is a request like any other: a foreign page's is refused before it is looked at.
    RouteDecision foreign = decide(get("/channel", "Origin: http://evil.example\r\n" + HANDSHAKE));
    CHECK(foreign.status == 403);
    CHECK(foreign.effect == EFFECT_NONE);
}
