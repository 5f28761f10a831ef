// The parts of the page that run without a browser: the listing's columns.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { ratioText, methodLabel, dateText, timeText } from '../page/listing.js';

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
