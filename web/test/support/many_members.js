// An archive of many members for the page's tests of size: the demo
// archive's members (every method) copied over and over under new names,
// their compressed data as they are, with the CRC of some members made
// wrong so that the test has bad members to find.
import { readArchive } from '../../ovrel.js';
import { buildZip, dataOf } from './zip.js';

export function manyMembers(demo, count, { bad = [] } = {}) {
  const { members } = readArchive(demo);
  const sources = members.map((m) => ({ m, data: dataOf(demo, m) }));
  const badSet = new Set(bad);
  const names = [];
  const entries = [];
  for (let i = 0; i < count; i++) {
    const { m, data } = sources[i % sources.length];
    const name = `dir-${String(Math.floor(i / 1000)).padStart(2, '0')}/${String(i).padStart(5, '0')}-${m.name.replace('/', '-')}`;
    names.push(name);
    entries.push({
      name, data, method: m.method, flags: m.flags, size: m.size, dosDate: m.dosDate, dosTime: m.dosTime,
      crc: badSet.has(i) ? (m.crc32 ^ 1) >>> 0 : m.crc32,
    });
  }
  return { bytes: buildZip(entries), names };
}
