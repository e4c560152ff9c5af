#include "bridge/bridge.h"

#include <ws2tcpip.h>

#include <vector>

#include "bridge/routes.h"
#include "bridge/websocket.h"
#include "core/clock.h"
#include "core/plugin_state.h"
#include "log/log_file.h"

namespace {

// The backlog holds what arrives between two turns of the loop, which takes every pending
// connection at once: as large as the system allows, so that a crowd of idle connections never
// costs a well-behaved client a dropped SYN and its retransmit a second later.
const int BRIDGE_BACKLOG = SOMAXCONN;
const size_t RECV_CHUNK_SIZE = 2048;
// What a client sends after its request (a body, a stream's stray bytes) is read in large pieces.
const size_t DRAIN_CHUNK_SIZE = 64 * 1024;
const DWORD ACCEPT_RETRY_MS = 15;
// Each connection's own bounds: a slow or silent client loses only its own connection.
const uint64_t HEADER_DEADLINE_MS = 3000;   // from the accept to the blank line
const uint64_t SEND_DEADLINE_MS = 3000;     // a client that does not take its answer
const uint64_t DRAIN_PHASE_LIMIT_MS = 1200; // what a client sends after its answer is read and dropped
// Past this the bridge stops reading a client that keeps sending (a large body) and closes it when
// the drain time is up: its answer has had that time to be read before the close resets the
// connection, and a client that sends without end costs no more than this.
const size_t DRAIN_BYTE_LIMIT = 64 * 1024;
// Request connections open at once; past it the oldest idle one goes (see makeRoom). Those accepted
// in a turn may stay above it until the next turn has read what they sent. An idle connection held
// costs little; one closed to make room comes back at once when its client retries, and a crowd of
// such retries would keep the bridge busy closing them: the room holds a large crowd whole.
const size_t MAX_REQUEST_CONNECTIONS = 256;
// A bound on one turn's accepts; the backlog rarely holds more.
const size_t ACCEPTS_PER_TURN = 128;
// Event streams open at once, and the pages' channels, each counted apart; past it the oldest one
// that is not ours goes (a page or tool that showed no secret of this run), so that other pages
// crowding in never push out the plug-in's own.
const size_t MAX_STREAMS = 8;
const size_t MAX_CHANNELS = 8;
// Every socket of a turn (requests, newcomers, streams, channels and the listening socket) fits in
// one fd_set.
static_assert(MAX_REQUEST_CONNECTIONS + ACCEPTS_PER_TURN + MAX_STREAMS + MAX_CHANNELS + 1 <= FD_SETSIZE,
              "the bridge's sockets exceed FD_SETSIZE");
// A stream or channel whose client stops reading is closed rather than buffered without end: at
// this much of our own queue, with the system's send buffer kept small beside it.
const size_t STREAM_UNSENT_LIMIT = 64 * 1024;
const int STREAM_SEND_BUFFER = 16 * 1024;
const uint64_t STREAM_KEEP_ALIVE_MS = 15000;
// A channel's message is one request: its target is bounded far below this.
const size_t CHANNEL_MESSAGE_LIMIT = 4096;
// The loop looks at the stop flag and the folded refusals at least this often.
const uint64_t LOOP_SLICE_MS = 250;
// While a page follows the state, the loop looks for a new document this often: the game thread
// publishes without waking anyone, so publishing costs it no system call.
const uint64_t FOLLOW_SLICE_MS = 15;
// An exclusive port may stay unbindable for a moment after the last run's connections closed: it is
// tried again quickly for a few seconds, then every 2 s for as long as the plug-in runs.
const uint64_t BIND_QUICK_RETRY_MS = 5000;
const uint64_t BIND_QUICK_PAUSE_MS = 100;
const uint64_t BIND_RETRY_PAUSE_MS = 2000;
const DWORD STOP_CHECK_MS = 50;

enum ConnectionPhase { READING, WRITING, DRAINING, STREAMING, CHANNEL };

struct Connection {
    SOCKET socket = INVALID_SOCKET;
    uint64_t sequence = 0;  // accept order
    ConnectionPhase phase = READING;
    uint64_t deadline = 0;  // STREAMING, CHANNEL: when the next keep-alive is due
    std::string received;   // CHANNEL: frames not yet taken
    std::string answer;     // STREAMING, CHANNEL: what is queued and not yet sent
    size_t sent = 0;
    size_t drained = 0;
    int32_t version = 0;    // STREAMING, watching CHANNEL: the document version queued last
    bool ours = false;      // STREAMING, CHANNEL: its caller showed a secret of this run, or is a tool
    bool watching = false;  // CHANNEL: the page follows the state
    ChannelPeer peer;       // CHANNEL: who opened it
};

// Touched by the bridge thread only.
std::vector<Connection> connections;
uint64_t acceptCount = 0;
char drainChunk[DRAIN_CHUNK_SIZE];

// Closes the listening socket unless the stop path has taken it already.
void closeListenSocket() {
    SOCKET s = threads.listenSocket.exchange(INVALID_SOCKET);
    if (s != INVALID_SOCKET) closesocket(s);
}

void stopWinsock() {
    if (threads.winsockStarted) {
        WSACleanup();
        threads.winsockStarted = false;
    }
}

bool wouldBlock() {
    return WSAGetLastError() == WSAEWOULDBLOCK;
}

void setNonBlocking(SOCKET s) {
    u_long on = 1;
    ioctlsocket(s, FIONBIO, &on);
}

void closeConnection(Connection& c) {
    if (c.socket != INVALID_SOCKET) closesocket(c.socket);
    c.socket = INVALID_SOCKET;
}

void startDrain(Connection& c) {
    shutdown(c.socket, SD_SEND);
    c.phase = DRAINING;
    c.deadline = tickNow() + DRAIN_PHASE_LIMIT_MS;
    c.answer.clear();
    c.answer.shrink_to_fit();
}

// Sends what the socket takes now; the rest waits until it is writable again.
void sendMore(Connection& c) {
    while (c.sent < c.answer.size()) {
        int n = send(c.socket, c.answer.data() + c.sent, (int)(c.answer.size() - c.sent), 0);
        if (n > 0) {
            c.sent += (size_t)n;
            continue;
        }
        if (n < 0 && wouldBlock()) return;
        closeConnection(c);
        return;
    }
    if (c.phase == STREAMING || c.phase == CHANNEL) {
        c.answer.clear();
        c.sent = 0;
        return;
    }
    startDrain(c);
}

bool staysOpen(ConnectionPhase phase) {
    return phase == STREAMING || phase == CHANNEL;
}

size_t countOpen(bool streams) {
    size_t count = 0;
    for (const Connection& c : connections)
        if (c.socket != INVALID_SOCKET && staysOpen(c.phase) == streams) ++count;
    return count;
}

size_t countInPhase(ConnectionPhase phase) {
    size_t count = 0;
    for (const Connection& c : connections)
        if (c.socket != INVALID_SOCKET && c.phase == phase) ++count;
    return count;
}

// Makes room among the streams (or channels) for a newcomer: the oldest that is not ours goes; when
// all are ours, the oldest goes only for a newcomer that is ours too. False: the newcomer is refused.
bool makeRoomAmong(ConnectionPhase phase, bool newcomerIsOurs) {
    Connection* oldest = nullptr;
    Connection* oldestNotOurs = nullptr;
    for (Connection& c : connections) {
        if (c.socket == INVALID_SOCKET || c.phase != phase) continue;
        if (!oldest || c.sequence < oldest->sequence) oldest = &c;
        if (!c.ours && (!oldestNotOurs || c.sequence < oldestNotOurs->sequence)) oldestNotOurs = &c;
    }
    Connection* leaving = oldestNotOurs ? oldestNotOurs : newcomerIsOurs ? oldest : nullptr;
    if (leaving) closeConnection(*leaving);
    return leaving != nullptr;
}

// Queues bytes on a stream or channel; a client that has stopped reading loses it.
void queueOnStream(Connection& c, const std::string& bytes) {
    c.answer += bytes;
    c.deadline = tickNow() + STREAM_KEEP_ALIVE_MS;
    sendMore(c);
    if (c.socket != INVALID_SOCKET && c.answer.size() - c.sent > STREAM_UNSENT_LIMIT) closeConnection(c);
}

void answerConnection(Connection& c, const std::string& text, RequestEnd end) {
    BridgeAnswer answer = handleRequest(text, end);
    c.received.clear();
    c.received.shrink_to_fit();
    c.sent = 0;
    ConnectionPhase phase = answer.stream ? STREAMING : answer.channel ? CHANNEL : WRITING;
    // A new stream or channel makes room among its kind before it counts as one.
    size_t limit = phase == STREAMING ? MAX_STREAMS : MAX_CHANNELS;
    if (phase != WRITING && countInPhase(phase) >= limit && !makeRoomAmong(phase, answer.ours)) {
        closeConnection(c);
        return;
    }
    c.answer = std::move(answer.bytes);
    c.phase = phase;
    c.ours = answer.ours;
    // What a stream's or channel's client has not read yet stays mostly in our own queue, where its
    // cap sees it.
    if (phase != WRITING) setsockopt(c.socket, SOL_SOCKET, SO_SNDBUF, reinterpret_cast<const char*>(&STREAM_SEND_BUFFER), sizeof STREAM_SEND_BUFFER);
    c.version = answer.version;
    c.peer = std::move(answer.peer);
    c.deadline = tickNow() + (phase == WRITING ? SEND_DEADLINE_MS : STREAM_KEEP_ALIVE_MS);
    sendMore(c);
}

// A channel ends with a close frame (after what is queued), then as an answered request does.
void endChannel(Connection& c, uint16_t code) {
    c.answer = c.answer.substr(c.sent) + closeFrame(code);
    c.sent = 0;
    c.received.clear();
    c.phase = WRITING;
    c.deadline = tickNow() + SEND_DEADLINE_MS;
    sendMore(c);
}

void startWatching(Connection& c) {
    c.watching = true;
    queueOnStream(c, serverFrame(WS_TEXT, channelStateMessage(readStateSnapshot(&c.version))));
}

// Every whole message the page has sent is carried out in order, each answered on the channel.
void takeChannelMessages(Connection& c) {
    WebSocketFrame frame;
    while (c.socket != INVALID_SOCKET && c.phase == CHANNEL) {
        FrameRead read = takeClientFrame(c.received, CHANNEL_MESSAGE_LIMIT, &frame);
        if (read == FRAME_INCOMPLETE) return;
        if (read != FRAME_READY) return endChannel(c, read == FRAME_TOO_LARGE ? 1009 : 1002);
        if (frame.opcode == WS_PING) {
            queueOnStream(c, serverFrame(WS_PONG, frame.payload));
        } else if (frame.opcode == WS_CLOSE) {
            return endChannel(c, 1000);
        } else if (frame.opcode != WS_PONG) {
            // Pages send each message whole, as text.
            if (frame.opcode != WS_TEXT || !frame.final) return endChannel(c, 1003);
            ChannelReply reply = handleChannelMessage(c.peer, frame.payload);
            if (reply.bad) return endChannel(c, 1008);
            if (reply.unwatch) c.watching = false;
            if (!reply.text.empty()) queueOnStream(c, serverFrame(WS_TEXT, reply.text));
            if (reply.watch && c.socket != INVALID_SOCKET) startWatching(c);
        }
    }
}

void readOnChannel(Connection& c) {
    char chunk[RECV_CHUNK_SIZE];
    // A few chunks a turn: a page that sends without pause holds up no other connection.
    for (int turns = 0; turns < 4; ++turns) {
        int n = recv(c.socket, chunk, (int)sizeof chunk, 0);
        if (n < 0 && wouldBlock()) break;
        if (n <= 0) {
            closeConnection(c);
            return;
        }
        c.received.append(chunk, (size_t)n);
    }
    takeChannelMessages(c);
}

// A stream's client sends nothing more; whatever it sends is dropped, and its close ends the stream.
void readOnStream(Connection& c) {
    for (int turns = 0; turns < 4; ++turns) {
        int n = recv(c.socket, drainChunk, (int)sizeof drainChunk, 0);
        if (n < 0 && wouldBlock()) return;
        if (n <= 0) {
            closeConnection(c);
            return;
        }
    }
}

bool follows(const Connection& c) {
    return c.socket != INVALID_SOCKET && (c.phase == STREAMING || (c.phase == CHANNEL && c.watching));
}

// Every stream and watching channel behind the published document gets it, read once for all.
void sendNewDocument() {
    int32_t latest = handOff.snapshotVersion.load();
    std::string document, event, frame;
    int32_t version = latest;
    for (Connection& c : connections) {
        if (!follows(c) || c.version == latest) continue;
        if (document.empty()) document = readStateSnapshot(&version);
        std::string& bytes = c.phase == STREAMING ? event : frame;
        if (bytes.empty()) bytes = c.phase == STREAMING ? streamEvent(document) : serverFrame(WS_TEXT, channelStateMessage(document));
        c.version = version;
        queueOnStream(c, bytes);
    }
}

void readRequest(Connection& c) {
    char chunk[RECV_CHUNK_SIZE];
    for (;;) {
        int n = recv(c.socket, chunk, (int)sizeof chunk, 0);
        if (n < 0 && wouldBlock()) return;
        if (n <= 0) {
            // The client gave up: nothing to answer, or what it sent was never a whole request.
            if (n == 0 && !c.received.empty()) answerConnection(c, c.received, REQUEST_CUT_SHORT);
            else closeConnection(c);
            return;
        }
        // Room for an ordinary request at its first bytes: an idle connection holds none.
        if (c.received.empty()) c.received.reserve(RECV_CHUNK_SIZE);
        c.received.append(chunk, (size_t)n);
        size_t blockEnd = headerBlockEnd(c.received);
        if (blockEnd != std::string::npos && blockEnd <= REQUEST_READ_LIMIT) {
            // One request per connection: whatever came after its blank line is never acted on.
            answerConnection(c, c.received.substr(0, blockEnd), REQUEST_COMPLETE);
            return;
        }
        if (c.received.size() >= REQUEST_READ_LIMIT) {
            answerConnection(c, c.received.substr(0, REQUEST_READ_LIMIT), REQUEST_OVER_LIMIT);
            return;
        }
    }
}

// Reads and drops what the client still sends, until it closes its side. One that sends more than
// DRAIN_BYTE_LIMIT is no longer read (waitsForRead) and is closed when its drain time is up.
void drainMore(Connection& c) {
    while (c.drained < DRAIN_BYTE_LIMIT) {
        int n = recv(c.socket, drainChunk, (int)sizeof drainChunk, 0);
        if (n < 0 && wouldBlock()) return;
        if (n <= 0) {
            closeConnection(c);
            return;
        }
        c.drained += (size_t)n;
    }
}

// Whether the loop waits for the connection's bytes: not while its answer is being written, nor
// once a draining client has sent more than the bridge reads.
bool waitsForRead(const Connection& c) {
    return c.phase != WRITING && !(c.phase == DRAINING && c.drained >= DRAIN_BYTE_LIMIT);
}

void passDeadline(Connection& c) {
    if (c.phase == STREAMING) queueOnStream(c, STREAM_KEEP_ALIVE);
    else if (c.phase == CHANNEL) queueOnStream(c, serverFrame(WS_PING, std::string()));
    else if (c.phase == READING && !c.received.empty()) answerConnection(c, c.received, REQUEST_TIMED_OUT);
    else closeConnection(c);
}

// Which connection goes first when there are too many: the one that has sent nothing (idle or
// half-open), then one whose answer is sent (it is only waiting for the client's close), then one
// still sending its headers. None while its answer is being written.
int closingRank(const Connection& c) {
    if (c.phase == READING) return c.received.empty() ? 0 : 2;
    return c.phase == DRAINING ? 1 : -1;
}

// Closes request connections, by rank and the oldest first, until at most MAX_REQUEST_CONNECTIONS
// are open. Those accepted from `keepFrom` on are left alone: they have not yet had a turn in
// which to send their request.
void makeRoom(uint64_t keepFrom) {
    size_t open = countOpen(false);
    while (open > MAX_REQUEST_CONNECTIONS) {
        Connection* first = nullptr;
        int firstRank = 0;
        for (Connection& c : connections) {
            if (c.socket == INVALID_SOCKET || c.phase == STREAMING || c.sequence >= keepFrom) continue;
            int rank = closingRank(c);
            if (rank >= 0 && (!first || rank < firstRank || (rank == firstRank && c.sequence < first->sequence))) {
                first = &c;
                firstRank = rank;
            }
        }
        if (!first) return;
        closeConnection(*first);
        --open;
    }
}

void removeClosed() {
    size_t kept = 0;
    for (size_t i = 0; i < connections.size(); ++i) {
        if (connections[i].socket == INVALID_SOCKET) continue;
        // A string moved onto itself may come out empty.
        if (kept != i) connections[kept] = std::move(connections[i]);
        ++kept;
    }
    connections.resize(kept);
}

// Takes every connection waiting in the backlog (up to ACCEPTS_PER_TURN), so that none waits for
// a retransmitted SYN. Each is read at once: a request that came with its connection is answered
// before anything else happens to it. Past MAX_REQUEST_CONNECTIONS the oldest idle connections of
// earlier turns are closed; this turn's get the next turn to send their request (serveOnce trims
// them then).
void acceptPending(SOCKET listening) {
    uint64_t firstOfTurn = acceptCount + 1;
    for (size_t taken = 0; taken < ACCEPTS_PER_TURN; ++taken) {
        sockaddr_in peer;
        int peerLength = sizeof peer;
        SOCKET client = accept(listening, reinterpret_cast<sockaddr*>(&peer), &peerLength);
        if (client == INVALID_SOCKET) break;
        if (countOpen(false) >= MAX_REQUEST_CONNECTIONS + ACCEPTS_PER_TURN) {
            // Every older connection is busy writing its answer.
            closesocket(client);
            continue;
        }
        setNonBlocking(client);
        Connection c;
        c.socket = client;
        c.sequence = ++acceptCount;
        c.deadline = tickNow() + HEADER_DEADLINE_MS;
        connections.push_back(std::move(c));
        readRequest(connections.back());
    }
    makeRoom(firstOfTurn);
}

// One turn: waits until a socket is ready, a deadline is near or the slice is over, then serves
// what is ready. False when the wait itself failed (the stop path closed the listening socket).
bool serveOnce(SOCKET listening) {
    fd_set readable, writable;
    FD_ZERO(&readable);
    FD_ZERO(&writable);
    FD_SET(listening, &readable);
    uint64_t now = tickNow();
    uint64_t wait = LOOP_SLICE_MS;
    for (const Connection& c : connections) {
        bool pending = c.sent < c.answer.size();
        if (follows(c) && wait > FOLLOW_SLICE_MS) wait = FOLLOW_SLICE_MS;
        if (c.phase == WRITING || (staysOpen(c.phase) && pending)) FD_SET(c.socket, &writable);
        if (waitsForRead(c)) FD_SET(c.socket, &readable);
        uint64_t left = c.deadline <= now ? 0 : c.deadline - now;
        if (left < wait) wait = left;
    }
    timeval timeout = {0, (long)wait * 1000};
    int ready = select(0, &readable, &writable, nullptr, &timeout);
    if (ready == SOCKET_ERROR) return false;

    // Those already open first: what they sent is read before newcomers may push them out.
    for (Connection& c : connections) {
        if (c.socket == INVALID_SOCKET) continue;
        bool canRead = FD_ISSET(c.socket, &readable), canWrite = FD_ISSET(c.socket, &writable);
        if (c.phase == WRITING && canWrite) sendMore(c);
        else if (c.phase == READING && canRead) readRequest(c);
        else if (c.phase == DRAINING && canRead) drainMore(c);
        else if (c.phase == STREAMING && canRead) readOnStream(c);
        else if (c.phase == CHANNEL && canRead) readOnChannel(c);
        if (c.socket != INVALID_SOCKET && staysOpen(c.phase) && canWrite) sendMore(c);
        if (c.socket != INVALID_SOCKET && tickNow() >= c.deadline) passDeadline(c);
    }
    // Those accepted past the cap in the last turn have had this one to send their request.
    makeRoom(acceptCount + 1);
    if (ready > 0 && FD_ISSET(listening, &readable)) acceptPending(listening);
    sendNewDocument();
    removeClosed();
    threads.openStreams.store(static_cast<int>(countInPhase(STREAMING)));
    flushFoldedRefusals(false);
    return true;
}

void closeAllConnections() {
    for (Connection& c : connections) closeConnection(c);
    connections.clear();
    threads.openStreams.store(0);
}

DWORD stopBridge() {
    closeAllConnections();
    flushFoldedRefusals(true);
    closeListenSocket();
    stopWinsock();
    logLine("[BRIDGE] HTTP bridge stopped.");
    return 0;
}

// Sleeps `ms` in short steps; false as soon as a stop is requested.
bool pauseUnlessStopped(uint64_t ms) {
    uint64_t until = tickNow() + ms;
    while (!lifecycle.stopRequested.load()) {
        uint64_t now = tickNow();
        if (now >= until) return true;
        Sleep((DWORD)(until - now < STOP_CHECK_MS ? until - now : STOP_CHECK_MS));
    }
    return false;
}

// A socket bound to 127.0.0.1:47651 for this process alone. A port that the last run or another
// program holds is tried again, every 100 ms for a few seconds, then every 2 s for as long as the
// plug-in runs; the failure is logged once, when the slower pace begins. INVALID_SOCKET when a stop
// came first, or when no socket could be made (logged). The socket is not published before it is
// bound: the stop path never closes a handle under a bind that is still trying.
SOCKET bindWhenFree() {
    SOCKET listening = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (listening == INVALID_SOCKET) {
        logLine("[BRIDGE] socket() failed.");
        return INVALID_SOCKET;
    }
    // No other program may bind the port beside the plug-in and take its pages' requests.
    int exclusive = 1;
    setsockopt(listening, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&exclusive), sizeof exclusive);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(BRIDGE_PORT);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    uint64_t quickUntil = tickNow() + BIND_QUICK_RETRY_MS;
    bool told = false;
    for (;;) {
        if (bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address) != SOCKET_ERROR) return listening;
        int error = WSAGetLastError();
        bool quick = tickNow() < quickUntil;
        if (!quick && !told) {
            logLine("[BRIDGE] bind(127.0.0.1:" + std::to_string(BRIDGE_PORT) + ") failed. WSA=" + std::to_string(error));
            logLine("[BRIDGE] The port is tried again every 2 s; the pages reach no bridge until then.");
            told = true;
        }
        if (!pauseUnlessStopped(quick ? BIND_QUICK_PAUSE_MS : BIND_RETRY_PAUSE_MS)) {
            closesocket(listening);
            return INVALID_SOCKET;
        }
    }
}

} // namespace

DWORD WINAPI bridgeThreadMain(LPVOID) {
    WSADATA data;
    int started = WSAStartup(MAKEWORD(2, 2), &data);
    if (started != 0) {
        logLine("[BRIDGE] WSAStartup failed: " + std::to_string(started));
        return 0;
    }
    threads.winsockStarted = true;

    SOCKET listening = bindWhenFree();
    if (listening == INVALID_SOCKET && lifecycle.stopRequested.load()) return stopBridge();
    if (listening == INVALID_SOCKET) {
        stopWinsock();
        return 0;
    }
    // A stop that came before this found no socket to close: the loop below sees the stop instead.
    threads.listenSocket.store(listening);
    bool listened = listen(listening, BRIDGE_BACKLOG) != SOCKET_ERROR;
    if (!listened && lifecycle.stopRequested.load()) return stopBridge();
    if (!listened) {
        logLine("[BRIDGE] listen() failed.");
        closeListenSocket();
        stopWinsock();
        return 0;
    }
    setNonBlocking(listening);
    logLine("[BRIDGE] Listening on http://127.0.0.1:47651");

    while (!lifecycle.stopRequested.load()) {
        if (!serveOnce(listening) && !lifecycle.stopRequested.load()) Sleep(ACCEPT_RETRY_MS);
    }
    return stopBridge();
}
