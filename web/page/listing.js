// The columns of the member table, computed as the verbose listing of the
// programs computes them.
const METHOD_NAMES = ['Stored', 'Shrunk', 'Reduce1', 'Reduce2', 'Reduce3', 'Reduce4', 'Implode', 'Token', 'Deflate'];

export function methodLabel(method) {
  return method < METHOD_NAMES.length ? METHOD_NAMES[method] : `Unk:${String(method).padStart(3, '0')}`;
}

// Tenths of a percent plus a rounding term, in 32-bit arithmetic whose
// divisions truncate toward zero; above the limit the division comes first
// so that the product stays inside 32 bits.
function ratio(size, csize, limit) {
  if (size === 0) return 0;
  if (size > limit) return Math.trunc((size - csize) / Math.trunc(size / 1000)) + 5;
  return Math.trunc(((size - csize) * 1000) / size) + 5;
}

export function ratioText(size, csize, limit = 2000000) {
  return `${Math.trunc(ratio(size, csize, limit) / 10)}%`;
}

// The size shown for a member: an encrypted one without its 12-byte header.
export function shownCompressedSize(member) {
  return member.flags & 1 ? member.compressedSize - 12 : member.compressedSize;
}

const two = (n) => String(n).padStart(2, '0');

export function dateText(dosDate) {
  const year = (((dosDate >> 9) & 0x7f) + 80) % 100;
  return `${two((dosDate >> 5) & 0x0f)}-${two(dosDate & 0x1f)}-${two(year)}`;
}

export function timeText(dosTime) {
  return `${two((dosTime >> 11) & 0x1f)}:${two((dosTime >> 5) & 0x3f)}`;
}

export function crcText(crc) {
  return crc.toString(16).padStart(8, '0');
}

// Members the decoders can take; the others are listed but skipped.
export function decodable(member) {
  return member.method <= 6 && !(member.flags & 1);
}

export function skipReason(member) {
  if (member.flags & 1) return 'encrypted';
  return `method ${member.method}`;
}
