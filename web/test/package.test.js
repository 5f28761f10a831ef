// The package as it is published: the files of its tarball, its licence,
// its version, which is the project's one version, and its size.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { repoDir, webDir } from './support/archives.js';
import { projectVersion } from '../scripts/build.mjs';

const pkg = JSON.parse(fs.readFileSync(path.join(webDir, 'package.json'), 'utf8'));

test('the version is the project\'s, the licence MIT, with its text', () => {
  assert.equal(pkg.version, projectVersion());
  assert.equal(pkg.license, 'MIT');
  assert.equal(fs.readFileSync(path.join(webDir, 'LICENSE'), 'utf8'), fs.readFileSync(path.join(repoDir, 'LICENSE'), 'utf8'));
});

test('the tarball holds the module, its declarations, the README and the LICENSE, and nothing of the page or the tests', () => {
  // The list npm would pack, without the build that packing runs first.
  const [packed] = JSON.parse(execFileSync('npm', ['pack', '--dry-run', '--json', '--ignore-scripts'], { cwd: webDir, encoding: 'utf8' }));
  const files = packed.files.map((f) => f.path).sort();
  const lib = fs.readdirSync(path.join(webDir, 'lib')).map((f) => `lib/${f}`);
  assert.deepEqual(files, ['LICENSE', 'README.md', 'dist/ovrel_wasm.js', ...lib, 'ovrel.d.ts', 'ovrel.js', 'package.json'].sort());
});

test('the JavaScript of the package, the embedded WebAssembly included, is under 150 KB', () => {
  const files = [];
  for (const entry of pkg.files) {
    const full = path.join(webDir, entry);
    if (fs.statSync(full).isDirectory()) files.push(...fs.readdirSync(full).map((f) => path.join(full, f)));
    else files.push(full);
  }
  const js = files.filter((f) => f.endsWith('.js'));
  assert.ok(js.some((f) => f.endsWith('ovrel_wasm.js')), 'the built module is among the files');
  const total = js.reduce((sum, f) => sum + fs.statSync(f).size, 0);
  assert.ok(total < 150 * 1000, `${total} bytes`);
});
