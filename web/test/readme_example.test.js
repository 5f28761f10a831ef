// The README's JavaScript example runs and prints what the README says.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { repoDir, webDir } from './support/archives.js';

// The first block of `fence` after `heading`, and the plain block after it.
function blocksAfter(text, heading, fence) {
  const lines = text.split('\n');
  let i = lines.indexOf(heading);
  assert.ok(i >= 0, `README.md has no "${heading}"`);
  const take = (start) => {
    const open = lines.indexOf(start, i);
    assert.ok(open >= 0, `no ${start} block`);
    const close = lines.indexOf('```', open + 1);
    i = close + 1;
    return lines.slice(open + 1, close).join('\n');
  };
  return [take(fence), take('```')];
}

test('the README example of readArchive and extract', () => {
  const readme = fs.readFileSync(path.join(repoDir, 'README.md'), 'utf8');
  const [code, output] = blocksAfter(readme, '## In the browser: the `ovrel` package and page', '```js');
  // Inside the package's folder, so that `import ... from 'ovrel'` finds it.
  const dir = path.join(webDir, 'build');
  fs.mkdirSync(dir, { recursive: true });
  const script = path.join(dir, 'readme_example.mjs');
  fs.writeFileSync(script, code);
  try {
    const printed = execFileSync(process.execPath, [script], { cwd: repoDir }).toString();
    assert.equal(printed, output + '\n');
  } finally {
    fs.rmSync(script, { force: true });
  }
});
