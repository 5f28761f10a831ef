// An archive of many members for the page's tests of size: the demo
// archive's members (every method) copied over and over under new names,
// local headers and data as they are, with the CRC of some members made
// wrong so that the test has bad members to find.
import { readArchive } from '../../ovrel.js';
import { concat } from './zip.js';

const utf8 = new TextEncoder();

export function manyMembers(demo, count, { bad = [] } = {}) {
  const { members } = readArchive(demo);
  const sources = members.map((m) => {
    const view = new DataView(demo.buffer, demo.byteOffset + m.offset);
    const start = m.offset + 30 + view.getUint16(26, true) + view.getUint16(28, true);
    return { m, local: demo.subarray(m.offset, m.offset + 30), data: demo.subarray(start, start + m.compressedSize) };
  });
  const badSet = new Set(bad);
  const parts = [];
  const central = [];
  const names = [];
  let at = 0;
  for (let i = 0; i < count; i++) {
    const { m, local, data } = sources[i % sources.length];
    const name = utf8.encode(`dir-${String(Math.floor(i / 1000)).padStart(2, '0')}/${String(i).padStart(5, '0')}-${m.name.replace('/', '-')}`);
    names.push(new TextDecoder().decode(name));
    const crc = badSet.has(i) ? (m.crc32 ^ 1) >>> 0 : m.crc32;
    const header = local.slice();
    const lv = new DataView(header.buffer);
    lv.setUint32(14, crc, true);
    lv.setUint16(26, name.length, true);
    lv.setUint16(28, 0, true);
    const entry = new Uint8Array(46 + name.length);
    const cv = new DataView(entry.buffer);
    cv.setUint32(0, 0x02014b50, true);
    cv.setUint16(4, 20, true);
    cv.setUint16(6, 20, true);
    cv.setUint16(8, m.flags, true);
    cv.setUint16(10, m.method, true);
    cv.setUint16(12, m.dosTime, true);
    cv.setUint16(14, m.dosDate, true);
    cv.setUint32(16, crc, true);
    cv.setUint32(20, m.compressedSize, true);
    cv.setUint32(24, m.size, true);
    cv.setUint16(28, name.length, true);
    cv.setUint32(42, at, true);
    entry.set(name, 46);
    central.push(entry);
    parts.push(header, name, data);
    at += header.length + name.length + data.length;
  }
  const centralSize = central.reduce((n, e) => n + e.length, 0);
  const end = new Uint8Array(22);
  const ev = new DataView(end.buffer);
  ev.setUint32(0, 0x06054b50, true);
  ev.setUint16(8, count, true);
  ev.setUint16(10, count, true);
  ev.setUint32(12, centralSize, true);
  ev.setUint32(16, at, true);
  return { bytes: concat([...parts, ...central, end]), names };
}
