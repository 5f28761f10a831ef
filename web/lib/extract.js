// extract: one member of an archive in memory, found through its local
// header as the extractor finds it, decoded as it decodes it and judged as
// its test judges it: by the CRC-32 of every byte the decoding gives.
import { OvrelError } from './error.js';
import { asBytes, le16, le32, skipReason } from './archive.js';
import { decodeMember, MemberDecoder } from './decode.js';

const LOCAL_SIGNATURE = 0x04034b50;
const LOCAL_HEADER_SIZE = 30;
// The extractor reads the archive in blocks of this size: whether an offset
// past the end is a failed seek or an early end depends on them.
const BLOCK = 4096;
const FLAG_ENCRYPTED = 0x0001;
const FLAG_DATA_DESCRIPTOR = 0x0008;
const LAST_METHOD = 6;

function hex(n) {
  return n.toString(16).padStart(8, '0');
}

// A member the extractor cannot read where the directory points, in its words.
function headerError(name, words) {
  return new OvrelError('header', `${name}: ${words}`);
}

// The member's entry as the extractor reads it: refused when it skips the
// member (status "method") or cannot read its local header ("header");
// else the local header's method, flags and CRC (the central directory's
// CRC and sizes with a data descriptor, flag bit 3, in either header), and
// the data: as many bytes as the compressed size says, or fewer where the
// archive ends first.
export function localEntry(bytes, member) {
  const b = asBytes(bytes);
  if (!member || typeof member !== 'object' || !Number.isInteger(member.offset)) {
    throw new OvrelError('argument', 'member must be an entry of readArchive(bytes).members');
  }
  const name = member.name ?? '';
  const skipped = skipReason(member);
  if (skipped) throw new OvrelError('method', `${name}: ${skipped}`);
  const at = member.offset;
  if (at < 0) throw headerError(name, 'attempt to seek before beginning of zipfile');
  if (at >= b.length) throw headerError(name, `bad zipfile offset (${at - (at % BLOCK) >= b.length ? 'lseek' : 'EOF'})`);
  if (at + 4 > b.length || le32(b, at) !== LOCAL_SIGNATURE) {
    throw headerError(name, "bad zipfile offset (can't find local header sig)");
  }
  if (at + LOCAL_HEADER_SIZE > b.length) throw headerError(name, 'bad local header');
  const flags = le16(b, at + 6);
  const method = le16(b, at + 8);
  let crc = le32(b, at + 14);
  let compressedSize = le32(b, at + 18);
  let size = le32(b, at + 22);
  if ((member.flags | flags) & FLAG_DATA_DESCRIPTOR) {
    crc = member.crc32;
    compressedSize = member.compressedSize;
    size = member.size;
  }
  const nameEnd = at + LOCAL_HEADER_SIZE + le16(b, at + 26);
  if (nameEnd > b.length) throw headerError(name, 'bad filename length (local)');
  const start = nameEnd + le16(b, at + 28);
  if (start > b.length) throw headerError(name, 'bad extra field length (local)');
  if (method > LAST_METHOD) throw headerError(name, 'unknown compression method');
  return {
    name,
    nameBytes: b.subarray(at + LOCAL_HEADER_SIZE, nameEnd),
    method,
    // The directory decides about encryption; the decoders take the rest.
    flags: flags & ~FLAG_ENCRYPTED,
    crc,
    // A stored member is as long as its compressed size says.
    size: method === 0 ? compressedSize : size,
    data: b.subarray(start, Math.min(b.length, start + compressedSize)),
  };
}

// The test's verdict on a member whose CRC-32 differs; `stop` says how the
// decoding ended ("data": damage; "truncated": the data ended first).
function crcError(entry, actual, stop, details) {
  return new OvrelError('crc', `${entry.name}: Bad CRC ${hex(actual)} (should be ${hex(entry.crc)})`, {
    expected: entry.crc,
    actual,
    ...(stop === 'end' ? {} : { reason: stop }),
    ...details,
  });
}

// member: an entry of readArchive's members. options.onProgress(done, size)
// is called as the output grows.
export function extract(bytes, member, options = {}) {
  const entry = localEntry(bytes, member);
  const result = decodeMember(entry.method, entry.flags, entry.data, entry.size, {
    crc: true, sizeHint: true, onProgress: options.onProgress,
  });
  if (result.crc !== entry.crc) {
    throw crcError(entry, result.crc, result.stop, { output: result.output, produced: result.output.length });
  }
  return result.output;
}

// The same decoding a step of compressed input at a time, for output that
// goes elsewhere than into one array, and for work that must be able to
// stop between steps. sink(piece) receives the output in order; a piece is
// valid only during the call. Yields the count of bytes given out after
// each step; ends with OvrelError status "crc" (without output: the sink
// has had it all) when the CRC-32 differs. Ending the iteration early frees
// the decoder.
export function* extractSteps(bytes, member, sink, { step = 1 << 20 } = {}) {
  const entry = localEntry(bytes, member);
  const decoder = new MemberDecoder(entry.method, entry.flags, entry.size, { crc: true, sizeHint: true });
  try {
    for (let offset = 0; ; offset += step) {
      const end = Math.min(entry.data.length, offset + step);
      if (decoder.push(entry.data.subarray(offset, end), end === entry.data.length, sink)) break;
      yield decoder.given;
    }
  } finally {
    decoder.free();
  }
  if (decoder.crc !== entry.crc) throw crcError(entry, decoder.crc, decoder.stop, { produced: decoder.given });
  return decoder.given;
}
