// The WebSocket frames of a page's channel, as the plug-in's bridge reads and writes them
// (src/bridge/websocket.cpp): masked frames from the page, unmasked ones back, each message whole.
"use strict";

const OPCODE = { TEXT: 0x1, BINARY: 0x2, CLOSE: 0x8, PING: 0x9, PONG: 0xA };
/** The bridge's bound on one message from a page. */
const MESSAGE_LIMIT = 4096;

/**
 * Takes the first whole frame off the front of `buffer`.
 * @param {Buffer} buffer
 * @returns {{frame?: {opcode: number, final: boolean, payload: Buffer}, rest?: Buffer, closeCode?: number}}
 *   nothing while more bytes are needed; closeCode for a frame the bridge refuses
 */
function takeFrame(buffer) {
    if (buffer.length < 2) return {};
    const final = (buffer[0] & 0x80) !== 0;
    const opcode = buffer[0] & 0x0F;
    const masked = (buffer[1] & 0x80) !== 0;
    if ((buffer[0] & 0x70) !== 0 || !masked || (opcode >= 0x3 && opcode <= 0x7) || opcode >= 0xB) return { closeCode: 1002 };
    let length = buffer[1] & 0x7F;
    let header = 2;
    if (length === 126) {
        if (buffer.length < 4) return {};
        length = buffer.readUInt16BE(2);
        header = 4;
    } else if (length === 127) {
        if (buffer.length < 10) return {};
        length = Number(buffer.readBigUInt64BE(2));
        header = 10;
    }
    const control = (opcode & 0x8) !== 0;
    if (control && (length > 125 || !final)) return { closeCode: 1002 };
    if (length > MESSAGE_LIMIT) return { closeCode: 1009 };
    if (buffer.length < header + 4 + length) return {};
    const mask = buffer.subarray(header, header + 4);
    const payload = Buffer.from(buffer.subarray(header + 4, header + 4 + length));
    for (let i = 0; i < payload.length; i++) payload[i] ^= mask[i % 4];
    return { frame: { opcode, final, payload }, rest: buffer.subarray(header + 4 + length) };
}

/** One unmasked frame. @param {number} opcode @param {Buffer|string} payload @returns {Buffer} */
function frameOf(opcode, payload) {
    const data = Buffer.isBuffer(payload) ? payload : Buffer.from(payload, "utf8");
    let header;
    if (data.length < 126) {
        header = Buffer.from([0x80 | opcode, data.length]);
    } else if (data.length <= 0xFFFF) {
        header = Buffer.alloc(4);
        header[0] = 0x80 | opcode;
        header[1] = 126;
        header.writeUInt16BE(data.length, 2);
    } else {
        header = Buffer.alloc(10);
        header[0] = 0x80 | opcode;
        header[1] = 127;
        header.writeBigUInt64BE(BigInt(data.length), 2);
    }
    return Buffer.concat([header, data]);
}

/** A close frame with its status code. @param {number} code */
function closeFrameOf(code) {
    const payload = Buffer.alloc(2);
    payload.writeUInt16BE(code, 0);
    return frameOf(OPCODE.CLOSE, payload);
}

module.exports = { OPCODE, takeFrame, frameOf, closeFrameOf };
