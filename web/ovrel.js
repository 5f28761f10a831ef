// ovrel: the legacy ZIP methods (shrink, reduce with factors 1 to 4,
// implode) for browsers and Node, and a reader of the archive's directory.
export { OvrelError } from './lib/error.js';
export { readArchive } from './lib/archive.js';
export { decode, createDecodeStream, crc32 } from './lib/decode.js';
export { extract } from './lib/extract.js';
