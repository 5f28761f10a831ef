// The package's JavaScript and WebAssembly together stay under 150 KB, so
// that a page can afford to load it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { webDir } from './support/archives.js';

test('the JavaScript of the package, the embedded WebAssembly included, is under 150 KB', () => {
  const pkg = JSON.parse(fs.readFileSync(path.join(webDir, 'package.json'), 'utf8'));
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
