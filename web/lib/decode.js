// decode, createDecodeStream and crc32 over the C interface in the
// WebAssembly module. Compressed bytes pass through one input buffer and
// output through one output buffer inside the module's memory, a piece at a
// time, so the module's memory stays small whatever the member's size, and
// the decoder never sees a pointer outside the buffers it was given.
import { OvrelError } from './error.js';
import { wasm, heap, cString } from './wasm.js';

const PIECE = 64 * 1024;
const IN = wasm.malloc(PIECE);
const OUT = wasm.malloc(PIECE);
// The four words ovrel_decode advances: in, in_left, out, out_left.
const CALL = wasm.malloc(16);
if (!IN || !OUT || !CALL) throw new Error('ovrel: no memory for the call buffers');

const STATUS_NAMES = new Map([
  [0, 'ok'],
  [1, 'end'],
  [-1, 'method'],
  [-2, 'data'],
  [-3, 'truncated'],
  [-4, 'memory'],
  [-5, 'argument'],
]);
const OVREL_OK = 0;
const OVREL_END = 1;

function statusError(code, produced) {
  const name = STATUS_NAMES.get(code) ?? 'data';
  return new OvrelError(name, cString(wasm.ovrel_status_text(code)), { produced });
}

function words() {
  return new Uint32Array(wasm.memory.buffer, CALL, 4);
}

// Decoders dropped unfinished (a cancelled stream) are freed when collected.
const leftovers = new FinalizationRegistry((handle) => wasm.ovrel_decoder_free(handle));

export function checkSize(size) {
  if (typeof size === 'bigint') size = Number(size);
  if (!Number.isSafeInteger(size) || size < 0) {
    throw new OvrelError('argument', 'size must be a non-negative integer');
  }
  return size;
}

function checkMethod(method, flags) {
  if (!Number.isInteger(method) || !Number.isInteger(flags) || flags < 0 || flags > 0xffff) {
    throw new OvrelError('argument', 'method and flags must be integers (flags 0 to 65535)');
  }
  if (method < 0 || method > 6) {
    throw new OvrelError('method', `compression method ${method} is not one of 0 (stored) to 6 (imploded)`);
  }
}

function bytesOf(data) {
  if (data instanceof Uint8Array) return data;
  if (data instanceof ArrayBuffer) return new Uint8Array(data);
  if (ArrayBuffer.isView(data)) return new Uint8Array(data.buffer, data.byteOffset, data.byteLength);
  throw new OvrelError('argument', 'data must be a Uint8Array, an ArrayBuffer or a typed array');
}

// One member's decoding: a decoder of the module for methods 1 to 6, a plain
// copy for stored members. push() hands each piece of output to `sink` as a
// view that is valid only during the call, with the CRC-32 kept up to date
// when asked for.
export class MemberDecoder {
  constructor(method, flags, size, { crc = false } = {}) {
    checkMethod(method, flags);
    this.size = checkSize(size);
    this.method = method;
    this.given = 0;
    this.ended = false;
    this.crc = crc ? 0 : null;
    this.handle = 0;
    if (method !== 0) {
      this.handle = wasm.ovrel_decoder_new(method, flags, BigInt(this.size));
      if (!this.handle) throw new OvrelError('method', `method ${method} cannot take the flags 0x${flags.toString(16)}`);
      leftovers.register(this, this.handle, this);
    }
  }

  free() {
    if (this.handle) {
      leftovers.unregister(this);
      wasm.ovrel_decoder_free(this.handle);
      this.handle = 0;
    }
  }

  // done: no input follows `input`. Returns true once all `size` bytes are
  // out; throws OvrelError on damaged or cut data.
  push(input, done, sink) {
    if (this.ended) return true;
    if (this.method === 0) return this.pushStored(input, done, sink);
    let offset = 0;
    try {
      do {
        const piece = Math.min(PIECE, input.length - offset);
        heap().set(input.subarray(offset, offset + piece), IN);
        offset += piece;
        if (this.run(piece, done && offset === input.length, sink)) return true;
      } while (offset < input.length);
    } catch (err) {
      this.free();
      throw err;
    }
    if (done) {
      this.free();
      throw new OvrelError('truncated', 'the compressed data ended early', { produced: this.given });
    }
    return false;
  }

  // Decodes the `piece` bytes at IN, as often as the output room needs.
  run(piece, last, sink) {
    let w = words();
    w[0] = IN;
    w[1] = piece;
    for (;;) {
      const inBefore = w[1];
      w[2] = OUT;
      w[3] = PIECE;
      const status = wasm.ovrel_decode(this.handle, CALL, CALL + 4, last ? 1 : 0, CALL + 8, CALL + 12);
      w = words();
      const produced = PIECE - w[3];
      if (produced) this.give(OUT, produced, sink);
      if (status === OVREL_END) {
        this.ended = true;
        this.free();
        return true;
      }
      if (status !== OVREL_OK) throw statusError(status, this.given);
      if (produced === PIECE) continue;
      if (w[1] === 0) return false;
      if (produced === 0 && w[1] === inBefore) {
        throw new OvrelError('data', 'the decoder made no progress', { produced: this.given });
      }
    }
  }

  give(pointer, count, sink) {
    if (this.crc !== null) this.crc = wasm.ovrel_crc32(this.crc, pointer, count) >>> 0;
    this.given += count;
    sink(heap().subarray(pointer, pointer + count));
  }

  pushStored(input, done, sink) {
    let offset = 0;
    while (offset < input.length && this.given < this.size) {
      const piece = Math.min(PIECE, input.length - offset, this.size - this.given);
      heap().set(input.subarray(offset, offset + piece), OUT);
      offset += piece;
      this.give(OUT, piece, sink);
    }
    if (this.given === this.size) {
      this.ended = true;
      return true;
    }
    if (done) throw new OvrelError('truncated', 'the stored data ended early', { produced: this.given });
    return false;
  }
}

// Decodes a whole member held in memory into a new array of `size` bytes.
// onProgress(bytesOut, size), if given, is called after each piece.
export function decodeMember(method, flags, compressed, size, { crc = false, onProgress } = {}) {
  const input = bytesOf(compressed);
  const decoder = new MemberDecoder(method, flags, size, { crc });
  // A cut stored member is known before any room is made for it.
  if (method === 0 && input.length < decoder.size) {
    throw new OvrelError('truncated', 'the stored data ended early', { produced: input.length });
  }
  let output;
  try {
    output = new Uint8Array(decoder.size);
  } catch {
    decoder.free();
    throw new OvrelError('memory', `no memory for ${decoder.size} bytes of output`);
  }
  const sink = (piece) => output.set(piece, decoder.given - piece.length);
  if (!onProgress) {
    decoder.push(input, true, sink);
  } else {
    const STEP = 1 << 20;
    for (let offset = 0; ; offset += STEP) {
      const end = Math.min(input.length, offset + STEP);
      if (decoder.push(input.subarray(offset, end), end === input.length, sink)) break;
      onProgress(decoder.given, decoder.size);
    }
    onProgress(decoder.given, decoder.size);
  }
  return { output, crc: decoder.crc };
}

export function decode(method, flags, compressed, size) {
  return decodeMember(method, flags, compressed, size).output;
}

export function createDecodeStream(method, flags, size) {
  const decoder = new MemberDecoder(method, flags, size);
  const enqueueCopy = (controller) => (piece) => controller.enqueue(piece.slice());
  return new TransformStream({
    transform(chunk, controller) {
      decoder.push(bytesOf(chunk), false, enqueueCopy(controller));
    },
    flush(controller) {
      decoder.push(new Uint8Array(0), true, enqueueCopy(controller));
    },
  });
}

// The ZIP format's CRC-32 of `data`, continued from `crc` (0 to begin).
export function crc32(data, crc = 0) {
  const bytes = bytesOf(data);
  crc >>>= 0;
  for (let offset = 0; offset < bytes.length; offset += PIECE) {
    const piece = bytes.subarray(offset, offset + PIECE);
    heap().set(piece, IN);
    crc = wasm.ovrel_crc32(crc, IN, piece.length) >>> 0;
  }
  return crc;
}
