// An archive of 20,000 members in headless Chromium: listed within 1 s and
// tested within 4 s of choosing the file, with no task of the page over
// 200 ms; the bad members found through the status and the "problems only"
// filter; Test and Extract all cancelled half way.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { readArchive } from '../ovrel.js';
import { demoPath } from './support/archives.js';
import { manyMembers } from './support/many_members.js';
import { skip, browserForTests, openArchive, writeArchive, pickPrivateFolder, pickedFolder } from './support/page.js';

const COUNT = 20000;
const BAD = [1500, 15000];
const LIST_MS = 1000;
const TEST_MS = 4000;
const TASK_MS = 200;

const demo = new Uint8Array(fs.readFileSync(demoPath));
const { members: demoMembers } = readArchive(demo);
let file;
let names;
const browser = browserForTests(async (started) => {
  const many = manyMembers(demo, COUNT, { bad: BAD });
  names = many.names;
  file = await writeArchive(started.scratch, 'many.zip', many.bytes);
});

// Collects the duration of every long task of the page from its start.
function watchLongTasks() {
  window.longTasks = [];
  new PerformanceObserver((list) => {
    for (const entry of list.getEntries()) window.longTasks.push(entry.duration);
  }).observe({ type: 'longtask', buffered: true });
}

test(`${COUNT.toLocaleString('en-US')} members: listed, tested, the bad ones found`, { skip }, async (t) => {
  const page = await browser.newPage({ before: watchLongTasks });
  await page.goto(browser.url, { waitUntil: 'load' });
  // The worker is up before the file is chosen, as it is for a user.
  await page.waitForFunction(() => document.querySelector('#archive') && !document.querySelector('#archive').disabled);
  await new Promise((resolve) => setTimeout(resolve, 300));
  await page.evaluate(() => {
    window.longTasks.length = 0;
  });
  await openArchive(page, null, file);
  await page.click('button#test');
  await page.waitForFunction(() => document.body.dataset.state === 'tested', { timeout: 60000, polling: 20 });
  const figures = await page.evaluate(() => {
    const at = (name) => performance.getEntriesByName(name)[0].startTime;
    return {
      listed: at('ovrel-listed') - at('ovrel-chosen'),
      tested: at('ovrel-tested') - at('ovrel-chosen'),
      longestTask: Math.max(0, ...window.longTasks),
      rowsDrawn: document.querySelectorAll('tbody tr:not(.spacer)').length,
    };
  });
  t.diagnostic(`listed in ${figures.listed.toFixed(0)} ms, tested in ${figures.tested.toFixed(0)} ms of choosing the file; ` +
    `longest task ${figures.longestTask.toFixed(0)} ms; ${figures.rowsDrawn} rows drawn`);
  assert.ok(figures.listed < LIST_MS, `listed in ${figures.listed} ms`);
  assert.ok(figures.tested < TEST_MS, `tested in ${figures.tested} ms`);
  assert.ok(figures.longestTask < TASK_MS, `a task of ${figures.longestTask} ms`);
  assert.ok(figures.rowsDrawn < 1000, `${figures.rowsDrawn} rows drawn`);

  // The status names the first bad member, and goes to it.
  const status = await page.$eval('#status', (el) => el.textContent);
  assert.match(status, new RegExp(`2 members are bad; the first is ${names[BAD[0]]} \\(member 1,501\\)`));
  await page.click('#go-to');
  const focused = await page.evaluate(() => {
    const row = document.activeElement.closest('tr');
    const box = row.getBoundingClientRect();
    return { name: row.dataset.name, inView: box.top >= 0 && box.bottom <= innerHeight };
  });
  assert.deepEqual(focused, { name: names[BAD[0]], inView: true });
  // The head of the table stays at the top of the window.
  assert.equal(await page.$eval('thead th', (th) => Math.round(th.getBoundingClientRect().top)), 0);

  await page.click('#problems-only');
  const shown = await page.$$eval('tbody tr:not(.spacer)', (rows) => rows.map((r) => [r.dataset.name, r.querySelector('td.verdict').dataset.verdict]));
  assert.deepEqual(shown, BAD.map((i) => [names[i], 'bad-crc']));
  await page.click('#problems-only');
  assert.ok((await page.$$('tbody tr:not(.spacer)')).length > 50);
  assert.deepEqual(page.pageErrors, []);
  await page.close();
});

test('Cancel stops a test part way; focus goes back to Test', { skip }, async () => {
  const page = await browser.newPage();
  await openArchive(page, browser.url, file);
  await page.click('button#test');
  await page.waitForFunction(() => document.querySelectorAll('td.verdict[data-verdict]').length > 0, { polling: 5 });
  await page.click('button#cancel');
  await page.waitForFunction(() => document.body.dataset.state === 'cancelled', { polling: 20 });
  assert.equal(await page.evaluate(() => document.activeElement.id), 'test');
  assert.equal(await page.$eval('#cancel', (el) => el.hidden), true);
  assert.match(await page.$eval('#status', (el) => el.textContent), /^Test cancelled after [\d,]+ members\./);
  // Members after the cancel have no verdict; a new test tests them all.
  const lastVerdict = async () => {
    await page.evaluate(() => window.scrollTo(0, document.body.scrollHeight));
    const cell = await page.waitForSelector('tr[data-index="19999"] td.verdict');
    return cell.evaluate((td) => td.dataset.verdict ?? null);
  };
  assert.equal(await lastVerdict(), null);
  await page.click('button#test');
  await page.waitForFunction(() => document.body.dataset.state === 'tested', { timeout: 60000, polling: 20 });
  assert.equal(await lastVerdict(), 'ok');
  assert.deepEqual(page.pageErrors, []);
  await page.close();
});

test('Cancel stops Extract all part way, the files written so far whole; focus goes back to Extract all', { skip }, async () => {
  const page = await browser.newPage({ before: pickPrivateFolder });
  await openArchive(page, browser.url, file);
  await page.click('button#extract-all');
  await page.waitForFunction(() => document.querySelectorAll('td.verdict[data-verdict="ok"]').length > 0, { polling: 5 });
  await page.click('button#cancel');
  await page.waitForFunction(() => document.body.dataset.state === 'cancelled', { timeout: 60000, polling: 20 });
  assert.equal(await page.evaluate(() => document.activeElement.id), 'extract-all');
  const status = await page.$eval('#status', (el) => el.textContent);
  const written = Number(/^Extract all cancelled: ([\d,]+) members? written into picked\./.exec(status)[1].replace(/,/g, ''));
  assert.ok(written > 0 && written < COUNT, status);
  const files = Object.entries(await pickedFolder(page)).filter(([p]) => !p.endsWith('/'));
  assert.equal(files.length, written);
  for (const [p, data] of files) {
    const index = Number(/\/(\d{5})-/.exec(p)[1]);
    assert.equal(Buffer.from(data, 'base64').length, demoMembers[index % demoMembers.length].size, p);
  }
  assert.deepEqual(page.pageErrors, []);
  await page.close();
});
