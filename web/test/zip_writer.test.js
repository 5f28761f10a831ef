// The archive "Extract all" writes where no folder can be written: read back
// by Python's zipfile (an independent reader of today's ZIP, ZIP64
// included), when Python is installed.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { crc32, readArchive, extract } from '../ovrel.js';
import { ZipWriter } from '../page/zip_writer.js';

const python = ['python3', 'python'].find((p) => {
  try {
    execFileSync(p, ['-c', 'import zipfile'], { stdio: 'ignore' });
    return true;
  } catch {
    return false;
  }
});
const skip = python ? false : 'no Python to read the archives back';

// What zipfile finds in the archive: each member's name, size, CRC, offset
// and, for those listed in `read`, the bytes (hex); and whether testzip
// passes over the members read.
function zipfileView(file, read = 'all') {
  const script = `
import json, sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    infos = z.infolist()
    read = None if sys.argv[2] == 'all' else set(json.loads(sys.argv[2]))
    out = []
    for i in infos:
        row = {'name': i.filename, 'size': i.file_size, 'crc': i.CRC, 'offset': i.header_offset}
        if read is None or i.filename in read:
            row['data'] = z.read(i).hex()
        out.append(row)
    print(json.dumps({'count': len(infos), 'members': out if len(out) < 100 else out[-3:]}))
`;
  return JSON.parse(execFileSync(python, ['-c', script, file, read === 'all' ? 'all' : JSON.stringify(read)], { maxBuffer: 1 << 26 }).toString());
}

const scratch = () => fs.mkdtempSync(path.join(os.tmpdir(), 'ovrel-zip-'));
const text = new TextEncoder();
const stamp = { dosDate: 0x1a79, dosTime: 0x6000 };

// A sink into a file; pieces that are `hole` itself are skipped over, so
// that gigabytes of zeros cost nothing on disk.
function fileSink(file, hole) {
  const fd = fs.openSync(file, 'w');
  let at = 0;
  return {
    sink(chunk) {
      if (chunk !== hole) fs.writeSync(fd, chunk, 0, chunk.length, at);
      at += chunk.length;
    },
    close() {
      fs.ftruncateSync(fd, at);
      fs.closeSync(fd);
    },
  };
}

test('members whole and in pieces, one left out, read back by the package and by zipfile', { skip }, async () => {
  const dir = scratch();
  try {
    const file = path.join(dir, 'out.zip');
    const out = fileSink(file);
    const zip = new ZipWriter(out.sink);
    const whole = text.encode('hello\n');
    const big = Uint8Array.from({ length: 3 << 20 }, (_, i) => (i * 7) & 0xff);
    await zip.add({ name: 'docs/read me.txt', ...stamp }, whole, crc32(whole));
    await zip.add({ name: '\u00fcber.txt', ...stamp }, new Uint8Array(0), 0);
    await zip.begin({ name: 'left out', ...stamp }, 100);
    await zip.write(text.encode('part of a member that failed'));
    zip.drop();
    await zip.begin({ name: 'in pieces.bin', ...stamp }, big.length);
    for (let at = 0; at < big.length; at += 1 << 19) await zip.write(big.subarray(at, at + (1 << 19)));
    await zip.end(crc32(big));
    const length = await zip.finish();
    out.close();
    assert.equal(fs.statSync(file).size, length);

    const view = zipfileView(file);
    assert.deepEqual(view.members.map((m) => [m.name, m.size, m.data.length / 2]), [
      ['docs/read me.txt', 6, 6], ['\u00fcber.txt', 0, 0], ['in pieces.bin', big.length, big.length],
    ]);
    assert.equal(view.members[2].data, Buffer.from(big).toString('hex'));
    // Members written whole carry their sizes in the local header, as the
    // programs of the early format read them.
    const bytes = new Uint8Array(fs.readFileSync(file));
    const first = readArchive(bytes).members[0];
    assert.deepEqual(extract(bytes, first), whole);
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

test('ZIP64: more than 65,535 members, and offsets past 4 GiB', { skip }, async () => {
  const dir = scratch();
  try {
    const many = path.join(dir, 'many.zip');
    let out = fileSink(many);
    let zip = new ZipWriter(out.sink);
    for (let i = 0; i < 70000; i++) await zip.add({ name: `m${i}`, ...stamp }, new Uint8Array(0), 0);
    await zip.finish();
    out.close();
    let view = zipfileView(many, []);
    assert.equal(view.count, 70000);
    assert.equal(view.members.at(-1).name, 'm69999');
    // zipfile walks the directory by its size; the count is the ZIP64 end
    // record's, the classic one holding the marker.
    const tail = new DataView(fs.readFileSync(many).buffer);
    const endAt = tail.byteLength - 22;
    assert.equal(tail.getUint16(endAt + 10, true), 0xffff);
    assert.equal(tail.getUint32(endAt - 20, true), 0x07064b50);
    const end64 = Number(tail.getBigUint64(endAt - 12, true));
    assert.equal(tail.getUint32(end64, true), 0x06064b50);
    assert.equal(tail.getBigUint64(end64 + 32, true), 70000n);

    // Four members of 1.1 GiB of zeros (in pieces, as "Extract all" gives
    // large members), then a small one whose header lies past 4 GiB.
    const huge = path.join(dir, 'huge.zip');
    const hole = new Uint8Array(64 << 20);
    out = fileSink(huge, hole);
    zip = new ZipWriter(out.sink);
    const quarter = 18 * hole.length;
    for (let i = 0; i < 4; i++) {
      await zip.begin({ name: `zeros${i}`, ...stamp }, quarter);
      for (let n = 0; n < 18; n++) await zip.write(hole);
      await zip.end(0);
    }
    const last = text.encode('past 4 GiB');
    await zip.add({ name: 'last.txt', ...stamp }, last, crc32(last));
    const length = await zip.finish();
    out.close();
    assert.ok(length > 2 ** 32);
    view = zipfileView(huge, ['last.txt']);
    assert.equal(view.count, 5);
    const [, end] = view.members.slice(-2);
    assert.equal(end.name, 'last.txt');
    assert.ok(end.offset > 2 ** 32, `${end.offset}`);
    assert.equal(Buffer.from(end.data, 'hex').toString(), 'past 4 GiB');
    assert.equal(view.members.at(-2).size, quarter);
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});
