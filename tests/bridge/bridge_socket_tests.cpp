#include <doctest.h>

#include "http_client.h"

#include <string>

#include "core/command_queue.h"
#include "core/page_secret.h"
#include "core/plugin_state.h"
#include "fake_host.h"
#include "log_reader.h"
#include "plugin/exports.h"

namespace {

const char* const LISTENING = "[BRIDGE] Listening on http://127.0.0.1:47651";
const char* const STOPPED = "[BRIDGE] HTTP bridge stopped.";

void startBridge() {
    if (lifecycle.initialized.load()) cef_quit();
    cef_initialize(&fakeHostApi);
    REQUIRE(waitForLogMessage(LISTENING));
    BridgeCommand stale;
    while (takeCommand(&stale)) {}
}

int queuedCount() {
    int count = 0;
    BridgeCommand command;
    while (takeCommand(&command)) ++count;
    return count;
}

DWORD WINAPI trickle(LPVOID param) {
    SOCKET s = (SOCKET)(uintptr_t)param;
    const char* text = "GET /state HTTP/1.1\r\nX-Slow: ";
    for (int i = 0; text[i]; ++i) send(s, text + i, 1, 0);
    for (int i = 0; i < 100; ++i) {
        if (send(s, "a", 1, 0) <= 0) break;
        Sleep(300);
    }
    return 0;
}

} // namespace

TEST_CASE("bridge: /state, actions and refusals through real sockets") {
    startBridge();
    std::string answer = httpExchange("GET /state HTTP/1.1\r\nHost: 127.0.0.1:47651\r\n\r\n");
    CHECK(answer.rfind("HTTP/1.1 200 OK\r\n", 0) == 0);
    CHECK(answerBody(answer) == readStateSnapshot());
    CHECK(countLogMessage("[BRIDGE] GET /state (origin=none)") == 1);

    menu.menuOpen = 1;
    // No pause page in this folder: a file page gets in only with the run's secret.
    answer = httpExchange("GET /action?name=continue HTTP/1.1\r\nOrigin: null\r\n\r\n");
    CHECK(answer.rfind("HTTP/1.1 403", 0) == 0);
    CHECK(menu.menuOpen.load() == 1);
    CHECK(queuedCount() == 0);
    answer = httpExchange("GET /action?name=continue&secret=" + pageSecret() + " HTTP/1.1\r\nOrigin: null\r\n\r\n");
    CHECK(answerBody(answer) == "{\"ok\":true}");
    CHECK(answer.find("Access-Control-Allow-Origin: null\r\n") != std::string::npos);
    CHECK(menu.menuOpen.load() == 0);
    BridgeCommand command;
    REQUIRE(takeCommand(&command));
    CHECK(command.kind == CONTINUE);
    CHECK(command.name == "continue");
    CHECK(countLogMessage("[BRIDGE] Action: CONTINUE accepted") == 1);

    answer = httpExchange("GET /action?name=enable_esc HTTP/1.1\r\n\r\n");
    CHECK(menu.escEnabled.load() == 1);
    CHECK(queuedCount() == 0);

    answer = httpExchange("GET /action?name=exit HTTP/1.1\r\nOrigin: http://evil.example\r\n\r\n");
    CHECK(answer.rfind("HTTP/1.1 403 Forbidden\r\n", 0) == 0);
    CHECK(answer.find("Access-Control-Allow-Origin: http://tavrinui\r\n") != std::string::npos);
    CHECK(answerBody(answer) == "{\"ok\":false,\"error\":\"forbidden\",\"reason\":\"origin not allowed\"}");
    CHECK(queuedCount() == 0);
    answer = httpExchange("GET /action?name=exit HTTP/1.1\r\nHost: rebound.example:47651\r\n\r\n");
    CHECK(answer.rfind("HTTP/1.1 403", 0) == 0);
    answer = httpExchange("GET /action?name=exit HTTP/1.1\r\nSec-Fetch-Site: cross-site\r\n\r\n");
    CHECK(answer.rfind("HTTP/1.1 403", 0) == 0);
    CHECK(queuedCount() == 0);

    // A POST with a body: refused, and the rest of the body is drained.
    answer = httpExchange("POST /action?name=continue HTTP/1.1\r\nContent-Length: 5000\r\n\r\n" + std::string(5000, 'b'));
    CHECK(answer.rfind("HTTP/1.1 400 Bad Request\r\n", 0) == 0);
    CHECK(queuedCount() == 0);
    cef_quit();
    CHECK(countLogMessage(STOPPED) == 1);
}

TEST_CASE("bridge: requests in pieces, endless headers and silent clients") {
    startBridge();
    SOCKET s = connectBridge();
    REQUIRE(s != INVALID_SOCKET);
    send(s, "GET /sta", 8, 0);
    Sleep(150);
    send(s, "te HTTP/1.1\r\n\r\n", 15, 0);
    std::string answer = receiveAll(s, 5000);
    closesocket(s);
    CHECK(answer.rfind("HTTP/1.1 200 OK\r\n", 0) == 0);
    CHECK(countLogMessage("[BRIDGE] GET /state (origin=none)") == 1);

    // A header block that never ends is cut at 8192 bytes and handled with what was read.
    s = connectBridge();
    std::string endless = "GET /state HTTP/1.1\r\nX-Long: " + std::string(20000, 'x');
    send(s, endless.data(), (int)endless.size(), 0);
    answer = receiveAll(s, 8000);
    closesocket(s);
    CHECK(answer.rfind("HTTP/1.1 200 OK\r\n", 0) == 0);

    // A silent client gets no answer and does not keep the next one from being served.
    SOCKET silent = connectBridge();
    REQUIRE(silent != INVALID_SOCKET);
    answer = httpExchange("GET /state HTTP/1.1\r\n\r\n", 10000);
    CHECK(answer.rfind("HTTP/1.1 200 OK\r\n", 0) == 0);
    CHECK(receiveAll(silent, 5000).empty());
    closesocket(silent);
    cef_quit();
}

TEST_CASE("bridge: stopping while idle and while a client trickles bytes") {
    startBridge();
    cef_quit();
    CHECK(countLogMessage(STOPPED) == 1);
    CHECK(threads.bridgeThread == nullptr);

    startBridge();
    SOCKET s = connectBridge();
    REQUIRE(s != INVALID_SOCKET);
    HANDLE writer = CreateThread(nullptr, 0, trickle, (LPVOID)(uintptr_t)s, 0, nullptr);
    Sleep(500);
    DWORD before = GetTickCount();
    cef_quit();
    DWORD took = GetTickCount() - before;
    // The bridge thread had ended when cef_quit returned: its last line is written.
    CHECK(countLogMessage(STOPPED) == 1);
    CHECK(took < 2200);
    closesocket(s);
    WaitForSingleObject(writer, 5000);
    CloseHandle(writer);

    // The port is free again.
    startBridge();
    CHECK(answerBody(httpExchange("GET /state HTTP/1.1\r\n\r\n")) == readStateSnapshot());
    cef_quit();
}

TEST_CASE("bridge: a taken port ends the bridge with the bind line, the rest goes on") {
    SOCKET blocker = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    BOOL exclusive = TRUE;
    setsockopt(blocker, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&exclusive), sizeof exclusive);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(47651);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    REQUIRE(bind(blocker, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0);
    REQUIRE(listen(blocker, 1) == 0);

    cef_initialize(&fakeHostApi);
    REQUIRE(WaitForSingleObject(threads.bridgeThread, 5000) == WAIT_OBJECT_0);
    // An address held exclusively is refused with WSAEACCES, one in use with WSAEADDRINUSE.
    CHECK((countLogMessage("[BRIDGE] bind(127.0.0.1:47651) failed. WSA=10013") +
           countLogMessage("[BRIDGE] bind(127.0.0.1:47651) failed. WSA=10048")) == 1);
    CHECK(countLogMessage(LISTENING) == 0);
    CHECK(lifecycle.initialized.load() == 1);
    cef_samp_mainloop();
    cef_quit();
    CHECK(countLogMessage(STOPPED) == 0);
    closesocket(blocker);
}

namespace {

int statusOf(const std::string& answer) {
    return answer.size() > 12 ? atoi(answer.substr(9, 3).c_str()) : 0;
}

} // namespace

TEST_CASE("bridge: every route's answer and effect through real sockets") {
    startBridge();
    const char* const OK = "{\"ok\":true}";
    const char* const REFUSED = "{\"ok\":false}";
    const char* const UNKNOWN = "{\"ok\":false,\"error\":\"unknown action\"}";
    const char* const NOT_FOUND = "{\"ok\":false,\"error\":\"not found\"}";
    const char* const FORBIDDEN = "{\"ok\":false,\"error\":\"forbidden\",\"reason\":\"origin not allowed\"}";
    struct Row { std::string request; int status; std::string body; int queuedKind; int value; };
    const Row rows[] = {
        {"OPTIONS /nowhere HTTP/1.1\r\n\r\n", 200, "OK", 0, 0},
        {"GET /State HTTP/1.1\r\n\r\n", 404, NOT_FOUND, 0, 0},
        {"GET /state/ HTTP/1.1\r\n\r\n", 404, NOT_FOUND, 0, 0},
        {"GET /?x=1 HTTP/1.1\r\n\r\n", 404, NOT_FOUND, 0, 0},
        {"POST /action?name=continue HTTP/1.1\r\n\r\n", 400, REFUSED, 0, 0},
        {"get /state HTTP/1.1\r\n\r\n", 400, REFUSED, 0, 0},
        {"GET\r\n\r\n", 400, REFUSED, 0, 0},
        {"GET /action HTTP/1.1\r\n\r\n", 400, UNKNOWN, 0, 0},
        {"GET /action?name=CONTINUE HTTP/1.1\r\n\r\n", 400, UNKNOWN, 0, 0},
        {"GET /action?name=continue&name=exit HTTP/1.1\r\n\r\n", 200, OK, CONTINUE, 0},
        {"GET /action?name=map HTTP/1.1\r\n\r\n", 200, OK, MAP, 0},
        {"GET /action?name=exit HTTP/1.1\r\n\r\n", 200, OK, EXIT, 0},
        {"GET /action?name=reset_controls HTTP/1.1\r\n\r\n", 200, OK, RESET_CONTROLS, 0},
        {"GET /action?name=capture_on&type=2 HTTP/1.1\r\n\r\n", 200, OK, CAPTURE_ON, 2},
        {"GET /action?name=capture_on&type=x HTTP/1.1\r\n\r\n", 200, OK, CAPTURE_ON, 1},
        {"GET /action?name=capture_off HTTP/1.1\r\n\r\n", 200, OK, CAPTURE_OFF, 0},
        {"GET /action?name=loading_hide HTTP/1.1\r\n\r\n", 200, OK, LOADING_HIDE, 0},
        {"GET /action?name=enable_esc HTTP/1.1\r\n\r\n", 200, OK, 0, 0},
        {"GET /setting?name=hud&value= HTTP/1.1\r\n\r\n", 400, REFUSED, 0, 0},
        {"GET /setting?name=hud&value=abc HTTP/1.1\r\n\r\n", 200, OK, SETTING, 0},
        {"GET /setting?name=nosuch&value=1 HTTP/1.1\r\n\r\n", 200, OK, SETTING, 1},
        {"GET /bind?action=58&type=2&key=7 HTTP/1.1\r\n\r\n", 200, OK, BIND, 0},
        {"GET /bind?action=59&type=0&key=7 HTTP/1.1\r\n\r\n", 400, REFUSED, 0, 0},
        {"GET /bind?action=-1&type=0&key=7 HTTP/1.1\r\n\r\n", 400, REFUSED, 0, 0},
        {"GET /bind?action=3&type=3 HTTP/1.1\r\n\r\n", 400, REFUSED, 0, 0},
        {"GET /bind?action=3&type=1 HTTP/1.1\r\n\r\n", 200, OK, BIND, 0},
        {"GET /action?name=map HTTP/1.1\r\nX-Note: Origin: http://evil.example\r\n\r\n", 200, OK, MAP, 0},
        {"GET /action?name=map HTTP/1.1\r\nOrigin: http://tavrinui\r\n\r\n", 200, OK, MAP, 0},
        {"GET /action?name=map&secret=" + pageSecret() + " HTTP/1.1\r\nOrigin: file://\r\n\r\n", 200, OK, MAP, 0},
        {"OPTIONS /state HTTP/1.1\r\nOrigin: http://evil.example\r\n\r\n", 403, FORBIDDEN, 0, 0},
    };
    for (const Row& r : rows) {
        CAPTURE(r.request);
        std::string answer = httpExchange(r.request);
        CHECK(statusOf(answer) == r.status);
        CHECK(answerBody(answer) == r.body);
        BridgeCommand command;
        bool queued = takeCommand(&command);
        CHECK(queued == (r.queuedKind != 0));
        if (queued) {
            CHECK(command.kind == r.queuedKind);
            CHECK(command.value == (r.queuedKind == SETTING || r.queuedKind == CAPTURE_ON ? r.value : 0));
        }
        CHECK(queuedCount() == 0);
    }
    // The request lines as logged.
    httpExchange("GET /state HTTP/1.1\r\n\r\n");
    httpExchange("OPTIONS /action HTTP/1.1\r\nOrigin: null\r\n\r\n");
    httpExchange("GET /action?name=continue HTTP/1.1\r\n\r\n");
    httpExchange("\r\n\r\n");
    CHECK(countLogMessage("[BRIDGE] GET /state (origin=none)") == 1);
    CHECK(countLogMessage("[BRIDGE] OPTIONS /action (origin=null)") == 1);
    CHECK(countLogMessage("[BRIDGE] GET /action?name=continue (origin=none)") == 1);
    CHECK(countLogMessage("[BRIDGE]   (origin=none)") == 1);
    CHECK(countLogMessage("[BRIDGE] Setting applied: nosuch = 1") == 1);
    CHECK(countLogMessage("[BRIDGE] Setting applied: hud = 0") == 1);
    CHECK(countLogMessage("[BRIDGE] OPTIONS /state (origin=http://evil.example)") == 1);
    cef_quit();
}
