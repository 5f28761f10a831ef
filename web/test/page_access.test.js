// The finish of the page in headless Chromium: the first view, focus after
// each action, the accessible names, contrast of every text, a 390 px wide
// window, the code page of names and the page before it is built.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { readArchive } from '../ovrel.js';
import { demoPath, webDir } from './support/archives.js';
import { buildZip, endRecordAt } from './support/zip.js';
import { skip, startBrowser, browserForTests, openArchive, writeArchive, runTest } from './support/page.js';

const browser = browserForTests();

const demo = new Uint8Array(fs.readFileSync(demoPath));
const CYRILLIC = Uint8Array.from([0xe2, 0xa5, 0xe1, 0xe2, 0x2e, 0x74, 0x78, 0x74]); // "тест.txt" in code page 866

// Every kind of row and finding: OK, a bad CRC, damaged data (a bad CRC too), an unreadable
// member, another method, a long name, a warning and a damaged directory.
function mixedArchive() {
  const { members } = readArchive(demo);
  const shrunk = members.find((m) => m.method === 1);
  const data = demo.slice(shrunk.offset + 30 + shrunk.nameBytes.length, shrunk.offset + 30 + shrunk.nameBytes.length + shrunk.compressedSize);
  data[300] ^= 0x04;
  const zip = buildZip([
    { name: 'ok.txt', data: 'fine' },
    { name: 'bad.txt', data: 'hello', crc: 1234 },
    { name: 'damaged.txt', data, method: 1, size: shrunk.size, crc: shrunk.crc32 },
    { name: 'deflated.bin', data: 'xx', method: 8, size: 9 },
    { name: `${'a-long-member-name-without-spaces-'.repeat(4)}end.txt`, data: 'long' },
    { name: CYRILLIC, data: 'cp866' },
    { name: 'after.txt', data: 'x' },
  ], { comment: 'a comment', prefix: new Uint8Array(5) });
  // The last member's central header said to be elsewhere: not readable.
  const view = new DataView(zip.buffer);
  const last = endRecordAt(zip) - 46 - 'after.txt'.length;
  view.setUint32(last + 42, 3, true);
  return zip;
}

// Texts whose contrast with what is behind them is below 4.5:1, pseudo
// elements' texts included.
function lowContrast() {
  const parse = (c) => {
    const m = /rgba?\(([\d.]+), ([\d.]+), ([\d.]+)(?:, ([\d.]+))?\)/.exec(c);
    return m ? [Number(m[1]), Number(m[2]), Number(m[3]), m[4] === undefined ? 1 : Number(m[4])] : [0, 0, 0, 0];
  };
  const over = (top, bottom) => [0, 1, 2].map((i) => top[i] * top[3] + bottom[i] * (1 - top[3])).concat(1);
  const background = (el) => {
    const layers = [];
    for (let e = el; e; e = e.parentElement) {
      const c = parse(getComputedStyle(e).backgroundColor);
      if (c[3] > 0) layers.push(c);
      if (c[3] === 1) break;
    }
    return layers.reverse().reduce((under, layer) => over(layer, under), [255, 255, 255, 1]);
  };
  const luminance = (c) => {
    const [r, g, b] = c.slice(0, 3).map((v) => {
      const s = v / 255;
      return s <= 0.03928 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
    });
    return 0.2126 * r + 0.7152 * g + 0.0722 * b;
  };
  const ratio = (a, b) => {
    const [l1, l2] = [luminance(a), luminance(b)].sort((x, y) => y - x);
    return (l1 + 0.05) / (l2 + 0.05);
  };
  const low = [];
  for (const el of document.querySelectorAll('body *')) {
    if (!el.getClientRects().length || getComputedStyle(el).visibility !== 'visible' || el.closest('.visually-hidden, thead[style], [hidden]')) continue;
    const bg = background(el);
    const texts = [...el.childNodes].some((n) => n.nodeType === Node.TEXT_NODE && n.textContent.trim());
    const checks = texts ? [[el.textContent.trim().slice(0, 30), getComputedStyle(el).color]] : [];
    const before = getComputedStyle(el, '::before');
    if (before.content && before.content !== 'none' && before.content !== 'normal') checks.push([`${el.className}::before`, before.color]);
    for (const [text, color] of checks) {
      const fg = over(parse(color), bg);
      const r = ratio(fg, bg);
      if (r < 4.5) low.push(`${el.tagName.toLowerCase()}.${el.className} "${text}" ${r.toFixed(2)}`);
    }
  }
  return low;
}

test('before an archive is chosen: what the page does and that nothing leaves the computer, no table or actions', { skip }, async () => {
  const page = await browser.newPage();
  await page.goto(browser.url, { waitUntil: 'load' });
  const view = await page.evaluate(() => ({
    intro: document.querySelector('#intro').innerText,
    shown: ['#intro', '#drop', 'table#members', '.actions', 'button#test'].map((s) => document.querySelector(s).getClientRects().length > 0),
  }));
  assert.match(view.intro, /Nothing leaves your computer/);
  assert.deepEqual(view.shown, [true, true, false, false, false]);
  await openArchive(page, null, demoPath);
  assert.equal(await page.$eval('#intro', (el) => el.getClientRects().length), 0);
  assert.deepEqual(page.pageErrors, []);
  await page.close();
});

test('focus goes back to Test and to the Save pressed; each Save is named with its member; the progress bar has a label', { skip }, async () => {
  const page = await browser.newPage();
  await openArchive(page, browser.url, demoPath);
  await page.focus('button#test');
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => document.body.dataset.state === 'tested');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'test');

  const save = await page.$('tr[data-name="docs/notes.txt"] button.save');
  await save.click();
  await page.waitForFunction(() => /^Saved/.test(document.querySelector('#status').textContent));
  assert.equal(await page.evaluate(() => document.activeElement.closest('tr')?.dataset.name), 'docs/notes.txt');

  const names = [];
  for (const button of await page.$$('button.save')) names.push((await page.accessibility.snapshot({ root: button })).name);
  assert.deepEqual(names, readArchive(demo).members.map((m) => `Save ${m.name}`));
  await page.$eval('#progress-box', (el) => {
    el.hidden = false;
  });
  const progress = await page.accessibility.snapshot({ root: await page.$('#progress') });
  assert.ok(progress.name.length > 0, JSON.stringify(progress));
  assert.deepEqual(page.pageErrors, []);
  await page.close();
});

test('contrast of every text at least 4.5:1, in every state and at every width', { skip }, async () => {
  const file = await writeArchive(browser.scratch, 'mixed.zip', mixedArchive());
  for (const width of [1000, 390]) {
    // The folder picker never answers, so that the page stays busy.
    const page = await browser.newPage({ width, before: () => { window.showDirectoryPicker = () => new Promise(() => {}); } });
    await page.goto(browser.url, { waitUntil: 'load' });
    assert.deepEqual(await page.evaluate(lowContrast), [], `first view at ${width} px`);
    await openArchive(page, null, file);
    const verdicts = await runTest(page);
    assert.deepEqual(new Set(verdicts.map(([, v]) => v)), new Set(['ok', 'bad-crc', 'skipped', 'error']));
    assert.ok(await page.$eval('#findings', (el) => el.children.length) > 0);
    assert.deepEqual(await page.evaluate(lowContrast), [], `tested at ${width} px`);
    await page.click('button#extract-all');
    await page.waitForSelector('button#cancel:not([hidden])');
    assert.ok(await page.$eval('button#test', (b) => b.getAttribute('aria-disabled') === 'true'));
    assert.deepEqual(await page.evaluate(lowContrast), [], `busy at ${width} px`);
    assert.deepEqual(page.pageErrors, []);
    await page.close();
  }
});

test('a 390 px wide window: the page fits, long names wrap', { skip }, async () => {
  const page = await browser.newPage({ width: 390, height: 800 });
  await page.goto(browser.url, { waitUntil: 'load' });
  const width = () => page.evaluate(() => document.documentElement.scrollWidth);
  assert.ok(await width() <= 390, `first view ${await width()} px`);
  await openArchive(page, null, await writeArchive(browser.scratch, 'mixed.zip', mixedArchive()));
  await runTest(page);
  assert.ok(await width() <= 390, `tested ${await width()} px`);
  const lines = await page.evaluate(() => {
    const td = [...document.querySelectorAll('td.name')].find((cell) => cell.textContent.startsWith('a-long'));
    return Math.round(td.getBoundingClientRect().height / parseFloat(getComputedStyle(td).lineHeight || '20'));
  });
  assert.ok(lines >= 2, `${lines} lines`);
  assert.deepEqual(page.pageErrors, []);
  await page.close();
});

test('the code page of names: 437 at first, 866 chosen shows Cyrillic, and the choice is kept', { skip }, async () => {
  const page = await browser.newPage();
  const file = await writeArchive(browser.scratch, 'cp866.zip', buildZip([{ name: CYRILLIC, data: 'x' }], { comment: CYRILLIC }));
  await openArchive(page, browser.url, file);
  const shown = () => page.$eval('td.name', (td) => td.textContent);
  assert.equal(await page.$eval('#code-page', (s) => s.value), '437');
  assert.equal(await shown(), 'ΓÑßΓ.txt');
  await page.select('#code-page', '866');
  await page.waitForFunction(() => document.querySelector('td.name').textContent === 'тест.txt');
  assert.equal(await page.$eval('#comment', (el) => el.textContent), 'тест.txt');
  assert.equal(await page.$eval('button.save', (b) => b.getAttribute('aria-label')), 'Save тест.txt');
  await page.reload({ waitUntil: 'load' });
  assert.equal(await page.$eval('#code-page', (s) => s.value), '866');
  await openArchive(page, null, file);
  assert.equal(await shown(), 'тест.txt');
  const options = await page.$$eval('#code-page option', (os) => os.map((o) => o.value));
  assert.ok(['437', '850', '866'].every((cp) => options.includes(cp)));
  await page.select('#code-page', '437');
  assert.deepEqual(page.pageErrors, []);
  await page.close();
});

test('a page whose decoders are not built says how to build them', { skip }, async () => {
  const root = path.join(browser.scratch, 'unbuilt');
  for (const part of ['index.html', 'ovrel.js', 'page', 'lib']) fs.cpSync(path.join(webDir, part), path.join(root, part), { recursive: true });
  const unbuilt = await startBrowser({ root });
  try {
    const page = await unbuilt.newPage();
    await page.goto(unbuilt.url, { waitUntil: 'load' });
    await page.waitForFunction(() => document.body.dataset.state === 'unbuilt');
    const status = await page.$eval('#status', (el) => el.textContent);
    assert.match(status, /not built/);
    assert.match(status, /npm --prefix web run build/);
    assert.doesNotMatch(status, /console/);
    assert.equal(await page.$eval('#archive', (el) => el.disabled), true);
    assert.deepEqual(page.pageErrors, []);
  } finally {
    await unbuilt.close();
  }
});
