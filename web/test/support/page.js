// The page in headless Chromium, loaded from the static server on
// 127.0.0.1, for the page's tests. Their tests are skipped when no Chromium
// is installed, unless OVREL_REQUIRE_BROWSER is set (as .ci/run does).
import { before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { startServer } from '../../scripts/serve.mjs';
import { chromiumPath, launchChromium } from './browser.js';

const required = Boolean(process.env.OVREL_REQUIRE_BROWSER);
export const skip = !chromiumPath() && !required ? 'no Chromium installed (Debian: chromium)' : false;

// Starts the server (on `root`, web/ by default) and Chromium, with a
// scratch folder whose downloads/ receives the downloads. Answers
// { url, browser, scratch, downloads, newPage, close }.
export async function startBrowser({ root } = {}) {
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'ovrel-page-'));
  const downloads = path.join(scratch, 'downloads');
  fs.mkdirSync(downloads);
  const { server, url } = await startServer(root ? { root } : {});
  const chromium = await launchChromium();
  const session = await chromium.browser.target().createCDPSession();
  await session.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });
  return {
    url,
    browser: chromium.browser,
    scratch,
    downloads,
    // A new tab, with pageErrors collecting its uncaught errors; `before`
    // runs in the page before its scripts, with `arg`.
    async newPage({ width = 1000, height = 700, before, arg } = {}) {
      const page = await chromium.browser.newPage();
      page.pageErrors = [];
      page.on('pageerror', (err) => page.pageErrors.push(err.message));
      await page.setViewport({ width, height });
      if (before) await page.evaluateOnNewDocument(before, arg);
      return page;
    },
    async close() {
      await chromium.close();
      server.close();
      fs.rmSync(scratch, { recursive: true, force: true });
    },
  };
}

// One browser for the tests of a file: started before them (then
// `setUp(browser)`, if given) and closed after them; the answer stands for
// it in the tests.
export function browserForTests(setUp) {
  let started = null;
  before(async () => {
    if (skip) return;
    started = await startBrowser();
    if (setUp) await setUp(started);
  });
  after(async () => {
    if (started) await started.close();
  });
  return {
    get url() { return started.url; },
    get scratch() { return started.scratch; },
    get downloads() { return started.downloads; },
    newPage: (options) => started.newPage(options),
  };
}

export async function openArchive(page, url, file) {
  if (url) await page.goto(url, { waitUntil: 'load' });
  const input = await page.$('input#archive[type=file]');
  await input.uploadFile(file);
  await page.waitForFunction(() => ['opened', 'failed'].includes(document.body.dataset.state), { polling: 10 });
}

export async function writeArchive(dir, name, bytes) {
  const file = path.join(dir, name);
  fs.writeFileSync(file, bytes);
  return file;
}

// Presses Test and answers [name, verdict] for each member.
export async function runTest(page) {
  await page.click('button#test');
  await page.waitForFunction(() => ['tested', 'cancelled'].includes(document.body.dataset.state), { timeout: 120000, polling: 20 });
  return page.$$eval('table#members tbody tr:not(.spacer)', (rows) =>
    rows.map((row) => [row.dataset.name, row.querySelector('td.verdict')?.dataset.verdict ?? null]),
  );
}

// Waits (bounded) for one finished download and answers its bytes.
export async function downloaded(downloads, name) {
  const file = path.join(downloads, name);
  for (let i = 0; i < 400; i++) {
    if (fs.existsSync(file) && !fs.existsSync(file + '.crdownload')) return new Uint8Array(fs.readFileSync(file));
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  assert.fail(`no download ${name}: ${fs.readdirSync(downloads).join(', ')}`);
}

// Makes the page's folder picker answer a folder "picked" in the origin's
// private file system, emptied first: "Extract all" then writes there,
// without a dialogue. Runs in the page (startBrowser's `before`).
export function pickPrivateFolder() {
  window.showDirectoryPicker = async () => {
    const root = await navigator.storage.getDirectory();
    for await (const name of root.keys()) await root.removeEntry(name, { recursive: true });
    return root.getDirectoryHandle('picked', { create: true });
  };
}

// The files and folders under "picked": { 'a/b.txt': base64, 'a/': null }.
export function pickedFolder(page) {
  return page.evaluate(async () => {
    const out = {};
    const walk = async (dir, prefix) => {
      for await (const [name, handle] of dir.entries()) {
        if (handle.kind === 'directory') {
          out[`${prefix}${name}/`] = null;
          await walk(handle, `${prefix}${name}/`);
        } else {
          const bytes = new Uint8Array(await (await handle.getFile()).arrayBuffer());
          let text = '';
          for (const b of bytes) text += String.fromCharCode(b);
          out[prefix + name] = btoa(text);
        }
      }
    };
    await walk(await (await navigator.storage.getDirectory()).getDirectoryHandle('picked'), '');
    return out;
  });
}
