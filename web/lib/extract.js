// extract: one member of an archive in memory, found through its local
// header as the programs find it, decoded and checked against the CRC-32.
import { OvrelError } from './error.js';
import { asBytes, le16, le32 } from './archive.js';
import { decodeMember } from './decode.js';

const LOCAL_SIGNATURE = 0x04034b50;
const LOCAL_HEADER_SIZE = 30;

function hex(n) {
  return n.toString(16).padStart(8, '0');
}

// member: an entry of readArchive's members (its offset, method and flags
// are used). The method, flags, sizes and CRC that decide the decoding are
// the local header's, as for the programs. options.onProgress(done, size)
// is called as the output grows.
export function extract(bytes, member, options = {}) {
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
  const start = at + LOCAL_HEADER_SIZE + le16(b, at + 26) + le16(b, at + 28);
  if (method > 6) throw new OvrelError('method', `${name}: unknown compression method ${method}`);
  if (start > b.length) throw new OvrelError('truncated', `${name}: the archive ends inside the local header`);
  // A stored member is as long as its compressed size says.
  const outSize = method === 0 ? compressedSize : size;
  const data = b.subarray(start, Math.min(b.length, start + compressedSize));
  const result = decodeMember(method, flags, data, outSize, { crc: true, onProgress: options.onProgress });
  if (result.crc !== crc) {
    throw new OvrelError('crc', `${name}: bad CRC ${hex(result.crc)} (should be ${hex(crc)})`, {
      expected: crc,
      actual: result.crc,
      output: result.output,
    });
  }
  return result.output;
}
