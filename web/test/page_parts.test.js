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

test('the status after Test, in the words of the programs\' test summary', () => {
  const stored = (name) => ({ name, method: 0, flags: 0 });
  const ok = verdictOf(stored('a'));
  const bad = (name) => verdictOf(stored(name), Object.assign(new Error(`${name}: bad CRC 00000001 (should be 00000002)`), { status: 'crc' }));
  const deflated = { name: 'd', method: 8, flags: 0 };
  const cases = [
    ['all good', [stored('a'), stored('b')], [ok, ok], [], 'No errors detected in x.zip.'],
    ['one skipped', [stored('a'), deflated], [ok, verdictOf(deflated)], [],
      'No errors detected in x.zip for the 1 file tested. 1 file skipped because of unsupported compression or encoding.'],
    ['nothing to test', [deflated], [verdictOf(deflated)], [],
      'Caution: zero files tested in x.zip. 1 file skipped because of unsupported compression or encoding.'],
    ['bad members', [stored('a'), stored('b'), stored('c')], [ok, bad('b'), bad('c')], [],
      'At least one error was detected in x.zip. 2 members are bad; the first is b (member 2).'],
    ['a finding about the archive', [stored('a')], [ok], [{ kind: 'warning', text: 'extra 5 bytes at beginning or within zipfile' }],
      'At least one error was detected in x.zip. 1 problem of the archive itself, listed above.'],
  ];
  for (const [what, members, verdicts, findings, text] of cases) {
    assert.equal(testSummary('x.zip', members, verdicts, findings).text, text, what);
  }
  assert.deepEqual(bad('b'), { kind: 'bad-crc', label: 'bad CRC', detail: '00000001 (should be 00000002)', recovered: true });
});
