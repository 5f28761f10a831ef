// The columns of the member table, computed as the verbose listing of the
// programs computes them, and the verdicts of their test.
import { skipReason } from '../lib/archive.js';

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

// Members the extractor tests; the others it skips, and so does the page.
export function decodable(member) {
  return skipReason(member) === null;
}

// A count with its thousands grouped ("20,000"), and a word for what is
// counted, plural unless the count is 1.
export const grouped = (n) => String(n).replace(/\B(?=(\d{3})+(?!\d))/g, ',');
export const counted = (n, word) => `${grouped(n)} ${word}${n === 1 ? '' : 's'}`;

const REASONS = { data: 'the data is damaged', truncated: 'the data ended early' };

// A member's verdict as its row shows it: a kind (what the row's colour
// and the "problems only" filter go by), a short label and the detail in
// the extractor's words. `error` is what extracting it threw: a bad CRC
// (the bytes decoded are still there to save), a member the extractor
// skips, or one it cannot read where the directory points.
export function verdictOf(member, error = null) {
  const skipped = skipReason(member);
  if (skipped) return { kind: 'skipped', label: 'skipped', detail: skipped };
  if (!error) return { kind: 'ok', label: 'OK', detail: '' };
  let detail = String(error.message ?? error);
  if (member.name && detail.startsWith(`${member.name}: `)) detail = detail.slice(member.name.length + 2);
  if (error.status === 'crc') {
    const why = REASONS[error.reason];
    return { kind: 'bad-crc', label: 'bad CRC', detail: detail.replace(/^Bad CRC /, '') + (why ? `; ${why}` : ''), recovered: true };
  }
  if (error.status === 'method') return { kind: 'skipped', label: 'skipped', detail };
  if (error.status === 'header') return { kind: 'error', label: 'not read', detail };
  return { kind: 'damaged', label: 'damaged', detail };
}

export function isProblem(verdict) {
  return Boolean(verdict) && verdict.kind !== 'ok';
}

export function isBad(verdict) {
  return Boolean(verdict) && verdict.kind !== 'ok' && verdict.kind !== 'skipped';
}

// The status after Test, decided as the extractor's exit status decides:
// "No errors detected" only where `ovrel -t` would end with 0. A bad member
// or an error of the archive itself (status 2 and up: bytes missing, a
// damaged directory, ...) is "At least one error was detected"; warnings
// alone (status 1: bytes in front, members skipped, ...) say so without
// calling it an error. findings: what was found about the archive as a
// whole, listed above the table; archiveStatus: the extractor's status for
// them.
export function testSummary(archiveName, members, verdicts, findings, archiveStatus = 0) {
  let bad = 0;
  let skipped = 0;
  let first = -1;
  verdicts.forEach((v, i) => {
    if (isBad(v)) {
      bad++;
      if (first < 0) first = i;
    } else if (v && v.kind === 'skipped') {
      skipped++;
    }
  });
  const tested = members.length - skipped;
  const status = Math.max(archiveStatus, skipped || bad ? 1 : 0);
  const parts = [];
  if (bad || status >= 2) parts.push(`At least one error was detected in ${archiveName}.`);
  else if (tested === 0) parts.push(`Caution: zero files tested in ${archiveName}.`);
  else if (status === 1) parts.push(`Warnings for ${archiveName}: no errors in the ${counted(tested, 'file')} tested.`);
  else parts.push(`No errors detected in ${archiveName}.`);
  if (bad) {
    parts.push(`${counted(bad, 'member')} ${bad === 1 ? 'is' : 'are'} bad; the first is ${members[first].name} (member ${grouped(first + 1)}).`);
  }
  if (findings.length) parts.push(`${counted(findings.length, 'problem')} of the archive itself, listed above.`);
  if (skipped) parts.push(`${counted(skipped, 'file')} skipped because of unsupported compression or encoding.`);
  return { text: parts.join(' '), isError: bad > 0 || status >= 2, status, first };
}
