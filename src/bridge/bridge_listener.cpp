#include "bridge/bridge.h"

#include <ws2tcpip.h>

#include "bridge/routes.h"
#include "core/clock.h"
#include "core/plugin_state.h"
#include "log/log_file.h"

namespace {

const int BRIDGE_BACKLOG = 8;
const DWORD BRIDGE_IO_TIMEOUT_MS = 1200;
const size_t RECV_CHUNK_SIZE = 2048;
const size_t REQUEST_READ_LIMIT = 8192;
const size_t DRAIN_CHUNK_SIZE = 256;
const DWORD ACCEPT_RETRY_MS = 15;
// A client that trickles bytes may hold the single bridge thread only this long, and a drain
// takes at most this many bytes; a stop request cuts any wait short.
const uint64_t READ_PHASE_LIMIT_MS = 3000;
const uint64_t DRAIN_PHASE_LIMIT_MS = 1200;
const size_t DRAIN_BYTE_LIMIT = 64 * 1024;
const DWORD WAIT_SLICE_MS = 50;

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

// Waits until the socket has data (or the peer closed), in short slices so that a stop is seen
// at once. False on idle time-out, phase deadline or stop.
bool waitReadable(SOCKET client, uint64_t phaseEnd) {
    uint64_t idleEnd = tickNow() + BRIDGE_IO_TIMEOUT_MS;
    for (;;) {
        if (lifecycle.stopRequested.load()) return false;
        uint64_t now = tickNow();
        if (now >= idleEnd || now >= phaseEnd) return false;
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(client, &readable);
        timeval slice = {0, (long)WAIT_SLICE_MS * 1000};
        int ready = select(0, &readable, nullptr, nullptr, &slice);
        if (ready < 0) return false;
        if (ready > 0) return true;
    }
}

DWORD stopBridge() {
    closeListenSocket();
    stopWinsock();
    logLine("[BRIDGE] HTTP bridge stopped.");
    return 0;
}

void serveConnection(SOCKET client) {
    DWORD timeout = BRIDGE_IO_TIMEOUT_MS;
    setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), sizeof timeout);
    setsockopt(client, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&timeout), sizeof timeout);

    std::string request;
    request.reserve(RECV_CHUNK_SIZE);
    char chunk[RECV_CHUNK_SIZE];
    uint64_t readEnd = tickNow() + READ_PHASE_LIMIT_MS;
    while (waitReadable(client, readEnd)) {
        int n = recv(client, chunk, (int)sizeof chunk, 0);
        if (n <= 0) break;
        request.append(chunk, (size_t)n);
        if (request.size() >= 4 && request.find("\r\n\r\n") != std::string::npos) break;
        if (request.size() >= REQUEST_READ_LIMIT) break;
    }

    if (!request.empty()) handleRequest(client, request);
    shutdown(client, SD_SEND);

    char drain[DRAIN_CHUNK_SIZE];
    size_t drained = 0;
    uint64_t drainEnd = tickNow() + DRAIN_PHASE_LIMIT_MS;
    while (drained < DRAIN_BYTE_LIMIT && waitReadable(client, drainEnd)) {
        int n = recv(client, drain, (int)sizeof drain, 0);
        if (n <= 0) break;
        drained += (size_t)n;
    }
    closesocket(client);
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

    SOCKET listening = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (listening == INVALID_SOCKET) {
        logLine("[BRIDGE] socket() failed.");
        stopWinsock();
        return 0;
    }
    threads.listenSocket.store(listening);
    int reuse = 1;
    setsockopt(listening, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&reuse), sizeof reuse);

    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(BRIDGE_PORT);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool bound = bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address) != SOCKET_ERROR;
    // A stop during start-up closes the socket under us: that is a stop, not a failure.
    if (!bound && lifecycle.stopRequested.load()) return stopBridge();
    if (!bound) {
        int error = WSAGetLastError();
        logLine("[BRIDGE] bind(127.0.0.1:" + std::to_string(BRIDGE_PORT) + ") failed. WSA=" + std::to_string(error));
        closeListenSocket();
        stopWinsock();
        return 0;
    }
    bool listened = listen(listening, BRIDGE_BACKLOG) != SOCKET_ERROR;
    if (!listened && lifecycle.stopRequested.load()) return stopBridge();
    if (!listened) {
        logLine("[BRIDGE] listen() failed.");
        closeListenSocket();
        stopWinsock();
        return 0;
    }
    logLine("[BRIDGE] Listening on http://127.0.0.1:47651");

    if (!lifecycle.stopRequested.load()) {
        for (;;) {
            sockaddr_in peer;
            int peerLength = sizeof peer;
            SOCKET client = accept(listening, reinterpret_cast<sockaddr*>(&peer), &peerLength);
            if (client == INVALID_SOCKET) {
                if (lifecycle.stopRequested.load()) break;
                Sleep(ACCEPT_RETRY_MS);
            } else {
                serveConnection(client);
            }
            if (lifecycle.stopRequested.load()) break;
        }
    }

    return stopBridge();
}
