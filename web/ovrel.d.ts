/** Names of the C interface's statuses, and "crc" for a member whose CRC-32 differs. */
export type OvrelStatus = 'method' | 'data' | 'truncated' | 'memory' | 'argument' | 'crc';

/** Thrown by every function of the package on bad input. */
export class OvrelError extends Error {
  readonly name: 'OvrelError';
  readonly status: OvrelStatus;
  /** Bytes given out before a decoder stopped (status "data" or "truncated"). */
  readonly produced?: number;
  /** With status "crc": the CRC-32 in the local header and the one of the output. */
  readonly expected?: number;
  readonly actual?: number;
  /** With status "crc": the whole decoded output. */
  readonly output?: Uint8Array;
  /** From readArchive on a damaged central directory: what was read before the damage. */
  readonly partial?: Archive;
}

export type Bytes = Uint8Array | ArrayBuffer | ArrayBufferView;

/**
 * Decodes a whole member held in memory. method: the ZIP method number, 0
 * (stored) to 6 (imploded); flags: the general-purpose bit flags (bits 1 and
 * 2 choose the implode variant); size: the uncompressed size. Throws
 * OvrelError with status "data" or "truncated" on damaged or cut data.
 */
export function decode(method: number, flags: number, compressed: Bytes, size: number | bigint): Uint8Array;

/**
 * The same decoding as a stream, for members that should not be held whole.
 * The stream errors with an OvrelError on damaged data, and with status
 * "truncated" when its input ends before `size` bytes were given out; input
 * after the end of the member is ignored.
 */
export function createDecodeStream(method: number, flags: number, size: number | bigint): TransformStream<Uint8Array, Uint8Array>;

/** The ZIP format's CRC-32 of data, continued from crc (0 to begin). */
export function crc32(data: Bytes, crc?: number): number;

export interface Member {
  /** As stored: in the code page asked for (437 by default), or UTF-8 when flags bit 11 is set. */
  name: string;
  nameBytes: Uint8Array;
  method: number;
  flags: number;
  /** Uncompressed size, from the central directory. */
  size: number;
  compressedSize: number;
  crc32: number;
  /** The MS-DOS time stamp, taken as local time. */
  modified: Date;
  dosDate: number;
  dosTime: number;
  /** Position of the member's local header in the bytes given to readArchive, corrected like the programs correct it. */
  offset: number;
  /** The member's file comment. */
  comment: string;
  /** The host system that made the member (0 MS-DOS, 3 Unix, ...). */
  hostSystem: number;
}

export interface Archive {
  /** The archive comment, line ends as line feeds. */
  comment: string;
  members: Member[];
  /** What the programs warn about and repair: bytes in front of the archive, missing bytes, a zero directory offset, ... */
  warnings: string[];
}

export interface ReadArchiveOptions {
  /**
   * The DOS code page of names and comments: 437 (the default), 737, 775,
   * 850, 852, 855, 857, 860, 861, 862, 863, 865 or 866. Names whose flags
   * have bit 11 set are read as UTF-8 whatever it is.
   */
  codePage?: number;
}

/** Reads the central directory of an archive held in memory. */
export function readArchive(bytes: Bytes, options?: ReadArchiveOptions): Archive;

export interface ExtractOptions {
  /** Called as the output grows, with the bytes decoded so far and the member's size. */
  onProgress?: (done: number, size: number) => void;
}

/**
 * Decodes one member (stored, or methods 1 to 6) and checks its CRC-32:
 * OvrelError with status "crc" on a mismatch, "method" for other methods
 * and encrypted members, "data" or "truncated" for damage.
 */
export function extract(bytes: Bytes, member: Member, options?: ExtractOptions): Uint8Array;
