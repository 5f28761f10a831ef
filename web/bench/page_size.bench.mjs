// How fast the page takes an archive of 20,000 members in headless
// Chromium: listed within 1 s and tested within 4 s of choosing the file,
// with no task of the page over 200 ms. Run by `npm run bench:page`; a run
// that misses a figure fails.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { skip, browserForTests } from '../test/support/page.js';
import { manyMembersFile, listAndTest, describeFigures } from '../test/support/page_figures.js';

const COUNT = 20000;
const LIST_MS = 1000;
const TEST_MS = 4000;
const TASK_MS = 200;

let file;
const browser = browserForTests(async (started) => {
  ({ file } = await manyMembersFile(started, COUNT, [1500, 15000]));
});

test(`${COUNT.toLocaleString('en-US')} members listed and tested`, { skip }, async (t) => {
  const { page, figures } = await listAndTest(browser, file);
  t.diagnostic(describeFigures(figures));
  assert.ok(figures.listed < LIST_MS, `listed in ${figures.listed} ms`);
  assert.ok(figures.tested < TEST_MS, `tested in ${figures.tested} ms`);
  assert.ok(figures.longestTask < TASK_MS, `a task of ${figures.longestTask} ms`);
  await page.close();
});
