// "Extract all" in headless Chromium, by each of its three ways: into a
// folder (the picker answering a folder of the origin's private file
// system), a ZIP streamed through the service worker, and a ZIP of Blob
// parts where no service worker runs. Names go through the extractor's
// rules: nothing lands outside the folder.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { readArchive, extract, crc32 } from '../ovrel.js';
import { localPath, newFolderState, pathLevels } from '../page/names.js';
import { demoPath, generatedDir, zipsIn } from './support/archives.js';
import { buildZip } from './support/zip.js';
import {
  skip, browserForTests, openArchive, writeArchive, downloaded, pickPrivateFolder, pickedFolder,
} from './support/page.js';

const browser = browserForTests();

const demo = new Uint8Array(fs.readFileSync(demoPath));

// The demo's members, hostile names, a bad CRC, a member of another method.
function hostileArchive() {
  const { members } = readArchive(demo);
  const shrunk = members.find((m) => m.method === 1);
  const local = demo.subarray(shrunk.offset, shrunk.offset + 30 + shrunk.nameBytes.length + shrunk.compressedSize);
  return buildZip([
    { name: '../../evil.txt', data: 'climbs' },
    { name: '/abs/path.txt', data: 'absolute' },
    { name: 'docs\\..\\..\\win.txt', data: 'backslashes' },
    { name: 'dir/sub/deep.txt', data: 'deep' },
    { name: 'bad.txt', data: 'hello', crc: 1234 },
    { name: 'deflated.bin', data: 'xx', method: 8, size: 9 },
    { name: 'SHRUNK.TXT', data: local.subarray(30 + shrunk.nameBytes.length), method: 1, size: shrunk.size, crc: shrunk.crc32 },
  ]);
}

// What the extractor would write for each member of `bytes`: { path: bytes }.
function expectedFiles(bytes) {
  const state = newFolderState();
  const files = {};
  for (const m of readArchive(bytes).members) {
    if (m.method > 6) continue;
    const mapped = localPath(m.nameBytes, { hostSystem: m.hostSystem, state });
    if (mapped.error) continue;
    let output;
    try {
      output = extract(bytes, m);
    } catch (err) {
      output = err.output;
    }
    files[pathLevels(mapped.path).join('/')] = output;
  }
  return files;
}

async function extractAll(page) {
  await page.click('button#extract-all');
  await page.waitForFunction(() => ['extracted', 'cancelled'].includes(document.body.dataset.state), { timeout: 60000, polling: 20 });
  return page.$eval('#status', (el) => el.textContent);
}

test('into a folder: the extractor\'s paths, a bad CRC kept, nothing outside; focus back on the button', { skip }, async () => {
  const page = await browser.newPage({ before: pickPrivateFolder });
  const bytes = hostileArchive();
  await openArchive(page, browser.url, await writeArchive(browser.scratch, 'hostile.zip', bytes));
  const status = await extractAll(page);
  assert.match(status, /^Extracted 5 members into picked\. 3 members with problems; the first is \/abs\/path\.txt\.$/);
  assert.equal(await page.evaluate(() => document.activeElement.id), 'extract-all');
  const picked = await pickedFolder(page);
  const files = Object.entries(expectedFiles(bytes));
  assert.deepEqual(
    Object.keys(picked).filter((p) => !p.endsWith('/')).sort(),
    files.map(([p]) => p).sort(),
  );
  for (const [p, output] of files) assert.equal(picked[p], Buffer.from(output).toString('base64'), p);
  assert.ok(Object.keys(picked).includes('evil.txt') && Object.keys(picked).includes('docs/win.txt'));
  // Each problem in its row.
  const rows = await page.$$eval('tbody tr:not(.spacer)', (trs) => trs.map((tr) => [tr.dataset.name, tr.querySelector('td.verdict').textContent]));
  assert.deepEqual(rows.map(([name, verdict]) => [name, verdict.split(' ')[0]]), [
    ['../../evil.txt', 'OK'], ['/abs/path.txt', 'not'], ['docs\\..\\..\\win.txt', 'OK'], ['dir/sub/deep.txt', 'OK'],
    ['bad.txt', 'bad'], ['deflated.bin', 'skipped'], ['SHRUNK.TXT', 'OK'],
  ]);
  assert.match(rows[1][1], /unable to process \[\/abs\/path\.txt\]/);
  assert.deepEqual(page.pageErrors, []);
  await page.close();
});

// The new archive read back: its names and bytes are those the folder
// would get.
function assertArchiveHolds(zip, bytes) {
  const copy = readArchive(zip);
  const expected = expectedFiles(bytes);
  assert.deepEqual(copy.members.map((m) => m.name), Object.keys(expected));
  for (const m of copy.members) assert.deepEqual(extract(zip, m), expected[m.name], m.name);
}

const ways = [
  ['a ZIP streamed through the service worker', true, () => { window.showDirectoryPicker = undefined; }],
  ['a ZIP of Blob parts where no service worker runs', false, () => {
    window.showDirectoryPicker = undefined;
    Object.defineProperty(navigator, 'serviceWorker', { value: undefined });
  }],
];
for (const [way, streamed, setUp] of ways) {
  test(`without a folder picker, ${way}`, { skip }, async () => {
    const page = await browser.newPage({ before: setUp });
    for (const [name, bytes] of [['demo.zip', demo], ['hostile.zip', hostileArchive()]]) {
      const out = `${name.replace('.zip', '')}-extracted.zip`;
      fs.rmSync(`${browser.downloads}/${out}`, { force: true });
      await openArchive(page, browser.url, await writeArchive(browser.scratch, name, bytes));
      const status = await extractAll(page);
      assert.match(status, new RegExp(`^Extracted \\d+ members into ${out.replace('.', '\\.')}\\.`));
      assert.equal(await page.evaluate(() => Boolean(document.querySelector('iframe[src*="/download/"]'))), streamed);
      assertArchiveHolds(await downloaded(browser.downloads, out), bytes);
    }
    assert.equal(await page.evaluate(() => document.activeElement.id), 'extract-all');
    assert.deepEqual(page.pageErrors, []);
    await page.close();
  });
}

// Members of 16 MiB go into the new archive in pieces, their CRC and sizes
// after the data; the central directory holds them as for any member.
const large = zipsIn(generatedDir()).filter((f) => /_16m\.zip$/.test(f)).slice(0, 1);
test('a 16 MiB member streamed into the new archive', { skip: skip || (large.length ? false : 'no generated 16 MiB archives ($OVREL_TEST_ARCHIVES)') }, async () => {
  const page = await browser.newPage({ before: ways[0][2] });
  const [file] = large;
  await openArchive(page, browser.url, file);
  await extractAll(page);
  const zip = await downloaded(browser.downloads, `${file.split('/').pop().replace('.zip', '')}-extracted.zip`);
  const source = readArchive(fs.readFileSync(file)).members;
  const copy = readArchive(zip).members;
  assert.deepEqual(copy.map((m) => [m.size, m.crc32, m.flags & 8]), source.map((m) => [m.size, m.crc32, 8]));
  for (const m of copy) {
    const start = m.offset + 30 + m.nameBytes.length;
    assert.equal(crc32(zip.subarray(start, start + m.size)), m.crc32, m.name);
  }
  assert.deepEqual(page.pageErrors, []);
  await page.close();
});
