// The page in headless Chromium: archives opened through the file input,
// tested, members saved and compared, and the archives the programs must
// still read when damaged.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { readArchive, extract } from '../ovrel.js';
import { demoPath, fixturesDir, generatedDir, zipsIn } from './support/archives.js';
import { buildZip, endRecordAt } from './support/zip.js';
import { skip, browserForTests, openArchive, writeArchive, runTest, downloaded } from './support/page.js';

let page;
const browser = browserForTests(async (started) => {
  page = await started.newPage();
});

const demo = new Uint8Array(fs.readFileSync(demoPath));
const { members: demoMembers } = readArchive(demo);

test('the demo archive: every member tests OK, saved members give their bytes', { skip }, async () => {
  await openArchive(page, browser.url, demoPath);
  const verdicts = await runTest(page);
  assert.deepEqual(verdicts, demoMembers.map((m) => [m.name, 'ok']));
  assert.equal(await page.$eval('#comment', (el) => el.textContent), readArchive(demo).comment);
  assert.equal(await page.$eval('#status', (el) => el.textContent), 'No errors detected in demo.zip.');

  for (const name of ['imploded-8k3.txt', 'docs/notes.txt']) {
    const member = demoMembers.find((m) => m.name === name);
    await page.click(`tr[data-name="${name}"] button.save`);
    assert.deepEqual(await downloaded(browser.downloads, path.basename(name)), extract(demo, member), name);
  }
  assert.deepEqual(page.pageErrors, []);
});

test('damage: a member marked damaged and one with a bad CRC, each with its detail in the row; another method skipped; markup shown as text', { skip }, async () => {
  const shrunk = demoMembers.find((m) => m.method === 1);
  const stored = demoMembers.find((m) => m.name === 'readme.txt');
  const damaged = demo.slice();
  damaged[shrunk.offset + 30 + shrunk.nameBytes.length + 300] ^= 0x04;
  damaged[stored.offset + 30 + stored.nameBytes.length] ^= 0x20;
  await openArchive(page, browser.url, await writeArchive(browser.scratch, 'damaged.zip', damaged));
  const verdicts = await runTest(page);
  assert.deepEqual(verdicts, demoMembers.map((m) => [m.name, m === shrunk ? 'damaged' : m === stored ? 'bad-crc' : 'ok']));
  const details = await page.$$eval('td.verdict .detail', (cells) => cells.map((c) => c.textContent));
  assert.equal(details.length, 2);
  assert.match(details[0], /^[0-9a-f]{8} \(should be 4fdd6e3f\)$/);
  assert.match(details[1], /ended/);
  // Save still gives what a bad CRC leaves, and says so.
  await page.click('tr[data-name="readme.txt"] button.save');
  await page.waitForFunction(() => !document.querySelector('[aria-disabled="true"]'));
  assert.match(await page.$eval('#status', (el) => el.textContent), /^Saved readme\.txt, but: .*bad CRC/);

  const markup = '<img src=x onerror="document.title=1">.txt';
  const odd = await writeArchive(browser.scratch, 'odd.zip', buildZip([
    { name: markup, data: 'plain' },
    { name: 'deflated.bin', data: 'xx', method: 8, size: 9 },
  ]));
  await openArchive(page, browser.url, odd);
  assert.deepEqual(await runTest(page), [[markup, 'ok'], ['deflated.bin', 'skipped']]);
  assert.equal(await page.$('table#members img'), null);
  assert.equal(await page.$eval('table#members tbody td.name', (td) => td.textContent), markup);
  assert.equal(await page.$eval('#status', (el) => el.textContent),
    'No errors detected in odd.zip for the 1 file tested. 1 file skipped because of unsupported compression or encoding.');
  assert.deepEqual(page.pageErrors, []);
});

test('a damaged directory: the members before the damage are listed, and the error stays after Test', { skip }, async () => {
  // The 8th central header's signature overwritten.
  const bytes = demo.slice();
  const view = new DataView(bytes.buffer);
  let at = view.getUint32(endRecordAt(bytes) + 16, true);
  for (let i = 0; i < 7; i++) at += 46 + view.getUint16(at + 28, true) + view.getUint16(at + 30, true) + view.getUint16(at + 32, true);
  bytes[at] = 0;
  await openArchive(page, browser.url, await writeArchive(browser.scratch, 'cd_damaged.zip', bytes));
  const finding = await page.$eval('#findings', (el) => el.textContent);
  assert.match(finding, /expected central file header signature not found \(file #7\)/);
  const verdicts = await runTest(page);
  assert.deepEqual(verdicts, demoMembers.slice(0, 7).map((m) => [m.name, 'ok']));
  assert.equal(await page.$eval('#findings', (el) => el.textContent), finding);
  assert.match(await page.$eval('#status', (el) => el.textContent), /^At least one error was detected in cd_damaged\.zip\./);
});

test('bytes that are no archive: a message, and the page goes on', { skip }, async () => {
  const file = await writeArchive(browser.scratch, 'noise.zip', Uint8Array.from({ length: 9000 }, (_, i) => (i * 131 + 7) & 0xff));
  await openArchive(page, browser.url, file);
  assert.equal(await page.evaluate(() => document.body.dataset.state), 'failed');
  assert.match(await page.$eval('#status', (el) => el.textContent), /not a ZIP archive/);
  await openArchive(page, null, demoPath);
  assert.equal(await page.evaluate(() => document.body.dataset.state), 'opened');
  assert.deepEqual(page.pageErrors, []);
});

const realArchives = zipsIn(fixturesDir);
test('real archives test OK in the page', { skip: skip || (realArchives.length ? false : `no ${fixturesDir}`) }, async () => {
  for (const file of realArchives) {
    await openArchive(page, browser.url, file);
    const verdicts = await runTest(page);
    assert.ok(verdicts.length > 0);
    for (const [name, verdict] of verdicts) assert.equal(verdict, 'ok', `${path.basename(file)}: ${name}`);
  }
});

// The generator's 16 MiB members: the page shows progress and answers while
// the worker decodes.
const large = zipsIn(generatedDir()).filter((f) => /_16m\.zip$/.test(f)).slice(0, 2);
test('a 16 MiB member tests in the page, which answers meanwhile', { skip: skip || (large.length ? false : 'no generated 16 MiB archives ($OVREL_TEST_ARCHIVES)') }, async () => {
  for (const file of large) {
    await openArchive(page, browser.url, file);
    await page.click('button#test');
    let answers = 0;
    while ((await page.evaluate(() => document.body.dataset.state)) !== 'tested') {
      answers++;
      await new Promise((resolve) => setTimeout(resolve, 20));
    }
    assert.ok(answers > 0);
    const verdicts = await page.$$eval('[data-verdict]', (cells) => cells.map((c) => c.dataset.verdict));
    assert.deepEqual([...new Set(verdicts)], ['ok'], path.basename(file));
  }
  assert.deepEqual(page.pageErrors, []);
});
