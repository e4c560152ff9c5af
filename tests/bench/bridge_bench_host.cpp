// Serves 127.0.0.1:47651 for the bridge benchmark until a file "stop.flag" appears beside it.
//   bridge_bench_host plugin : the plug-in's own bridge (started by cef_initialize)
//   bridge_bench_host bare   : a bare Winsock server that reads, answers the same bytes, drains and
//                              appends one log line per request the same way, with no other logic
#include <winsock2.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "bridge/http_message.h"
#include "core/command_queue.h"
#include "core/exports.h"
#include "log/log_file.h"

namespace {

void __cdecl noCreate(uint32_t, const char*, int32_t, int32_t) {}
void __cdecl noSecond() {}
void __cdecl noHidden(uint32_t, int32_t) {}
void __cdecl noFocus(uint32_t, int32_t) {}

bool stopFlagged() {
    return GetFileAttributesW((executableDirectory() + L"\\stop.flag").c_str()) != INVALID_FILE_ATTRIBUTES;
}

void appendLine(const std::string& line) {
    std::wstring path = executableDirectory() + L"\\bare.log";
    HANDLE file = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD written;
    WriteFile(file, line.data(), (DWORD)line.size(), &written, nullptr);
    CloseHandle(file);
}

int runBare() {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    SOCKET listening = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    int reuse = 1;
    setsockopt(listening, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&reuse), sizeof reuse);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(47651);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address) || listen(listening, 8)) return 1;
    // The same answer bytes the plug-in sends for /state.
    std::string answer = buildResponse(200, "application/json", readStateSnapshot(), "");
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
        appendLine(formatLogLine(now.wHour, now.wMinute, now.wSecond, now.wMilliseconds, "[BRIDGE] GET /state (origin=none)"));
        send(client, answer.data(), (int)answer.size(), 0);
        shutdown(client, SD_SEND);
        while (recv(client, chunk, 256, 0) > 0) {}
        closesocket(client);
    }
    closesocket(listening);
    WSACleanup();
    return 0;
}

int runPlugin() {
    static HostApi api = {noCreate, reinterpret_cast<void*>(noSecond), noHidden, noFocus};
    cef_initialize(&api);
    while (!stopFlagged()) Sleep(100);
    cef_quit();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    DeleteFileW((executableDirectory() + L"\\stop.flag").c_str());
    if (argc > 1 && !strcmp(argv[1], "bare")) {
        // The bare server answers with the plug-in's start-up document, so both send the same bytes.
        static HostApi api = {noCreate, reinterpret_cast<void*>(noSecond), noHidden, noFocus};
        cef_initialize(&api);
        cef_quit();
        return runBare();
    }
    return runPlugin();
}
