// decode, createDecodeStream, extract and crc32 on the members of the demo
// archive (one of every method and variant, written by the project's own
// encoders), whole, in pieces, damaged and cut.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { readArchive, extract, decode, createDecodeStream, crc32, OvrelError } from '../ovrel.js';
import { wasm } from '../lib/wasm.js';
import { demoPath } from './support/archives.js';
import { buildZip, dataOf } from './support/zip.js';

const demo = new Uint8Array(fs.readFileSync(demoPath));
const { members } = readArchive(demo);

async function streamed(member, data, pieceSize) {
  const stream = createDecodeStream(member.method, member.flags, member.size);
  const writing = (async () => {
    const writer = stream.writable.getWriter();
    for (let at = 0; at < data.length; at += pieceSize) await writer.write(data.slice(at, at + pieceSize));
    await writer.close();
  })();
  const reading = new Response(stream.readable).arrayBuffer();
  // Both sides fail together when the decoder stops; the reader's error is the one to report.
  const [read] = await Promise.allSettled([reading, writing]);
  if (read.status === 'rejected') throw read.reason;
  return new Uint8Array(read.value);
}

function expectError(status, fn) {
  assert.throws(fn, (err) => err instanceof OvrelError && err.status === status, `expected OvrelError "${status}"`);
}

test('crc32: the check value, and pieces give the same as the whole', () => {
  const nine = new TextEncoder().encode('123456789');
  assert.equal(crc32(nine), 0xcbf43926);
  assert.equal(crc32(nine.subarray(4), crc32(nine.subarray(0, 4))), 0xcbf43926);
  assert.equal(crc32(new Uint8Array(0)), 0);
});

test('extract gives every member of the demo archive with its CRC-32', () => {
  for (const member of members) {
    const output = extract(demo, member);
    assert.equal(output.length, member.size, member.name);
    assert.equal(crc32(output), member.crc32, member.name);
  }
});

test('decode and createDecodeStream agree, whatever the pieces', async () => {
  for (const member of members.filter((m) => m.method !== 0)) {
    const data = dataOf(demo, member);
    const whole = decode(member.method, member.flags, data, member.size);
    assert.equal(crc32(whole), member.crc32, member.name);
    for (const piece of [1, 3, 64, 1000, data.length]) {
      assert.deepEqual(await streamed(member, data, piece), whole, `${member.name} in pieces of ${piece}`);
    }
  }
});

test('decode: cut data is "truncated", the output given before it stands', () => {
  for (const member of members.filter((m) => m.method !== 0)) {
    const data = dataOf(demo, member);
    assert.throws(() => decode(member.method, member.flags, data.subarray(0, data.length >> 1), member.size), (err) => {
      assert.ok(err instanceof OvrelError, member.name);
      assert.ok(err.status === 'truncated' || err.status === 'data', `${member.name}: ${err.status}`);
      assert.ok(err.produced < member.size, member.name);
      return true;
    });
  }
});

test('decode and createDecodeStream: bytes after the end of the member are not needed', async () => {
  for (const member of members.filter((m) => m.method !== 0)) {
    const data = dataOf(demo, member);
    const longer = new Uint8Array(data.length + 5000).fill(0xa5);
    longer.set(data);
    const whole = decode(member.method, member.flags, data, member.size);
    assert.deepEqual(decode(member.method, member.flags, longer, member.size), whole, member.name);
    assert.deepEqual(await streamed(member, longer, 777), whole, `${member.name} as a stream`);
  }
});

test('createDecodeStream: a stream whose input ends early errors with "truncated"', async () => {
  const member = members.find((m) => m.method === 1);
  const data = dataOf(demo, member);
  await assert.rejects(streamed(member, data.subarray(0, 100), 50), (err) => err instanceof OvrelError && err.status === 'truncated');
});

test('decode: damaged data gives an OvrelError or output of the right size, never anything else', () => {
  let seed = 12345;
  const random = () => ((seed = (seed * 1103515245 + 12345) >>> 0) >>> 8) & 0xff;
  for (const member of members.filter((m) => m.method !== 0)) {
    const data = dataOf(demo, member);
    for (let round = 0; round < 40; round++) {
      const damaged = data.slice();
      for (let k = 0; k < 1 + (round % 5); k++) damaged[(random() << 8 | random()) % damaged.length] ^= 1 << (random() & 7);
      try {
        assert.equal(decode(member.method, member.flags, damaged, member.size).length, member.size);
      } catch (err) {
        assert.ok(err instanceof OvrelError && ['data', 'truncated'].includes(err.status), `${member.name}: ${err}`);
      }
    }
    // Random bytes for every method and flag variant.
    const noise = Uint8Array.from({ length: 3000 }, random);
    try {
      decode(member.method, member.flags, noise, 100000);
    } catch (err) {
      assert.ok(err instanceof OvrelError, `${member.name} on noise: ${err}`);
    }
  }
});

test('decode: arguments it refuses', () => {
  const data = new Uint8Array(10);
  expectError('method', () => decode(8, 0, data, 10));
  expectError('method', () => decode(7, 0, data, 10));
  expectError('argument', () => decode(1, 0, data, -1));
  expectError('argument', () => decode(1, 0, data, 1.5));
  expectError('argument', () => decode(1, 0, 'not bytes', 10));
  expectError('argument', () => decode('1', 0, data, 10));
  expectError('truncated', () => decode(0, 0, data, 11));
  assert.deepEqual(decode(0, 0, data, 4), new Uint8Array(4));
  assert.deepEqual(decode(1, 0, new Uint8Array(0), 0), new Uint8Array(0));
});

test('extract: a bad CRC is "crc", with the output; other methods and encryption are "method"', () => {
  const zip = buildZip([
    { name: 'bad.txt', data: 'some text', crc: 0x12345678 },
    { name: 'deflated.txt', data: 'xx', method: 8, size: 5 },
    { name: 'secret.txt', data: 'x'.repeat(20), flags: 1 },
  ]);
  const [bad, deflated, secret] = readArchive(zip).members;
  assert.throws(() => extract(zip, bad), (err) => {
    assert.equal(err.status, 'crc');
    assert.equal(err.message, `bad.txt: Bad CRC ${crc32(new TextEncoder().encode('some text')).toString(16).padStart(8, '0')} (should be 12345678)`);
    assert.equal(err.expected, 0x12345678);
    assert.equal(new TextDecoder().decode(err.output), 'some text');
    return true;
  });
  expectError('method', () => extract(zip, deflated));
  expectError('method', () => extract(zip, secret));
  expectError('argument', () => extract(zip, {}));
});

test('extract: the local header decides, and a damaged member costs only itself', () => {
  const bytes = demo.slice();
  const shrunk = members.find((m) => m.method === 1);
  dataOf(bytes, shrunk)[200] ^= 0x10;
  for (const member of members) {
    if (member === shrunk) {
      // Judged by its CRC, with the bytes the damaged data still gives.
      assert.throws(() => extract(bytes, member), (err) => err instanceof OvrelError && err.status === 'crc' && err.output.length > 0);
    } else {
      assert.equal(crc32(extract(bytes, member)), member.crc32, member.name);
    }
  }
  // A local header that no longer starts with its signature.
  const moved = demo.slice();
  moved[shrunk.offset] = 0;
  expectError('header', () => extract(moved, shrunk));
});

test('decode with sizeHint: the size is a hint, the data decides where it ends', async () => {
  for (const member of members.filter((m) => m.method !== 0)) {
    const data = dataOf(demo, member);
    const whole = decode(member.method, member.flags, data, member.size);
    const hinted = (d, size) => decode(member.method, member.flags, d, size, { sizeHint: true });
    assert.deepEqual(hinted(data, member.size), whole, member.name);
    // Shrunk data runs to its end whatever the size says; the others stop
    // at the size, within the step that reaches it.
    const short = hinted(data, member.size >> 1);
    if (member.method === 1) {
      assert.deepEqual(short, whole, member.name);
    } else {
      assert.deepEqual(short, whole.subarray(0, short.length), member.name);
      assert.ok(short.length >= member.size >> 1 && short.length <= (member.size >> 1) + 384, `${member.name}: ${short.length}`);
    }
    // Cut data and a size far too large: what the data gives, no error.
    const cut = hinted(data.subarray(0, data.length >> 1), member.size);
    assert.ok(cut.length < member.size, member.name);
    assert.deepEqual(hinted(data, 0xffffffff).subarray(0, member.size), whole, member.name);
    // The stream gives the same, whatever the pieces.
    const stream = createDecodeStream(member.method, member.flags, member.size, { sizeHint: true });
    const writer = stream.writable.getWriter();
    const reading = new Response(stream.readable).arrayBuffer();
    for (let at = 0; at < data.length >> 1; at += 100) await writer.write(data.slice(at, Math.min(at + 100, data.length >> 1)));
    await writer.close();
    assert.deepEqual(new Uint8Array(await reading), cut, `${member.name} as a stream`);
  }
  const ten = new Uint8Array(10).fill(7);
  assert.deepEqual(decode(0, 0, ten, 20, { sizeHint: true }), ten);
  assert.deepEqual(decode(0, 0, ten, 4, { sizeHint: true }), ten.subarray(0, 4));
  expectError('truncated', () => decode(0, 0, ten, 20));
  expectError('argument', () => decode(0, 0, ten, 4, 'sizeHint'));
});

test('createDecodeStream: an aborted or cancelled stream frees its decoder at once', async () => {
  const shrunk = members.find((m) => m.method === 1);
  const data = dataOf(demo, shrunk);
  const before = wasm.memory.buffer.byteLength;
  // 1,000 of them would hold more than 100 MB of decoders until collected.
  for (let i = 0; i < 1000; i++) {
    const stream = createDecodeStream(shrunk.method, shrunk.flags, shrunk.size);
    if (i % 2) {
      const writer = stream.writable.getWriter();
      // Unread output holds the write back: it is aborted before it ends.
      writer.write(data.subarray(0, 100)).catch(() => {});
      await writer.abort(new Error('stopped'));
    } else {
      await stream.readable.cancel();
    }
  }
  const grown = wasm.memory.buffer.byteLength - before;
  assert.ok(grown < 4 << 20, `the module's memory grew by ${grown} bytes`);
});
