// A new archive of stored members, written front to back in pieces, which
// any ZIP tool of today opens: what "Extract all" gives where the browser
// cannot write into a folder. Only the central directory's records are held
// (a name and a few numbers per member); the data goes out as it comes.
// ZIP64 records are written where an offset, a size or the count of members
// does not fit the classic fields.
const utf8 = new TextEncoder();

const LOCAL = 0x04034b50;
const CENTRAL = 0x02014b50;
const DESCRIPTOR = 0x08074b50;
const END = 0x06054b50;
const END64 = 0x06064b50;
const LOCATOR64 = 0x07064b50;
const ZIP64_TAG = 0x0001;
const MAX16 = 0xffff;
const MAX32 = 0xffffffff;
const UTF8_NAME = 0x800;
const SIZES_FOLLOW = 0x8;
// Pieces of the archive are handed to the sink in chunks of about this size.
const CHUNK = 1 << 20;

class Record {
  constructor(size) {
    this.bytes = new Uint8Array(size);
    this.view = new DataView(this.bytes.buffer);
    this.at = 0;
  }

  u16(value) {
    this.view.setUint16(this.at, value, true);
    this.at += 2;
    return this;
  }

  u32(value) {
    this.view.setUint32(this.at, value >>> 0, true);
    this.at += 4;
    return this;
  }

  u64(value) {
    this.view.setBigUint64(this.at, BigInt(value), true);
    this.at += 8;
    return this;
  }

  put(bytes) {
    this.bytes.set(bytes, this.at);
    this.at += bytes.length;
    return this;
  }
}

const clamp32 = (n) => Math.min(n, MAX32);

export class ZipWriter {
  // sink(chunk): takes one piece of the archive, in order, and may answer
  // a promise, which is awaited before the next piece goes.
  constructor(sink) {
    this.sink = sink;
    this.pending = [];
    this.pendingSize = 0;
    this.offset = 0; // bytes of the archive handed out or pending
    this.entries = [];
    this.open = null;
  }

  async emit(bytes) {
    this.offset += bytes.length;
    if (bytes.length >= CHUNK) {
      await this.flush();
      await this.sink(bytes);
      return;
    }
    this.pending.push(bytes);
    this.pendingSize += bytes.length;
    if (this.pendingSize >= CHUNK) await this.flush();
  }

  async flush() {
    if (this.pendingSize === 0) return;
    const chunk = new Uint8Array(this.pendingSize);
    let at = 0;
    for (const piece of this.pending) {
      chunk.set(piece, at);
      at += piece.length;
    }
    this.pending = [];
    this.pendingSize = 0;
    await this.sink(chunk);
  }

  localHeader(name, { dosDate = 0, dosTime = 0 }, flags, crc, size, zip64) {
    const record = new Record(30 + name.length + (zip64 ? 20 : 0))
      .u32(LOCAL).u16(zip64 ? 45 : 10).u16(flags).u16(0).u16(dosTime).u16(dosDate)
      .u32(crc).u32(zip64 ? MAX32 : size).u32(zip64 ? MAX32 : size)
      .u16(name.length).u16(zip64 ? 20 : 0).put(name);
    if (zip64) record.u16(ZIP64_TAG).u16(16).u64(0).u64(0);
    return record.bytes;
  }

  // One member whose bytes are all at hand; crc: their CRC-32.
  async add(entry, bytes, crc) {
    const name = utf8.encode(entry.name);
    const offset = this.offset;
    await this.emit(this.localHeader(name, entry, UTF8_NAME, crc, bytes.length, false));
    await this.emit(bytes);
    this.entries.push({ name, entry, flags: UTF8_NAME, crc, size: bytes.length, offset });
  }

  // One member whose bytes come in pieces (write), of which at most
  // `size` are expected; its CRC-32 and length follow the data. Ends with
  // end(crc), or with drop(), which leaves it out of the directory (the
  // bytes written for it stay as unused space in the archive).
  async begin(entry, size) {
    const name = utf8.encode(entry.name);
    const zip64 = size >= MAX32;
    this.open = { name, entry, flags: UTF8_NAME | SIZES_FOLLOW, size: 0, offset: this.offset, zip64 };
    await this.emit(this.localHeader(name, entry, this.open.flags, 0, 0, zip64));
  }

  async write(piece) {
    this.open.size += piece.length;
    await this.emit(piece);
  }

  async end(crc) {
    const open = this.open;
    this.open = null;
    const descriptor = open.zip64
      ? new Record(24).u32(DESCRIPTOR).u32(crc).u64(open.size).u64(open.size)
      : new Record(16).u32(DESCRIPTOR).u32(crc).u32(open.size).u32(open.size);
    await this.emit(descriptor.bytes);
    this.entries.push({ ...open, crc });
  }

  drop() {
    this.open = null;
  }

  async centralHeader(e) {
    // The ZIP64 extra field holds, in this order, those of the sizes and the
    // offset whose classic fields hold the marker.
    const big = [e.size, e.size, e.offset].filter((n) => n >= MAX32);
    const extra = big.length ? 4 + 8 * big.length : 0;
    const version = big.length || e.zip64 ? 45 : 10;
    const record = new Record(46 + e.name.length + extra)
      .u32(CENTRAL).u16(version).u16(version).u16(e.flags).u16(0).u16(e.entry.dosTime ?? 0).u16(e.entry.dosDate ?? 0)
      .u32(e.crc).u32(clamp32(e.size)).u32(clamp32(e.size)).u16(e.name.length).u16(extra).u16(0)
      .u16(0).u16(0).u32(0).u32(clamp32(e.offset)).put(e.name);
    if (extra) {
      record.u16(ZIP64_TAG).u16(8 * big.length);
      for (const n of big) record.u64(n);
    }
    await this.emit(record.bytes);
  }

  // Writes the central directory and the end records; answers the
  // archive's length.
  async finish() {
    const start = this.offset;
    for (const e of this.entries) await this.centralHeader(e);
    const size = this.offset - start;
    const count = this.entries.length;
    if (count >= MAX16 || start >= MAX32 || size >= MAX32) {
      const end64 = this.offset;
      await this.emit(new Record(56).u32(END64).u64(44).u16(45).u16(45).u32(0).u32(0)
        .u64(count).u64(count).u64(size).u64(start).bytes);
      await this.emit(new Record(20).u32(LOCATOR64).u32(0).u64(end64).u32(1).bytes);
    }
    const count16 = Math.min(count, MAX16);
    await this.emit(new Record(22).u32(END).u16(0).u16(0).u16(count16).u16(count16)
      .u32(clamp32(size)).u32(clamp32(start)).u16(0).bytes);
    await this.flush();
    return this.offset;
  }
}
