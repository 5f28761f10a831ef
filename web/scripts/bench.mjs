// Decoding speed of the package in Node against the native C library, on
// the same members, both fed in 64 KiB pieces.
//   node scripts/bench.mjs [archive.zip ...]     (npm run bench)
// Without arguments: the archives of ../shared/bench when present, else the
// demo archive. The native side is built here from the library's sources
// with the system's C++ compiler (CXX, default c++).
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { readArchive, decode } from '../ovrel.js';
import { MemberDecoder } from '../lib/decode.js';
import { librarySources, projectVersion } from './build.mjs';

const web = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const root = path.resolve(web, '..');
const work = path.join(web, 'build', 'native');
const ROUNDS = 5;
const TURNS = 6;

function buildNative() {
  fs.mkdirSync(work, { recursive: true });
  const cxx = process.env.CXX || 'c++';
  const flags = ['-O3', '-DNDEBUG', '-std=c++20', `-DOVREL_VERSION_TEXT="${projectVersion()}"`, `-I${root}`, `-I${path.join(root, 'libovrel', 'include')}`];
  const sources = librarySources();
  const objects = sources.map((src) => {
    const obj = path.join(work, path.basename(src) + '.o');
    execFileSync(cxx, [...flags, '-c', src, '-o', obj], { stdio: 'inherit' });
    return obj;
  });
  const archive = path.join(work, 'libovrel.a');
  fs.rmSync(archive, { force: true });
  execFileSync('ar', ['rcs', archive, ...objects]);
  const program = path.join(work, 'native_decode');
  execFileSync(cxx, [...flags, path.join(web, 'scripts', 'native_decode.cpp'), archive, '-o', program], { stdio: 'inherit' });
  return program;
}

function compressedData(bytes, member) {
  const v = new DataView(bytes.buffer, bytes.byteOffset);
  const start = member.offset + 30 + v.getUint16(member.offset + 26, true) + v.getUint16(member.offset + 28, true);
  return bytes.subarray(start, start + member.compressedSize);
}

// The engine first runs a quickly compiled form of the module and swaps in
// the optimised code for the functions that run often, in the background:
// decode for a while before timing, as a page that decodes a collection does.
const WARM_UP_NS = 300e6;

function warmUp(member, data) {
  for (const start = process.hrtime.bigint(); Number(process.hrtime.bigint() - start) < WARM_UP_NS; ) {
    decode(member.method, member.flags, data, member.size);
  }
}

// decode() as a caller sees it, a new array of the member's size included.
function bestJsTime(member, data) {
  let best = Infinity;
  for (let r = 0; r < ROUNDS; r++) {
    const start = process.hrtime.bigint();
    decode(member.method, member.flags, data, member.size);
    best = Math.min(best, Number(process.hrtime.bigint() - start));
  }
  return best;
}

// The module's decoding alone: the same pieces, the output left in the
// module's buffer.
function bestModuleTime(member, data) {
  let best = Infinity;
  for (let r = 0; r < ROUNDS; r++) {
    const start = process.hrtime.bigint();
    new MemberDecoder(member.method, member.flags, member.size).push(data, true, () => {});
    best = Math.min(best, Number(process.hrtime.bigint() - start));
  }
  return best;
}

function defaultArchives() {
  const bench = path.resolve(root, '..', 'shared', 'bench');
  if (fs.existsSync(bench)) {
    return fs.readdirSync(bench).filter((f) => f.endsWith('.zip')).sort().map((f) => path.join(bench, f));
  }
  return [path.join(root, 'examples', 'demo.zip')];
}

const program = buildNative();
const archives = process.argv.slice(2).length ? process.argv.slice(2) : defaultArchives();
const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'ovrel-bench-'));
const mbps = (size, ns) => (size / (1 << 20)) / (ns / 1e9);
let worst = Infinity;
const shares = [];
console.log('MiB/s                                            native  decode() share  (module  share)');
console.log('archive            member       method     size');
for (const file of archives) {
  const bytes = new Uint8Array(fs.readFileSync(file));
  for (const member of readArchive(bytes).members) {
    if (member.method < 1 || member.method > 6) continue;
    const data = compressedData(bytes, member);
    const dataFile = path.join(tmp, 'member.bin');
    fs.writeFileSync(dataFile, data);
    // Turns of each side, the best time of all, so that a busy moment of the
    // machine costs neither side.
    let js = Infinity;
    let module = Infinity;
    let native = Infinity;
    warmUp(member, data);
    for (let turn = 0; turn < TURNS; turn++) {
      js = Math.min(js, bestJsTime(member, data));
      module = Math.min(module, bestModuleTime(member, data));
      const args = [String(member.method), String(member.flags), String(member.size), dataFile, String(ROUNDS)];
      native = Math.min(native, Number(execFileSync(program, args).toString()));
    }
    const share = native / js;
    worst = Math.min(worst, share);
    shares.push(share);
    console.log(
      `${path.basename(file).padEnd(18)} ${member.name.padEnd(12)} ${String(member.method).padEnd(6)} ${String(member.size).padStart(8)} ` +
        `${mbps(member.size, native).toFixed(0).padStart(7)} ${mbps(member.size, js).toFixed(0).padStart(9)} ${share.toFixed(2).padStart(6)} ` +
        `${mbps(member.size, module).toFixed(0).padStart(9)} ${(native / module).toFixed(2).padStart(6)}`,
    );
  }
}
fs.rmSync(tmp, { recursive: true, force: true });
shares.sort((a, b) => a - b);
const median = shares.length ? shares[Math.floor(shares.length / 2)] : NaN;
console.log(`decode() against the native library: median share ${median.toFixed(2)}, slowest ${worst.toFixed(2)} (target: at least 0.50)`);
