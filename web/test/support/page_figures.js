// The page with an archive of many members: chosen, listed and tested, with
// what it took (from choosing the file to the list and to the last verdict,
// the longest task of the page, the rows drawn). The test of the page at
// this size and its benchmark read the same figures.
import fs from 'node:fs';
import { readArchive } from '../../ovrel.js';
import { demoPath } from './archives.js';
import { manyMembers } from './many_members.js';
import { openArchive, writeArchive } from './page.js';

export const demo = new Uint8Array(fs.readFileSync(demoPath));
export const demoMembers = readArchive(demo).members;

// The archive of `count` copies of the demo's members, with the members at
// the indices of `bad` damaged, written where the browser can choose it.
export async function manyMembersFile(started, count, bad) {
  const many = manyMembers(demo, count, { bad });
  return { names: many.names, file: await writeArchive(started.scratch, 'many.zip', many.bytes) };
}

// Collects the duration of every long task of the page from its start.
function watchLongTasks() {
  window.longTasks = [];
  new PerformanceObserver((list) => {
    for (const entry of list.getEntries()) window.longTasks.push(entry.duration);
  }).observe({ type: 'longtask', buffered: true });
}

// A new page that opens `file` and tests it; the page, and the figures in ms.
export async function listAndTest(browser, file) {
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
  return { page, figures };
}

export function describeFigures(figures) {
  return `listed in ${figures.listed.toFixed(0)} ms, tested in ${figures.tested.toFixed(0)} ms of choosing the file; ` +
    `longest task ${figures.longestTask.toFixed(0)} ms; ${figures.rowsDrawn} rows drawn`;
}
