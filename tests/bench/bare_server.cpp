// Baseline of the bridge benchmark: a bare Winsock server that reads a request, answers with the
// same bytes the plug-in sends for GET /state, drains, and appends one log line per request the
// same way the plug-in does, with no other logic. Serves until "stop.flag" appears beside it.
//   bare_server.exe PORT DOCUMENT_FILE
#include <winsock2.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bridge/http_message.h"
#include "log/log_file.h"

namespace {

bool stopFlagged() {
    return GetFileAttributesW((executableDirectory() + L"\\stop.flag").c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Opened and closed for each line, as the plug-in's log.
void appendLine(const std::string& line) {
    std::wstring path = executableDirectory() + L"\\bare.log";
    HANDLE file = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD written;
    WriteFile(file, line.data(), (DWORD)line.size(), &written, nullptr);
    CloseHandle(file);
}

std::string readWholeFile(const char* path) {
    std::string text;
    FILE* file = fopen(path, "rb");
    if (!file) return text;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
    fclose(file);
    return text;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: bare_server.exe PORT DOCUMENT_FILE\n");
        return 2;
    }
    int port = atoi(argv[1]);
    std::string answer = buildResponse(200, "application/json", readWholeFile(argv[2]), "");

    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    SOCKET listening = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons((u_short)port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address) || listen(listening, 8)) return 1;
    while (!stopFlagged()) {
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(listening, &readable);
        timeval wait = {0, 100000};
        if (select(0, &readable, nullptr, nullptr, &wait) <= 0) continue;
        SOCKET client = accept(listening, nullptr, nullptr);
        if (client == INVALID_SOCKET) continue;
        std::string request;
        char chunk[2048];
        for (;;) {
            int n = recv(client, chunk, sizeof chunk, 0);
            if (n <= 0) break;
            request.append(chunk, (size_t)n);
            if (request.find("\r\n\r\n") != std::string::npos || request.size() >= 8192) break;
        }
        SYSTEMTIME now;
        GetLocalTime(&now);
        appendLine(formatLogLine(now.wHour, now.wMinute, now.wSecond, now.wMilliseconds,
                                 "[BRIDGE] GET /state (origin=none)"));
        send(client, answer.data(), (int)answer.size(), 0);
        shutdown(client, SD_SEND);
        while (recv(client, chunk, 256, 0) > 0) {
        }
        closesocket(client);
    }
    closesocket(listening);
    WSACleanup();
    return 0;
}
