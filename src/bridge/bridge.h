#pragma once
// The loopback HTTP bridge: one thread serving every open connection at once, one request per
// connection, except the event streams and the pages' WebSocket channels, which stay open.

#include <winsock2.h>
#include <windows.h>

#include <string>

#include "bridge/http_message.h"

DWORD WINAPI bridgeThreadMain(LPVOID unused);

// A page's channel: what its handshake said, which every message it carries says again.
struct ChannelPeer {
    std::string headers;  // the handshake's header lines, each with its CR LF, the WebSocket ones left out
    std::string secret;   // the secret field of the handshake's address; empty when none
};

struct BridgeAnswer {
    std::string bytes;
    bool stream = false;   // the connection stays open: later documents follow as events
    bool channel = false;  // the connection is now a WebSocket channel (`peer` says whose)
    bool ours = false;     // a stream or channel of a caller that showed this run's secret, or a tool
    int32_t version = 0;   // for a stream: the version of the document it starts with
    ChannelPeer peer;
};

// Logs the request, carries out its effect and returns the one answer to send. A request whose
// header block did not arrive whole (`end`) is refused with no effect.
BridgeAnswer handleRequest(const std::string& requestText, RequestEnd end = REQUEST_COMPLETE);

// What one message of a channel's page comes to. A message is "<id> <target>", a request as the
// page would send it on a connection of its own (logged, refused and carried out the same way),
// answered by {"id":<id>,"status":<status>,"body":<the answer's JSON body>}; the target /events
// starts the state documents ({"state":<document>}, the first at once), and "unwatch" stops them.
struct ChannelReply {
    std::string text;      // the message to send back; empty for none
    bool watch = false;    // send the state documents from now on
    bool unwatch = false;  // send no more of them
    bool bad = false;      // not a message of the channel: it is closed
};
ChannelReply handleChannelMessage(const ChannelPeer& peer, const std::string& message);
// Who opened a channel, from its handshake's request text.
ChannelPeer channelPeerOf(const std::string& handshake);
// The state document as a channel's message.
std::string channelStateMessage(const std::string& document);

// Logs the count lines of folded refusals and repeated requests ("(N more refused: ...)",
// "(N more: ...)") whose time is up (all of them with `all`).
void flushFoldedRefusals(bool all);
