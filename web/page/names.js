// The local path a member is extracted under, by the extractor's rules: the
// name from the local header, cut at 1024 bytes, folded to lower case for
// members made on hosts without case, then mapped character by character
// and level by level. ".." levels are dropped and a name that starts with a
// separator cannot be made, so that every path stays inside the folder the
// member is extracted into. Works on bytes, as the extractor does; the
// caller turns the path into text.

const MAX_NAME_LENGTH = 1024;
const MAX_PATH_LENGTH = 260;
// The longest name of one level that file systems take; a longer one is
// refused and rewritten in 8.3 form, as the extractor does where the file
// system refuses it.
const MAX_LEVEL_LENGTH = 255;
// Hosts whose names have no case: MS-DOS and OS/2 FAT, VAX VMS, VM/CMS, CP/M.
const FOLDED_HOSTS = new Set([0, 2, 4, 9]);

const SLASH = 0x2f;
const BACKSLASH = 0x5c;
const LITERAL_NEXT = 0x16; // Ctrl-V: take the next character as it is
const UNDERSCORE = 0x5f;
const DOT = 0x2e;
const SHORT_NAME_SPECIALS = new Set([...':;,=+"[]<>| \t'].map((c) => c.charCodeAt(0)));

const latin1 = (bytes) => String.fromCharCode(...bytes);

export function foldsCase(hostSystem) {
  return FOLDED_HOSTS.has(Math.min(hostSystem, 10));
}

// A new record of what earlier members made, shared by the members of one
// extraction: paths of directories and of files, without "." levels or
// doubled separators.
export function newFolderState() {
  return { dirs: new Set(['']), files: new Set() };
}

function normalized(bytes) {
  return latin1(bytes)
    .split('/')
    .filter((level) => level !== '' && level !== '.')
    .join('/');
}

function parentOf(key) {
  return key.includes('/') ? key.slice(0, key.lastIndexOf('/')) : '';
}

function refused(bytes) {
  let run = 0;
  for (const b of bytes) {
    run = b === SLASH ? 0 : run + 1;
    if (run > MAX_LEVEL_LENGTH) return true;
  }
  return false;
}

const isSeparator = (b) => b === SLASH || b === BACKSLASH;
const isLetter = (b) => (b >= 0x41 && b <= 0x5a) || (b >= 0x61 && b <= 0x7a);

// One level in 8.3 form: every "." becomes "_" and the last of them may
// come back as the extension's dot; without a ".", the last "_" serves.
function shortLevel(level) {
  const work = level.map((b) => (b === DOT ? UNDERSCORE : b));
  let dot = level.lastIndexOf(DOT);
  if (dot < 0) dot = level.lastIndexOf(UNDERSCORE);
  if (dot >= 0) {
    const fromDot = level.length - dot;
    if (dot > 0 && (fromDot <= 4 || (level.length > 8 && dot > 3))) {
      work[dot] = DOT;
      return [...work.slice(0, Math.min(dot, 8)), ...work.slice(dot, dot + Math.min(fromDot, 4))];
    }
    if (level.length === 1) work[0] = DOT;
  }
  return work.slice(0, 8);
}

function shortName(bytes) {
  let start = 0;
  if (isLetter(bytes[0]) && bytes[1] === 0x3a) start = 2;
  const specialsFrom = start;
  if (isSeparator(bytes[start])) start++;
  const out = bytes.slice(0, start);
  let level = [];
  for (let i = start; i <= bytes.length; i++) {
    if (i === bytes.length || isSeparator(bytes[i])) {
      out.push(...shortLevel(level));
      if (i < bytes.length) out.push(bytes[i]);
      level = [];
    } else {
      level.push(bytes[i]);
    }
  }
  for (let i = specialsFrom; i < out.length; i++) if (SHORT_NAME_SPECIALS.has(out[i])) out[i] = UNDERSCORE;
  return out;
}

// nameBytes: the member's name as its local header holds it. Answers
// { path, dirs, notes } where path (bytes) is where the member goes and dirs
// are the directories made on the way (bytes each, in order), or
// { error, dirs, notes } when the name cannot be mapped; dirs are made even
// then, as the extractor makes them. notes: the extractor's cautions.
// state (newFolderState) learns the directories and the file.
export function localPath(nameBytes, { hostSystem = 0, state = newFolderState() } = {}) {
  let name = Array.from(nameBytes.subarray(0, MAX_NAME_LENGTH));
  const end = name.indexOf(0);
  if (end >= 0) name = name.slice(0, end);
  const notes = [];
  if (nameBytes.length > MAX_NAME_LENGTH) notes.push('filename too long--truncating');
  if (foldsCase(hostSystem)) name = name.map((b) => (b >= 0x41 && b <= 0x5a ? b + 0x20 : b));
  const shown = latin1(name);
  const dirs = [];
  const failed = (error) => ({ error, dirs, notes });

  let path = [];
  let level = [];
  let literalNext = false;
  let closing = 0;
  for (const b of name) {
    if (literalNext) {
      // An escaped "/" must not separate: it would let ".." climb out.
      level.push(b === SLASH ? UNDERSCORE : b);
      literalNext = false;
    } else if (closing) {
      if (b === closing) closing = 0;
    } else if (b === LITERAL_NEXT) {
      literalNext = true;
    } else if (isSeparator(b)) {
      if (level.length === 2 && level[0] === DOT && level[1] === DOT) {
        level = [];
        continue;
      }
      path.push(...level);
      level = [];
      if (refused(path)) {
        const before = latin1(path);
        path = shortName(path);
        notes.push(`renaming directory "${before}" to "${latin1(path)}"`);
      }
      const key = normalized(path);
      if (state.files.has(key)) return failed(`${latin1(path)} exists but is not a directory; unable to process [${shown}]`);
      // A directory is made only inside one that exists: not at the root of
      // the file system (a name that starts with "/"), not in a level that
      // was renamed after it was made.
      if (path.length === 0) return failed(`unable to process [${shown}]`);
      if (key !== '' && !state.dirs.has(key)) {
        if (!state.dirs.has(parentOf(key))) return failed(`unable to process [${shown}]`);
        state.dirs.add(key);
        dirs.push(Uint8Array.from(path));
      }
      path.push(SLASH);
    } else if (b === 0x20 || b === 0x3a) {
      level.push(UNDERSCORE);
    } else if (b === 0x3b) {
      break; // a VMS version number and all behind it go
    } else if (b === 0x3c) {
      closing = 0x3e;
    } else if (b === 0x5b) {
      closing = 0x5d;
    } else if (b >= 0x21 && b <= 0x7e) {
      level.push(b);
    }
  }
  if (level.length === 0) return failed(`conversion of [${shown}] failed`);
  if (refused(level)) {
    const before = latin1(level);
    // Only the part after an escaped "/" would be renamed; an escaped "/"
    // has become "_" above, so that is the whole level.
    level = shortName(level);
    notes.push(`renaming "${before}" to "${latin1(level)}"`);
  }
  let full = [...path, ...level];
  if (full.length > MAX_PATH_LENGTH) {
    full = full.slice(0, MAX_PATH_LENGTH);
    notes.push(`truncating filename to [ ${latin1(full)} ]`);
  }
  // The file is made where the (possibly cut) path says, in a directory
  // that must exist already.
  const key = normalized(full);
  const last = latin1(full).split('/').pop();
  if (last === '' || last === '.' || last === '..' || state.dirs.has(key) || !state.dirs.has(parentOf(key))) {
    return failed(`cannot create ${latin1(full)}`);
  }
  state.files.add(key);
  return { path: Uint8Array.from(full), dirs, notes };
}

// The levels of a mapped path, without "." levels and empty ones: what a
// folder is walked by. Every level is a name inside the one before.
export function pathLevels(path) {
  return normalized(path).split('/');
}
