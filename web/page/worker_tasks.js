// The worker's tasks: it holds the archive's bytes and answers the page by
// member index. Long tasks (Test, Extract all) decode a step at a time and
// pause between steps, so that a Cancel from the page is heard within a
// step, and report verdicts and progress in batches, so that the page gets
// a few messages a second whatever the count of members.
import { readArchive, extract, OvrelError } from '../ovrel.js';
import { localEntry, extractSteps } from '../lib/extract.js';
import { decodeName } from '../lib/codepages.js';
import { decodable, verdictOf } from './listing.js';
import { localPath, newFolderState } from './names.js';
import { ZipWriter } from './zip_writer.js';

let bytes = null;
let members = [];
let codePage = 437;
let cancelled = false;

// Members up to this size go into the new archive whole, with their sizes
// in the local header as every reader expects; larger ones are streamed.
const WHOLE_LIMIT = 8 << 20;
const REPORT_INTERVAL_MS = 100;
const PAUSE_INTERVAL_MS = 25;
const BLOB_PART = 64 << 20;
const FIRST_PULL_TIMEOUT_MS = 10000;

function describe(err) {
  if (err instanceof OvrelError) return { status: err.status, message: err.message };
  return { status: 'error', message: String(err && err.message ? err.message : err) };
}

// A pause that lets the worker's messages in (a Cancel), without the delay
// of a timer.
const tick = new MessageChannel();
let resume = null;
tick.port1.onmessage = () => resume();
let lastPause = 0;
async function breathe() {
  if (performance.now() - lastPause < PAUSE_INTERVAL_MS) return;
  await new Promise((resolve) => {
    resume = resolve;
    tick.port2.postMessage(0);
  });
  lastPause = performance.now();
}

// Verdicts and progress of a long task, sent together at most every
// REPORT_INTERVAL_MS.
function reporter(phase, total) {
  let verdicts = [];
  let last = 0;
  return {
    verdict(index, verdict) {
      verdicts.push([index, verdict]);
    },
    progress(done, index, force = false) {
      const now = performance.now();
      if (!force && now - last < REPORT_INTERVAL_MS) return;
      last = now;
      postMessage({ type: 'progress', phase, done, total, index, count: members.length, verdicts });
      verdicts = [];
    },
  };
}

// The members for the page, a column of each field it shows: quicker to
// pass than an object per member.
function columns(list) {
  const n = list.length;
  const c = {
    names: list.map((m) => m.name), method: new Uint16Array(n), flags: new Uint16Array(n), size: new Float64Array(n),
    compressedSize: new Float64Array(n), crc32: new Uint32Array(n), dosDate: new Uint16Array(n), dosTime: new Uint16Array(n),
    versionNeeded: new Uint16Array(n),
  };
  list.forEach((m, i) => {
    for (const field of ['method', 'flags', 'size', 'compressedSize', 'crc32', 'dosDate', 'dosTime', 'versionNeeded']) c[field][i] = m[field];
  });
  return c;
}

function read() {
  try {
    return readArchive(bytes, { codePage });
  } catch (err) {
    // With no directory at all, the programs end with an error status too.
    return { comment: '', warnings: [], members: [], status: 2, ...err.partial, error: describe(err) };
  }
}

async function open(file, page) {
  codePage = page;
  bytes = new Uint8Array(await file.arrayBuffer());
  const archive = read();
  members = archive.members;
  const c = columns(members);
  postMessage({ type: 'opened', comment: archive.comment, warnings: archive.warnings, status: archive.status, error: archive.error, columns: c },
    Object.values(c).filter((v) => ArrayBuffer.isView(v)).map((v) => v.buffer));
}

function rename(page) {
  codePage = page;
  const archive = read();
  members = archive.members;
  postMessage({ type: 'names', names: members.map((m) => m.name), comment: archive.comment });
}

const CANCELLED = Symbol('cancelled');

// Decodes one member into sink a step at a time, awaiting afterStep()
// between steps. Answers null when it decoded whole with the right CRC,
// CANCELLED, or the decoder's error; what afterStep throws is thrown.
async function decodeInSteps(member, sink, afterStep) {
  try {
    for (const produced of extractSteps(bytes, member, sink)) {
      await afterStep(produced);
      await breathe();
      if (cancelled) return CANCELLED;
    }
    return null;
  } catch (err) {
    if (err instanceof OvrelError) return err;
    throw err;
  }
}

// The members the decoders take, their total size and, for each, how much
// of that total comes before it.
function sizes() {
  const before = [];
  let total = 0;
  for (const m of members) {
    before.push(total);
    if (decodable(m)) total += m.size;
  }
  return { before, total };
}

async function test() {
  const { before, total } = sizes();
  const report = reporter('test', total);
  const ignore = () => {};
  let index = 0;
  for (; index < members.length && !cancelled; index++) {
    const member = members[index];
    let verdict;
    if (!decodable(member)) {
      verdict = verdictOf(member);
    } else {
      // A local header that cannot be read is the decoding's error, before any step.
      const outcome = await decodeInSteps(member, ignore, (done) => report.progress(before[index] + done, index));
      if (outcome === CANCELLED) break;
      verdict = verdictOf(member, outcome);
    }
    report.verdict(index, verdict);
    report.progress(before[index] + (decodable(member) ? member.size : 0), index + 1);
    await breathe();
  }
  report.progress(index < members.length ? before[index] : total, index, true);
  postMessage({ type: 'tested', cancelled: index < members.length });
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

function joined(pieces) {
  if (pieces.length === 1) return pieces[0];
  const out = new Uint8Array(pieces.reduce((n, p) => n + p.length, 0));
  let at = 0;
  for (const p of pieces) {
    out.set(p, at);
    at += p.length;
  }
  return out;
}

// Where "Extract all" writes: a folder the user picked.
function folderOutput(root) {
  const folders = new Map([['', root]]);
  async function folder(levels, create) {
    let key = '';
    let handle = root;
    for (const level of levels) {
      key = key ? `${key}/${level}` : level;
      if (!folders.has(key)) folders.set(key, await handle.getDirectoryHandle(level, { create }));
      handle = folders.get(key);
    }
    return handle;
  }
  return {
    where: root.name,
    async makeDirectories(paths) {
      for (const levels of paths) await folder(levels, true);
    },
    // Answers the writer of one member's file: write(pieces), done(keep).
    async file(levels) {
      const dir = await folder(levels.slice(0, -1), false);
      const handle = await dir.getFileHandle(levels.at(-1), { create: true });
      const writable = await handle.createWritable();
      return {
        async write(pieces) {
          if (pieces.length) await writable.write(joined(pieces));
        },
        async done(keep) {
          // Stopped or failed before its end, the file is not made at all.
          if (keep) await writable.close();
          else await writable.abort();
        },
      };
    },
    async finish() {},
    async abort() {},
  };
}

// Where "Extract all" writes otherwise: a new archive, handed on in pieces
// to `sink`, with `close` to end it.
function archiveOutput(sink, where) {
  const zip = new ZipWriter(sink.write);
  return {
    where,
    async makeDirectories() {},
    async file(levels, member) {
      const entry = { name: levels.join('/'), dosDate: member.dosDate, dosTime: member.dosTime };
      if (member.size <= WHOLE_LIMIT) {
        const pieces = [];
        return {
          whole: true,
          async write(more) {
            pieces.push(...more);
          },
          async done(keep, crc) {
            if (keep) await zip.add(entry, joined(pieces), crc);
          },
        };
      }
      await zip.begin(entry, member.size);
      return {
        async write(pieces) {
          for (const piece of pieces) await zip.write(piece);
        },
        async done(keep, crc) {
          if (keep) await zip.end(crc);
          else zip.drop();
        },
      };
    },
    async finish() {
      await zip.finish();
      return sink.close();
    },
    abort: sink.abort,
  };
}

// The archive as a stream to the page's download (a service worker's
// response): each chunk waits for the stream to ask for it. A download that
// never asks (a browser that does not save such a response) leaves the
// archive to Blob parts instead.
function portSink(port) {
  let credit = 0;
  let wake = null;
  let stopped = false;
  let asked = false;
  let instead = null;
  port.onmessage = (event) => {
    if (event.data.type === 'pull') credit++;
    if (event.data.type === 'cancel') {
      stopped = true;
      cancelled = true;
    }
    if (wake) wake();
  };
  const waitForCredit = (ms) => new Promise((resolve) => {
    wake = resolve;
    if (ms) setTimeout(resolve, ms);
  });
  return {
    async write(chunk) {
      if (instead) return instead.write(chunk);
      while (credit === 0 && !stopped) {
        await waitForCredit(asked ? 0 : FIRST_PULL_TIMEOUT_MS);
        if (!asked && credit === 0 && !stopped) {
          port.postMessage({ type: 'abort', message: 'the download did not start' });
          instead = blobSink();
          return instead.write(chunk);
        }
      }
      asked = true;
      wake = null;
      if (stopped) return undefined;
      credit--;
      const own = chunk.byteOffset === 0 && chunk.byteLength === chunk.buffer.byteLength ? chunk : chunk.slice();
      port.postMessage({ type: 'chunk', chunk: own }, [own.buffer]);
      return undefined;
    },
    close() {
      if (instead) return instead.close();
      port.postMessage({ type: 'end' });
      return null;
    },
    abort(message) {
      if (instead) instead.abort();
      else port.postMessage({ type: 'abort', message });
    },
  };
}

// The archive as Blob parts of bounded size, which the browser may keep
// on disk, given to the page as one Blob at the end.
function blobSink() {
  const blobs = [];
  let parts = [];
  let size = 0;
  const seal = () => {
    blobs.push(new Blob(parts));
    parts = [];
    size = 0;
  };
  return {
    write(chunk) {
      parts.push(chunk);
      size += chunk.length;
      if (size >= BLOB_PART) seal();
    },
    close() {
      seal();
      return new Blob(blobs, { type: 'application/zip' });
    },
    abort() {
      blobs.length = 0;
      parts = [];
    },
  };
}

function levelsOf(pathBytes, flags) {
  return decodeName(pathBytes, flags, codePage).split('/').filter((level) => level !== '' && level !== '.');
}

// Decodes one member into its file; answers its verdict, or CANCELLED.
async function extractMember(out, member, entry, levels, progress) {
  let file;
  try {
    file = await out.file(levels, member);
  } catch (err) {
    return { kind: 'error', label: 'not written', detail: `cannot create ${levels.join('/')}: ${describe(err).message}` };
  }
  let pieces = [];
  let outcome;
  try {
    outcome = await decodeInSteps(member, (piece) => pieces.push(piece.slice()), async (done) => {
      await file.write(pieces);
      pieces = [];
      progress(done);
    });
  } catch (err) {
    // The output refused a write (a full disk, say): the file goes, and so
    // does the rest of the extraction.
    await file.done(false).catch(() => {});
    throw err;
  }
  const crcBad = outcome instanceof OvrelError && outcome.status === 'crc';
  const keep = outcome === null || crcBad;
  try {
    if (keep) await file.write(pieces);
    await file.done(keep, crcBad ? outcome.actual : entry.crc);
  } catch (err) {
    return { kind: 'error', label: 'not written', detail: `${levels.join('/')}: ${describe(err).message}` };
  }
  if (outcome === CANCELLED) return CANCELLED;
  return verdictOf(member, outcome);
}

async function extractAll(target, port) {
  const { before, total } = sizes();
  const report = reporter('extract', total);
  let out;
  if (target.kind === 'folder') out = folderOutput(target.handle);
  else out = archiveOutput(target.kind === 'stream' ? portSink(port) : blobSink(), target.name);
  const state = newFolderState();
  let written = 0;
  let index = 0;
  try {
    for (; index < members.length && !cancelled; index++) {
      const member = members[index];
      let verdict = null;
      let entry = null;
      if (!decodable(member)) {
        verdict = verdictOf(member);
      } else {
        try {
          entry = localEntry(bytes, member);
        } catch (err) {
          verdict = verdictOf(member, err);
        }
      }
      if (!verdict) {
        const mapped = localPath(entry.nameBytes, { hostSystem: member.hostSystem, state });
        try {
          await out.makeDirectories(mapped.dirs.map((dir) => levelsOf(dir, entry.flags)));
        } catch (err) {
          verdict = { kind: 'error', label: 'not written', detail: describe(err).message };
        }
        if (!verdict && mapped.error) verdict = { kind: 'error', label: 'not written', detail: mapped.error };
        if (!verdict) {
          const levels = levelsOf(mapped.path, entry.flags);
          verdict = await extractMember(out, member, entry, levels, (done) => report.progress(before[index] + done, index));
          if (verdict === CANCELLED) break;
          if (verdict.kind === 'ok' || verdict.kind === 'bad-crc') written++;
          if (mapped.notes.length && verdict.kind === 'ok') {
            verdict = { ...verdict, detail: `written as ${levels.join('/')} (${mapped.notes.join('; ')})` };
          }
        }
      }
      report.verdict(index, verdict);
      report.progress(before[index] + (decodable(member) ? member.size : 0), index + 1);
      await breathe();
    }
    report.progress(index < members.length ? before[index] : total, index, true);
    if (cancelled) {
      await out.abort('cancelled');
      postMessage({ type: 'extracted', written, where: out.where, cancelled: true });
      return;
    }
    const blob = await out.finish();
    postMessage({ type: 'extracted', written, where: out.where, blob });
  } catch (err) {
    await out.abort(describe(err).message);
    postMessage({ type: 'extracted', written, where: out.where, error: describe(err) });
  }
}

onmessage = async (event) => {
  const message = event.data;
  if (message.type === 'cancel') {
    cancelled = true;
    return;
  }
  try {
    if (message.type === 'open') await open(message.file, message.codePage);
    else if (message.type === 'code-page') rename(message.codePage);
    else if (message.type === 'save') save(message.index);
    else if (message.type === 'test' || message.type === 'extract') {
      cancelled = false;
      if (message.type === 'test') await test();
      else await extractAll(message.target, message.port);
    }
  } catch (err) {
    postMessage({ type: 'failed', error: describe(err) });
  }
};
