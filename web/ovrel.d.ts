/**
 * Names of the C interface's statuses; "crc" for a member whose CRC-32
 * differs (the extractor's "Bad CRC"); "header" for a member the extractor
 * cannot read where the directory points (no local header there, a local
 * header cut short, an unknown method in it).
 */
export type OvrelStatus = 'method' | 'data' | 'truncated' | 'memory' | 'argument' | 'crc' | 'header';

/** Thrown by every function of the package on bad input. */
export class OvrelError extends Error {
  readonly name: 'OvrelError';
  readonly status: OvrelStatus;
  /** Bytes given out before a decoder stopped (status "data", "truncated" or "crc"). */
  readonly produced?: number;
  /** With status "crc": the CRC-32 the member's header records and the one of the output. */
  readonly expected?: number;
  readonly actual?: number;
  /**
   * With status "crc", from extract: every byte the decoding gave, which are
   * the bytes `ovrel -p` writes for the member.
   */
  readonly output?: Uint8Array;
  /**
   * With status "crc": why the decoding stopped before its normal end:
   * "data" (damaged data) or "truncated" (the data ended first); absent
   * when it ended normally and only the CRC-32 differs.
   */
  readonly reason?: 'data' | 'truncated';
  /** From readArchive on a damaged central directory: what was read before the damage. */
  readonly partial?: Archive;
}

export type Bytes = Uint8Array | ArrayBuffer | ArrayBufferView;

export interface DecodeOptions {
  /**
   * The size is what the member's header says, which may be wrong, and the
   * member is decoded as the programs decode it (`ovrel -t`, `ovrel -p`):
   * nothing is clipped and nothing is thrown for damaged or cut data. A
   * shrunk member runs to the end of its data whatever the size says; the
   * other methods stop once the output has reached the size, the step that
   * reaches it given whole (up to 384 bytes past it), or at the end of the
   * data or damage, if that comes first; a stored member is its data, up
   * to the size. The output is then every byte the program writes, and its
   * CRC-32 against the header's is the verdict. Off by default: exactly
   * `size` bytes, or an error.
   */
  sizeHint?: boolean;
}

/**
 * Decodes a whole member held in memory. method: the ZIP method number, 0
 * (stored) to 6 (imploded); flags: the general-purpose bit flags (bits 1 and
 * 2 choose the implode variant); size: the uncompressed size. Throws
 * OvrelError with status "data" or "truncated" on damaged or cut data,
 * unless options.sizeHint is set.
 */
export function decode(method: number, flags: number, compressed: Bytes, size: number | bigint, options?: DecodeOptions): Uint8Array;

/**
 * The same decoding as a stream, for members that should not be held whole.
 * The stream errors with an OvrelError on damaged data, and with status
 * "truncated" when its input ends before `size` bytes were given out
 * (unless options.sizeHint is set, when it ends where the programs stop);
 * input after the end of the member is ignored. A stream cancelled or
 * aborted before its end frees its decoder at once (where the runtime's
 * streams call the transformer's cancel, as Node 20 and current browsers
 * do; elsewhere when the stream is collected).
 */
export function createDecodeStream(
  method: number,
  flags: number,
  size: number | bigint,
  options?: DecodeOptions,
): TransformStream<Uint8Array, Uint8Array>;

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
  /**
   * The version needed to extract: 10 × major + minor in the low byte, its
   * host system in the high byte. The extractor skips a member that needs
   * more than 2.0 (4.2 for VMS, host 2).
   */
  versionNeeded: number;
}

export interface Archive {
  /** The archive comment, line ends as line feeds. */
  comment: string;
  members: Member[];
  /** What the programs warn about and repair: bytes in front of the archive, missing bytes, a zero directory offset, ... */
  warnings: string[];
  /**
   * The extractor's status for what reading the directory found, which its
   * exit status includes: 0 nothing, 1 a warning (bytes in front, the
   * end-of-central-directory signature not behind the directory, ...), 2 an
   * error it works around (bytes missing, a zero directory offset); in
   * OvrelError.partial, 3 for a damaged directory, 51 for one cut short.
   */
  status: number;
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
 * Decodes one member as the extractor decodes it and judges it as its test
 * (`ovrel -t`) does: found through its local header, decoded with the size
 * as a hint (see DecodeOptions.sizeHint), the sizes and CRC-32 of the
 * central directory where flag bit 3 says a data descriptor follows, and
 * the CRC-32 of every byte decoded against the one recorded. Returns the
 * bytes where the test says "OK". Throws OvrelError with status "crc" where
 * it says "Bad CRC" (a wrong CRC, damaged data, data that ended), with
 * `output` holding the bytes `ovrel -p` writes; "method" for a member it
 * skips (another method, encryption, a newer version needed); "header" for
 * one it cannot read where the directory points; the message in its words.
 */
export function extract(bytes: Bytes, member: Member, options?: ExtractOptions): Uint8Array;
