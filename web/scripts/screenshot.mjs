// The README's picture of the page: an archive opened and tested in
// headless Chromium.
//   node scripts/screenshot.mjs ARCHIVE [OUT.png]   (default out: page-screenshot.png)
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { startServer } from './serve.mjs';
import { launchChromium } from '../test/support/browser.js';

const web = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const [archive, out = path.join(web, 'page-screenshot.png')] = process.argv.slice(2);
if (!archive) {
  console.error('usage: node scripts/screenshot.mjs ARCHIVE [OUT.png]');
  process.exit(2);
}
const { server, url } = await startServer();
const chromium = await launchChromium();
try {
  const page = await chromium.browser.newPage();
  await page.setViewport({ width: 1000, height: 600, deviceScaleFactor: 1 });
  await page.goto(url, { waitUntil: 'load' });
  await (await page.$('#archive')).uploadFile(path.resolve(archive));
  await page.waitForFunction(() => document.body.dataset.state === 'opened');
  await page.click('#test');
  await page.waitForFunction(() => document.body.dataset.state === 'tested', { timeout: 120000 });
  await page.screenshot({ path: out, fullPage: true });
  console.log(`wrote ${out}`);
} finally {
  await chromium.close();
  server.close();
}
