#include <doctest.h>

#include "http_client.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bridge/bridge.h"
#include "core/clock.h"
#include "core/command_queue.h"
#include "log/log_file.h"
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

const char* const TOOL = "X-TavrinUI-Client: tests\r\n";

// A tool's request: the header that says so goes right after the request line.
std::string asTool(const std::string& request) {
    size_t lineEnd = request.find("\r\n");
    return lineEnd == std::string::npos ? request : request.substr(0, lineEnd + 2) + TOOL + request.substr(lineEnd + 2);
}

// A socket of another program's, with this option on, bound to the bridge's address: true when
// the bind succeeded.
bool bindBridgePort(int option, SOCKET* made) {
    *made = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    BOOL on = TRUE;
    setsockopt(*made, SOL_SOCKET, option, reinterpret_cast<const char*>(&on), sizeof on);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(47651);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return bind(*made, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
}

int statusOf(const std::string& answer) {
    return answer.size() > 12 ? atoi(answer.substr(9, 3).c_str()) : 0;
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
    std::string answer = httpExchange(asTool("GET /state HTTP/1.1\r\nHost: 127.0.0.1:47651\r\n\r\n"));
    CHECK(answer.rfind("HTTP/1.1 200 OK\r\n", 0) == 0);
    CHECK(answerBody(answer) == readStateSnapshot());
    CHECK(answer.find("Access-Control-Allow-Origin") == std::string::npos);  // a tool's answer allows no page
    CHECK(countLogMessage("[BRIDGE] GET /state (origin=none)") == 1);

    // Without the tool header, a request with no Origin is refused, and the answer says what is missing.
    answer = httpExchange("GET /action?name=enable_esc HTTP/1.1\r\nUser-Agent: curl/8.0\r\n\r\n");
    CHECK(answer.rfind("HTTP/1.1 403 Forbidden\r\n", 0) == 0);
    CHECK(answerBody(answer) == "{\"ok\":false,\"error\":\"forbidden\",\"reason\":\"no accepted Origin and no X-TavrinUI-Client header\"}");
    CHECK(answer.find("Access-Control-Allow-Origin") == std::string::npos);
    CHECK(menu.escEnabled.load() == 0);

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

    answer = httpExchange(asTool("GET /action?name=enable_esc HTTP/1.1\r\n\r\n"));
    CHECK(menu.escEnabled.load() == 1);
    CHECK(queuedCount() == 0);

    // A foreign page may not even read that it was refused; a page served on this machine (ours,
    // misplaced) may read why. Neither gets anything of the state.
    answer = httpExchange("GET /state HTTP/1.1\r\nOrigin: http://evil.example\r\n\r\n");
    CHECK(answer.rfind("HTTP/1.1 403 Forbidden\r\n", 0) == 0);
    CHECK(answer.find("Access-Control-Allow-Origin") == std::string::npos);
    answer = httpExchange("GET /state HTTP/1.1\r\nOrigin: http://localhost:8000\r\n\r\n");
    CHECK(answer.find("Access-Control-Allow-Origin: http://localhost:8000\r\n") != std::string::npos);
    CHECK(answerBody(answer) == "{\"ok\":false,\"error\":\"forbidden\",\"reason\":\"origin not allowed\"}");
    const std::string refusals[] = {
        "GET /action?name=exit HTTP/1.1\r\nHost: rebound.example:47651\r\n" + std::string(TOOL) + "\r\n",
        "GET /action?name=exit HTTP/1.1\r\nSec-Fetch-Site: none\r\nSec-Fetch-Mode: navigate\r\n\r\n",
        "GET /action?name=exit HTTP/1.1\r\nOrigin: http://tavrinui\r\nOrigin: http://evil.example\r\n\r\n",
        // The bytes of an Origin field inside the target or another field's value are no Origin.
        "GET /action?name=exit&x=%0D%0AOrigin:%20http://tavrinui HTTP/1.1\r\nX-Note: Origin: http://tavrinui\r\n\r\n",
    };
    for (const std::string& request : refusals) {
        CAPTURE(request);
        answer = httpExchange(request);
        CHECK(answer.rfind("HTTP/1.1 403", 0) == 0);
        CHECK(answer.find("Access-Control-Allow-Origin: *") == std::string::npos);
        CHECK(queuedCount() == 0);
    }

    // A POST with a body: refused, and the rest of the body is drained.
    answer = httpExchange(asTool("POST /action?name=continue HTTP/1.1\r\nContent-Length: 5000\r\n\r\n" + std::string(5000, 'b')));
    CHECK(answer.rfind("HTTP/1.1 400 Bad Request\r\n", 0) == 0);
    CHECK(queuedCount() == 0);

    // A raw client's target with bytes that a viewer reads as a line break (U+2028, C1 NEL) or a
    // reversal (U+202E): the log holds them escaped, and its line cannot be mistaken for another.
    answer = httpExchange(asTool("GET /state?x=\xE2\x80\xA8[BRIDGE]\xC2\x85" "Action:\xE2\x80\xAE" "EXIT HTTP/1.1\r\n\r\n"));
    CHECK(statusOf(answer) == 200);
    CHECK(countLogMessage("[BRIDGE] GET /state?x=\\xE2\\x80\\xA8[BRIDGE]\\xC2\\x85" "Action:\\xE2\\x80\\xAE" "EXIT (origin=none)") == 1);
    std::string logged = readLogBytes();
    for (const char* raw : {"\xE2\x80\xA8", "\xC2\x85", "\xE2\x80\xAE"}) CHECK(logged.find(raw) == std::string::npos);

    // No other socket can take the port beside the plug-in, not even one that asks to share it.
    SOCKET rival = INVALID_SOCKET;
    CHECK_FALSE(bindBridgePort(SO_REUSEADDR, &rival));
    closesocket(rival);
    cef_quit();
    CHECK(countLogMessage(STOPPED) == 1);
}

TEST_CASE("bridge: a request is acted on only when its whole header block came in time") {
    startBridge();
    SOCKET s = connectBridge();
    REQUIRE(s != INVALID_SOCKET);
    send(s, "GET /sta", 8, 0);
    Sleep(150);
    std::string rest = std::string("te HTTP/1.1\r\n") + TOOL + "\r\n";
    send(s, rest.data(), (int)rest.size(), 0);
    std::string answer = receiveAll(s, 5000);
    closesocket(s);
    CHECK(answer.rfind("HTTP/1.1 200 OK\r\n", 0) == 0);
    CHECK(countLogMessage("[BRIDGE] GET /state (origin=none)") == 1);

    struct Row { std::string request; bool holdOpen; int status; std::string line; };
    const Row rows[] = {
        // A target past the read limit pushes every header out of it: the headers are never read.
        {"GET /action?name=exit&pad=" + std::string(9000, 'x') + " HTTP/1.1\r\n" + TOOL + "\r\n", false, 414,
         "[BRIDGE] Refused: target too long: GET /action?name=exit&pad=" + std::string(178, 'x') + "... (origin=none)"},
        {"GET /action?name=exit HTTP/1.1\r\n" + std::string(TOOL) + "X-Long: " + std::string(20000, 'x') + "\r\n\r\n", false, 431,
         "[BRIDGE] Refused: headers too large: GET /action?name=exit (origin=none)"},
        // A client that stops before its blank line, and one that waits without sending it.
        {"GET /action?name=exit HTTP/1.1\r\n" + std::string(TOOL), false, 400,
         "[BRIDGE] Refused: request cut short: GET /action?name=exit (origin=none)"},
        {"GET /action?name=map HTTP/1.1\r\n" + std::string(TOOL), true, 408,
         "[BRIDGE] Refused: request too slow: GET /action?name=map (origin=none)"},
    };
    for (const Row& r : rows) {
        CAPTURE(r.line);
        s = connectBridge();
        send(s, r.request.data(), (int)r.request.size(), 0);
        if (!r.holdOpen) shutdown(s, SD_SEND);
        answer = receiveAll(s, 8000);
        closesocket(s);
        CHECK(statusOf(answer) == r.status);
        CHECK(answer.find("Access-Control-Allow-Origin") == std::string::npos);
        CHECK(queuedCount() == 0);
        CHECK(countLogMessage(r.line) == 1);
    }

    // Pipelined: the second request on the connection is never acted on.
    answer = httpExchange(asTool("GET /state HTTP/1.1\r\n\r\n") + asTool("GET /action?name=exit HTTP/1.1\r\n\r\n"));
    CHECK(answer.rfind("HTTP/1.1 200 OK\r\n", 0) == 0);
    CHECK(answer.find("HTTP/1.1", 10) == std::string::npos);
    CHECK(queuedCount() == 0);

    // A silent client gets no answer and no log line, and does not keep the next one from being served.
    SOCKET silent = connectBridge();
    REQUIRE(silent != INVALID_SOCKET);
    answer = httpExchange(asTool("GET /state HTTP/1.1\r\n\r\n"), 10000);
    CHECK(answer.rfind("HTTP/1.1 200 OK\r\n", 0) == 0);
    CHECK(receiveAll(silent, 8000).empty());
    closesocket(silent);
    cef_quit();
}

namespace {

// Clients that hold connections the way a hostile page can: some trickle a byte now and then and
// never finish their headers, others connect and send nothing. Each reconnects once it is closed.
struct Crowd {
    std::vector<SOCKET> tricklers, idle;
    volatile LONG stop = 0;
    LONG reconnects = 0;
};

SOCKET connectNonBlocking() {
    SOCKET s = connectBridge();
    if (s != INVALID_SOCKET) {
        u_long on = 1;
        ioctlsocket(s, FIONBIO, &on);
    }
    return s;
}

// True when the server has closed the socket (or it failed).
bool closedByServer(SOCKET s) {
    char byte;
    int n = recv(s, &byte, 1, 0);
    return n == 0 || (n < 0 && WSAGetLastError() != WSAEWOULDBLOCK) || n > 0;
}

DWORD WINAPI runCrowd(LPVOID param) {
    Crowd* crowd = static_cast<Crowd*>(param);
    const char* opening = "GET /action?name=exit HTTP/1.1\r\nX-TavrinUI-Client: slow\r\nX-Pad: ";
    while (!crowd->stop) {
        for (SOCKET& s : crowd->tricklers) {
            if (s == INVALID_SOCKET || closedByServer(s)) {
                if (s != INVALID_SOCKET) closesocket(s);
                s = connectNonBlocking();
                InterlockedIncrement(&crowd->reconnects);
                if (s != INVALID_SOCKET) send(s, opening, (int)strlen(opening), 0);
            } else {
                send(s, "a", 1, 0);
            }
        }
        for (SOCKET& s : crowd->idle) {
            if (s == INVALID_SOCKET || closedByServer(s)) {
                if (s != INVALID_SOCKET) closesocket(s);
                s = connectNonBlocking();
                InterlockedIncrement(&crowd->reconnects);
            }
        }
        Sleep(200);
    }
    for (SOCKET s : crowd->tricklers) closesocket(s);
    for (SOCKET s : crowd->idle) closesocket(s);
    return 0;
}

} // namespace

TEST_CASE("bridge: slow and silent clients stall nobody, and lose their connections at the header deadline") {
    startBridge();
    Crowd crowd;
    crowd.tricklers.assign(32, INVALID_SOCKET);
    crowd.idle.assign(48, INVALID_SOCKET);
    HANDLE thread = CreateThread(nullptr, 0, runCrowd, &crowd, 0, nullptr);
    // Long enough for every trickler to pass its header deadline and be replaced.
    DWORD until = GetTickCount() + 4000;
    int polls = 0, answered = 0;
    while (GetTickCount() < until || polls < 20) {
        // Well under the 3 s that a slow client may hold its own connection: nobody waits behind one.
        std::string answer = httpExchange(asTool("GET /state HTTP/1.1\r\n\r\n"), 2000);
        ++polls;
        if (answerBody(answer) == readStateSnapshot()) ++answered;
    }
    InterlockedExchange(&crowd.stop, 1);
    WaitForSingleObject(thread, 10000);
    CloseHandle(thread);
    CHECK(answered == polls);
    // Each has been closed at its header deadline at least once, and connected again.
    CHECK(crowd.reconnects > 80);
    CHECK(queuedCount() == 0);
    cef_quit();
}

TEST_CASE("bridge: a crowd of idle connections is taken whole, and the oldest idle ones make room") {
    startBridge();
    // While the bridge does nothing at all, 300 clients connect at once and send nothing.
    Sleep(300);  // the bridge thread waits in its loop, holding nothing
    REQUIRE(SuspendThread(threads.bridgeThread) != (DWORD)-1);
    std::vector<SOCKET> idle;
    for (int i = 0; i < 300; ++i) {
        SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        u_long on = 1;
        ioctlsocket(s, FIONBIO, &on);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_port = htons(47651);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
        idle.push_back(s);
    }
    // The backlog holds them all: each handshake completes at once, none waits for its SYN to be
    // sent again a second later.
    size_t connected = 0;
    std::vector<bool> done(idle.size(), false);
    DWORD until = GetTickCount() + 900;
    while (connected < idle.size() && GetTickCount() < until) {
        fd_set writable;
        FD_ZERO(&writable);
        for (size_t i = 0; i < idle.size(); ++i)
            if (!done[i]) FD_SET(idle[i], &writable);
        timeval wait = {0, 50 * 1000};
        if (select(0, nullptr, &writable, nullptr, &wait) <= 0) continue;
        for (size_t i = 0; i < idle.size(); ++i)
            if (!done[i] && FD_ISSET(idle[i], &writable)) done[i] = true, ++connected;
    }
    ResumeThread(threads.bridgeThread);
    CHECK(connected == idle.size());
    // A tool is served beside them: its connection makes room among those of earlier turns.
    CHECK(answerBody(httpExchange(asTool("GET /state HTTP/1.1\r\n\r\n"), 2000)) == readStateSnapshot());
    // Those of the last turn have had a turn to send something since.
    Sleep(500);
    // Which the bridge has closed, all seen at one moment (a closed one is readable, an open idle one
    // is not), before any reaches its header deadline.
    fd_set readable;
    FD_ZERO(&readable);
    for (SOCKET s : idle) FD_SET(s, &readable);
    timeval now = {0, 0};
    REQUIRE(select(0, &readable, nullptr, nullptr, &now) != SOCKET_ERROR);
    std::vector<bool> closed;
    for (SOCKET s : idle) {
        closed.push_back(FD_ISSET(s, &readable) != 0);
        closesocket(s);
    }
    // Those closed are the oldest (a run from the first); at most 256 are left open.
    size_t firstOpen = 0;
    while (firstOpen < closed.size() && closed[firstOpen]) ++firstOpen;
    CHECK(firstOpen >= closed.size() - 256);
    for (size_t i = firstOpen; i < closed.size(); ++i) CHECK_FALSE(closed[i]);
    CHECK(queuedCount() == 0);
    cef_quit();
}

namespace {

struct Upload {
    SOCKET socket;
    size_t sent = 0;
};

// Sends a body as fast as the connection takes it, until the bridge closes the connection.
DWORD WINAPI sendBody(LPVOID param) {
    Upload* upload = static_cast<Upload*>(param);
    std::string chunk(64 * 1024, 'b');
    while (upload->sent < 64 * 1024 * 1024) {
        int n = send(upload->socket, chunk.data(), (int)chunk.size(), 0);
        if (n <= 0) break;
        upload->sent += (size_t)n;
    }
    return 0;
}

} // namespace

TEST_CASE("bridge: a client posting a large body gets its answer, and the bridge stops reading it") {
    startBridge();
    Upload upload;
    upload.socket = connectBridge();
    REQUIRE(upload.socket != INVALID_SOCKET);
    std::string head = asTool("POST /state HTTP/1.1\r\nContent-Length: 52428800\r\n\r\n");
    send(upload.socket, head.data(), (int)head.size(), 0);
    HANDLE sender = CreateThread(nullptr, 0, sendBody, &upload, 0, nullptr);
    // The answer comes while the body is still being sent, and is not destroyed by the close.
    DWORD timeout = 5000;
    setsockopt(upload.socket, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), sizeof timeout);
    std::string answer;
    char chunk[4096];
    while (answer.find("{\"ok\":false}") == std::string::npos) {
        int n = recv(upload.socket, chunk, sizeof chunk, 0);
        if (n <= 0) break;
        answer.append(chunk, (size_t)n);
    }
    CHECK(statusOf(answer) == 400);
    CHECK(answerBody(answer) == "{\"ok\":false}");
    // Others are served meanwhile.
    CHECK(answerBody(httpExchange(asTool("GET /state HTTP/1.1\r\n\r\n"), 2000)) == readStateSnapshot());
    // The bridge reads a bounded part of the body, then closes the connection: the sender stops
    // with most of the 50 MB unsent.
    CHECK(WaitForSingleObject(sender, 15000) == WAIT_OBJECT_0);
    CloseHandle(sender);
    CHECK(upload.sent < 16 * 1024 * 1024);
    closesocket(upload.socket);
    CHECK(queuedCount() == 0);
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
    CHECK(answerBody(httpExchange(asTool("GET /state HTTP/1.1\r\n\r\n"))) == readStateSnapshot());
    cef_quit();
}

TEST_CASE("bridge: a taken port is tried again in the background, logged once, and taken once it is free") {
    const char* const TRIED_AGAIN = "[BRIDGE] The port is tried again every 2 s; the pages reach no bridge until then.";
    SOCKET blocker = INVALID_SOCKET;
    REQUIRE(bindBridgePort(SO_EXCLUSIVEADDRUSE, &blocker));
    REQUIRE(listen(blocker, 1) == 0);

    cef_initialize(&fakeHostApi);
    // After a few seconds of quick tries the failure is logged, once however often it is tried.
    REQUIRE(waitForLogMessage(TRIED_AGAIN, 15000));
    Sleep(4500);
    // An address held exclusively is refused with WSAEACCES, one in use with WSAEADDRINUSE.
    CHECK((countLogMessage("[BRIDGE] bind(127.0.0.1:47651) failed. WSA=10013") +
           countLogMessage("[BRIDGE] bind(127.0.0.1:47651) failed. WSA=10048")) == 1);
    CHECK(countLogMessage(TRIED_AGAIN) == 1);
    CHECK(countLogMessage(LISTENING) == 0);
    CHECK(WaitForSingleObject(threads.bridgeThread, 0) == WAIT_TIMEOUT);
    CHECK(lifecycle.initialized.load() == 1);
    cef_samp_mainloop();  // the rest of the plug-in goes on

    closesocket(blocker);
    REQUIRE(waitForLogMessage(LISTENING, 5000));
    CHECK(answerBody(httpExchange(asTool("GET /state HTTP/1.1\r\n\r\n"))) == readStateSnapshot());
    cef_quit();
    CHECK(countLogMessage(STOPPED) == 1);

    // A stop while the bridge waits for its port ends it at once.
    REQUIRE(bindBridgePort(SO_EXCLUSIVEADDRUSE, &blocker));
    REQUIRE(listen(blocker, 1) == 0);
    cef_initialize(&fakeHostApi);
    Sleep(1000);
    DWORD before = GetTickCount();
    cef_quit();
    CHECK(GetTickCount() - before < 2200);
    CHECK(countLogMessage(STOPPED) == 1);
    CHECK(countLogMessage(LISTENING) == 0);
    closesocket(blocker);
}

TEST_CASE("bridge: every route's answer and effect through real sockets") {
    startBridge();
    const char* const OK = "{\"ok\":true}";
    const char* const REFUSED = "{\"ok\":false}";
    const char* const UNKNOWN = "{\"ok\":false,\"error\":\"unknown action\"}";
    const char* const NOT_FOUND = "{\"ok\":false,\"error\":\"not found\"}";
    const char* const FORBIDDEN = "{\"ok\":false,\"error\":\"forbidden\",\"reason\":\"origin not allowed\"}";
    struct Row { std::string request; int status; std::string body; int queuedKind; int value; };
    const Row rows[] = {
        {"OPTIONS /nowhere HTTP/1.1\r\nOrigin: http://tavrinui\r\n\r\n", 200, "OK", 0, 0},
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
        {"GET /setting?name=nosuch&value=1 HTTP/1.1\r\n\r\n", 400, "{\"ok\":false,\"error\":\"unknown setting\"}", 0, 0},
        {"GET /bind?action=58&type=2&key=7 HTTP/1.1\r\n\r\n", 200, OK, BIND, 0},
        {"GET /bind?action=59&type=0&key=7 HTTP/1.1\r\n\r\n", 400, REFUSED, 0, 0},
        {"GET /bind?action=-1&type=0&key=7 HTTP/1.1\r\n\r\n", 400, REFUSED, 0, 0},
        {"GET /bind?action=3&type=3 HTTP/1.1\r\n\r\n", 400, REFUSED, 0, 0},
        {"GET /bind?action=3&type=1 HTTP/1.1\r\n\r\n", 200, OK, BIND, 0},
        {"GET /action?name=map HTTP/1.1\r\nX-Note: Origin: http://evil.example\r\n\r\n", 200, OK, MAP, 0},  // a tool's field
        {"GET /action?name=map&secret=" + pageSecret() + " HTTP/1.1\r\nOrigin: http://tavrinui\r\n\r\n", 200, OK, MAP, 0},
        {"GET /action?name=map HTTP/1.1\r\nOrigin: http://tavrinui\r\n\r\n", 403,
         "{\"ok\":false,\"error\":\"forbidden\",\"reason\":\"host page without this run's secret\"}", 0, 0},
        {"GET /action?name=map&secret=" + pageSecret() + " HTTP/1.1\r\nOrigin: file://\r\n\r\n", 200, OK, MAP, 0},
        {"OPTIONS /state HTTP/1.1\r\nOrigin: http://evil.example\r\n\r\n", 403, FORBIDDEN, 0, 0},
    };
    for (const Row& r : rows) {
        CAPTURE(r.request);
        bool page = r.request.find("\r\nOrigin:") != std::string::npos;
        std::string answer = httpExchange(page ? r.request : asTool(r.request));
        CHECK(answer.find("Access-Control-Allow-Origin: *") == std::string::npos);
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
    httpExchange(asTool("GET /state HTTP/1.1\r\n\r\n"));
    httpExchange("OPTIONS /action HTTP/1.1\r\nOrigin: http://tavrinui\r\n\r\n");
    httpExchange(asTool("GET /action?name=continue HTTP/1.1\r\n\r\n"));
    httpExchange(asTool("\r\n\r\n"));
    CHECK(countLogMessage("[BRIDGE] GET /state (origin=none)") == 1);
    CHECK(countLogMessage("[BRIDGE] OPTIONS /action (origin=http://tavrinui)") == 1);
    CHECK(countLogMessage("[BRIDGE] GET /action?name=continue (origin=none)") == 1);
    CHECK(countLogMessage("[BRIDGE]   (origin=none)") == 1);
    CHECK(countLogMessage("[BRIDGE] GET /setting?name=nosuch&value=1 (origin=none)") == 1);
    CHECK(countLogMessage("[BRIDGE] Setting applied: nosuch = 1") == 0);  // an unknown name is not applied
    CHECK(countLogMessage("[BRIDGE] Setting applied: hud = 0") == 1);
    CHECK(countLogMessage("[BRIDGE] Refused: origin not allowed: OPTIONS /state (origin=http://evil.example)") == 1);
    cef_quit();
}

TEST_CASE("bridge: a flood of refusals keeps the log small") {
    startBridge();
    cef_quit();  // the requests below are handed over directly, as the bridge thread does
    resetLogFile();
    setTestClock(1000000);
    const std::string target = "/action?name=exit&pad=" + std::string(4096, 'x');
    const char* const browsers[] = {
        "Origin: http://evil.example\r\n",
        "Referer: http://evil.example/\r\nUser-Agent: Mozilla/5.0 HeadlessChrome/72.0.3617.0\r\n",
    };
    for (int i = 0; i < 10000; ++i) {
        std::string answer = handleRequest("GET " + target + " HTTP/1.1\r\n" + browsers[i % 2] + "\r\n").bytes;
        if (i < 2) CHECK(answer.rfind("HTTP/1.1 403", 0) == 0);
        advanceTestClock(1);
    }
    CHECK(queuedCount() == 0);
    CHECK(readLogBytes().size() <= 64 * 1024);
    // Each kind of refusal: its first line, cut short, then one line that counts the rest.
    std::vector<std::string> messages = logMessages();
    CHECK(messages.size() <= 3 * 2);
    CHECK(messages.front().size() < 400);
    advanceTestClock(10000);
    flushFoldedRefusals(false);
    CHECK(countLogMessage("[BRIDGE] (4999 more refused: origin not allowed)") == 1);
    CHECK(countLogMessage("[BRIDGE] (4999 more refused: no accepted Origin and no X-TavrinUI-Client header)") == 1);
    releaseTestClock();
}

TEST_CASE("bridge: a flood of accepted requests keeps the earlier history, and every line of an effect") {
    startBridge();
    cef_quit();  // the requests below are handed over directly, as the bridge thread does
    resetLogFile();
    logLine("[TEST] history");
    setTestClock(1000000);
    // A tool polls 200 times a second for 100 s, and a page reads and acts now and then.
    const int POLLS = 20000;
    for (int i = 0; i < POLLS; ++i) {
        CHECK(statusOf(handleRequest(asTool("GET /state HTTP/1.1\r\n\r\n")).bytes) == 200);
        if (i % 1000 == 0) {
            handleRequest("OPTIONS /action HTTP/1.1\r\nOrigin: http://tavrinui\r\n\r\n");
            handleRequest("GET /action?name=map&secret=" + pageSecret() + " HTTP/1.1\r\nOrigin: http://tavrinui\r\n\r\n");
        }
        advanceTestClock(5);
    }
    flushFoldedRefusals(true);
    releaseTestClock();
    CHECK(queuedCount() == POLLS / 1000);
    CHECK(countLogMessage("[TEST] history") == 1);
    // Every request that acted keeps its line and the line of what it did.
    CHECK(countLogMessage("[BRIDGE] GET /action?name=map (origin=http://tavrinui)") == POLLS / 1000);
    CHECK(countLogMessage("[BRIDGE] Action: MAP accepted") == POLLS / 1000);
    // The polls: one line, then one count, for each 10 s; every poll is in one or the other.
    int written = 0, counted = 0;
    for (const std::string& message : logMessages()) {
        if (message == "[BRIDGE] GET /state (origin=none)") ++written;
        int n = 0;
        if (sscanf(message.c_str(), "[BRIDGE] (%d more: ", &n) == 1 && message == "[BRIDGE] (" + std::to_string(n) + " more: GET /state (origin=none))")
            counted += n;
    }
    CHECK(written == 10);
    CHECK(written + counted == POLLS);
    // The page's preflight every 5 s: written once in each 10 s, the other counted.
    CHECK(countLogMessage("[BRIDGE] OPTIONS /action (origin=http://tavrinui)") == 10);
    CHECK(countLogMessage("[BRIDGE] (1 more: OPTIONS /action (origin=http://tavrinui))") == 10);
    // One line each was about 1 MB.
    CHECK(readLogBytes().size() < 8 * 1024);
    MESSAGE("log after the flood: " << readLogBytes().size() << " bytes");
}

namespace {

// An event stream's client: the answer's head and the events as they come.
struct StreamClient {
    SOCKET socket = INVALID_SOCKET;
    std::string received;

    bool open(const std::string& headers = TOOL) {
        socket = connectBridge();
        std::string request = "GET /events HTTP/1.1\r\n" + headers + "\r\n";
        return socket != INVALID_SOCKET && send(socket, request.data(), (int)request.size(), 0) > 0;
    }
    // One short read: false once the stream has ended (closed by the bridge, or failed).
    bool readSome() {
        DWORD timeout = 100;
        setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), sizeof timeout);
        char chunk[65536];
        int n = recv(socket, chunk, sizeof chunk, 0);
        if (n > 0) received.append(chunk, (size_t)n);
        return n > 0 || (n < 0 && WSAGetLastError() == WSAETIMEDOUT);
    }
    // Reads until `count` events have come in all (false when the time is up or the stream ended).
    bool waitForEvents(size_t count, int timeoutMs = 5000) {
        DWORD until = GetTickCount() + (DWORD)timeoutMs;
        while (events().size() < count)
            if (GetTickCount() >= until || !readSome()) return false;
        return true;
    }
    // True once the bridge has closed the stream (whatever was still on its way is read first).
    bool closedWithin(int timeoutMs) {
        DWORD until = GetTickCount() + (DWORD)timeoutMs;
        while (GetTickCount() < until)
            if (!readSome()) return true;
        return false;
    }
    // The data of every complete event after the head.
    std::vector<std::string> events() const {
        std::vector<std::string> found;
        size_t pos = received.find("\r\n\r\n");
        if (pos == std::string::npos) return found;
        pos += 4;
        for (;;) {
            size_t end = received.find("\n\n", pos);
            if (end == std::string::npos) break;
            std::string block = received.substr(pos, end - pos);
            if (block.rfind("data: ", 0) == 0) found.push_back(block.substr(6));
            pos = end + 2;
        }
        return found;
    }
    ~StreamClient() {
        if (socket != INVALID_SOCKET) closesocket(socket);
    }
};

} // namespace

TEST_CASE("bridge: event streams carry the state document as it changes") {
    startBridge();
    StreamClient page;
    REQUIRE(page.open("Origin: http://tavrinui\r\n"));
    REQUIRE(page.waitForEvents(1));
    CHECK(page.received.rfind("HTTP/1.1 200 OK\r\nContent-Type: text/event-stream; charset=utf-8\r\n"
                              "Access-Control-Allow-Origin: http://tavrinui\r\n", 0) == 0);
    CHECK(page.received.find("Content-Length") == std::string::npos);
    CHECK(page.events()[0] == readStateSnapshot());
    CHECK(countLogMessage("[BRIDGE] GET /events (origin=http://tavrinui)") == 1);

    // Nothing changes, nothing comes; the same document published again is no change either.
    publishStateSnapshot(readStateSnapshot());
    CHECK_FALSE(page.waitForEvents(2, 1000));
    std::string changed = "{\"supported\":false,\"menuOpen\":true}";
    publishStateSnapshot(changed);
    REQUIRE(page.waitForEvents(2));
    CHECK(page.events()[1] == changed);

    // An old-style page that polls is served beside the streams.
    CHECK(answerBody(httpExchange(asTool("GET /state HTTP/1.1\r\n\r\n"))) == changed);

    // A foreign page gets no stream.
    std::string refused = httpExchange("GET /events HTTP/1.1\r\nOrigin: http://evil.example\r\n\r\n");
    CHECK(refused.rfind("HTTP/1.1 403", 0) == 0);
    CHECK(refused.find(changed) == std::string::npos);

    // Eight streams at most: a ninth closes the oldest, and requests never take a stream's place.
    StreamClient more[8];
    for (StreamClient& stream : more) {
        REQUIRE(stream.open());
        REQUIRE(stream.waitForEvents(1));
    }
    CHECK(page.closedWithin(3000));
    for (int i = 0; i < 70; ++i) {
        SOCKET idle = connectBridge();
        closesocket(idle);
    }
    publishStateSnapshot("{\"supported\":false,\"menuOpen\":false}");
    for (StreamClient& stream : more) CHECK(stream.waitForEvents(2));

    // Every stream closes when the game quits.
    cef_quit();
    for (StreamClient& stream : more) CHECK(stream.closedWithin(3000));
}

TEST_CASE("bridge: a stream's cap counts what the system holds for a client that does not read") {
    startBridge();
    // A client with a small receive window: what it does not read stays on the bridge's side.
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    int small = 4096;
    setsockopt(s, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&small), sizeof small);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(47651);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    REQUIRE(connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0);
    std::string request = asTool("GET /events HTTP/1.1\r\n\r\n");
    send(s, request.data(), (int)request.size(), 0);
    DWORD until = GetTickCount() + 5000;
    while (threads.openStreams.load() == 0 && GetTickCount() < until) Sleep(20);
    REQUIRE(threads.openStreams.load() == 1);
    // Ever different documents of 4 KB, one at a time, until the bridge gives the stream up.
    size_t published = 0;
    for (int i = 0; i < 2000 && threads.openStreams.load() > 0; ++i) {
        std::string document = "{\"pad\":\"" + std::string(4096, (char)('a' + i % 26)) + std::to_string(i) + "\"}";
        publishStateSnapshot(document);
        published += document.size();
        Sleep(10);
    }
    CHECK(threads.openStreams.load() == 0);
    // Its own 64 KB queue, a small send buffer and the client's window: far from megabytes.
    CHECK(published < 512 * 1024);
    MESSAGE("published before the stream was closed: " << published << " bytes");
    closesocket(s);
    cef_quit();
}

TEST_CASE("bridge: a stream whose client stops reading is closed") {
    startBridge();
    StreamClient stuck;
    REQUIRE(stuck.open());
    REQUIRE(stuck.waitForEvents(1));
    // Large, ever different documents, until the socket's buffers are full and 64 KB wait unsent.
    for (int i = 0; i < 400; ++i) {
        publishStateSnapshot("{\"pad\":\"" + std::string(32 * 1024, (char)('a' + i % 26)) + std::to_string(i) + "\"}");
        Sleep(20);  // the bridge looks for a new document about once a frame
    }
    CHECK(stuck.closedWithin(20000));
    cef_quit();
}
