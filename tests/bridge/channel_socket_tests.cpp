// The pages' WebSocket channel through real sockets: the handshake, requests and their answers,
// the state documents, who may change what, and the channel's bounds.
#include <doctest.h>

#include "http_client.h"

#include <string>
#include <vector>

#include "bridge/bridge.h"
#include "bridge/websocket.h"
#include "core/command_queue.h"
#include "core/page_secret.h"
#include "core/plugin_state.h"
#include "fake_host.h"
#include "log_reader.h"
#include "plugin/exports.h"

namespace {

// The upgrade lines go after the caller's own headers and before the closing blank line; the key
// is fixed, so the first test can compare the answer's Sec-WebSocket-Accept with a constant.
const char* const HANDSHAKE = "Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Version: 13\r\n"
                              "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n";

// Stops a bridge left running by an earlier test so initialization starts fresh, waits for the
// listening line before anything connects, and drains stale commands so each test's queue counts
// start at zero.
void startBridgeForChannels() {
    if (lifecycle.initialized.load()) cef_quit();
    cef_initialize(&fakeHostApi);
    REQUIRE(waitForLogMessage("[BRIDGE] Listening on http://127.0.0.1:47651"));
    // Commands queued before this test would otherwise be counted by the checks that follow.
    BridgeCommand stale;
    while (takeCommand(&stale)) {}
}

// Drains the whole queue and returns how many commands it took, so a second call right after
// returns 0 unless new commands arrive.
int takeQueued() {
    int count = 0;
    BridgeCommand command;
    while (takeCommand(&command)) ++count;
    return count;
}

struct Frame {
    // Stays -1 when no whole frame arrived before the deadline; callers test for it.
    int opcode = -1;
    std::string payload;
};

// A page's channel as a browser holds it: masked frames out, the bridge's frames in.
struct ChannelClient {
    // Stays INVALID_SOCKET when the connect failed; the destructor closes the socket only when it
    // is valid.
    SOCKET socket = INVALID_SOCKET;
    std::string head;      // the handshake's answer
    std::string buffered;  // frames received and not yet taken
    // Set once recv reports the peer's close or any error other than the read timeout; readSome
    // then returns false for good.
    bool ended = false;

    // True when the bridge switched protocols.
    bool open(const std::string& headers, const std::string& target = "/channel") {
        socket = connectBridge();
        // Request line, Host, the caller's headers, then the upgrade lines; the final blank line
        // ends the header block.
        std::string request = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:47651\r\n" + headers + HANDSHAKE + "\r\n";
        // A failed connect or send gives false before anything is read.
        if (socket == INVALID_SOCKET || send(socket, request.data(), (int)request.size(), 0) <= 0) return false;
        // The whole handshake gets five seconds, spent in readSome's 100 ms slices.
        DWORD until = GetTickCount() + 5000;
        // Stops once readSome has found the header block, the deadline passes or the connection
        // ends.
        while (head.find("\r\n\r\n") == std::string::npos && GetTickCount() < until && readSome()) {}
        size_t blank = buffered.find("\r\n\r\n");
        if (blank == std::string::npos) return false;
        // The head is cut from buffered again so that frame bytes that came in the same read as
        // the answer stay in buffered for next().
        head = buffered.substr(0, blank + 4);
        buffered.erase(0, blank + 4);
        // Only a 101 answer counts; on a refusal head still holds the status line (such as 403),
        // which the refusal test checks.
        return head.rfind("HTTP/1.1 101 ", 0) == 0;
    }
    bool readSome() {
        DWORD timeout = 100;
        // Set before every read so recv blocks at most 100 ms; the resulting WSAETIMEDOUT is not
        // treated as an end.
        setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), sizeof timeout);
        char chunk[65536];
        int n = recv(socket, chunk, sizeof chunk, 0);
        if (n > 0) buffered.append(chunk, (size_t)n);
        // n == 0 is the peer's orderly close; any other failure also ends the channel.
        if (n == 0 || (n < 0 && WSAGetLastError() != WSAETIMEDOUT)) ended = true;
        // Head is filled only the first time the blank line shows up.
        if (head.empty() && buffered.find("\r\n\r\n") != std::string::npos) head = buffered.substr(0, buffered.find("\r\n\r\n") + 4);
        return !ended;
    }
    // The first byte is sent as given: FIN and opcode, so 0x81 is a whole text frame, 0x01 a first
    // piece, 0x82 binary, 0x88 close, 0x89 ping.
    void sendFrame(uint8_t first, const std::string& payload) {
        std::string frame(1, (char)first);
        size_t n = payload.size();
        // Lengths up to 125 fit the seven-bit field; others use marker 126 and two big-endian
        // bytes, so 5000 becomes 0xFE 0x13 0x88. Only lengths up to 65535 are encoded. The 0x80
        // bit marks the frame masked.
        if (n < 126) {
            frame += (char)(0x80 | n);
        } else {
            frame += (char)(0x80 | 126);
            frame += (char)(n >> 8);
            frame += (char)(n & 0xFF);
        }
        const char mask[4] = {0x37, 0x5A, 0x01, 0x7E};
        frame.append(mask, 4);
        // Each payload byte is XORed with mask byte i % 4.
        for (size_t i = 0; i < n; ++i) frame += (char)(payload[i] ^ mask[i % 4]);
        send(socket, frame.data(), (int)frame.size(), 0);
    }
    // One whole text frame holding the message.
    void say(const std::string& message) { sendFrame(0x81, message); }
    // The next whole frame from the bridge; opcode -1 when none came in time.
    Frame next(int timeoutMs = 5000) {
        DWORD until = GetTickCount() + (DWORD)timeoutMs;
        for (;;) {
            Frame frame;
            // Frames from the bridge are read as unmasked: the payload follows the length bytes
            // directly.
            const unsigned char* b = reinterpret_cast<const unsigned char*>(buffered.data());
            if (buffered.size() >= 2) {
                size_t length = b[1] & 0x7F, header = 2;
                // For marker 127 only the low four of the eight length bytes are read.
                if (length == 126 && buffered.size() >= 4) length = (size_t)b[2] << 8 | b[3], header = 4;
                else if (length == 127 && buffered.size() >= 10) length = (size_t)b[6] << 24 | (size_t)b[7] << 16 | (size_t)b[8] << 8 | b[9], header = 10;
                // While the extended length bytes are still missing, the length stays at the
                // marker value, which asks for more bytes than are buffered, so the loop reads
                // again.
                if ((b[1] & 0x7F) < 126 || buffered.size() >= header) {
                    // A frame is taken only when all of its bytes are buffered, and exactly those
                    // bytes are removed.
                    if (buffered.size() >= header + length) {
                        frame.opcode = b[0] & 0x0F;
                        frame.payload = buffered.substr(header, length);
                        buffered.erase(0, header + length);
                        return frame;
                    }
                }
            }
            // The deadline covers the whole call; on timeout or the connection's end the default
            // frame with opcode -1 comes back.
            if (GetTickCount() >= until || !readSome()) return frame;
        }
    }
    // The next text message (pings and pongs passed over).
    std::string nextText(int timeoutMs = 5000) {
        for (;;) {
            Frame frame = next(timeoutMs);
            // Other opcodes loop again, each call to next() getting the full timeout anew; a
            // timeout or a close frame gives the empty string.
            if (frame.opcode == WS_TEXT || frame.opcode < 0 || frame.opcode == WS_CLOSE) return frame.opcode == WS_TEXT ? frame.payload : std::string();
        }
    }
    // True once the bridge has closed the channel (a close frame or the connection's end).
    bool closedWithin(int timeoutMs) {
        DWORD until = GetTickCount() + (DWORD)timeoutMs;
        while (GetTickCount() < until) {
            // Polls in 100 ms steps and discards any frame that is not a close.
            Frame frame = next(100);
            if (frame.opcode == WS_CLOSE || ended) return true;
        }
        return false;
    }
    ~ChannelClient() {
        if (socket != INVALID_SOCKET) closesocket(socket);
    }
};

// A pushed state document wraps the snapshot under "state", with no id or status, unlike a
// request's answer.
std::string stateMessage() {
    return "{\"state\":" + readStateSnapshot() + "}";
}

} // namespace

TEST_CASE("channel: requests and their answers, the state as it changes, and the log as for connections") {
    startBridgeForChannels();
    ChannelClient page;
    // The null origin with this run's page secret is the plug-in's own page, the case that may
    // both read and change.
    REQUIRE(page.open("Origin: null\r\n", "/channel?secret=" + pageSecret()));
    // The expected accept value follows from the fixed key in HANDSHAKE.
    CHECK(page.head.find("\r\nSec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n") != std::string::npos);
    CHECK(countLogMessage("[BRIDGE] GET /channel (origin=null)") == 1);

    // Set first so the check after "continue" shows the action cleared it.
    menu.menuOpen = 1;
    // A request is "<id> <target>"; its answer repeats the id and adds status and body.
    page.say("1 /action?name=continue");
    CHECK(page.nextText() == "{\"id\":1,\"status\":200,\"body\":{\"ok\":true}}");
    CHECK(menu.menuOpen.load() == 0);
    BridgeCommand command;
    // Besides its answer, the action queues exactly one CONTINUE command.
    REQUIRE(takeCommand(&command));
    CHECK(command.kind == CONTINUE);
    CHECK(countLogMessage("[BRIDGE] GET /action?name=continue (origin=null)") == 1);
    CHECK(countLogMessage("[BRIDGE] Action: CONTINUE accepted") == 1);

    page.say("2 /state");
    CHECK(page.nextText() == "{\"id\":2,\"status\":200,\"body\":" + readStateSnapshot() + "}");
    // Action 99 gets 400.
    page.say("3 /bind?action=99&type=0&key=1");
    CHECK(page.nextText() == "{\"id\":3,\"status\":400,\"body\":{\"ok\":false}}");
    page.say("4 /nowhere");
    CHECK(page.nextText() == "{\"id\":4,\"status\":404,\"body\":{\"ok\":false,\"error\":\"not found\"}}");
    // Neither the refused bind nor the unknown path queued a command.
    CHECK(takeQueued() == 0);

    // Following the state: the document at once, then each change; nothing after "unwatch".
    page.say("5 /events");
    // The /events answer comes first, then the current document, before any change.
    CHECK(page.nextText() == "{\"id\":5,\"status\":200,\"body\":{\"ok\":true}}");
    CHECK(page.nextText() == stateMessage());
    CHECK(countLogMessage("[BRIDGE] GET /events (origin=null)") == 1);
    // Every publish reaches a channel that is watching.
    publishStateSnapshot("{\"supported\":false,\"menuOpen\":true}");
    CHECK(page.nextText() == "{\"state\":{\"supported\":false,\"menuOpen\":true}}");
    page.say("unwatch");
    publishStateSnapshot("{\"supported\":false,\"menuOpen\":false}");
    // After "unwatch" a one-second wait brings nothing, so nextText returns empty.
    CHECK(page.nextText(1000).empty());

    // A ping is answered; the secret never reaches the log.
    page.sendFrame(0x89, "are you there");
    // The pong carries the ping's payload back unchanged.
    Frame pong = page.next();
    CHECK(pong.opcode == WS_PONG);
    CHECK(pong.payload == "are you there");
    for (const std::string& line : logMessages()) CHECK(line.find(pageSecret()) == std::string::npos);

    // Closing: the bridge answers the close and ends the connection.
    page.sendFrame(0x88, std::string("\x03\xE8", 2));
    CHECK(page.closedWithin(3000));
    cef_quit();
}

TEST_CASE("channel: a page of the host's origin without the pause page's secret reads and changes nothing") {
    startBridgeForChannels();
    // mayChange tells which rows expect the actions to go through and which expect 403.
    struct Row { const char* name; std::string target; bool mayChange; };
    const Row rows[] = {
        {"no secret", "/channel", false},
        {"the HUD's secret", "/channel?secret=" + viewSecret(), false},
        {"the pause page's secret", "/channel?secret=" + pageSecret(), true},
    };
    for (const Row& r : rows) {
        CAPTURE(r.name);
        ChannelClient page;
        // Every row uses the host's origin; only the secret in the target differs.
        REQUIRE(page.open("Origin: http://tavrinui\r\n", r.target));
        page.say("7 /state");
        // Reading the state is allowed in every row.
        CHECK(page.nextText().rfind("{\"id\":7,\"status\":200,\"body\":{", 0) == 0);
        // Set to 1 so the checks show whether back_off cleared it.
        menu.escBackDeclared = 1;
        page.say("8 /action?name=back_off");
        page.say("9 /action?name=exit");
        // Both requests are sent before either answer is read, so the answers come in request
        // order.
        std::string backOff = page.nextText(), exitAnswer = page.nextText();
        if (r.mayChange) {
            CHECK(backOff == "{\"id\":8,\"status\":200,\"body\":{\"ok\":true}}");
            CHECK(menu.escBackDeclared.load() == 0);
            // takeQueued also empties the queue, so the next row starts from zero.
            CHECK(takeQueued() == 1);
        } else {
            const std::string refused = "\"status\":403,\"body\":{\"ok\":false,\"error\":\"forbidden\",\"reason\":\"host page without this run's secret\"}}";
            CHECK(backOff == "{\"id\":8," + refused);
            CHECK(exitAnswer == "{\"id\":9," + refused);
            CHECK(menu.escBackDeclared.load() == 1);
            CHECK(takeQueued() == 0);
        }
    }
    CHECK(countLogMessage("[BRIDGE] Refused: host page without this run's secret: GET /action?name=back_off (origin=http://tavrinui)") == 1);
    cef_quit();
}

TEST_CASE("channel: what is not a page's channel is refused, and a channel keeps its bounds") {
    startBridgeForChannels();
    // A client waits for the handshake's answer before it sends a message: one sent with the
    // handshake is not acted on, as nothing after a request's blank line is.
    {
        // A raw socket, not ChannelClient, so nothing of the answer is read before the frame is
        // sent.
        SOCKET early = connectBridge();
        REQUIRE(early != INVALID_SOCKET);
        // FIN text frame, mask bit with length 18 (the length of "1 /action?name=map") and a zero
        // mask, so the payload bytes are sent as plain text.
        const char frame[] = {(char)0x81, (char)(0x80 | 18), 0, 0, 0, 0};  // "1 /action?name=map", mask 0
        std::string bytes = std::string("GET /channel HTTP/1.1\r\nX-TavrinUI-Client: tests\r\n") + HANDSHAKE + "\r\n" +
                            std::string(frame, sizeof frame) + "1 /action?name=map";
        send(early, bytes.data(), (int)bytes.size(), 0);
        // Gives the bridge a second to act on the frame if it would.
        Sleep(1000);
        closesocket(early);
        CHECK(takeQueued() == 0);
    }

    // A foreign page gets no channel, and nothing of the state.
    ChannelClient foreign;
    CHECK_FALSE(foreign.open("Origin: http://evil.example\r\n"));
    // The refusal answer is kept in head even though open returns false.
    CHECK(foreign.head.rfind("HTTP/1.1 403", 0) == 0);
    // No state document appears in the refused answer.
    CHECK(foreign.buffered.find("supported") == std::string::npos);

    // Each row is a single frame and the close code the bridge must send for it.
    struct Row { const char* name; uint8_t first; std::string payload; uint16_t code; };
    const Row rows[] = {
        {"not a message of the channel", 0x81, "hello", 1008},
        {"an id too long", 0x81, "1234567890 /state", 1008},
        {"a target with a blank", 0x81, "1 /state x", 1008},
        {"a target over its limit", 0x81, "1 /" + std::string(2100, 'a'), 1008},
        {"binary", 0x82, "1 /state", 1003},
        {"a message in pieces", 0x01, "1 /sta", 1003},
        {"a frame over the limit", 0x81, std::string(5000, 'x'), 1009},
    };
    for (const Row& r : rows) {
        CAPTURE(r.name);
        ChannelClient page;
        // These channels are opened with the client header instead of an Origin.
        REQUIRE(page.open("X-TavrinUI-Client: tests\r\n"));
        page.sendFrame(r.first, r.payload);
        Frame close = page.next();
        CHECK(close.opcode == WS_CLOSE);
        // The close payload must be exactly the code as two big-endian bytes, e.g. 1008 as 0x03
        // 0xF0, with no reason text.
        CHECK(close.payload == std::string(1, (char)(r.code >> 8)) + (char)(r.code & 0xFF));
        CHECK(page.closedWithin(3000));
    }
    CHECK(takeQueued() == 0);

    // Eight channels at most: a page's copies that showed no secret go first, and never push out
    // a channel of the plug-in's own pages.
    ChannelClient ours;
    REQUIRE(ours.open("Origin: null\r\n", "/channel?secret=" + pageSecret()));
    // Nine copies plus our channel make ten, two more than the limit of eight.
    std::vector<ChannelClient> copies(9);
    for (ChannelClient& copy : copies) REQUIRE(copy.open("Origin: http://tavrinui\r\n"));
    ours.say("1 /state");
    // Our channel still answers after the copies opened.
    CHECK_FALSE(ours.nextText().empty());
    // The two oldest copies are the ones closed.
    CHECK(copies[0].closedWithin(3000));
    CHECK(copies[1].closedWithin(3000));
    cef_quit();
}
