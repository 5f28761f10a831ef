// The local paths "Extract all" writes members under: the extractor's name
// mapping, here by example and, where the extractor is built, against what
// it makes of the same names on disk.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { localPath, newFolderState, pathLevels } from '../page/names.js';
import { readArchive } from '../ovrel.js';
import { buildZip } from './support/zip.js';
import { nativeProgram, nativeSkip } from './support/archives.js';

const bytes = (text) => Uint8Array.from([...text].map((c) => c.charCodeAt(0)));
const text = (b) => String.fromCharCode(...b);

// [name, host, path or the start of the error]; members of one extraction,
// in order, so that later ones meet what earlier ones made.
const NAMES = [
  ['docs/read me.txt', 0, 'docs/read_me.txt'],
  ['dir/file.txt;3', 0, 'dir/file.txt'],
  ['[vms.dir]file.txt', 0, 'file.txt'],
  ['a:b<x/y>c', 0, 'a_bc'],
  ['tab\there\x7f', 0, 'tabhere'],
  ['../x', 0, 'x'],
  ['a/../b', 0, 'a/b'],
  ['../../evil.txt', 0, 'evil.txt'],
  ['..\\..\\win.txt', 0, 'win.txt'],
  ['/abs/path.txt', 0, 'unable to process'],
  ['\\\\server\\share\\f.txt', 0, 'unable to process'],
  ['dir2/', 0, 'conversion of [dir2/] failed'],
  ['x/./y', 0, 'x exists but is not a directory'],
  ['sub/./y', 0, 'sub/./y'],
  ['a2//b', 0, 'a2//b'],
  ['[unclosed/f', 0, 'conversion of [[unclosed/f] failed'],
  ['UPPER/MiXeD.TXT', 0, 'upper/mixed.txt'],
  ['Unix/MiXeD.TXT', 3, 'Unix/MiXeD.TXT'],
  ['esc\x16/slash', 0, 'esc_slash'],
  ['esc\x16 space', 0, 'esc space'],
  ['..\x16/..\x16/up', 0, '.._.._up'],
  ['caf\xe9.txt', 0, 'caf.txt'],
  ['\xe2\xa5\xe1\xe2.txt', 0, '.txt'], // "тест.txt" in code page 866
  ['nul\x00after', 0, 'nul'],
  ['f', 0, 'f'],
  ['f/g', 0, 'f exists but is not a directory'],
  ['h/i', 0, 'h/i'],
  ['h', 0, 'cannot create h'],
  ['a/..', 0, 'cannot create a/..'],
  [';x', 0, 'conversion of [;x] failed'],
  ['...', 0, '...'],
  ['a3\x16\\b', 0, 'a3\\b'],
  ['y'.repeat(300) + '.txt', 0, 'yyyyyyyy.txt'],
  ['d/' + 'z'.repeat(260) + '.dat', 0, 'd/zzzzzzzz.dat'],
  [Array.from({ length: 30 }, (_, i) => `lv${String(i).padStart(7, '0')}`).join('/') + '.txt', 0, 'cannot create lv0000000/'],
  [Array.from({ length: 20 }, (_, i) => `l${String(i).padStart(2, '0')}`).join('/') + '/' + 'q'.repeat(200), 0, 'l00/l01/'],
];

function mapAll(entries) {
  const state = newFolderState();
  return entries.map(([name, host]) => localPath(bytes(name), { hostSystem: host, state }));
}

test('member names become paths inside the folder, by the extractor\'s rules', () => {
  mapAll(NAMES).forEach((result, i) => {
    const [name, , want] = NAMES[i];
    const got = result.error ?? text(result.path);
    assert.ok(got.startsWith(want), `${JSON.stringify(name)}: ${JSON.stringify(got)}`);
    if (result.path) {
      assert.ok(!text(result.path).startsWith('/'), name);
      assert.ok(!pathLevels(result.path).includes('..'), name);
    }
  });
  // The cut of a long path and the renaming of a long level are said.
  const [long, renamed] = mapAll([NAMES.at(-1), NAMES.at(-4)]);
  assert.equal(long.path.length, 260);
  assert.match(long.notes.join('\n'), /truncating filename/);
  assert.match(renamed.notes.join('\n'), /renaming "y+\.txt" to "yyyyyyyy\.txt"/);
});

// The files and directories on disk, as latin1 paths relative to root.
function tree(root) {
  const files = [];
  const dirs = [];
  const walk = (dir, prefix) => {
    for (const entry of fs.readdirSync(dir, { withFileTypes: true, encoding: 'buffer' })) {
      const name = prefix + entry.name.toString('latin1');
      if (entry.isDirectory()) {
        dirs.push(name);
        walk(path.join(dir, entry.name.toString('latin1')), name + '/');
      } else {
        files.push(name);
      }
    }
  };
  walk(root, '');
  return { files: files.sort(), dirs: dirs.sort() };
}

const program = nativeProgram();
test('the same names give the same files, directories and refusals as the extractor', { skip: nativeSkip() }, () => {
  assert.ok(program, 'OVREL_REQUIRE_NATIVE is set, but the extractor is not built');
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'ovrel-names-'));
  try {
    const archive = path.join(scratch, 'names.zip');
    fs.writeFileSync(archive, buildZip(NAMES.map(([name, host]) => ({ name: bytes(name), data: 'x', hostSystem: host }))));
    const out = path.join(scratch, 'out');
    fs.mkdirSync(out);
    let stderr = '';
    try {
      execFileSync(program, ['-o', '-q', archive], { cwd: out, encoding: 'latin1', stdio: ['ignore', 'pipe', 'pipe'] });
    } catch (err) {
      stderr = err.stderr;
    }
    const disk = tree(out);

    const { members } = readArchive(fs.readFileSync(archive));
    const state = newFolderState();
    const results = members.map((m) => localPath(m.nameBytes, { hostSystem: m.hostSystem, state }));
    const levels = (p) => pathLevels(p).join('/');
    const files = results.filter((r) => r.path).map((r) => levels(r.path));
    const dirs = results.flatMap((r) => r.dirs.map(levels)).filter((d) => d !== '');
    assert.deepEqual(disk.files, [...new Set(files)].sort());
    assert.deepEqual(disk.dirs, [...new Set(dirs)].sort());
    // The members whose names the mapping refuses, by the name in brackets.
    const refusedOnDisk = [...stderr.matchAll(/^mapn?ame:  (?:conversion of|unable to process) \[(.*)\]/gm)].map((m) => m[1]);
    const refused = results.flatMap((r) => (r.error ? [...r.error.matchAll(/\[(.*)\]/g)].map((m) => m[1]) : []));
    assert.deepEqual(refused, refusedOnDisk);
  } finally {
    fs.rmSync(scratch, { recursive: true, force: true });
  }
});
