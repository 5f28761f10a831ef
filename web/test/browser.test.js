// The page in headless Chromium: archives opened through the file input,
// tested, members saved and compared, and the archives the programs must
// still read when damaged.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { readArchive, extract } from '../ovrel.js';
import { demoPath, fixturesDir, generatedDir, zipsIn } from './support/archives.js';
import { buildZip, concat, endRecordAt } from './support/zip.js';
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

test('damage: a bad CRC for damaged data and for a wrong CRC, each with its detail in the row, Save giving the bytes recovered; another method skipped; markup shown as text', { skip }, async () => {
  const shrunk = demoMembers.find((m) => m.method === 1);
  const stored = demoMembers.find((m) => m.name === 'readme.txt');
  const damaged = demo.slice();
  damaged[shrunk.offset + 30 + shrunk.nameBytes.length + 300] ^= 0x04;
  damaged[stored.offset + 30 + stored.nameBytes.length] ^= 0x20;
  await openArchive(page, browser.url, await writeArchive(browser.scratch, 'damaged.zip', damaged));
  const verdicts = await runTest(page);
  assert.deepEqual(verdicts, demoMembers.map((m) => [m.name, m === shrunk || m === stored ? 'bad-crc' : 'ok']));
  const details = await page.$$eval('td.verdict .detail', (cells) => cells.map((c) => c.textContent));
  assert.equal(details.length, 2);
  assert.match(details[0], /^[0-9a-f]{8} \(should be 4fdd6e3f\)$/);
  assert.match(details[1], /^[0-9a-f]{8} \(should be fc3c86db\); the data ended early$/);
  // Save gives what the extractor writes of a member with a bad CRC, and says so.
  for (const member of [stored, shrunk]) {
    const recovered = (() => {
      try {
        return extract(damaged, member);
      } catch (err) {
        return err.output;
      }
    })();
    await page.click(`tr[data-name="${member.name}"] button.save`);
    assert.deepEqual(await downloaded(browser.downloads, member.name), recovered, member.name);
    await page.waitForFunction(() => !document.querySelector('[aria-disabled="true"]'));
    assert.match(await page.$eval('#status', (el) => el.textContent), new RegExp(`^Saved ${member.name.replace('.', '\\.')}, but: Bad CRC [0-9a-f]{8} \\(should be`));
  }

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
    'Warnings for odd.zip: no errors in the 1 file tested. 1 file skipped because of unsupported compression or encoding.');
  assert.deepEqual(page.pageErrors, []);
});

// The 8th central header's signature overwritten.
function damagedDirectory() {
  const bytes = demo.slice();
  const view = new DataView(bytes.buffer);
  let at = view.getUint32(endRecordAt(bytes) + 16, true);
  for (let i = 0; i < 7; i++) at += 46 + view.getUint16(at + 28, true) + view.getUint16(at + 30, true) + view.getUint16(at + 32, true);
  bytes[at] = 0;
  return bytes;
}

// Each row: an archive whose trouble is the archive's own, what stays listed
// above the table, the members tested and the status after Test.
const archiveFindings = [
  ['cd_damaged.zip', damagedDirectory(), /expected central file header signature not found \(file #7\)/, 7,
    /^At least one error was detected in cd_damaged\.zip\. 1 problem of the archive itself, listed above\.$/],
  ['missing.zip', demo.slice(64), /missing 64 bytes in zipfile/, 13,
    /^At least one error was detected in missing\.zip\. 1 member is bad; the first is readme\.txt \(member 1\)\./],
  ['prefixed.zip', concat([new Uint8Array(1000), demo]), /extra 1000 bytes at beginning or within zipfile/, 13,
    /^Warnings for prefixed\.zip: no errors in the 13 files tested\. 1 problem of the archive itself, listed above\.$/],
];

test('the archive\'s own trouble stays listed after Test, and the status is not "No errors detected"', { skip }, async () => {
  for (const [name, bytes, finding, count, status] of archiveFindings) {
    await openArchive(page, browser.url, await writeArchive(browser.scratch, name, bytes));
    const findings = await page.$eval('#findings', (el) => el.textContent);
    assert.match(findings, finding, name);
    const verdicts = await runTest(page);
    assert.equal(verdicts.length, count, name);
    assert.equal(await page.$eval('#findings', (el) => el.textContent), findings, name);
    assert.match(await page.$eval('#status', (el) => el.textContent), status, name);
  }
  assert.deepEqual(page.pageErrors, []);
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
