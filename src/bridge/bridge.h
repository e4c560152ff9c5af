#pragma once
// The loopback HTTP bridge: one thread serving every open connection at once, one request per
// connection.

#include <winsock2.h>
#include <windows.h>

#include <string>

#include "bridge/http_message.h"

DWORD WINAPI bridgeThreadMain(LPVOID unused);

struct BridgeAnswer {
    std::string bytes;
    bool stream = false;  // the connection stays open: later documents follow as events
    int32_t version = 0;  // for a stream: the version of the document it starts with
};

// Logs the request, carries out its effect and returns the one answer to send. A request whose
// header block did not arrive whole (`end`) is refused with no effect.
BridgeAnswer handleRequest(const std::string& requestText, RequestEnd end = REQUEST_COMPLETE);
// Logs the count lines of folded refusals and repeated requests ("(N more refused: ...)",
// "(N more: ...)") whose time is up (all of them with `all`).
void flushFoldedRefusals(bool all);
