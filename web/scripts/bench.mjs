// The package's speed in Node against the native programs and library, on
// the same members:
//   extract()        the member found, decoded and checked against its CRC
//                    into a new array, as a caller of the package gets it;
//   ovrel -tq        the native program testing that member alone, its whole
//                    run from its start to its exit (ovrel -tq archive
//                    MEMBER), started as a shell starts it (scripts/time_runs);
//   module           the WebAssembly decoding alone, into the module's
//                    buffer, fed in 64 KiB pieces, without the CRC;
//   library          the native library the same way (scripts/native_decode).
// Each side is timed in turns with the others, the best of all turns, so
// that a busy moment of the shared machine costs no side.
//   node scripts/bench.mjs [archive.zip ...]     (npm run bench)
// Without arguments: the archives of ../shared/bench when present, else the
// demo archive. The program is build/ovrel (or $OVREL_PROGRAM); the native
// decoder and the timer of runs are built here, the decoder from the
// library's sources, with the system's C++ compiler (CXX, default c++).
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { readArchive, extract } from '../ovrel.js';
import { MemberDecoder } from '../lib/decode.js';
import { localEntry } from '../lib/extract.js';
import { librarySources, projectVersion } from './build.mjs';

const web = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const root = path.resolve(web, '..');
const work = path.join(web, 'build', 'native');
const ROUNDS = 5;
const TURNS = Number(process.env.OVREL_BENCH_TURNS) || 10;
const TARGET = 0.75;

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
  const decoder = path.join(work, 'native_decode');
  execFileSync(cxx, [...flags, path.join(web, 'scripts', 'native_decode.cpp'), archive, '-o', decoder], { stdio: 'inherit' });
  const timer = path.join(work, 'time_runs');
  execFileSync(cxx, ['-O2', '-std=c++20', path.join(web, 'scripts', 'time_runs.cpp'), '-o', timer], { stdio: 'inherit' });
  return { decoder, timer };
}

function extractor() {
  const program = [process.env.OVREL_PROGRAM, path.join(root, 'build', 'ovrel')].filter(Boolean).find((p) => fs.existsSync(p));
  if (!program) {
    console.error('The native ovrel is not built: cmake -S . -B build && cmake --build build --target ovrel (or set OVREL_PROGRAM)');
    process.exit(1);
  }
  return program;
}

// The engine first runs a quickly compiled form of the module and swaps in
// the optimised code for the functions that run often, in the background:
// decode for a while before timing, as a page that decodes a collection does.
const WARM_UP_NS = 300e6;

function warmUp(bytes, member) {
  for (const start = process.hrtime.bigint(); Number(process.hrtime.bigint() - start) < WARM_UP_NS; ) extract(bytes, member);
}

function best(fn) {
  let fastest = Infinity;
  for (let r = 0; r < ROUNDS; r++) {
    const start = process.hrtime.bigint();
    fn();
    fastest = Math.min(fastest, Number(process.hrtime.bigint() - start));
  }
  return fastest;
}

function defaultArchives() {
  const bench = path.resolve(root, '..', 'shared', 'bench');
  if (fs.existsSync(bench)) {
    return fs.readdirSync(bench).filter((f) => f.endsWith('.zip')).sort().map((f) => path.join(bench, f));
  }
  return [path.join(root, 'examples', 'demo.zip')];
}

const program = extractor();
const native = buildNative();
const archives = process.argv.slice(2).length ? process.argv.slice(2) : defaultArchives();
const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'ovrel-bench-'));
const mbps = (size, ns) => (size / (1 << 20)) / (ns / 1e9);
const shares = [];
console.log('MiB/s, and the share of ovrel -tq (extract) or of the library (module)');
console.log('archive            member       method     size  ovrel -tq  extract  share   library  module  share');
for (const file of archives) {
  const bytes = new Uint8Array(fs.readFileSync(file));
  for (const member of readArchive(bytes).members) {
    if (member.method > 6) continue;
    const entry = localEntry(bytes, member);
    const dataFile = path.join(tmp, 'member.bin');
    fs.writeFileSync(dataFile, entry.data);
    const times = { extract: Infinity, tested: Infinity, module: Infinity, library: Infinity };
    warmUp(bytes, member);
    for (let turn = 0; turn < TURNS; turn++) {
      times.extract = Math.min(times.extract, best(() => extract(bytes, member)));
      times.tested = Math.min(times.tested, Number(execFileSync(native.timer, [String(ROUNDS), program, '-tq', file, member.name])));
      if (member.method === 0) continue;
      times.module = Math.min(times.module, best(() => {
        new MemberDecoder(entry.method, entry.flags, entry.size).push(entry.data, true, () => {});
      }));
      const args = [String(entry.method), String(entry.flags), String(entry.size), dataFile, String(ROUNDS)];
      times.library = Math.min(times.library, Number(execFileSync(native.decoder, args)));
    }
    const share = times.tested / times.extract;
    shares.push(share);
    const cell = (ns, width) => (Number.isFinite(ns) ? mbps(member.size, ns).toFixed(0) : '-').padStart(width);
    console.log(
      `${path.basename(file).padEnd(18)} ${member.name.padEnd(12)} ${String(member.method).padEnd(6)} ${String(member.size).padStart(8)} ` +
        `${cell(times.tested, 10)} ${cell(times.extract, 8)} ${share.toFixed(2).padStart(6)}   ` +
        `${cell(times.library, 7)} ${cell(times.module, 7)} ${(member.method ? (times.library / times.module).toFixed(2) : '-').padStart(6)}`,
    );
  }
}
fs.rmSync(tmp, { recursive: true, force: true });
shares.sort((a, b) => a - b);
const median = shares.length ? shares[Math.floor(shares.length / 2)] : NaN;
console.log(`extract() against ovrel -tq: median share ${median.toFixed(2)}, slowest ${shares[0].toFixed(2)} (target: at least ${TARGET})`);
