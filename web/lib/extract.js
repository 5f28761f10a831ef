// extract: one member of an archive in memory, found through its local
// header as the programs find it, decoded and checked against the CRC-32.
import { OvrelError } from './error.js';
import { asBytes, le16, le32 } from './archive.js';
import { decodeMember, MemberDecoder } from './decode.js';

const LOCAL_SIGNATURE = 0x04034b50;
const LOCAL_HEADER_SIZE = 30;

function hex(n) {
  return n.toString(16).padStart(8, '0');
}

// The member's entry as its local header gives it, found as the programs
// find it: the method, flags, sizes and CRC that decide the decoding are the
// local header's. Throws OvrelError where the member cannot be read.
export function localEntry(bytes, member) {
  const b = asBytes(bytes);
  if (!member || typeof member !== 'object' || !Number.isInteger(member.offset)) {
    throw new OvrelError('argument', 'member must be an entry of readArchive(bytes).members');
  }
  const name = member.name ?? '';
  if (member.flags & 1) throw new OvrelError('method', `${name}: encrypted (not supported)`);
  if (member.method > 6) throw new OvrelError('method', `${name}: compression method ${member.method} is not supported`);
  const at = member.offset;
  if (at < 0) throw new OvrelError('data', `${name}: attempt to seek before beginning of zipfile`);
  if (at + 4 > b.length) throw new OvrelError('truncated', `${name}: bad zipfile offset (EOF)`);
  if (le32(b, at) !== LOCAL_SIGNATURE) throw new OvrelError('data', `${name}: bad zipfile offset (can't find local header sig)`);
  if (at + LOCAL_HEADER_SIZE > b.length) throw new OvrelError('truncated', `${name}: bad local header`);
  const flags = le16(b, at + 6);
  const method = le16(b, at + 8);
  const crc = le32(b, at + 14);
  const compressedSize = le32(b, at + 18);
  const size = le32(b, at + 22);
  const nameLength = le16(b, at + 26);
  const start = at + LOCAL_HEADER_SIZE + nameLength + le16(b, at + 28);
  if (method > 6) throw new OvrelError('method', `${name}: unknown compression method ${method}`);
  if (start > b.length) throw new OvrelError('truncated', `${name}: the archive ends inside the local header`);
  return {
    name,
    nameBytes: b.subarray(at + LOCAL_HEADER_SIZE, at + LOCAL_HEADER_SIZE + nameLength),
    method,
    flags,
    crc,
    // A stored member is as long as its compressed size says.
    size: method === 0 ? compressedSize : size,
    data: b.subarray(start, Math.min(b.length, start + compressedSize)),
  };
}

function crcError(entry, actual, details) {
  return new OvrelError('crc', `${entry.name}: bad CRC ${hex(actual)} (should be ${hex(entry.crc)})`, {
    expected: entry.crc,
    actual,
    ...details,
  });
}

// member: an entry of readArchive's members (its offset, method and flags
// are used). options.onProgress(done, size) is called as the output grows.
export function extract(bytes, member, options = {}) {
  const entry = localEntry(bytes, member);
  const result = decodeMember(entry.method, entry.flags, entry.data, entry.size, { crc: true, onProgress: options.onProgress });
  if (result.crc !== entry.crc) throw crcError(entry, result.crc, { output: result.output });
  return result.output;
}

// The same decoding a step of compressed input at a time, for output that
// goes elsewhere than into one array, and for work that must be able to
// stop between steps. sink(piece) receives the output in order; a piece is
// valid only during the call. Yields the count of bytes given out after
// each step; ends with OvrelError status "crc" (without output) when the
// CRC-32 differs. Ending the iteration early frees the decoder.
export function* extractSteps(bytes, member, sink, { step = 1 << 20 } = {}) {
  const entry = localEntry(bytes, member);
  const decoder = new MemberDecoder(entry.method, entry.flags, entry.size, { crc: true });
  try {
    if (entry.method === 0 && entry.data.length < decoder.size) {
      throw new OvrelError('truncated', 'the stored data ended early', { produced: entry.data.length });
    }
    for (let offset = 0; ; offset += step) {
      const end = Math.min(entry.data.length, offset + step);
      if (decoder.push(entry.data.subarray(offset, end), end === entry.data.length, sink)) break;
      yield decoder.given;
    }
  } finally {
    decoder.free();
  }
  if (decoder.crc !== entry.crc) throw crcError(entry, decoder.crc, { produced: decoder.given });
  return decoder.given;
}
