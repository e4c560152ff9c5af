#pragma once
// The WebSocket protocol's few pieces the bridge's channel needs: the handshake's answer key and
// the frames. Plain bytes in, plain bytes out: no Windows headers, so this builds natively too.

#include <cstddef>
#include <cstdint>
#include <string>

// The value of Sec-WebSocket-Accept for a client's Sec-WebSocket-Key.
std::string webSocketAccept(const std::string& key);
// True for a key as browsers send it: 16 random bytes in base64 (24 characters).
bool validWebSocketKey(const std::string& key);

enum WebSocketOpcode : uint8_t {
    WS_CONTINUATION = 0x0,
    WS_TEXT = 0x1,
    WS_BINARY = 0x2,
    WS_CLOSE = 0x8,
    WS_PING = 0x9,
    WS_PONG = 0xA,
};

struct WebSocketFrame {
    uint8_t opcode = 0;
    bool final = true;
    std::string payload;  // unmasked
};

enum FrameRead {
    FRAME_INCOMPLETE,  // more bytes are needed
    FRAME_READY,       // one frame taken off the front of the buffer
    FRAME_BAD,         // not a frame a browser sends (unmasked, reserved bits, a long control frame)
    FRAME_TOO_LARGE,   // its payload would pass the limit
};

// Takes the first whole frame that a client sent off the front of `buffer`. Clients mask every
// frame; one that does not is refused, as are reserved bits and control frames over 125 bytes.
FrameRead takeClientFrame(std::string& buffer, size_t payloadLimit, WebSocketFrame* frame);
// One unmasked, unfragmented frame from the server.
std::string serverFrame(uint8_t opcode, const std::string& payload);
// A close frame with its status code.
std::string closeFrame(uint16_t code);
