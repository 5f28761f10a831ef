// The page: lists the archive the user chooses or drops, and lets the
// worker test and extract its members. Every text from the archive goes
// into the page as text (textContent, attributes), never as HTML.
import {
  methodLabel, ratioText, shownCompressedSize, dateText, timeText, crcText, decodable,
  verdictOf, isProblem, isBad, testSummary, grouped, counted,
} from './listing.js';
import { MemberTable } from './rows.js';
import { canPickFolder, pickFolder, streamedDownload, saveAs } from './download.js';
import { CODE_PAGES, isCodePage } from '../lib/codepages.js';

const $ = (id) => document.getElementById(id);
const input = $('archive');
const drop = $('drop');
const codePageChoice = $('code-page');
const statusLine = $('status');
const goTo = $('go-to');
const progressBox = $('progress-box');
const progressBar = $('progress');
const progressLabel = $('progress-label');
const findingList = $('findings');
const commentBox = $('comment');
const testButton = $('test');
const extractButton = $('extract-all');
const cancelButton = $('cancel');
const problemsOnly = $('problems-only');
const table = $('members');

const COLUMNS = ['Length', 'Method', 'Size', 'Ratio', 'Date', 'Time', 'CRC-32', 'Name', 'Verdict', ''];
const SETTING = 'ovrel.codePage';

let worker = null;
let ready = null;
// Whether the worker has been given an archive: a fresh one takes the next.
let workerUsed = false;
let archiveName = '';
let members = [];
let verdicts = [];
let findings = [];
// The extractor's status for what was found about the archive itself.
let archiveStatus = 0;
// The work under way: { kind, button, index }; null when idle.
let busy = null;
let download = null;

const rows = new MemberTable(table, COLUMNS.length, drawRow);

function setState(state) {
  document.body.dataset.state = state;
}

function say(text, isError = false) {
  statusLine.textContent = text;
  statusLine.classList.toggle('error', isError);
}


// --- Settings ----------------------------------------------------------

function storedCodePage() {
  try {
    const stored = Number(localStorage.getItem(SETTING));
    if (isCodePage(stored)) return stored;
  } catch {
    // No storage (a private window, or storage turned off): the default.
  }
  return 437;
}

for (const { number, region } of CODE_PAGES) {
  const option = document.createElement('option');
  option.value = String(number);
  option.textContent = `${number} (${region})`;
  codePageChoice.append(option);
}
codePageChoice.value = String(storedCodePage());

codePageChoice.addEventListener('change', () => {
  try {
    localStorage.setItem(SETTING, codePageChoice.value);
  } catch {
    // The choice holds for this visit only.
  }
  if (members.length && worker) worker.postMessage({ type: 'code-page', codePage: Number(codePageChoice.value) });
});

// --- The worker --------------------------------------------------------

const UNBUILT = 'The decoders of this page are not built. In the project\'s folder, run "npm --prefix web ci" and ' +
  '"npm --prefix web run build" (the build needs emscripten), then reload this page.';

// A fresh worker per archive: one still busy with the last archive is
// simply ended.
function startWorker() {
  if (worker) worker.terminate();
  worker = new Worker(new URL('./worker.js', import.meta.url), { type: 'module' });
  ready = new Promise((resolve) => {
    worker.onmessage = (event) => {
      const message = event.data;
      if (message.type === 'ready') {
        worker.onmessage = (e) => onMessage(e.data);
        resolve(true);
      } else {
        say(message.type === 'unbuilt' ? UNBUILT :
          `The decoders cannot run in this browser (${message.message}). They need WebAssembly with its vector and bulk-memory instructions.`, true);
        setState('unbuilt');
        input.disabled = true;
        resolve(false);
      }
    };
  });
  let started = false;
  ready.then((ok) => {
    started = ok;
  });
  worker.onerror = (event) => {
    event.preventDefault();
    if (started) {
      say(`The decoders stopped: ${event.message || 'an error in the worker'}.`, true);
      endWork();
      return;
    }
    say(`The decoders could not start: ${event.message || 'the worker script did not load'}. ${UNBUILT}`, true);
    setState('unbuilt');
    input.disabled = true;
  };
}

// --- The table ---------------------------------------------------------

function cell(row, text, className, label) {
  const td = row.insertCell();
  td.textContent = text;
  if (className) td.className = className;
  if (label) td.dataset.label = label;
  return td;
}

function fillVerdict(td, verdict) {
  if (!verdict) {
    delete td.dataset.verdict;
    td.replaceChildren();
    return;
  }
  td.dataset.verdict = verdict.kind;
  const label = document.createElement('span');
  label.className = 'label';
  label.textContent = verdict.label;
  td.replaceChildren(label);
  if (verdict.detail) {
    const detail = document.createElement('span');
    detail.className = 'detail';
    detail.textContent = verdict.detail;
    td.append(' ', detail);
  }
}

function drawRow(index) {
  const m = members[index];
  const row = document.createElement('tr');
  row.dataset.index = String(index);
  row.dataset.name = m.name;
  row.tabIndex = -1;
  const csize = shownCompressedSize(m);
  cell(row, String(m.size), 'number', 'Length');
  cell(row, methodLabel(m.method), 'method');
  cell(row, String(csize), 'number', 'Size');
  cell(row, ratioText(m.size, csize), 'number', 'Ratio');
  cell(row, dateText(m.dosDate), 'date');
  cell(row, timeText(m.dosTime), 'time');
  cell(row, crcText(m.crc32), 'crc', 'CRC-32');
  cell(row, m.name, 'name');
  fillVerdict(cell(row, '', 'verdict'), verdicts[index]);
  const action = row.insertCell();
  action.className = 'action';
  if (decodable(m)) {
    const save = document.createElement('button');
    save.type = 'button';
    save.className = 'save';
    save.textContent = 'Save';
    save.setAttribute('aria-label', `Save ${m.name}`);
    if (busy) save.setAttribute('aria-disabled', 'true');
    action.append(save);
  }
  return row;
}

function refreshRow(index) {
  const row = rows.row(index);
  if (row) fillVerdict(row.cells[8], verdicts[index]);
}

function currentView() {
  const all = members.map((_, i) => i);
  return problemsOnly.checked ? all.filter((i) => isProblem(verdicts[i])) : all;
}

function showTotals() {
  let totalSize = 0;
  let totalCompressed = 0;
  for (const m of members) {
    totalSize += m.size;
    totalCompressed += shownCompressedSize(m);
  }
  const foot = table.tFoot;
  foot.replaceChildren();
  const total = foot.insertRow();
  cell(total, String(totalSize), 'number', 'Length');
  cell(total, '');
  cell(total, String(totalCompressed), 'number', 'Size');
  cell(total, ratioText(totalSize, totalCompressed, 4000000), 'number', 'Ratio');
  cell(total, '');
  cell(total, '');
  cell(total, '');
  cell(total, counted(members.length, 'member'), 'name');
  cell(total, '');
  cell(total, '');
}

function showFindings() {
  findingList.replaceChildren(...findings.map((f) => {
    const li = document.createElement('li');
    li.className = f.kind;
    li.textContent = f.text;
    return li;
  }));
}

// The members as the worker sends them, a column of each field.
function membersOf(c) {
  return c.names.map((name, i) => ({
    name, method: c.method[i], flags: c.flags[i], size: c.size[i], compressedSize: c.compressedSize[i],
    crc32: c.crc32[i], dosDate: c.dosDate[i], dosTime: c.dosTime[i], versionNeeded: c.versionNeeded[i],
  }));
}

function showArchive(message) {
  members = membersOf(message.columns);
  // What is known before any test: the members no decoder takes.
  verdicts = members.map((m) => (decodable(m) ? null : verdictOf(m)));
  archiveStatus = message.status;
  findings = message.warnings.map((text) => ({ kind: archiveStatus >= 2 ? 'error' : 'warning', text }));
  if (message.error) findings.push({ kind: 'error', text: message.error.message });
  showFindings();
  commentBox.textContent = message.comment;
  commentBox.hidden = message.comment === '';
  problemsOnly.checked = false;
  rows.show(currentView());
  showTotals();
  performance.mark('ovrel-listed');
  if (message.error && members.length === 0) {
    say(`${archiveName}: ${message.error.message}`, true);
    setState('failed');
  } else {
    say(`${archiveName}: ${counted(members.length, 'member')}${message.error ? `, then: ${message.error.message}` : '.'}`, Boolean(message.error));
    setState('opened');
  }
  endWork();
}

function rename({ names, comment }) {
  names.forEach((name, i) => {
    members[i].name = name;
  });
  commentBox.textContent = comment;
  commentBox.hidden = comment === '';
  rows.show(rows.view);
}

// --- Work and focus ----------------------------------------------------

function updateControls() {
  const off = Boolean(busy);
  for (const button of [testButton, extractButton, ...table.querySelectorAll('button.save')]) {
    if (off) button.setAttribute('aria-disabled', 'true');
    else button.removeAttribute('aria-disabled');
  }
  cancelButton.hidden = !(busy && (busy.kind === 'test' || busy.kind === 'extract'));
}

function beginWork(kind, button, index) {
  busy = { kind, button, index };
  goTo.hidden = true;
  updateControls();
}

// Ends the work under way; the focus goes back to the button that started
// it, unless the user has put it somewhere else meanwhile.
function endWork() {
  const done = busy;
  busy = null;
  progressBox.hidden = true;
  if (download) {
    download.done();
    download = null;
  }
  updateControls();
  if (!done || !done.button) return;
  let button = done.button;
  if (done.kind === 'save') button = rows.row(done.index)?.querySelector('button.save') ?? button;
  const focus = document.activeElement;
  if (!focus || focus === document.body || focus === cancelButton || focus === done.button || !document.contains(focus)) {
    if (document.contains(button)) button.focus();
  }
}

function showProgress({ phase, done, total, index, count: all, verdicts: batch }) {
  let newProblem = false;
  for (const [i, verdict] of batch) {
    verdicts[i] = verdict;
    refreshRow(i);
    if (isProblem(verdict)) newProblem = true;
  }
  if (newProblem && problemsOnly.checked) rows.show(currentView());
  progressBox.hidden = false;
  progressBar.value = total ? done / total : 1;
  const percent = Math.floor((100 * done) / (total || 1));
  const verb = phase === 'test' ? 'Testing' : 'Extracting';
  progressLabel.textContent = `${verb}: ${grouped(index)} of ${counted(all, 'member')} done, ${percent}%`;
}

function offerGoTo(index) {
  if (index < 0) return;
  goTo.textContent = `Go to ${members[index].name}`;
  goTo.dataset.index = String(index);
  goTo.hidden = false;
}

function tested({ cancelled }) {
  const summary = testSummary(archiveName, members, verdicts, findings, archiveStatus);
  if (cancelled) {
    const done = verdicts.filter((v, i) => v && decodable(members[i])).length;
    say(`Test cancelled after ${counted(done, 'member')}. ${summary.first >= 0 ? `The first bad one is ${members[summary.first].name}.` : 'None of them was bad.'}`, summary.first >= 0);
  } else {
    say(summary.text, summary.isError);
  }
  performance.mark('ovrel-tested');
  setState(cancelled ? 'cancelled' : 'tested');
  endWork();
  offerGoTo(summary.first);
}

// The new archive that "Extract all" gives where no folder is picked.
function extractedName() {
  return archiveName.replace(/\.zip$/i, '') + '-extracted.zip';
}

function extracted({ written, where, blob, cancelled, error }) {
  if (blob) saveAs(blob, extractedName());
  const first = verdicts.findIndex(isBad);
  const problems = verdicts.filter(isProblem).length;
  const into = where ? ` into ${where}` : '';
  let text;
  if (error) text = `Extract all stopped: ${error.message}. ${counted(written, 'member')} written${into}.`;
  else if (cancelled) text = `Extract all cancelled: ${counted(written, 'member')} written${into}.`;
  else text = `Extracted ${counted(written, 'member')}${into}.`;
  if (problems) text += ` ${counted(problems, 'member')} with problems${first >= 0 ? `; the first is ${members[first].name}` : ''}.`;
  say(text, Boolean(error) || first >= 0);
  setState(cancelled ? 'cancelled' : 'extracted');
  endWork();
  offerGoTo(first);
}

function saved(message) {
  const member = members[message.index];
  // The package's messages about a member begin with its name.
  const own = (text) => (text.startsWith(`${member.name}: `) ? text.slice(member.name.length + 2) : text);
  if (message.error) {
    say(`${member.name}: ${own(message.error.message)}`, true);
  } else {
    const base = member.name.split(/[/\\]/).filter(Boolean).pop() || 'member';
    saveAs(message.bytes, base.replace(/[\u0000-\u001f<>:"|?*]/g, '_'));
    say(message.warning ? `Saved ${member.name}, but: ${own(message.warning)}` : `Saved ${member.name}.`, Boolean(message.warning));
  }
  endWork();
}

function onMessage(message) {
  switch (message.type) {
    case 'opened':
      showArchive(message);
      break;
    case 'names':
      rename(message);
      break;
    case 'progress':
      showProgress(message);
      break;
    case 'tested':
      tested(message);
      break;
    case 'file':
      saved(message);
      break;
    case 'extracted':
      extracted(message);
      break;
    case 'failed':
      say(message.error.message, true);
      endWork();
      break;
  }
}

async function openFile(file) {
  if (!file) return;
  performance.clearMarks();
  performance.mark('ovrel-chosen');
  archiveName = file.name;
  members = [];
  verdicts = [];
  findings = [];
  archiveStatus = 0;
  rows.show([]);
  table.tFoot.replaceChildren();
  showFindings();
  commentBox.hidden = true;
  goTo.hidden = true;
  progressBox.hidden = true;
  say(`Reading ${file.name}…`);
  setState('reading');
  busy = null;
  if (workerUsed) startWorker();
  workerUsed = true;
  beginWork('open', null);
  if (await ready) worker.postMessage({ type: 'open', file, codePage: Number(codePageChoice.value) });
}

input.addEventListener('change', () => openFile(input.files[0]));

testButton.addEventListener('click', () => {
  if (busy || !members.length) return;
  beginWork('test', testButton);
  verdicts = verdicts.map((v, i) => (decodable(members[i]) ? null : v));
  if (problemsOnly.checked) rows.show(currentView());
  else for (const index of rows.drawn()) refreshRow(index);
  say(`Testing ${archiveName}…`);
  setState('testing');
  worker.postMessage({ type: 'test' });
});

extractButton.addEventListener('click', async () => {
  if (busy || !members.some(decodable)) return;
  beginWork('extract', extractButton);
  let target;
  let transfer = [];
  const name = extractedName();
  try {
    if (canPickFolder()) {
      const handle = await pickFolder();
      if (!handle) {
        say('Extract all: no folder was chosen.');
        endWork();
        return;
      }
      target = { kind: 'folder', handle };
    } else {
      download = await streamedDownload(name);
      target = download ? { kind: 'stream', name } : { kind: 'blob', name };
      if (download) transfer = [download.port];
    }
  } catch (err) {
    say(`Extract all: ${err.message}`, true);
    endWork();
    return;
  }
  say(`Extracting ${archiveName}…`);
  setState('extracting');
  worker.postMessage({ type: 'extract', target, port: download ? download.port : undefined }, transfer);
});

cancelButton.addEventListener('click', () => {
  if (!busy || !worker) return;
  worker.postMessage({ type: 'cancel' });
  say('Cancelling…');
});

table.addEventListener('click', (event) => {
  const button = event.target.closest('button.save');
  if (!button || busy) return;
  const index = Number(button.closest('tr').dataset.index);
  beginWork('save', button, index);
  worker.postMessage({ type: 'save', index });
});

problemsOnly.addEventListener('change', () => rows.show(currentView()));

goTo.addEventListener('click', () => {
  const index = Number(goTo.dataset.index);
  if (problemsOnly.checked && !isProblem(verdicts[index])) {
    problemsOnly.checked = false;
    rows.show(currentView());
  }
  const row = rows.reveal(index);
  if (row) row.focus({ preventScroll: true });
});

drop.addEventListener('dragover', (event) => {
  event.preventDefault();
  drop.classList.add('over');
});
drop.addEventListener('dragleave', () => drop.classList.remove('over'));
drop.addEventListener('drop', (event) => {
  event.preventDefault();
  drop.classList.remove('over');
  if (!input.disabled) openFile(event.dataTransfer.files[0]);
});
// A file dropped beside the drop zone opens too, instead of replacing the page.
document.addEventListener('dragover', (event) => event.preventDefault());
document.addEventListener('drop', (event) => {
  event.preventDefault();
  if (event.target.closest && event.target.closest('#drop')) return;
  if (!input.disabled) openFile(event.dataTransfer.files[0]);
});

// The worker starts at once, so that an unbuilt page says so before any
// archive is chosen.
startWorker();
