// Builds the project's decoders as WebAssembly with Debian's emscripten and
// embeds the module in dist/ovrel_wasm.js, so that browsers and Node load it
// without fetching a second file.
//   node scripts/build.mjs        (npm run build)
// The sources are those of the native library, from its one list
// (libovrel/sources.list). They go into an archive first, so that the link
// takes only the objects the interface needs.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const web = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const root = path.resolve(web, '..');
const work = path.join(web, 'build');
const dist = path.join(web, 'dist');

// The functions of libovrel/include/ovrel.h, and the allocator for the call buffers.
const EXPORTS = [
  'ovrel_version', 'ovrel_status_text', 'ovrel_decoder_new', 'ovrel_decoder_open', 'ovrel_decoder_produced', 'ovrel_decode',
  'ovrel_decoder_free', 'ovrel_decode_all', 'ovrel_crc32', 'malloc', 'free',
];
// The version the library reports: the project's, as CMake passes it.
export function projectVersion() {
  const cmake = fs.readFileSync(path.join(root, 'CMakeLists.txt'), 'utf8');
  const match = /project\(\s*ovrel\s+VERSION\s+([0-9.]+)/.exec(cmake);
  return match ? match[1] : '0.0.0';
}
// Bulk memory (memory.copy, memory.fill) for the decoders' copies, and the
// 128-bit vector instructions for their vectorised loops: in every browser
// since 2023 and in Node 16.4 on.
const TARGET_FLAGS = ['-mbulk-memory', '-msimd128'];
const COMPILE_FLAGS = [
  '-O3', ...TARGET_FLAGS, '-std=c++20', '-fno-exceptions', '-fno-rtti', '-DNDEBUG', '-DOVREL_BUILDING_LIBRARY',
  `-DOVREL_VERSION_TEXT="${projectVersion()}"`, '-Wall', '-Wextra', `-I${root}`, `-I${path.join(root, 'libovrel', 'include')}`,
];
const LINK_FLAGS = [
  '-O3', ...TARGET_FLAGS, '--no-entry', '-sSTANDALONE_WASM=1', '-sWASM_BIGINT=1', '-sMALLOC=emmalloc',
  '-sALLOW_MEMORY_GROWTH=1', '-sINITIAL_MEMORY=1MB', '-sTOTAL_STACK=64KB', '-sFILESYSTEM=0',
  `-sEXPORTED_FUNCTIONS=${EXPORTS.map((name) => '_' + name).join(',')}`,
];

// The library's sources, as libovrel/sources.list names them.
export function librarySources() {
  const folder = path.join(root, 'libovrel');
  return fs
    .readFileSync(path.join(folder, 'sources.list'), 'utf8')
    .split('\n')
    .map((line) => line.trim())
    .filter((line) => line && !line.startsWith('#'))
    .map((name) => path.join(folder, name));
}

function environment() {
  const env = { ...process.env };
  // The optimiser's JavaScript passes need Debian's acorn.
  env.NODE_PATH = [env.NODE_PATH, '/usr/share/nodejs'].filter(Boolean).join(path.delimiter);
  return env;
}

function run(tool, args, env) {
  try {
    execFileSync(tool, args, { env, stdio: ['ignore', 'inherit', 'inherit'] });
  } catch (err) {
    if (err.code === 'ENOENT') {
      console.error(`${tool} not found: install Debian's emscripten and node-acorn packages`);
    }
    process.exit(1);
  }
}

async function compileAll(files, env) {
  const objects = [];
  const jobs = Math.max(1, Math.min(6, os.availableParallelism?.() ?? os.cpus().length));
  const { execFile } = await import('node:child_process');
  const queue = files.slice();
  let failed = false;
  async function worker() {
    while (queue.length && !failed) {
      const src = queue.shift();
      const obj = path.join(work, path.relative(root, src).replaceAll(path.sep, '_') + '.o');
      objects.push(obj);
      await new Promise((resolve) => {
        execFile('em++', [...COMPILE_FLAGS, '-c', src, '-o', obj], { env }, (err, stdout, stderr) => {
          if (stdout) process.stdout.write(stdout);
          if (stderr) process.stderr.write(stderr);
          if (err) {
            if (err.code === 'ENOENT') console.error("em++ not found: install Debian's emscripten and node-acorn packages");
            failed = true;
          }
          resolve();
        });
      });
    }
  }
  await Promise.all(Array.from({ length: jobs }, worker));
  if (failed) process.exit(1);
  return objects.sort();
}

function embed(wasmPath, outPath) {
  const bytes = fs.readFileSync(wasmPath);
  const text =
    '// Made by scripts/build.mjs from the project\'s C++ sources: the decoders as WebAssembly.\n' +
    `export const wasmSize = ${bytes.length};\n` +
    `export const wasmBase64 =\n  '${bytes.toString('base64')}';\n`;
  fs.writeFileSync(outPath, text);
}

async function main() {
  const env = environment();
  fs.rmSync(work, { recursive: true, force: true });
  fs.mkdirSync(work, { recursive: true });
  fs.mkdirSync(dist, { recursive: true });
  const objects = await compileAll(librarySources(), env);
  const archive = path.join(work, 'libovrel.a');
  run('emar', ['rcs', archive, ...objects], env);
  const wasm = path.join(work, 'ovrel.wasm');
  run('em++', [...LINK_FLAGS, archive, '-o', wasm], env);
  embed(wasm, path.join(dist, 'ovrel_wasm.js'));
  const js = ['ovrel.js', ...fs.readdirSync(path.join(web, 'lib')).map((f) => path.join('lib', f)), 'dist/ovrel_wasm.js'];
  const total = js.reduce((sum, f) => sum + fs.statSync(path.join(web, f)).size, 0);
  console.log(`ovrel.wasm ${fs.statSync(wasm).size} bytes; package JavaScript with the module embedded ${total} bytes`);
}

if (process.argv[1] && fs.realpathSync(process.argv[1]) === fileURLToPath(import.meta.url)) await main();
