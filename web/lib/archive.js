// The archive's directory, read from memory the way the programs read it
// from the file: the end record found by the same backward search, the
// offsets corrected for bytes in front of the archive or missing from it,
// then one entry per central header.
import { OvrelError } from './error.js';
import { decodeCodePage, decodeName, isCodePage } from './codepages.js';

const END_SIGNATURE = 0x06054b50;
const CENTRAL_SIGNATURE = 0x02014b50;
const END_RECORD_SIZE = 22;
const CENTRAL_HEADER_SIZE = 46;
// The programs read the file in blocks of this size, and where the search
// looks depends on them (see lastCandidate).
const BLOCK = 4096;
// The longest name the programs read; a longer one is cut, with a warning.
const MAX_NAME_LENGTH = 1024;
const HOST_VMS = 2;
// The programs' statuses, which become their exit status.
const STATUS_OK = 0;
const STATUS_WARNING = 1;
const STATUS_ERROR = 2;
const STATUS_SEVERE = 3;
const STATUS_ENDED = 51;
// The longest comment (65535) plus the end record.
const SEARCH_REACH = 65535 + END_RECORD_SIZE;
// A tail of the file shorter than this is not read on its own: a record
// cannot start in it.
const TAIL_THRESHOLD = 19;

export function asBytes(bytes, what = 'bytes') {
  if (bytes instanceof Uint8Array) return bytes;
  if (bytes instanceof ArrayBuffer) return new Uint8Array(bytes);
  if (ArrayBuffer.isView(bytes)) return new Uint8Array(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  throw new OvrelError('argument', `${what} must be a Uint8Array, an ArrayBuffer or a typed array`);
}

export function le16(b, p) {
  return b[p] | (b[p + 1] << 8);
}

export function le32(b, p) {
  return (b[p] | (b[p + 1] << 8) | (b[p + 2] << 16) | (b[p + 3] << 24)) >>> 0;
}

// Format notes: the search scans the tail of the file (size mod 4096) when
// it is at least 19 bytes long, and then whole 4096-byte blocks backwards
// until at least 65557 bytes from the end are covered. In the tail, a record
// must fit before the end of the file; in whole blocks any position counts
// whose four signature bytes were loaded (the first three bytes of the block
// after are carried over, but an unread tail carries zeros). The signature
// nearest to the end of the file wins.
function searchRange(size) {
  if (size <= BLOCK) return { first: size - END_RECORD_SIZE, last: 0 };
  const tail = size % BLOCK;
  const blocks = Math.floor((Math.min(size, SEARCH_REACH) - tail + BLOCK - 1) / BLOCK);
  const low = size - tail - blocks * BLOCK;
  let first;
  if (tail >= TAIL_THRESHOLD) first = Math.max(size - END_RECORD_SIZE, size - tail - 1);
  else first = size - tail - 4;
  return { first, last: low };
}

function findEndRecord(b) {
  const { first, last } = searchRange(b.length);
  for (let p = first; p >= last; p--) {
    if (b[p] === 0x50 && b[p + 1] === 0x4b && b[p + 2] === 0x05 && b[p + 3] === 0x06) return p;
  }
  return -1;
}

function commentText(raw, codePage) {
  // The programs drop carriage returns from the comment they show.
  return decodeCodePage(raw, codePage).replace(/\r\n?/g, '\n');
}

// options.codePage: the DOS code page of names and comments (437 unless
// said otherwise); names flagged as UTF-8 are read as UTF-8 whatever it is.
export function readArchive(bytes, { codePage = 437 } = {}) {
  const b = asBytes(bytes);
  if (!isCodePage(codePage)) throw new OvrelError('argument', `code page ${codePage} is not known`);
  const endAt = findEndRecord(b);
  if (endAt < 0) {
    throw new OvrelError('data', 'End-of-central-directory signature not found: not a ZIP archive, or one disk of a multi-part archive');
  }
  if (endAt + END_RECORD_SIZE > b.length) {
    throw new OvrelError('truncated', 'the archive ends inside its end-of-central-directory record');
  }
  const diskNumber = le16(b, endAt + 4);
  const centralDirDisk = le16(b, endAt + 6);
  const totalEntries = le16(b, endAt + 10);
  const centralDirSize = le32(b, endAt + 12);
  let centralDirOffset = le32(b, endAt + 16);
  const commentLength = le16(b, endAt + 20);
  const commentEnd = Math.min(b.length, endAt + END_RECORD_SIZE + commentLength);
  const comment = commentText(b.subarray(endAt + END_RECORD_SIZE, commentEnd), codePage);
  const warnings = [];
  // The exit status of the programs for what is found: the largest met.
  let status = STATUS_OK;
  const warn = (level, text) => {
    warnings.push(text);
    status = Math.max(status, level);
  };
  if (commentEnd - (endAt + END_RECORD_SIZE) < commentLength) warn(STATUS_WARNING, 'zipfile comment truncated');

  if (diskNumber !== 0) {
    if (diskNumber === 1 && centralDirDisk === 1) {
      warn(STATUS_WARNING, 'zipfile claims to be disk 2 of a two-part archive; processed as a single-disk archive');
    } else {
      throw new OvrelError('data', 'zipfile is part of multi-disk archive (not supported)');
    }
  }

  // The stored sizes and offsets are signed 32-bit values to the programs.
  let bias = (endAt - ((centralDirSize + centralDirOffset) | 0)) | 0;
  if (bias < 0) {
    warn(STATUS_ERROR, `missing ${-bias} bytes in zipfile`);
  } else if (bias > 0) {
    if (centralDirOffset === 0 && centralDirSize !== 0) {
      warn(STATUS_ERROR, 'NULL central directory offset');
      centralDirOffset = bias;
      bias = 0;
    } else {
      warn(STATUS_WARNING, `extra ${bias} bytes at beginning or within zipfile`);
    }
  }
  let pos = wrapOffset(centralDirOffset + bias, b.length);
  if (pos < 0) throw new OvrelError('data', 'attempt to seek before beginning of zipfile');

  const members = [];
  const partial = (level) => ({ partial: { comment, members, warnings, status: Math.max(status, level) } });
  for (let i = 0; i < totalEntries; i++) {
    // No byte left ends the directory as the end of the archive; one to
    // three are a signature that is not there.
    if (pos >= b.length) {
      throw new OvrelError('truncated', `the archive ends before central header #${i}`, partial(STATUS_ENDED));
    }
    if (pos + 4 > b.length || le32(b, pos) !== CENTRAL_SIGNATURE) {
      throw new OvrelError('data', `expected central file header signature not found (file #${i})`, partial(STATUS_SEVERE));
    }
    if (pos + CENTRAL_HEADER_SIZE > b.length) {
      throw new OvrelError('truncated', `the archive ends inside central header #${i}`, partial(STATUS_ENDED));
    }
    const nameLength = le16(b, pos + 28);
    const extraLength = le16(b, pos + 30);
    const fileCommentLength = le16(b, pos + 32);
    const next = pos + CENTRAL_HEADER_SIZE + nameLength + extraLength + fileCommentLength;
    if (next > b.length) {
      throw new OvrelError('truncated', `the archive ends inside the name, extra field or comment of central header #${i}`,
        partial(STATUS_ENDED));
    }
    if (nameLength > MAX_NAME_LENGTH) warn(STATUS_WARNING, 'filename too long--truncating');
    const flags = le16(b, pos + 8);
    const nameStart = pos + CENTRAL_HEADER_SIZE;
    const nameBytes = b.slice(nameStart, nameStart + nameLength);
    const dosTime = le16(b, pos + 12);
    const dosDate = le16(b, pos + 14);
    const commentStart = nameStart + nameLength + extraLength;
    members.push({
      name: decodeName(nameBytes, flags, codePage),
      method: le16(b, pos + 10),
      flags,
      size: le32(b, pos + 24),
      compressedSize: le32(b, pos + 20),
      crc32: le32(b, pos + 16),
      modified: dosDateTime(dosDate, dosTime),
      offset: wrapOffset(le32(b, pos + 42) + bias, b.length),
      versionNeeded: le16(b, pos + 6),
      nameBytes,
      comment: commentText(b.subarray(commentStart, commentStart + fileCommentLength), codePage),
      hostSystem: b[pos + 5],
      dosDate,
      dosTime,
    });
    pos = next;
  }
  if (pos + 4 > b.length || le32(b, pos) !== END_SIGNATURE) {
    warn(STATUS_WARNING, "didn't find end-of-central-dir signature at end of central dir");
  }
  return { comment, members, warnings, status };
}

// An offset as the programs seek to it: in an archive of up to 2 GiB, a
// signed 32-bit position, so that one past 2 GiB comes out before the start.
function wrapOffset(offset, archiveSize) {
  return archiveSize > 0x7fffffff ? offset : offset | 0;
}

// Why the extractor skips a member, in its words ("need PK compat. v2.1 (can
// do v2.0)", "compression method 8", "encrypted (not supported)"), or null
// when it tests and extracts it. The version needed counts in its low byte,
// and a high byte of 2 (VMS) allows up to 4.2, any other up to 2.0.
export function skipReason(member) {
  const needed = (member.versionNeeded ?? 0) & 0xff;
  const vms = (member.versionNeeded ?? 0) >> 8 === HOST_VMS;
  const supported = vms ? 42 : 20;
  if (needed > supported) {
    const v = (n) => `${Math.floor(n / 10)}.${n % 10}`;
    return `need ${vms ? 'VMS' : 'PK'} compat. v${v(needed)} (can do v${v(supported)})`;
  }
  if (member.method > 6) return `compression method ${member.method}`;
  if (member.flags & 1) return 'encrypted (not supported)';
  return null;
}

// MS-DOS stamps are local time without a zone: the Date is made in the
// local zone, so that its getHours() and the like give back what is stored.
function dosDateTime(date, time) {
  return new Date(
    1980 + (date >> 9),
    ((date >> 5) & 0x0f) - 1,
    date & 0x1f,
    time >> 11,
    (time >> 5) & 0x3f,
    (time & 0x1f) * 2,
  );
}
