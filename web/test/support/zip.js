// Archives for the tests, built byte by byte.
import { crc32 } from '../../ovrel.js';

const utf8 = new TextEncoder();

function bytesOf(value) {
  return typeof value === 'string' ? utf8.encode(value) : value;
}

// entries: [{ name, data, method = 0, flags = 0, size, crc, hostSystem = 0,
// dosDate, dosTime }]; data are the member's bytes as stored; size and crc
// default to those of data (right for stored members).
export function buildZip(entries, { comment = '', prefix = new Uint8Array(0) } = {}) {
  const parts = [prefix];
  const central = [];
  let at = 0;
  for (const e of entries) {
    const name = bytesOf(e.name);
    const data = bytesOf(e.data ?? '');
    const fields = {
      method: e.method ?? 0,
      flags: e.flags ?? 0,
      time: e.dosTime ?? 0x6000,
      date: e.dosDate ?? 0x1a79,
      crc: e.crc ?? crc32(data),
      csize: data.length,
      size: e.size ?? data.length,
    };
    const local = new Uint8Array(30 + name.length);
    const lv = new DataView(local.buffer);
    lv.setUint32(0, 0x04034b50, true);
    lv.setUint16(4, 20, true);
    lv.setUint16(6, fields.flags, true);
    lv.setUint16(8, fields.method, true);
    lv.setUint16(10, fields.time, true);
    lv.setUint16(12, fields.date, true);
    lv.setUint32(14, fields.crc, true);
    lv.setUint32(18, fields.csize, true);
    lv.setUint32(22, fields.size, true);
    lv.setUint16(26, name.length, true);
    local.set(name, 30);
    const header = new Uint8Array(46 + name.length);
    const cv = new DataView(header.buffer);
    cv.setUint32(0, 0x02014b50, true);
    cv.setUint8(4, 20);
    cv.setUint8(5, e.hostSystem ?? 0);
    cv.setUint16(6, 20, true);
    cv.setUint16(8, fields.flags, true);
    cv.setUint16(10, fields.method, true);
    cv.setUint16(12, fields.time, true);
    cv.setUint16(14, fields.date, true);
    cv.setUint32(16, fields.crc, true);
    cv.setUint32(20, fields.csize, true);
    cv.setUint32(24, fields.size, true);
    cv.setUint16(28, name.length, true);
    cv.setUint32(42, at, true);
    header.set(name, 46);
    central.push(header);
    parts.push(local, data);
    at += local.length + data.length;
  }
  const centralSize = central.reduce((n, h) => n + h.length, 0);
  const commentBytes = bytesOf(comment);
  const end = new Uint8Array(22 + commentBytes.length);
  const ev = new DataView(end.buffer);
  ev.setUint32(0, 0x06054b50, true);
  ev.setUint16(8, entries.length, true);
  ev.setUint16(10, entries.length, true);
  ev.setUint32(12, centralSize, true);
  ev.setUint32(16, at, true);
  ev.setUint16(20, commentBytes.length, true);
  end.set(commentBytes, 22);
  return concat([...parts, ...central, end]);
}

export function concat(parts) {
  const out = new Uint8Array(parts.reduce((n, p) => n + p.length, 0));
  let at = 0;
  for (const p of parts) {
    out.set(p, at);
    at += p.length;
  }
  return out;
}

// A member's compressed bytes, found through its local header.
export function dataOf(bytes, member) {
  const v = new DataView(bytes.buffer, bytes.byteOffset);
  const start = member.offset + 30 + v.getUint16(member.offset + 26, true) + v.getUint16(member.offset + 28, true);
  return bytes.subarray(start, start + member.compressedSize);
}

// Where the end record starts (the last signature in the bytes).
export function endRecordAt(bytes) {
  for (let p = bytes.length - 22; p >= 0; p--) {
    if (bytes[p] === 0x50 && bytes[p + 1] === 0x4b && bytes[p + 2] === 5 && bytes[p + 3] === 6) return p;
  }
  return -1;
}
