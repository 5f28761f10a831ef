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
// The four words ovrel_decode advances (in, in_left, out, out_left), then the
// handle ovrel_decoder_open answers.
const CALL = wasm.malloc(20);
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
const OVREL_ERR_DATA = -2;
const OVREL_ERR_TRUNCATED = -3;
const OPT_SIZE_HINT = 1;

function statusError(code, produced) {
  const name = STATUS_NAMES.get(code) ?? 'data';
  return new OvrelError(name, cString(wasm.ovrel_status_text(code)), { produced });
}

let callWords = new Uint32Array(wasm.memory.buffer, CALL, 5);

// The call's words; a new view whenever the memory has grown.
function words() {
  if (callWords.buffer !== wasm.memory.buffer) callWords = new Uint32Array(wasm.memory.buffer, CALL, 5);
  return callWords;
}

// Decoders that their owner dropped without finishing or freeing them are
// freed when collected; every path of the package frees its own at once.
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

function concatBytes(a, b) {
  const out = new Uint8Array(a.length + b.length);
  out.set(a);
  out.set(b, a.length);
  return out;
}

// One member's decoding: a decoder of the module for methods 1 to 6, a plain
// copy for stored members. push() hands each piece of output to `sink` as a
// view that is valid only during the call, with the CRC-32 kept up to date
// when asked for.
//
// sizeHint: the size is the header's word and the member is decoded as the
// programs decode it (the library's OVREL_OPT_SIZE_HINT): nothing is
// clipped, and the end of the data or damage ends the decoding without an
// error; `stop` then says how it ended ("end", "truncated" or "data"), and
// the CRC-32 is the verdict. A stored member is its data, up to `size`.
export class MemberDecoder {
  constructor(method, flags, size, { crc = false, sizeHint = false } = {}) {
    checkMethod(method, flags);
    this.size = checkSize(size);
    this.method = method;
    this.sizeHint = Boolean(sizeHint);
    this.given = 0;
    this.ended = false;
    this.stop = null;
    this.crc = crc ? 0 : null;
    this.handle = 0;
    this.leftover = null;
    if (method !== 0) {
      const opened = wasm.ovrel_decoder_open(CALL + 16, method, flags, BigInt(this.size), this.sizeHint ? OPT_SIZE_HINT : 0);
      if (opened !== OVREL_OK) {
        if (opened === -1) throw new OvrelError('method', `method ${method} cannot take the flags 0x${flags.toString(16)}`);
        throw statusError(opened, 0);
      }
      this.handle = words()[4];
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

  // done: no input follows `input`. Returns true once the member has ended
  // (all `size` bytes out, or with sizeHint wherever the programs stop);
  // throws OvrelError on damaged or cut data without sizeHint.
  push(input, done, sink) {
    if (this.ended) return true;
    try {
      if (this.method === 0) return this.pushStored(input, done, sink);
      if (this.leftover) {
        input = concatBytes(this.leftover, input);
        this.leftover = null;
      }
      return this.run(input, done, sink);
    } catch (err) {
      this.free();
      throw err;
    }
  }

  // Feeds `input` through the module's input buffer, a piece at a time, and
  // calls the decoder until it wants more input than there is or stops.
  // Once the input is done the library promises that every call with room
  // moves on or stops, so the loop ends.
  run(input, done, sink) {
    let offset = 0;
    let at = IN;
    let held = 0;
    for (;;) {
      if (held === 0 && offset < input.length) {
        const piece = Math.min(PIECE, input.length - offset);
        heap().set(input.subarray(offset, offset + piece), IN);
        offset += piece;
        at = IN;
        held = piece;
      }
      const last = done && offset === input.length;
      let w = words();
      w[0] = at;
      w[1] = held;
      w[2] = OUT;
      w[3] = PIECE;
      const status = wasm.ovrel_decode(this.handle, CALL, CALL + 4, last ? 1 : 0, CALL + 8, CALL + 12);
      w = words();
      at = w[0];
      held = w[1];
      const produced = PIECE - w[3];
      if (produced) this.give(OUT, produced, sink);
      if (status !== OVREL_OK) return this.stopped(status);
      if (produced === PIECE || last) continue;
      if (held === 0) {
        if (offset === input.length) return false;
        continue;
      }
      // Input left over with room to spare: the decoder needs what follows
      // it before it can use it.
      if (offset === input.length) {
        this.leftover = heap().slice(at, at + held);
        return false;
      }
      const h = heap();
      h.copyWithin(IN, at, at + held);
      const more = Math.min(PIECE - held, input.length - offset);
      h.set(input.subarray(offset, offset + more), IN + held);
      offset += more;
      at = IN;
      held += more;
    }
  }

  stopped(status) {
    const hinted = this.sizeHint && (status === OVREL_ERR_TRUNCATED || status === OVREL_ERR_DATA);
    if (status !== OVREL_END && !hinted) throw statusError(status, this.given);
    this.ended = true;
    this.stop = STATUS_NAMES.get(status);
    this.free();
    return true;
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
      this.stop = 'end';
      return true;
    }
    if (!done) return false;
    if (!this.sizeHint) throw new OvrelError('truncated', 'the stored data ended early', { produced: this.given });
    this.ended = true;
    this.stop = 'truncated';
    return true;
  }
}

// Where the output of a whole member goes: an array of `size` bytes, or with
// sizeHint one that grows when the member gives more than its header said.
// The first room is kept to what the compressed bytes give at 256 times
// their size, more than real members give but for runs of one byte, so that
// a size field gone wrong does not claim gigabytes up front.
function outputFor(decoder, compressedLength) {
  let capacity = decoder.size;
  if (decoder.sizeHint && decoder.method !== 0) capacity = Math.min(capacity, 256 * compressedLength + (1 << 20));
  let bytes;
  try {
    bytes = new Uint8Array(capacity);
  } catch {
    throw new OvrelError('memory', `no memory for ${capacity} bytes of output`);
  }
  let length = 0;
  return {
    sink(piece) {
      if (length + piece.length > bytes.length) {
        const larger = new Uint8Array(Math.max(2 * bytes.length, length + piece.length, PIECE));
        larger.set(bytes.subarray(0, length));
        bytes = larger;
      }
      bytes.set(piece, length);
      length += piece.length;
    },
    result: () => (length === bytes.length ? bytes : bytes.slice(0, length)),
  };
}

// Decodes a whole member held in memory. Answers { output, crc, stop }: the
// output in a new array, its CRC-32 when asked for, and how the decoding
// ended. onProgress(bytesOut, size), if given, is called after each piece.
export function decodeMember(method, flags, compressed, size, { crc = false, sizeHint = false, onProgress } = {}) {
  const input = bytesOf(compressed);
  const decoder = new MemberDecoder(method, flags, size, { crc, sizeHint });
  // A cut stored member is known before any room is made for it.
  if (method === 0 && !sizeHint && input.length < decoder.size) {
    throw new OvrelError('truncated', 'the stored data ended early', { produced: input.length });
  }
  let output;
  try {
    output = outputFor(decoder, method === 0 ? 0 : input.length);
  } catch (err) {
    decoder.free();
    throw err;
  }
  if (!onProgress) {
    decoder.push(input, true, output.sink);
  } else {
    const STEP = 1 << 20;
    for (let offset = 0; ; offset += STEP) {
      const end = Math.min(input.length, offset + STEP);
      if (decoder.push(input.subarray(offset, end), end === input.length, output.sink)) break;
      onProgress(decoder.given, decoder.size);
    }
    onProgress(decoder.given, decoder.size);
  }
  return { output: output.result(), crc: decoder.crc, stop: decoder.stop };
}

function checkOptions(options) {
  if (options === undefined || options === null) return {};
  if (typeof options !== 'object') throw new OvrelError('argument', 'options must be an object');
  return options;
}

export function decode(method, flags, compressed, size, options) {
  const { sizeHint = false } = checkOptions(options);
  return decodeMember(method, flags, compressed, size, { sizeHint }).output;
}

export function createDecodeStream(method, flags, size, options) {
  const { sizeHint = false } = checkOptions(options);
  const decoder = new MemberDecoder(method, flags, size, { sizeHint });
  const enqueueCopy = (controller) => (piece) => controller.enqueue(piece.slice());
  return new TransformStream({
    transform(chunk, controller) {
      decoder.push(bytesOf(chunk), false, enqueueCopy(controller));
    },
    flush(controller) {
      decoder.push(new Uint8Array(0), true, enqueueCopy(controller));
    },
    // A stream cancelled or aborted before its end frees its decoder now
    // (where the runtime calls this; elsewhere it is freed when collected).
    cancel() {
      decoder.free();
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
