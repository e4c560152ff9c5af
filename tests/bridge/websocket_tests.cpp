/*
 * Tests the WebSocket handshake key check and answer, the reading of masked client frames, and the
 * headers of frames the server builds. clientFrame builds exact browser-style bytes with any first
 * byte, so invalid bits can be set on purpose. takeClientFrame is fed a buffer and returns
 * FRAME_READY, FRAME_INCOMPLETE, FRAME_TOO_LARGE or FRAME_BAD. Each complete frame is removed from
 * the front of that buffer. serverFrame and closeFrame are checked byte for byte against the
 * expected header forms.
 */
#include <doctest.h>

#include <string>

#include "bridge/websocket.h"

namespace {

// A frame as a browser sends it: masked.
std::string clientFrame(uint8_t first, const std::string& payload, const std::string& mask = "\x12\x34\x56\x78") {
    // The first byte is copied as given (FIN, reserved bits and opcode), so tests can build frames
    // a browser would never send.
    std::string frame(1, (char)first);
    size_t n = payload.size();
    // A length under 126 fits in the second byte beside the mask bit 0x80. Up to 65535 the byte
    // says 126 and two big-endian bytes follow, so 300 becomes 0xFE, 0x01, 0x2C. Beyond that the
    // byte says 127 and eight bytes follow.
    if (n < 126) {
        frame += (char)(0x80 | n);
    } else if (n <= 0xFFFF) {
        frame += (char)(0x80 | 126);
        frame += (char)(n >> 8);
        frame += (char)(n & 0xFF);
    } else {
        frame += (char)(0x80 | 127);
        // Eight big-endian length bytes with the upper four always zero; 70000 (0x00011170) gives
        // 00 00 00 00 00 01 11 70.
        for (int i = 7; i >= 0; --i) frame += (char)(i >= 4 ? 0 : (n >> (i * 8)) & 0xFF);
    }
    frame += mask;
    // Each payload byte is XORed with mask byte i % 4, the masking every client frame carries.
    for (size_t i = 0; i < n; ++i) frame += (char)(payload[i] ^ mask[i % 4]);
    return frame;
}

} // namespace

TEST_CASE("the handshake's answer key") {
    // The protocol's own example.
    CHECK(webSocketAccept("dGhlIHNhbXBsZSBub25jZQ==") == "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
    // The rejected keys cover empty, missing padding, a character after the padding, a space
    // inside and too much padding.
    CHECK(validWebSocketKey("dGhlIHNhbXBsZSBub25jZQ=="));
    for (const char* bad : {"", "dGhlIHNhbXBsZSBub25jZQ", "dGhlIHNhbXBsZSBub25jZQ=x", "dGhlIHNhbXBsZSBub2 jZQ==", "dGhlIHNhbXBsZSBub25jZQ===="})
        CHECK_FALSE(validWebSocketKey(bad));
}

TEST_CASE("client frames: whole, in pieces, several at once, and those a browser never sends") {
    WebSocketFrame frame;
    // 0x81 is FIN with the text opcode 1; 0x89 is FIN with the ping opcode 9.
    std::string buffer = clientFrame(0x81, "1 /state") + clientFrame(0x89, "ping!");
    std::string pieces = buffer;
    // The buffer is regrown one byte at a time from empty, and each frame must be taken out whole,
    // which leaves it empty at the end.
    buffer.clear();
    // Byte by byte: nothing until a frame is whole.
    size_t taken = 0;
    for (char c : pieces) {
        buffer += c;
        FrameRead read = takeClientFrame(buffer, 4096, &frame);
        if (read == FRAME_READY) {
            ++taken;
            CHECK(frame.final);
            CHECK(frame.payload == (taken == 1 ? "1 /state" : "ping!"));
            CHECK(frame.opcode == (taken == 1 ? WS_TEXT : WS_PING));
        } else {
            CHECK(read == FRAME_INCOMPLETE);
        }
    }
    CHECK(taken == 2);
    CHECK(buffer.empty());

    // 300 bytes needs the 16-bit length form.
    std::string long126 = clientFrame(0x81, std::string(300, 'a'));
    CHECK(takeClientFrame(long126, 4096, &frame) == FRAME_READY);
    CHECK(frame.payload == std::string(300, 'a'));
    // 70000 bytes needs the 64-bit form and exceeds the 4096 limit.
    std::string huge = clientFrame(0x81, std::string(70000, 'b'));
    CHECK(takeClientFrame(huge, 4096, &frame) == FRAME_TOO_LARGE);
    // Only the first byte, the 127 and the eight length bytes: oversize must be reported from the
    // declared length without waiting for mask or payload.
    std::string hugeHeaderOnly = huge.substr(0, 10);
    CHECK(takeClientFrame(hugeHeaderOnly, 4096, &frame) == FRAME_TOO_LARGE);

    struct Row { const char* name; std::string bytes; };
    std::string unmasked = clientFrame(0x81, "x");
    // Clears the mask bit and keeps the length of 1.
    unmasked[1] = (char)(unmasked[1] & 0x7F);
    // 0xC1 sets the first reserved bit, 0x83 and 0x8B use unassigned opcodes 3 and 11, a ping may
    // carry at most 125 bytes, and 0x09 is a ping without FIN.
    const Row bad[] = {
        {"unmasked", unmasked},
        {"reserved bits", clientFrame(0xC1, "x")},
        {"an unknown opcode", clientFrame(0x83, "x")},
        {"another unknown opcode", clientFrame(0x8B, "x")},
        {"a long control frame", clientFrame(0x89, std::string(126, 'p'))},
        {"a fragmented control frame", clientFrame(0x09, "p")},
    };
    for (const Row& r : bad) {
        CAPTURE(r.name);
        // A copy, because the call takes a changeable buffer.
        std::string bytes = r.bytes;
        CHECK(takeClientFrame(bytes, 4096, &frame) == FRAME_BAD);
    }
    // A text frame without FIN is a data fragment: accepted, with final false.
    std::string fragment = clientFrame(0x01, "half");
    CHECK(takeClientFrame(fragment, 4096, &frame) == FRAME_READY);
    CHECK_FALSE(frame.final);
}

TEST_CASE("server frames carry their length in the shortest form") {
    struct Row { size_t length; size_t header; };
    // Headers of 2, 2+2 and 2+8 bytes, switching exactly where 125 and 65535 are exceeded.
    const Row rows[] = {{0, 2}, {125, 2}, {126, 4}, {65535, 4}, {65536, 10}};
    for (const Row& r : rows) {
        CAPTURE(r.length);
        std::string frame = serverFrame(WS_TEXT, std::string(r.length, 'd'));
        CHECK(frame.size() == r.length + r.header);
        CHECK((unsigned char)frame[0] == 0x81);
        // Server frames are never masked.
        CHECK(((unsigned char)frame[1] & 0x80) == 0);
    }
    // 0x88 is FIN with the close opcode 8, then length 2 and the code 1008 big-endian as 0x03
    // 0xF0.
    CHECK(closeFrame(1008) == std::string("\x88\x02\x03\xF0", 4));
}
