// A new archive of stored members, which any ZIP tool of today opens: what
// "Extract all" offers.
const utf8 = new TextEncoder();

function put16(view, at, value) {
  view.setUint16(at, value, true);
}

function put32(view, at, value) {
  view.setUint32(at, value >>> 0, true);
}

// entries: [{ name, bytes, crc, dosDate, dosTime }]
export function storedZip(entries) {
  const names = entries.map((e) => utf8.encode(e.name));
  let localSize = 0;
  let centralSize = 0;
  entries.forEach((e, i) => {
    localSize += 30 + names[i].length + e.bytes.length;
    centralSize += 46 + names[i].length;
  });
  if (localSize + centralSize + 22 > 0xffffffff || entries.length > 0xffff) {
    throw new Error('too large for one archive (over 4 GiB or 65535 members)');
  }
  const out = new Uint8Array(localSize + centralSize + 22);
  const view = new DataView(out.buffer);
  const offsets = [];
  let at = 0;
  entries.forEach((e, i) => {
    offsets.push(at);
    put32(view, at, 0x04034b50);
    put16(view, at + 4, 10);
    put16(view, at + 6, 0x800); // the name is UTF-8
    put16(view, at + 8, 0);
    put16(view, at + 10, e.dosTime);
    put16(view, at + 12, e.dosDate);
    put32(view, at + 14, e.crc);
    put32(view, at + 18, e.bytes.length);
    put32(view, at + 22, e.bytes.length);
    put16(view, at + 26, names[i].length);
    put16(view, at + 28, 0);
    out.set(names[i], at + 30);
    out.set(e.bytes, at + 30 + names[i].length);
    at += 30 + names[i].length + e.bytes.length;
  });
  const centralAt = at;
  entries.forEach((e, i) => {
    put32(view, at, 0x02014b50);
    put16(view, at + 4, 20);
    put16(view, at + 6, 10);
    put16(view, at + 8, 0x800);
    put16(view, at + 10, 0);
    put16(view, at + 12, e.dosTime);
    put16(view, at + 14, e.dosDate);
    put32(view, at + 16, e.crc);
    put32(view, at + 20, e.bytes.length);
    put32(view, at + 24, e.bytes.length);
    put16(view, at + 28, names[i].length);
    // extra field, comment, disk, internal and external attributes stay 0
    put32(view, at + 42, offsets[i]);
    out.set(names[i], at + 46);
    at += 46 + names[i].length;
  });
  put32(view, at, 0x06054b50);
  put16(view, at + 8, entries.length);
  put16(view, at + 10, entries.length);
  put32(view, at + 12, at - centralAt);
  put32(view, at + 16, centralAt);
  return out;
}
