// Decodes off the page's thread, so that a large archive leaves the tab
// responsive. It first makes sure the decoders are built and load here, and
// says so when they are not, instead of failing without a word.
let built = true;
try {
  await import('../dist/ovrel_wasm.js');
} catch {
  built = false;
  postMessage({ type: 'unbuilt' });
}
if (built) {
  try {
    await import('./worker_tasks.js');
    postMessage({ type: 'ready' });
  } catch (err) {
    postMessage({ type: 'unsupported', message: String(err && err.message ? err.message : err) });
  }
}
