// readArchive: the directory of the demo archive, and the layouts that the
// programs repair or refuse.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { readArchive, extract, OvrelError } from '../ovrel.js';
import { demoPath } from './support/archives.js';
import { buildZip, concat, endRecordAt } from './support/zip.js';

const demo = new Uint8Array(fs.readFileSync(demoPath));

function setLe32(bytes, at, value) {
  new DataView(bytes.buffer, bytes.byteOffset).setUint32(at, value >>> 0, true);
}
function setLe16(bytes, at, value) {
  new DataView(bytes.buffer, bytes.byteOffset).setUint16(at, value, true);
}

test('the demo archive: comment, every member with its central directory fields', () => {
  const archive = readArchive(demo);
  assert.equal(archive.comment, 'Demo archive of ovrel.\nList it with -v, test it with -t, show this with -z.');
  assert.deepEqual(archive.warnings, []);
  const rows = archive.members.map((m) => [m.name, m.method, m.flags, m.size, m.compressedSize, m.crc32.toString(16).padStart(8, '0')]);
  assert.deepEqual(rows, [
    ['readme.txt', 0, 0, 24, 24, '4fdd6e3f'],
    ['docs/notes.txt', 0, 0, 125, 125, '5a2e2bb0'],
    ['UPPER.TXT', 0, 0, 59, 59, '33ab75f1'],
    ['empty.txt', 0, 0, 0, 0, '00000000'],
    ['shrunk.txt', 1, 0, 2253, 1279, 'fc3c86db'],
    ['reduced1.txt', 2, 0, 2268, 1639, 'f61819cd'],
    ['reduced2.txt', 3, 0, 2268, 1626, 'dad854e9'],
    ['reduced3.txt', 4, 0, 2268, 1615, '03611079'],
    ['reduced4.txt', 5, 0, 2268, 1617, '205d0eeb'],
    ['imploded-4k2.txt', 6, 0, 2292, 1336, '25431603'],
    ['imploded-8k2.txt', 6, 2, 2293, 1332, 'c602e18e'],
    ['imploded-4k3.txt', 6, 4, 2294, 1192, '76cd782d'],
    ['imploded-8k3.txt', 6, 6, 2295, 1187, 'db391ad5'],
  ]);
  const readme = archive.members[0];
  assert.equal(readme.offset, 0);
  // 03-25-93 12:00, as a local time
  const m = readme.modified;
  assert.deepEqual([m.getFullYear(), m.getMonth() + 1, m.getDate(), m.getHours(), m.getMinutes()], [1993, 3, 25, 12, 0]);
});

test('names: code page 437 unless flagged UTF-8, HTML left as it is', () => {
  const zip = buildZip([
    { name: new Uint8Array([0x81, 0x62, 0x65, 0x72, 0x2e, 0x74, 0x78, 0x74]), data: 'x' },
    { name: 'caf\u00e9.txt', flags: 0x800, data: 'y' },
    { name: '<img src=x onerror=alert(1)>.txt', data: 'z' },
  ]);
  assert.deepEqual(readArchive(zip).members.map((m) => m.name), ['\u00fcber.txt', 'caf\u00e9.txt', '<img src=x onerror=alert(1)>.txt']);
});

// Each row changes the demo archive and says what readArchive must warn
// about, the extractor's status for it (1 a warning, 2 an error it works
// around) and how many members stay extractable.
const layouts = [
  {
    name: 'bytes in front of the archive',
    make: () => concat([new Uint8Array(1000).fill(0x41), demo]),
    warnings: ['extra 1000 bytes at beginning or within zipfile'],
    status: 1,
    good: 13,
  },
  {
    name: 'zero central directory offset',
    make: () => {
      const b = demo.slice();
      setLe32(b, endRecordAt(b) + 16, 0);
      return b;
    },
    warnings: ['NULL central directory offset'],
    status: 2,
    good: 13,
  },
  {
    name: 'zero central directory offset and bytes in front',
    make: () => {
      const b = concat([new Uint8Array(300), demo]);
      setLe32(b, endRecordAt(b) + 16, 0);
      return b;
    },
    // The offset is repaired, but the members' offsets are not moved.
    warnings: ['NULL central directory offset'],
    status: 2,
    good: 0,
  },
  {
    name: 'bytes missing at the front',
    make: () => demo.slice(64),
    warnings: ['missing 64 bytes in zipfile'],
    status: 2,
    // The first member's local header went with the bytes.
    good: 12,
  },
  {
    name: 'junk after the archive, within reach of the search',
    make: () => concat([demo, new Uint8Array(60000)]),
    warnings: [],
    status: 0,
    good: 13,
  },
  {
    name: 'disk 2 of two, as one archiver wrote single archives',
    make: () => {
      const b = demo.slice();
      setLe16(b, endRecordAt(b) + 4, 1);
      setLe16(b, endRecordAt(b) + 6, 1);
      return b;
    },
    warnings: ['zipfile claims to be disk 2 of a two-part archive; processed as a single-disk archive'],
    status: 1,
    good: 13,
  },
];

for (const row of layouts) {
  test(`layout: ${row.name}`, () => {
    const bytes = row.make();
    const archive = readArchive(bytes);
    assert.deepEqual(archive.warnings, row.warnings);
    assert.equal(archive.status, row.status);
    assert.equal(archive.members.length, 13);
    let good = 0;
    for (const member of archive.members) {
      try {
        extract(bytes, member);
        good++;
      } catch (err) {
        assert.ok(err instanceof OvrelError, String(err));
      }
    }
    assert.equal(good, row.good);
  });
}

const refused = [
  { name: 'empty file', make: () => new Uint8Array(0), status: 'data' },
  { name: 'random bytes', make: () => Uint8Array.from({ length: 5000 }, (_, i) => (i * 7919 + 13) & 0xff), status: 'data' },
  { name: 'end record further back than the search reaches', make: () => concat([demo, new Uint8Array(70000)]), status: 'data' },
  {
    name: 'part of a multi-disk archive',
    make: () => {
      const b = demo.slice();
      setLe16(b, endRecordAt(b) + 4, 1);
      return b;
    },
    status: 'data',
  },
  {
    name: 'central directory before the start of the file',
    make: () => {
      const b = demo.slice();
      setLe32(b, endRecordAt(b) + 12, 0x7fff0000);
      return b;
    },
    status: 'data',
  },
  {
    name: 'a central header without its signature',
    make: () => {
      const b = demo.slice();
      const at = new DataView(b.buffer).getUint32(endRecordAt(b) + 16, true);
      b.set([0x50, 0x4b, 0x01, 0x03], at + 46 + 'readme.txt'.length); // the second header's signature
      return b;
    },
    status: 'data',
    partial: 1,
    partialStatus: 3,
  },
];

for (const row of refused) {
  test(`refused: ${row.name}`, () => {
    assert.throws(() => readArchive(row.make()), (err) => {
      assert.ok(err instanceof OvrelError);
      assert.equal(err.status, row.status);
      if (row.partial !== undefined) {
        assert.equal(err.partial.members.length, row.partial);
        assert.equal(err.partial.status, row.partialStatus);
      }
      return true;
    });
  });
}

test('the search takes the end record nearest to the end of the file', () => {
  const inner = buildZip([{ name: 'inner.txt', data: 'inner' }]);
  // The comment holds a whole archive, whose end record comes last.
  const outer = buildZip([{ name: 'outer.txt', data: 'outer' }], { comment: inner });
  const archive = readArchive(outer);
  assert.equal(archive.members.length, 1);
  assert.equal(archive.members[0].name, 'inner.txt');
});

test('a record in the last 21 bytes of a file is never taken', () => {
  // 5000 bytes: the tail of 904 bytes is searched up to 22 bytes from its end.
  const zip = buildZip([{ name: 'a.txt', data: 'a' }]);
  const bytes = concat([zip, new Uint8Array(5000 - zip.length)]);
  bytes.set(zip.subarray(endRecordAt(zip), endRecordAt(zip) + 4), 5000 - 21);
  assert.equal(readArchive(bytes).members[0].name, 'a.txt');
});

test('every cut of the demo archive gives an archive or an OvrelError', () => {
  for (let length = 0; length < demo.length; length += 7) {
    const bytes = demo.slice(0, length);
    let archive;
    try {
      archive = readArchive(bytes);
    } catch (err) {
      assert.ok(err instanceof OvrelError, `cut at ${length}: ${err}`);
      continue;
    }
    for (const member of archive.members) {
      try {
        extract(bytes, member);
      } catch (err) {
        assert.ok(err instanceof OvrelError, `cut at ${length}, ${member.name}: ${err}`);
      }
    }
  }
});
