// The page: lists the archive the user chooses or drops, and lets the
// worker test and extract its members. Every text from the archive goes
// into the page as text (textContent, attributes), never as HTML.
import {
  methodLabel, ratioText, shownCompressedSize, dateText, timeText, crcText, decodable,
} from './listing.js';

const $ = (id) => document.getElementById(id);
const input = $('archive');
const drop = $('drop');
const statusLine = $('status');
const progressBar = $('progress');
const warningList = $('warnings');
const commentBox = $('comment');
const testButton = $('test');
const extractButton = $('extract-all');
const table = $('members');
const body = table.tBodies[0];
const foot = table.tFoot;

let worker = null;
let ready = null;
let archiveName = '';
let members = [];
let rows = [];
let busy = false;

function setState(state) {
  document.body.dataset.state = state;
}

function say(text, isError = false) {
  statusLine.textContent = text;
  statusLine.classList.toggle('error', isError);
}

function setBusy(value) {
  busy = value;
  testButton.disabled = value || members.length === 0;
  extractButton.disabled = value || !members.some(decodable);
  for (const row of rows) row.querySelector('button.save').disabled = value || !decodable(members[Number(row.dataset.index)]);
}

// A fresh worker per archive: one still busy with the last archive is
// simply ended.
function startWorker() {
  if (worker) worker.terminate();
  worker = new Worker(new URL('./worker.js', import.meta.url), { type: 'module' });
  ready = new Promise((resolve) => {
    worker.onmessage = (event) => {
      if (event.data.type === 'ready') {
        worker.onmessage = (e) => onMessage(e.data);
        resolve();
      }
    };
  });
  worker.onerror = (event) => {
    say(`The decoder could not start: ${event.message || 'see the console'}`, true);
    setState('failed');
  };
}

function cell(row, text, className) {
  const td = row.insertCell();
  td.textContent = text;
  if (className) td.className = className;
  return td;
}

function showArchive(message) {
  members = message.members;
  warningList.replaceChildren(...message.warnings.map((w) => {
    const li = document.createElement('li');
    li.textContent = w;
    return li;
  }));
  commentBox.textContent = message.comment;
  commentBox.hidden = message.comment === '';
  const fragment = document.createDocumentFragment();
  let totalSize = 0;
  let totalCompressed = 0;
  rows = members.map((m, index) => {
    const row = document.createElement('tr');
    row.dataset.name = m.name;
    row.dataset.index = String(index);
    const csize = shownCompressedSize(m);
    cell(row, String(m.size), 'number');
    cell(row, methodLabel(m.method));
    cell(row, String(csize), 'number');
    cell(row, ratioText(m.size, csize), 'number');
    cell(row, dateText(m.dosDate), 'date');
    cell(row, timeText(m.dosTime), 'time');
    cell(row, crcText(m.crc32), 'crc');
    cell(row, m.name, 'name');
    cell(row, '', 'verdict');
    const save = document.createElement('button');
    save.type = 'button';
    save.className = 'save';
    save.textContent = 'Save';
    save.addEventListener('click', () => request({ type: 'save', index }));
    row.insertCell().append(save);
    fragment.append(row);
    totalSize += m.size;
    totalCompressed += csize;
    return row;
  });
  body.replaceChildren(fragment);
  foot.replaceChildren();
  const total = foot.insertRow();
  cell(total, String(totalSize), 'number');
  cell(total, '');
  cell(total, String(totalCompressed), 'number');
  cell(total, ratioText(totalSize, totalCompressed, 4000000), 'number');
  cell(total, '');
  cell(total, '');
  cell(total, '');
  cell(total, `${members.length} member${members.length === 1 ? '' : 's'}`);
  if (message.error) {
    say(`${archiveName}: ${message.error.message}`, true);
    setState('failed');
  } else {
    say(`${archiveName}: ${members.length} member${members.length === 1 ? '' : 's'}.`);
    setState('opened');
  }
  setBusy(false);
}

function markVerdict({ index, verdict, message }) {
  const td = rows[index].cells[8];
  td.dataset.verdict = verdict;
  td.textContent = verdict === 'ok' ? 'OK' : verdict === 'skipped' ? `skipped (${message})` : message.includes('bad CRC') ? 'bad CRC' : 'damaged';
  td.title = message;
}

function showProgress({ phase, done, total, index, count, name }) {
  progressBar.hidden = false;
  progressBar.value = total ? done / total : 1;
  const verb = phase === 'test' ? 'Testing' : 'Extracting';
  if (index < count) say(`${verb} ${index + 1} of ${count}: ${name} (${Math.floor((100 * done) / (total || 1))}%)`);
}

function download(bytes, name) {
  const url = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
  const a = document.createElement('a');
  a.href = url;
  a.download = name;
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 60000);
}

// The file name a member is saved under: its last path part, without
// characters that file systems refuse.
function fileName(name) {
  const base = name.split(/[/\\]/).filter(Boolean).pop() || 'member';
  return base.replace(/[\u0000-\u001f<>:"|?*]/g, '_');
}

function onMessage(message) {
  switch (message.type) {
    case 'opened':
      showArchive(message);
      break;
    case 'progress':
      showProgress(message);
      break;
    case 'verdict':
      markVerdict(message);
      break;
    case 'tested': {
      const bad = rows.filter((r) => r.cells[8].dataset.verdict === 'bad-crc').length;
      const skipped = rows.filter((r) => r.cells[8].dataset.verdict === 'skipped').length;
      say(bad ? `At least one error was detected in ${archiveName}: ${bad} bad.` :
        `No errors detected in ${archiveName}${skipped ? ` (${skipped} skipped)` : ''}.`, bad > 0);
      progressBar.hidden = true;
      setBusy(false);
      setState('tested');
      break;
    }
    case 'file': {
      const member = members[message.index];
      if (message.error) {
        say(`${member.name}: ${message.error.message}`, true);
      } else {
        download(message.bytes, fileName(member.name));
        say(message.warning ? `Saved ${member.name}, but: ${message.warning}` : `Saved ${member.name}.`, Boolean(message.warning));
      }
      setBusy(false);
      break;
    }
    case 'archive':
      progressBar.hidden = true;
      if (message.error) {
        say(`Extract all: ${message.error.message}`, true);
      } else {
        download(message.bytes, archiveName.replace(/\.zip$/i, '') + '-extracted.zip');
        say(`Extracted ${message.count} member${message.count === 1 ? '' : 's'} into a new archive${message.left ? `; ${message.left} left out` : ''}.`);
      }
      setBusy(false);
      setState('extracted');
      break;
    case 'failed':
      progressBar.hidden = true;
      say(message.error.message, true);
      setBusy(false);
      break;
  }
}

async function request(message) {
  if (busy || !worker) return;
  setBusy(true);
  await ready;
  worker.postMessage(message);
}

async function openFile(file) {
  if (!file) return;
  archiveName = file.name;
  members = [];
  rows = [];
  body.replaceChildren();
  foot.replaceChildren();
  warningList.replaceChildren();
  commentBox.hidden = true;
  progressBar.hidden = true;
  say(`Reading ${file.name}…`);
  setState('reading');
  startWorker();
  busy = false;
  await request({ type: 'open', file });
}

input.addEventListener('change', () => openFile(input.files[0]));
testButton.addEventListener('click', () => {
  if (busy) return;
  for (const row of rows) {
    delete row.cells[8].dataset.verdict;
    row.cells[8].textContent = '';
  }
  request({ type: 'test' });
});
extractButton.addEventListener('click', () => request({ type: 'extract-all' }));

drop.addEventListener('dragover', (event) => {
  event.preventDefault();
  drop.classList.add('over');
});
drop.addEventListener('dragleave', () => drop.classList.remove('over'));
drop.addEventListener('drop', (event) => {
  event.preventDefault();
  drop.classList.remove('over');
  openFile(event.dataTransfer.files[0]);
});
// A file dropped beside the drop zone opens too, instead of replacing the page.
document.addEventListener('dragover', (event) => event.preventDefault());
document.addEventListener('drop', (event) => {
  event.preventDefault();
  if (event.target.closest && event.target.closest('#drop')) return;
  openFile(event.dataTransfer.files[0]);
});
