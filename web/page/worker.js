// Decodes off the page's thread, so that a large archive leaves the tab
// responsive. Holds the archive's bytes; the page asks it by member index.
import { readArchive, extract, crc32, OvrelError } from '../ovrel.js';
import { decodable, skipReason } from './listing.js';
import { storedZip } from './zip_writer.js';

let bytes = null;
let members = [];

// Progress messages at most this often, however small the members.
const PROGRESS_INTERVAL_MS = 100;
let lastProgress = 0;

function progress(message, force = false) {
  const now = Date.now();
  if (!force && now - lastProgress < PROGRESS_INTERVAL_MS) return;
  lastProgress = now;
  postMessage({ type: 'progress', ...message });
}

function describe(err) {
  if (err instanceof OvrelError) return { status: err.status, message: err.message };
  return { status: 'error', message: String(err && err.message ? err.message : err) };
}

async function open(file) {
  bytes = new Uint8Array(await file.arrayBuffer());
  try {
    const archive = readArchive(bytes);
    members = archive.members;
    postMessage({ type: 'opened', ...archive });
  } catch (err) {
    members = err.partial ? err.partial.members : [];
    postMessage({ type: 'opened', comment: '', warnings: [], members, ...err.partial, error: describe(err) });
  }
}

// Runs `each(member, index, onProgress)` over the members the decoders can
// take, with progress over their total size.
function overMembers(phase, each) {
  const total = members.reduce((sum, m) => sum + (decodable(m) ? m.size : 0), 0);
  let before = 0;
  members.forEach((member, index) => {
    if (!decodable(member)) {
      each(member, index, null);
      return;
    }
    const onProgress = (done) =>
      progress({ phase, index, count: members.length, done: before + done, total, name: member.name });
    onProgress(0);
    each(member, index, onProgress);
    before += member.size;
  });
  progress({ phase, index: members.length, count: members.length, done: total, total }, true);
}

function test() {
  overMembers('test', (member, index, onProgress) => {
    if (!onProgress) {
      postMessage({ type: 'verdict', index, verdict: 'skipped', message: skipReason(member) });
      return;
    }
    try {
      extract(bytes, member, { onProgress });
      postMessage({ type: 'verdict', index, verdict: 'ok', message: 'OK' });
    } catch (err) {
      postMessage({ type: 'verdict', index, verdict: 'bad-crc', ...describe(err) });
    }
  });
  postMessage({ type: 'tested' });
}

function save(index) {
  const member = members[index];
  try {
    const output = extract(bytes, member);
    postMessage({ type: 'file', index, bytes: output }, [output.buffer]);
  } catch (err) {
    // A member with a bad CRC is still given, as the programs leave it on disk.
    if (err instanceof OvrelError && err.status === 'crc') {
      postMessage({ type: 'file', index, bytes: err.output, warning: err.message }, [err.output.buffer]);
    } else {
      postMessage({ type: 'file', index, error: describe(err) });
    }
  }
}

function extractAll() {
  const good = [];
  let left = 0;
  overMembers('extract', (member, index, onProgress) => {
    if (!onProgress) {
      left++;
      postMessage({ type: 'verdict', index, verdict: 'skipped', message: skipReason(member) });
      return;
    }
    try {
      const output = extract(bytes, member, { onProgress });
      good.push({ name: member.name, bytes: output, crc: crc32(output), dosDate: member.dosDate, dosTime: member.dosTime });
      postMessage({ type: 'verdict', index, verdict: 'ok', message: 'OK' });
    } catch (err) {
      left++;
      postMessage({ type: 'verdict', index, verdict: 'bad-crc', ...describe(err) });
    }
  });
  try {
    const zip = storedZip(good);
    postMessage({ type: 'archive', bytes: zip, count: good.length, left }, [zip.buffer]);
  } catch (err) {
    postMessage({ type: 'archive', error: describe(err), count: good.length, left });
  }
}

onmessage = async (event) => {
  const message = event.data;
  try {
    if (message.type === 'open') await open(message.file);
    else if (message.type === 'test') test();
    else if (message.type === 'save') save(message.index);
    else if (message.type === 'extract-all') extractAll();
  } catch (err) {
    postMessage({ type: 'failed', error: describe(err) });
  }
};

postMessage({ type: 'ready' });
