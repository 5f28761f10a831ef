// Instantiates the embedded WebAssembly module once, when the package is
// first imported, so that every function of the package can be synchronous.
import { wasmBase64 } from '../dist/ovrel_wasm.js';

function base64Bytes(text) {
  const raw = atob(text);
  const bytes = new Uint8Array(raw.length);
  for (let i = 0; i < raw.length; i++) bytes[i] = raw.charCodeAt(i);
  return bytes;
}

// The decoders call nothing outside the module; the C runtime still names a
// few imports (exit, memory growth notice), which must exist but never run
// on the paths the package uses.
function stubImports(module) {
  const imports = {};
  for (const { module: from, name, kind } of WebAssembly.Module.imports(module)) {
    if (kind !== 'function') continue;
    imports[from] ??= {};
    imports[from][name] =
      name === 'emscripten_notify_memory_growth'
        ? () => {}
        : () => {
            throw new Error(`ovrel: the WebAssembly module called ${from}.${name}`);
          };
  }
  return imports;
}

const module = await WebAssembly.compile(base64Bytes(wasmBase64));
const instance = await WebAssembly.instantiate(module, stubImports(module));
export const wasm = instance.exports;
if (wasm._initialize) wasm._initialize();

let view = new Uint8Array(wasm.memory.buffer);

// The module's memory as bytes; a new view whenever the memory has grown.
export function heap() {
  if (view.buffer !== wasm.memory.buffer) view = new Uint8Array(wasm.memory.buffer);
  return view;
}

export function cString(pointer) {
  const h = heap();
  let end = pointer;
  while (h[end] !== 0) end++;
  return new TextDecoder().decode(h.subarray(pointer, end));
}
