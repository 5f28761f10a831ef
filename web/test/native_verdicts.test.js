// The package's verdicts against the extractor's: damaged variants of the
// demo archive and of the real archives (sizes off, data cut short, bits
// flipped, local headers lost, a damaged directory, bytes in front of the
// archive or missing from it), each tested by `ovrel -t` and written out by
// `ovrel -p`, and read by readArchive and extract. Both must find the same
// members OK and bad in the same order, recover the same bytes for each,
// skip and fail to read the same members, and agree whether there are
// errors at all (exit status 0 or not).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { readArchive, extract, OvrelError } from '../ovrel.js';
import { demoPath, fixturesDir, zipsIn, nativeProgram, nativeSkip } from './support/archives.js';
import { concat, endRecordAt } from './support/zip.js';

const le16 = (b, at) => b[at] | (b[at + 1] << 8);
const le32 = (b, at) => (b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (b[at + 3] << 24)) >>> 0;
const set16 = (b, at, v) => new DataView(b.buffer, b.byteOffset).setUint16(at, v & 0xffff, true);
const set32 = (b, at, v) => new DataView(b.buffer, b.byteOffset).setUint32(at, v >>> 0, true);

// Where the parts of a well-formed archive are: the end record, and for each
// member its central header, local header and data.
function layout(bytes) {
  const end = endRecordAt(bytes);
  let central = le32(bytes, end + 16);
  const members = [];
  for (let i = 0; i < le16(bytes, end + 10); i++) {
    const local = le32(bytes, central + 42);
    const data = local + 30 + le16(bytes, local + 26) + le16(bytes, local + 28);
    members.push({ central, local, data, length: le32(bytes, central + 20) });
    central += 46 + le16(bytes, central + 28) + le16(bytes, central + 30) + le16(bytes, central + 32);
  }
  return { end, directory: le32(bytes, end + 16), members };
}

// The archive with `count` bytes at `at` taken out (in front of the central
// directory), its offsets moved to match.
function withoutBytes(bytes, at, count) {
  const { end, directory, members } = layout(bytes);
  const out = concat([bytes.subarray(0, at), bytes.subarray(at + count)]);
  const moved = (p) => (p >= at + count ? p - count : p);
  for (const m of members) {
    const local = le32(bytes, m.central + 42);
    if (local >= at + count) set32(out, moved(m.central) + 42, local - count);
  }
  set32(out, moved(end) + 16, directory - count);
  return out;
}

// The damaged variants of one archive: [label, bytes].
function variants(base) {
  const { end, directory, members } = layout(base);
  const out = [];
  const variant = (label, change) => {
    const b = base.slice();
    out.push([label, change(b) ?? b]);
  };
  members.forEach((m, i) => {
    for (const [field, local, central] of [['size', 22, 24], ['compressed size', 18, 20]]) {
      for (const delta of [-100, -1, 1, 100]) {
        variant(`member ${i}: ${field} ${delta > 0 ? '+' : ''}${delta} in both headers`, (b) => {
          set32(b, m.local + local, le32(b, m.local + local) + delta);
          set32(b, m.central + central, le32(b, m.central + central) + delta);
        });
      }
    }
    if (m.length === 0) return;
    for (const [where, bit] of [[1 / 3, 2], [2 / 3, 5]]) {
      variant(`member ${i}: a flipped bit ${Math.round(where * 100)}% into its data`, (b) => {
        b[m.data + Math.floor(m.length * where)] ^= 1 << bit;
      });
    }
    const cut = m.length - Math.floor(m.length / 2);
    out.push([`member ${i}: its data cut in half`, withoutBytes(base, m.data + m.length - cut, cut)]);
  });
  const first = members.find((m) => le16(base, m.local + 8) !== 0) ?? members[0];
  const last = members[members.length - 1];
  out.push(
    ['no local signature', (() => { const b = base.slice(); b[first.local + 1] = 0; return b; })()],
    ['an unknown method in a local header', (() => { const b = base.slice(); set16(b, first.local + 8, 7); return b; })()],
    ['a local name longer than the archive', (() => { const b = base.slice(); set16(b, last.local + 26, 0xffff); return b; })()],
    ['a local extra field longer than the archive', (() => { const b = base.slice(); set16(b, last.local + 28, 0xfff0); return b; })()],
    ['an offset a block past the end', (() => { const b = base.slice(); set32(b, first.central + 42, b.length + 5000); return b; })()],
    ['an offset just past the end', (() => { const b = base.slice(); set32(b, first.central + 42, b.length + 1); return b; })()],
    ['an offset three bytes before the end', (() => { const b = base.slice(); set32(b, first.central + 42, b.length - 3); return b; })()],
    ['a newer version needed', (() => { const b = base.slice(); b[first.central + 6] = 21; return b; })()],
    ['an encrypted member', (() => { const b = base.slice(); b[first.central + 8] |= 1; return b; })()],
    ['the encrypted flag in a local header alone', (() => { const b = base.slice(); b[first.local + 6] |= 1; return b; })()],
    ['a method no decoder takes', (() => { const b = base.slice(); set16(b, first.central + 10, 8); return b; })()],
  );
  // Data descriptors: the local headers' CRCs and sizes zero, the central
  // directory's kept.
  out.push(['every member with a data descriptor', (() => {
    const b = base.slice();
    for (const m of members) {
      for (const at of [m.local + 6, m.central + 8]) set16(b, at, le16(b, at) | 8);
      for (const field of [14, 18, 22]) set32(b, m.local + field, 0);
    }
    return b;
  })()]);
  // The directory and the archive as a whole.
  const damaged = members[Math.min(7, members.length - 1)];
  out.push(
    ['the 8th central signature overwritten (or the last)', (() => { const b = base.slice(); b[damaged.central] = 0; return b; })()],
    ['1000 bytes in front', concat([new Uint8Array(1000).fill(0x41), base])],
    ['64 bytes missing in front', base.slice(64)],
    ['the first member missing in front', base.slice(members.length > 1 ? members[1].local : 30)],
    ['a zero directory offset', (() => { const b = base.slice(); set32(b, end + 16, 0); return b; })()],
    ['the directory offset one too large', (() => { const b = base.slice(); set32(b, end + 16, directory + 1); return b; })()],
    ['cut in half', base.slice(0, base.length >> 1)],
    ['cut in half with its directory kept', (() => {
      const cut = Math.floor(directory / 2);
      const b = concat([base.subarray(0, cut), base.subarray(directory)]);
      set32(b, cut + (end - directory) + 16, cut);
      return b;
    })()],
    ['the end-of-central-directory record alone after its directory is gone',
      concat([base.subarray(0, directory), base.subarray(end)])],
  );
  return out;
}

// An offset past the end of the archive is a failed seek ("lseek") or an
// early end ("EOF") to the extractor, depending on the block it read last,
// which may have been for the member before: one finding to both.
const pastTheEnd = (words) => words.replace(/\((?:lseek|EOF)\)$/, '(lseek or EOF)');

// What the extractor says of an archive: the verdicts of `ovrel -t` in order
// ("ok", or the bad CRC line's two values), its messages about members it
// skips or cannot read, its exit status, and the bytes of `ovrel -p`.
function native(program, file) {
  const run = (option) => spawnSync(program, [option, file], { maxBuffer: 1 << 28 });
  const t = run('-t');
  const stdout = t.stdout.toString('latin1');
  const testing = stdout.slice(Math.max(0, stdout.indexOf('  Testing: ')));
  const verdicts = [...testing.matchAll(/ (OK|Bad CRC ([0-9a-f]{8})  \(should be ([0-9a-f]{8})\))\n/g)]
    .map((m) => (m[1] === 'OK' ? 'ok' : `bad ${m[2]} ${m[3]}`));
  const stderr = t.stderr.toString('latin1');
  const words = (re) => [...stderr.matchAll(re)].map((m) => pastTheEnd(m[1]));
  return {
    verdicts,
    skipped: words(/^ skipping: .{22,}?  (\S.*)$/gm),
    unreadable: words(/(bad zipfile offset \([^)]*\)|bad local header|bad (?:filename|extra field) length \(local\)|unknown compression method|attempt to seek before beginning of zipfile)/g),
    failed: t.status !== 0,
    piped: run('-p').stdout,
  };
}

// The same as the package sees it, with each member's bytes.
function packaged(bytes) {
  let archive;
  let failed = false;
  try {
    archive = readArchive(bytes);
  } catch (err) {
    assert.ok(err instanceof OvrelError, String(err));
    if (!err.partial) return { unread: err };
    archive = err.partial;
    failed = true;
  }
  const members = archive.members.map((member) => {
    try {
      return { verdict: 'ok', output: extract(bytes, member) };
    } catch (err) {
      assert.ok(err instanceof OvrelError, `${member.name}: ${err}`);
      if (err.status === 'crc') {
        const hex = (n) => n.toString(16).padStart(8, '0');
        assert.equal(err.output.length, err.produced);
        return { verdict: `bad ${hex(err.actual)} ${hex(err.expected)}`, output: err.output };
      }
      assert.ok(['method', 'header'].includes(err.status), `${member.name}: ${err.status} ${err.message}`);
      assert.ok(err.message.startsWith(`${member.name}: `), err.message);
      return { verdict: err.status, words: pastTheEnd(err.message.slice(member.name.length + 2)) };
    }
  });
  return { members, failed: failed || archive.status > 0 || members.some((m) => m.verdict !== 'ok') };
}

// ovrel -p's output, member by member: each member's bytes, a bad one's
// followed by its bad CRC line.
function assertPiped(piped, members, label) {
  let at = 0;
  members.forEach((m, i) => {
    if (!m.output) return;
    const got = piped.subarray(at, at + m.output.length);
    assert.ok(Buffer.from(m.output).equals(got), `${label}: the bytes of member ${i} (${m.output.length} here, ${got.length} there)`);
    at += m.output.length;
    if (m.verdict === 'ok') return;
    const line = /^[^\n]*:  Bad CRC ([0-9a-f]{8})  \(should be ([0-9a-f]{8})\)\n/.exec(piped.toString('latin1', at, at + 1200));
    assert.ok(line, `${label}: the bad CRC line after member ${i}`);
    assert.equal(`bad ${line[1]} ${line[2]}`, m.verdict, `${label}: member ${i}`);
    at += line[0].length;
  });
  assert.equal(at, piped.length, `${label}: bytes written beyond the members`);
}

const program = nativeProgram();
const bases = [demoPath, ...zipsIn(fixturesDir)];

test('damaged archives: the verdicts, recovered bytes and errors of the extractor', { skip: nativeSkip() }, (t) => {
  assert.ok(program, 'OVREL_REQUIRE_NATIVE is set, but the extractor is not built');
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'ovrel-verdicts-'));
  const tally = { archives: 0, ok: 0, bad: 0, skipped: 0, unreadable: 0, failed: 0 };
  try {
    for (const base of bases) {
      for (const [what, bytes] of variants(new Uint8Array(fs.readFileSync(base)))) {
        const label = `${path.basename(base)}, ${what}`;
        const file = path.join(scratch, `v${tally.archives++}.zip`);
        fs.writeFileSync(file, bytes);
        const theirs = native(program, file);
        const ours = packaged(bytes);
        if (ours.unread) {
          // Not an archive to either: no member tested, and an error.
          assert.deepEqual(theirs.verdicts, [], `${label}: ${ours.unread.message}`);
          assert.ok(theirs.failed, label);
          tally.failed++;
          continue;
        }
        const tested = ours.members.filter((m) => m.verdict.startsWith('bad') || m.verdict === 'ok');
        assert.deepEqual(tested.map((m) => m.verdict), theirs.verdicts, `${label}: the verdicts of -t`);
        const said = (verdict) => ours.members.filter((m) => m.verdict === verdict).map((m) => m.words);
        assert.deepEqual(said('method'), theirs.skipped, `${label}: members skipped`);
        assert.deepEqual(said('header'), theirs.unreadable, `${label}: members not read`);
        assert.equal(ours.failed, theirs.failed, `${label}: errors or not`);
        assertPiped(theirs.piped, ours.members, label);
        tally.ok += theirs.verdicts.filter((v) => v === 'ok').length;
        tally.bad += theirs.verdicts.length - theirs.verdicts.filter((v) => v === 'ok').length;
        tally.skipped += theirs.skipped.length;
        tally.unreadable += theirs.unreadable.length;
        tally.failed += theirs.failed ? 1 : 0;
      }
    }
  } finally {
    fs.rmSync(scratch, { recursive: true, force: true });
  }
  t.diagnostic(`${tally.archives} archives: ${tally.ok} members OK, ${tally.bad} bad, ${tally.skipped} skipped, ` +
    `${tally.unreadable} not read; ${tally.failed} archives with errors`);
});
