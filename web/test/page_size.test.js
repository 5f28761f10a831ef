// An archive of 20,000 members in headless Chromium: listed and tested with
// only the rows near the view drawn; the bad members found through the
// status and the "problems only" filter; Test and Extract all cancelled half
// way. (How fast it lists and tests is for bench/page_size.bench.mjs.)
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { skip, browserForTests, openArchive, pickPrivateFolder, pickedFolder } from './support/page.js';
import { demoMembers, manyMembersFile, listAndTest, describeFigures } from './support/page_figures.js';

const COUNT = 20000;
const BAD = [1500, 15000];

let file;
let names;
const browser = browserForTests(async (started) => {
  ({ file, names } = await manyMembersFile(started, COUNT, BAD));
});

test(`${COUNT.toLocaleString('en-US')} members: listed, tested, the bad ones found`, { skip }, async (t) => {
  const { page, figures } = await listAndTest(browser, file);
  t.diagnostic(describeFigures(figures));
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
