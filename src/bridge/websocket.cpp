/*
 * Does the server side of WebSocket framing: the handshake key is checked and answered with SHA-1
 * and base64, client frames are cut from the front of a receive buffer, and unmasked frames are
 * built to send. takeClientFrame changes the buffer only when it returns FRAME_READY, so a caller
 * can append bytes and call again.
 */
#include "bridge/websocket.h"

#include <cstring>

namespace {

uint32_t rotateLeft(uint32_t value, int bits) {
    return (value << bits) | (value >> (32 - bits));
}

// SHA-1, only for the handshake's answer, which the protocol defines with it (nothing here relies
// on it as a secure hash).
std::string sha1(const std::string& message) {
    uint32_t h[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
    std::string data = message;
    uint64_t bitLength = (uint64_t)message.size() * 8;
    data += (char)0x80;
    while (data.size() % 64 != 56) data += '\0';
    for (int i = 7; i >= 0; --i) data += (char)((bitLength >> (i * 8)) & 0xFF);
    for (size_t block = 0; block < data.size(); block += 64) {
        uint32_t w[80];
        for (int i = 0; i < 16; ++i) {
            const unsigned char* p = reinterpret_cast<const unsigned char*>(data.data() + block + i * 4);
            w[i] = (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
        }
        for (int i = 16; i < 80; ++i) w[i] = rotateLeft(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
        uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
        for (int i = 0; i < 80; ++i) {
            uint32_t f, k;
            if (i < 20) f = (b & c) | (~b & d), k = 0x5A827999;
            else if (i < 40) f = b ^ c ^ d, k = 0x6ED9EBA1;
            else if (i < 60) f = (b & c) | (b & d) | (c & d), k = 0x8F1BBCDC;
            else f = b ^ c ^ d, k = 0xCA62C1D6;
            uint32_t next = rotateLeft(a, 5) + f + e + k + w[i];
            e = d;
            d = c;
            c = rotateLeft(b, 30);
            b = a;
            a = next;
        }
        h[0] += a, h[1] += b, h[2] += c, h[3] += d, h[4] += e;
    }
    std::string digest;
    for (uint32_t word : h)
        for (int i = 3; i >= 0; --i) digest += (char)((word >> (i * 8)) & 0xFF);
    return digest;
}

const char BASE64_DIGITS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string base64(const std::string& bytes) {
    std::string out;
    // Each 3 input bytes give 4 digits; a short last group ends in "=" padding, so the 20-byte
    // digest gives 28 characters with one "=".
    for (size_t i = 0; i < bytes.size(); i += 3) {
        uint32_t group = (uint32_t)(unsigned char)bytes[i] << 16;
        if (i + 1 < bytes.size()) group |= (uint32_t)(unsigned char)bytes[i + 1] << 8;
        if (i + 2 < bytes.size()) group |= (unsigned char)bytes[i + 2];
        out += BASE64_DIGITS[(group >> 18) & 63];
        out += BASE64_DIGITS[(group >> 12) & 63];
        out += i + 1 < bytes.size() ? BASE64_DIGITS[(group >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? BASE64_DIGITS[group & 63] : '=';
    }
    return out;
}

} // namespace

std::string webSocketAccept(const std::string& key) {
    return base64(sha1(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11"));
}

bool validWebSocketKey(const std::string& key) {
    // A key is 16 bytes in base64: 22 digits then "==". strchr also finds the table's terminating
    // NUL, hence the separate check for a NUL byte.
    if (key.size() != 24 || key.compare(22, 2, "==") != 0) return false;
    for (size_t i = 0; i < 22; ++i)
        if (!strchr(BASE64_DIGITS, key[i]) || key[i] == '\0') return false;
    return true;
}

FrameRead takeClientFrame(std::string& buffer, size_t payloadLimit, WebSocketFrame* frame) {
    if (buffer.size() < 2) return FRAME_INCOMPLETE;
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(buffer.data());
    bool final = (bytes[0] & 0x80) != 0;
    uint8_t opcode = bytes[0] & 0x0F;
    bool masked = (bytes[1] & 0x80) != 0;
    // Reserved bits must be clear and every client frame must be masked; unknown data and control
    // opcodes are refused.
    if ((bytes[0] & 0x70) != 0 || !masked) return FRAME_BAD;
    if (opcode >= 0x3 && opcode <= 0x7) return FRAME_BAD;
    if (opcode >= 0xB) return FRAME_BAD;
    uint64_t length = bytes[1] & 0x7F;
    size_t header = 2;
    if (length == 126) {
        if (buffer.size() < 4) return FRAME_INCOMPLETE;
        length = (uint64_t)bytes[2] << 8 | bytes[3];
        header = 4;
    } else if (length == 127) {
        if (buffer.size() < 10) return FRAME_INCOMPLETE;
        length = 0;
        for (int i = 0; i < 8; ++i) length = length << 8 | bytes[2 + i];
        header = 10;
    }
    bool control = (opcode & 0x8) != 0;
    if (control && (length > 125 || !final)) return FRAME_BAD;
    // The size is judged as soon as the length field is read, so a frame declaring too much is
    // refused without waiting for its payload.
    if (length > payloadLimit) return FRAME_TOO_LARGE;
    // For example 0x81 0x85 (final text, masked, 5 bytes) needs 2 header bytes, 4 mask bytes and 5
    // payload bytes before it is taken.
    if (buffer.size() < header + 4 + length) return FRAME_INCOMPLETE;
    const unsigned char* mask = bytes + header;
    frame->opcode = opcode;
    frame->final = final;
    frame->payload.assign(buffer, header + 4, (size_t)length);
    for (size_t i = 0; i < frame->payload.size(); ++i) frame->payload[i] = (char)(frame->payload[i] ^ mask[i % 4]);
    // Only the consumed frame is removed; bytes of a following frame stay at the front for the
    // next call.
    buffer.erase(0, header + 4 + (size_t)length);
    return FRAME_READY;
}

std::string serverFrame(uint8_t opcode, const std::string& payload) {
    std::string frame;
    frame.reserve(payload.size() + 10);
    // FIN is set and no mask bit follows, with the length in 1, 3 or 9 bytes.
    frame += (char)(0x80 | opcode);
    size_t length = payload.size();
    if (length < 126) {
        frame += (char)length;
    } else if (length <= 0xFFFF) {
        frame += (char)126;
        frame += (char)((length >> 8) & 0xFF);
        frame += (char)(length & 0xFF);
    } else {
        frame += (char)127;
        for (int i = 7; i >= 0; --i) frame += (char)(i >= 4 ? 0 : (length >> (i * 8)) & 0xFF);
    }
    frame += payload;
    return frame;
}

std::string closeFrame(uint16_t code) {
    std::string payload;
    // The close code goes first in big-endian order: 1000 becomes 0x03 0xE8.
    payload += (char)(code >> 8);
    payload += (char)(code & 0xFF);
    return serverFrame(WS_CLOSE, payload);
}
