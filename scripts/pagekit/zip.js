// A zip archive written with Node alone: deflated entries, sorted, each stamped with one given time,
// so that the same files give the same bytes.
"use strict";
const zlib = require("zlib");

const CRC_TABLE = (() => {
    const table = new Uint32Array(256);
    for (let n = 0; n < 256; n++) {
        let c = n;
        for (let k = 0; k < 8; k++) c = c & 1 ? 0xEDB88320 ^ (c >>> 1) : c >>> 1;
        table[n] = c >>> 0;
    }
    return table;
})();

function crc32(data) {
    let crc = 0xFFFFFFFF;
    for (const byte of data) crc = CRC_TABLE[(crc ^ byte) & 0xFF] ^ (crc >>> 8);
    return (crc ^ 0xFFFFFFFF) >>> 0;
}

/** The MS-DOS time and date of a Date (local fields, as zip tools show them), not before 1980. */
function dosTime(date) {
    const d = date.getFullYear() < 1980 ? new Date(1980, 0, 1) : date;
    return {
        time: (d.getHours() << 11) | (d.getMinutes() << 5) | Math.floor(d.getSeconds() / 2),
        date: ((d.getFullYear() - 1980) << 9) | ((d.getMonth() + 1) << 5) | d.getDate(),
    };
}

/**
 * The bytes of a zip archive of `files` (name with "/" separators -> bytes).
 * @param {Map<string, Buffer>|Object<string, Buffer>} files @param {Date} stamp
 * @returns {Buffer}
 */
function zipBytes(files, stamp) {
    const entries = files instanceof Map ? [...files] : Object.entries(files);
    entries.sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0));
    const { time, date } = dosTime(stamp);
    const locals = [];
    const central = [];
    let offset = 0;
    for (const [name, data] of entries) {
        const nameBytes = Buffer.from(name, "utf8");
        const packed = zlib.deflateRawSync(data, { level: 9 });
        const crc = crc32(data);
        const header = Buffer.alloc(30);
        header.writeUInt32LE(0x04034B50, 0);
        header.writeUInt16LE(20, 4);
        header.writeUInt16LE(0x0800, 6); // names are UTF-8
        header.writeUInt16LE(8, 8); // deflate
        header.writeUInt16LE(time, 10);
        header.writeUInt16LE(date, 12);
        header.writeUInt32LE(crc, 14);
        header.writeUInt32LE(packed.length, 18);
        header.writeUInt32LE(data.length, 22);
        header.writeUInt16LE(nameBytes.length, 26);
        header.writeUInt16LE(0, 28);
        locals.push(header, nameBytes, packed);
        const entry = Buffer.alloc(46);
        entry.writeUInt32LE(0x02014B50, 0);
        entry.writeUInt16LE(20, 4);
        entry.writeUInt16LE(20, 6);
        entry.writeUInt16LE(0x0800, 8);
        entry.writeUInt16LE(8, 10);
        entry.writeUInt16LE(time, 12);
        entry.writeUInt16LE(date, 14);
        entry.writeUInt32LE(crc, 16);
        entry.writeUInt32LE(packed.length, 20);
        entry.writeUInt32LE(data.length, 24);
        entry.writeUInt16LE(nameBytes.length, 28);
        entry.writeUInt32LE(offset, 42);
        central.push(entry, nameBytes);
        offset += header.length + nameBytes.length + packed.length;
    }
    const directory = Buffer.concat(central);
    const end = Buffer.alloc(22);
    end.writeUInt32LE(0x06054B50, 0);
    end.writeUInt16LE(entries.length, 8);
    end.writeUInt16LE(entries.length, 10);
    end.writeUInt32LE(directory.length, 12);
    end.writeUInt32LE(offset, 16);
    return Buffer.concat([...locals, directory, end]);
}

module.exports = { zipBytes, crc32 };
