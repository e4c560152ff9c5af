/*
 * Starts Winsock 2.2 once through a static object before any test runs. connectBridge opens a TCP
 * connection to the loopback bridge port. httpExchange sends the whole request, closes the sending
 * side, and collects the reply until the server closes it or a receive times out.
 */
#include "http_client.h"

#include <ws2tcpip.h>

#include "log_reader.h"

namespace {
struct WinsockUser {
    WinsockUser() {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
    }
} winsockUser;
}

// On a failed connect the socket is closed and INVALID_SOCKET is returned.
SOCKET connectBridge() {
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(47651);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == SOCKET_ERROR) {
        closesocket(s);
        return INVALID_SOCKET;
    }
    return s;
}

std::string receiveAll(SOCKET s, int timeoutMs) {
    DWORD timeout = (DWORD)timeoutMs;
    // SO_RCVTIMEO limits each recv call, not the whole exchange; a recv that times out returns a
    // negative value, which ends the loop with whatever has arrived.
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), sizeof timeout);
    std::string answer;
    char chunk[4096];
    for (;;) {
        int n = recv(s, chunk, sizeof chunk, 0);
        if (n <= 0) break;
        answer.append(chunk, (size_t)n);
    }
    return answer;
}

std::string httpExchange(const std::string& request, int timeoutMs) {
    SOCKET s = connectBridge();
    if (s == INVALID_SOCKET) return std::string();
    send(s, request.data(), (int)request.size(), 0);
    // Ending the sending side tells the server the request is complete.
    shutdown(s, SD_SEND);
    std::string answer = receiveAll(s, timeoutMs);
    closesocket(s);
    return answer;
}

std::string answerBody(const std::string& answer) {
    size_t blank = answer.find("\r\n\r\n");
    // Without a blank line the body is empty; the offset of 4 skips the CR LF CR LF.
    return blank == std::string::npos ? std::string() : answer.substr(blank + 4);
}

bool waitForLogMessage(const std::string& message, int timeoutMs) {
    DWORD start = GetTickCount();
    for (;;) {
        if (countLogMessage(message) > 0) return true;
        // Unsigned subtraction keeps the elapsed time right across a tick-count wrap. Each poll
        // rereads the whole log.
        if ((int)(GetTickCount() - start) > timeoutMs) return false;
        Sleep(20);
    }
}
