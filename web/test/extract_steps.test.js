// extractSteps: the page's decoding of one member in steps, which must give
// what extract gives, piece by piece, and the same errors.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { readArchive, extract, OvrelError } from '../ovrel.js';
import { extractSteps } from '../lib/extract.js';
import { demoPath } from './support/archives.js';
import { concat } from './support/zip.js';

const demo = new Uint8Array(fs.readFileSync(demoPath));
const { members } = readArchive(demo);

// Runs extractSteps to its end: the output, the counts it yielded, or the error.
function run(bytes, member, step) {
  const pieces = [];
  const counts = [];
  try {
    for (const count of extractSteps(bytes, member, (piece) => pieces.push(piece.slice()), { step })) counts.push(count);
    return { output: concat(pieces), counts };
  } catch (err) {
    return { error: err, output: concat(pieces) };
  }
}

function outcome(fn) {
  try {
    return { output: fn() };
  } catch (err) {
    return { error: err };
  }
}

test('every member of the demo archive, in steps of every size, as extract gives it', () => {
  for (const member of members) {
    const whole = extract(demo, member);
    for (const step of [1, 7, 512, 1 << 20]) {
      const { output, counts, error } = run(demo, member, step);
      assert.equal(error, undefined, `${member.name}, steps of ${step}`);
      assert.deepEqual(output, whole, `${member.name}, steps of ${step}`);
      assert.deepEqual(counts, [...counts].sort((a, b) => a - b));
    }
  }
});

test('damaged members: the same error as extract, and the same bytes', () => {
  const shrunk = members.find((m) => m.method === 1);
  const stored = members.find((m) => m.name === 'docs/notes.txt');
  const changed = (change) => {
    const b = demo.slice();
    change(b);
    return b;
  };
  const cases = [
    ['a flipped bit', changed((b) => { b[shrunk.offset + 30 + shrunk.nameBytes.length + 300] ^= 0x04; }), shrunk],
    ['a changed CRC', changed((b) => { b[stored.offset + 14] ^= 1; }), stored],
    ['no local header', changed((b) => { b[shrunk.offset] = 0; }), shrunk],
    ['a stored member cut by the end of the archive', demo.subarray(0, stored.offset + 30 + stored.nameBytes.length + 50), stored],
  ];
  for (const [what, bytes, member] of cases) {
    const expected = outcome(() => extract(bytes, member));
    const got = run(bytes, member, 256);
    assert.ok(expected.error instanceof OvrelError, what);
    assert.ok(got.error instanceof OvrelError, what);
    assert.equal(got.error.status, expected.error.status, what);
    assert.equal(got.error.message, expected.error.message, what);
    assert.equal(got.error.reason, expected.error.reason, what);
    if (expected.error.status === 'crc') {
      assert.deepEqual(got.output, expected.error.output, what);
      assert.equal(got.error.produced, expected.error.output.length, what);
    }
  }
});

test('a run stopped between steps leaves the next one free to decode', () => {
  const member = members.find((m) => m.method === 6);
  for (let i = 0; i < 3; i++) {
    const steps = extractSteps(demo, member, () => {}, { step: 64 });
    steps.next();
    steps.return();
  }
  assert.deepEqual(run(demo, member, 64).output, extract(demo, member));
});
