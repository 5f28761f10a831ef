// The parts of the page that run without a browser: the listing's columns
// and the status after Test.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { ratioText, methodLabel, dateText, timeText, verdictOf, testSummary } from '../page/listing.js';

test('listing columns: ratios, method labels, dates as the verbose listing prints them', () => {
  const ratios = [
    ['stored', 1000, 1000, '0%'],
    ['two thirds', 1000, 333, '67%'],
    ['large member', 3000000, 1000000, '67%'],
    ['grown', 100, 110, '-9%'],
    ['empty', 0, 0, '0%'],
  ];
  for (const [name, size, csize, want] of ratios) assert.equal(ratioText(size, csize), want, name);
  assert.deepEqual([0, 1, 5, 6, 8, 9, 12345].map(methodLabel), ['Stored', 'Shrunk', 'Reduce4', 'Implode', 'Deflate', 'Unk:009', 'Unk:12345']);
  // 24 December 1991, 13:05
  assert.equal(dateText(((1991 - 1980) << 9) | (12 << 5) | 24), '12-24-91');
  assert.equal(timeText((13 << 11) | (5 << 5)), '13:05');
});

test('the status after Test: "No errors detected" only where the extractor would exit with 0', () => {
  const stored = (name) => ({ name, method: 0, flags: 0 });
  const ok = verdictOf(stored('a'));
  const bad = (name) => verdictOf(stored(name), Object.assign(new Error(`${name}: Bad CRC 00000001 (should be 00000002)`), { status: 'crc' }));
  const deflated = { name: 'd', method: 8, flags: 0 };
  const front = { kind: 'warning', text: 'extra 5 bytes at beginning or within zipfile' };
  const missing = { kind: 'error', text: 'missing 64 bytes in zipfile' };
  // [what, members, verdicts, findings, the archive's status, text]
  const cases = [
    ['all good', [stored('a'), stored('b')], [ok, ok], [], 0, 'No errors detected in x.zip.'],
    ['no members', [], [], [], 0, 'Caution: zero files tested in x.zip.'],
    ['one skipped', [stored('a'), deflated], [ok, verdictOf(deflated)], [], 0,
      'Warnings for x.zip: no errors in the 1 file tested. 1 file skipped because of unsupported compression or encoding.'],
    ['nothing to test', [deflated], [verdictOf(deflated)], [], 0,
      'Caution: zero files tested in x.zip. 1 file skipped because of unsupported compression or encoding.'],
    ['bad members', [stored('a'), stored('b'), stored('c')], [ok, bad('b'), bad('c')], [], 0,
      'At least one error was detected in x.zip. 2 members are bad; the first is b (member 2).'],
    ['a warning about the archive', [stored('a')], [ok], [front], 1,
      'Warnings for x.zip: no errors in the 1 file tested. 1 problem of the archive itself, listed above.'],
    ['an error of the archive', [stored('a')], [ok], [missing], 2,
      'At least one error was detected in x.zip. 1 problem of the archive itself, listed above.'],
    ['a damaged directory and a bad member', [stored('a'), stored('b')], [ok, bad('b')],
      [{ kind: 'error', text: 'expected central file header signature not found (file #2)' }], 3,
      'At least one error was detected in x.zip. 1 member is bad; the first is b (member 2). 1 problem of the archive itself, listed above.'],
  ];
  for (const [what, members, verdicts, findings, status, text] of cases) {
    const summary = testSummary('x.zip', members, verdicts, findings, status);
    assert.equal(summary.text, text, what);
    assert.equal(summary.text.startsWith('No errors detected'), summary.status === 0 && members.length > 0, what);
  }
});

test('verdicts in the extractor\'s words: a bad CRC with why, a member not read, one skipped', () => {
  const member = { name: 'm.txt', method: 1, flags: 0 };
  const error = (status, message, more) => Object.assign(new Error(`m.txt: ${message}`), { status, ...more });
  const cases = [
    [error('crc', 'Bad CRC 00000001 (should be 00000002)'), { kind: 'bad-crc', label: 'bad CRC', detail: '00000001 (should be 00000002)', recovered: true }],
    [error('crc', 'Bad CRC 00000001 (should be 00000002)', { reason: 'truncated' }),
      { kind: 'bad-crc', label: 'bad CRC', detail: '00000001 (should be 00000002); the data ended early', recovered: true }],
    [error('header', "bad zipfile offset (can't find local header sig)"), { kind: 'error', label: 'not read', detail: "bad zipfile offset (can't find local header sig)" }],
    [error('header', 'unknown compression method'), { kind: 'error', label: 'not read', detail: 'unknown compression method' }],
  ];
  for (const [err, verdict] of cases) assert.deepEqual(verdictOf(member, err), verdict, err.message);
  const newer = { name: 'n.txt', method: 1, flags: 0, versionNeeded: 21 };
  assert.deepEqual(verdictOf(newer), { kind: 'skipped', label: 'skipped', detail: 'need PK compat. v2.1 (can do v2.0)' });
  assert.deepEqual(verdictOf({ name: 'e', method: 6, flags: 1 }), { kind: 'skipped', label: 'skipped', detail: 'encrypted (not supported)' });
});
