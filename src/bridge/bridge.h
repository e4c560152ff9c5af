#pragma once
// The loopback HTTP bridge: one thread, one connection at a time, one request per connection.

#include <winsock2.h>
#include <windows.h>

#include <string>

DWORD WINAPI bridgeThreadMain(LPVOID unused);

// Logs the request, carries out its effect and writes exactly one answer on the socket.
void handleRequest(SOCKET client, const std::string& requestText);
// Sends the whole answer from one buffer; stops quietly when a send fails.
void writeResponse(SOCKET client, int status, const char* contentType, const std::string& body,
                   const std::string& origin);
