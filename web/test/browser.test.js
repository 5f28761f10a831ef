// The page in headless Chromium, loaded from the static server on
// 127.0.0.1: an archive opened through the file input, tested, and a member
// saved and compared. Skipped when no Chromium is installed, unless
// OVREL_REQUIRE_BROWSER is set (as .ci/run does).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { readArchive, extract } from '../ovrel.js';
import { startServer } from '../scripts/serve.mjs';
import { chromiumPath, launchChromium } from './support/browser.js';
import { demoPath, fixturesDir, generatedDir, zipsIn } from './support/archives.js';
import { buildZip } from './support/zip.js';

const required = Boolean(process.env.OVREL_REQUIRE_BROWSER);
const skip = !chromiumPath() && !required ? 'no Chromium installed (Debian: chromium)' : false;

const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'ovrel-page-'));
const downloads = path.join(scratch, 'downloads');
let server;
let url;
let chromium;
let page;
const pageErrors = [];

before(async () => {
  if (skip) return;
  ({ server, url } = await startServer());
  chromium = await launchChromium();
  page = await chromium.browser.newPage();
  page.on('pageerror', (err) => pageErrors.push(err.message));
  const session = await chromium.browser.target().createCDPSession();
  fs.mkdirSync(downloads);
  await session.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });
});

after(async () => {
  if (chromium) await chromium.close();
  if (server) server.close();
  fs.rmSync(scratch, { recursive: true, force: true });
});

async function openArchive(file) {
  await page.goto(url, { waitUntil: 'load' });
  const input = await page.$('input#archive[type=file]');
  await input.uploadFile(file);
  await page.waitForFunction(() => ['opened', 'failed'].includes(document.body.dataset.state));
}

async function runTest() {
  await page.click('button#test');
  await page.waitForFunction(() => document.body.dataset.state === 'tested', { timeout: 120000 });
  return page.$$eval('table#members tbody tr', (rows) =>
    rows.map((row) => [row.dataset.name, row.querySelector('[data-verdict]')?.dataset.verdict ?? null]),
  );
}

// Waits (bounded) for one finished download and returns its bytes.
async function downloaded(name) {
  const file = path.join(downloads, name);
  for (let i = 0; i < 200; i++) {
    if (fs.existsSync(file) && !fs.existsSync(file + '.crdownload')) return new Uint8Array(fs.readFileSync(file));
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  assert.fail(`no download ${name}: ${fs.readdirSync(downloads).join(', ')}`);
}

test('the demo archive: every member tests OK, saved members and "Extract all" give their bytes', { skip }, async () => {
  await openArchive(demoPath);
  const bytes = new Uint8Array(fs.readFileSync(demoPath));
  const { members } = readArchive(bytes);
  const verdicts = await runTest();
  assert.deepEqual(verdicts, members.map((m) => [m.name, 'ok']));
  const comment = await page.$eval('#comment', (el) => el.textContent);
  assert.equal(comment, readArchive(bytes).comment);

  for (const name of ['imploded-8k3.txt', 'docs/notes.txt']) {
    const member = members.find((m) => m.name === name);
    await page.click(`tr[data-name="${name}"] button.save`);
    assert.deepEqual(await downloaded(path.basename(name)), extract(bytes, member), name);
  }

  // "Extract all": a new archive of stored members holding every member.
  await page.click('button#extract-all');
  await page.waitForFunction(() => document.body.dataset.state === 'extracted');
  const all = await downloaded('demo-extracted.zip');
  const copy = readArchive(all);
  assert.deepEqual(copy.members.map((m) => [m.name, m.method]), members.map((m) => [m.name, 0]));
  copy.members.forEach((m, i) => assert.deepEqual(extract(all, m), extract(bytes, members[i]), m.name));
  assert.deepEqual(pageErrors, []);
});

test('a damaged member is marked bad, another method skipped, a name with markup shown as text', { skip }, async () => {
  const bytes = new Uint8Array(fs.readFileSync(demoPath));
  const { members } = readArchive(bytes);
  const shrunk = members.find((m) => m.method === 1);
  const damaged = bytes.slice();
  damaged[shrunk.offset + 30 + shrunk.nameBytes.length + 300] ^= 0x04;
  const file = path.join(scratch, 'damaged.zip');
  fs.writeFileSync(file, damaged);
  await openArchive(file);
  const verdicts = await runTest();
  assert.deepEqual(verdicts, members.map((m) => [m.name, m === shrunk ? 'bad-crc' : 'ok']));

  const markup = '<img src=x onerror="document.title=1">.txt';
  const odd = path.join(scratch, 'odd.zip');
  fs.writeFileSync(odd, buildZip([
    { name: markup, data: 'plain' },
    { name: 'deflated.bin', data: 'xx', method: 8, size: 9 },
  ]));
  await openArchive(odd);
  assert.deepEqual(await runTest(), [[markup, 'ok'], ['deflated.bin', 'skipped']]);
  assert.equal(await page.$('table#members img'), null);
  assert.equal(await page.$eval('table#members tbody td.name', (td) => td.textContent), markup);
  assert.deepEqual(pageErrors, []);
});

test('bytes that are no archive: a message, and the page goes on', { skip }, async () => {
  const file = path.join(scratch, 'noise.zip');
  fs.writeFileSync(file, Uint8Array.from({ length: 9000 }, (_, i) => (i * 131 + 7) & 0xff));
  await openArchive(file);
  assert.equal(await page.evaluate(() => document.body.dataset.state), 'failed');
  assert.match(await page.$eval('#status', (el) => el.textContent), /not a ZIP archive/);
  await openArchive(demoPath);
  assert.equal(await page.evaluate(() => document.body.dataset.state), 'opened');
  assert.deepEqual(pageErrors, []);
});

const realArchives = zipsIn(fixturesDir);
test('real archives test OK in the page', { skip: skip || (realArchives.length ? false : `no ${fixturesDir}`) }, async () => {
  for (const file of realArchives) {
    await openArchive(file);
    const verdicts = await runTest();
    assert.ok(verdicts.length > 0);
    for (const [name, verdict] of verdicts) assert.equal(verdict, 'ok', `${path.basename(file)}: ${name}`);
  }
});

// The generator's 16 MiB members: the page shows progress and answers while
// the worker decodes.
const large = zipsIn(generatedDir()).filter((f) => /_16m\.zip$/.test(f)).slice(0, 2);
test('a 16 MiB member tests in the page, which answers meanwhile', { skip: skip || (large.length ? false : 'no generated 16 MiB archives ($OVREL_TEST_ARCHIVES)') }, async () => {
  for (const file of large) {
    await openArchive(file);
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
  assert.deepEqual(pageErrors, []);
});
