// Names and comments in the DOS code page the user chooses.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readArchive, OvrelError } from '../ovrel.js';
import { CODE_PAGES, decodeCodePage } from '../lib/codepages.js';
import { buildZip } from './support/zip.js';

const high = Uint8Array.from({ length: 128 }, (_, i) => 0x80 + i);

test('code pages: 866 as the encoding standard has it, each one 128 distinct characters', () => {
  assert.equal(decodeCodePage(high, 866), new TextDecoder('ibm866').decode(high));
  for (const { number } of CODE_PAGES) {
    const chars = [...decodeCodePage(high, number)];
    assert.equal(chars.length, 128, `${number}`);
    const defined = chars.filter((c) => c !== '\ufffd');
    assert.equal(new Set(defined).size, defined.length, `${number} maps two bytes to one character`);
  }
  assert.deepEqual(CODE_PAGES.slice(0, 1).map((c) => c.number), [437]);
});

test('readArchive reads names and comments in the code page asked for; UTF-8 names stay UTF-8', () => {
  const zip = buildZip([
    { name: Uint8Array.from([0xe2, 0xa5, 0xe1, 0xe2, 0x2e, 0x74, 0x78, 0x74]), data: 'a' }, // "тест.txt" in 866
    { name: Uint8Array.from([0xa5, 0x61, 0x6e, 0x64, 0xa3]), data: 'b' }, // "Ñandú" in 850 and 437
    { name: 'ü.txt', data: 'c', flags: 0x800 },
  ], { comment: Uint8Array.from([0x9d, 0xa2, 0x64, 0xab]) }); // "Łódź" in 852
  const cases = [
    [437, ['ΓÑßΓ.txt', 'Ñandú', 'ü.txt'], '¥ód½'],
    [866, ['тест.txt', 'еandг', 'ü.txt'], 'Эвdл'],
    [850, ['ÔÑßÔ.txt', 'Ñandú', 'ü.txt'], 'Øód½'],
    [852, ['ÔąßÔ.txt', 'ąandú', 'ü.txt'], 'Łódź'],
  ];
  for (const [codePage, names, comment] of cases) {
    const archive = readArchive(zip, { codePage });
    assert.deepEqual(archive.members.map((m) => m.name), names, `${codePage}`);
    assert.equal(archive.comment, comment, `${codePage}`);
  }
  assert.deepEqual(readArchive(zip).members.map((m) => m.name), cases[0][1]);
  assert.throws(() => readArchive(zip, { codePage: 1252 }), (err) => err instanceof OvrelError && err.status === 'argument');
});
