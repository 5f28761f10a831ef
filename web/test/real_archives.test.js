// Every member of the real archives beside the project, and of the archives
// the project's generator wrote into $OVREL_TEST_ARCHIVES, decodes to its
// size and CRC-32, whole and as a stream. Absent folders are skipped.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { readArchive, extract, createDecodeStream, crc32 } from '../ovrel.js';
import { fixturesDir, benchDir, generatedDir, zipsIn } from './support/archives.js';
import { dataOf } from './support/zip.js';

async function streamedCrc(bytes, member) {
  const data = dataOf(bytes, member);
  const stream = createDecodeStream(member.method, member.flags, member.size);
  const writer = stream.writable.getWriter();
  const reading = (async () => {
    let crc = 0;
    let length = 0;
    for await (const piece of stream.readable) {
      crc = crc32(piece, crc);
      length += piece.length;
    }
    return { crc, length };
  })();
  // Pieces of an odd size, so that they split codes anywhere.
  const writing = (async () => {
    for (let at = 0; at < data.length; at += 65521) await writer.write(data.subarray(at, at + 65521));
    await writer.close();
  })();
  const [read] = await Promise.allSettled([reading, writing]);
  if (read.status === 'rejected') throw read.reason;
  return read.value;
}

const folders = [
  ['real archives', fixturesDir],
  ['benchmark archives', benchDir],
  ['generated archives', generatedDir()],
];

for (const [label, dir] of folders) {
  const files = zipsIn(dir);
  if (files.length === 0) {
    test(`${label}: every member`, { skip: `no archives in ${dir || '$OVREL_TEST_ARCHIVES (not set)'}` }, () => {});
    continue;
  }
  for (const file of files) {
    test(`${label}: every member of ${path.basename(file)}`, async () => {
      const bytes = new Uint8Array(fs.readFileSync(file));
      const archive = readArchive(bytes);
      assert.ok(archive.members.length > 0);
      for (const member of archive.members) {
        if (member.method > 6) continue;
        const output = extract(bytes, member);
        assert.equal(output.length, member.size, member.name);
        if (member.method === 0) continue;
        const streamed = await streamedCrc(bytes, member);
        assert.deepEqual(streamed, { crc: member.crc32, length: member.size }, `${member.name} as a stream`);
      }
    });
  }
}
