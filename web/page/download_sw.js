// Turns the archive that "Extract all" writes in pieces into a download
// that the browser saves as the pieces come, so that the whole archive is
// never held in the tab. The page hands over a message port for each
// download, then opens download/<id>/<name> (inside this worker's scope); the
// answer to that request is a stream fed from the port: a "pull" asks the
// writer for the next chunk, which it sends as "chunk", and "end" or "abort"
// ends the stream.
const pending = new Map();

self.addEventListener('install', () => self.skipWaiting());
self.addEventListener('activate', (event) => event.waitUntil(self.clients.claim()));

self.addEventListener('message', (event) => {
  const message = event.data;
  if (message && message.type === 'download') {
    pending.set(message.id, message.port);
    if (event.source) event.source.postMessage({ type: 'registered', id: message.id });
  }
  // Other messages ("alive") only keep this worker running while a
  // download lasts.
});

function streamFrom(port) {
  let wake = null;
  const queue = [];
  port.onmessage = (event) => {
    queue.push(event.data);
    if (wake) wake();
  };
  const next = () => (queue.length ? Promise.resolve(queue.shift()) : new Promise((resolve) => (wake = () => {
    wake = null;
    resolve(queue.shift());
  })));
  return new ReadableStream({
    async pull(controller) {
      port.postMessage({ type: 'pull' });
      const message = await next();
      if (message.type === 'chunk') controller.enqueue(message.chunk);
      else if (message.type === 'end') controller.close();
      else controller.error(new Error(message.message || 'the archive was not finished'));
    },
    cancel() {
      port.postMessage({ type: 'cancel' });
    },
  }, { highWaterMark: 4 });
}

self.addEventListener('fetch', (event) => {
  const url = new URL(event.request.url);
  const match = /\/download\/([^/]+)\/([^/]+)$/.exec(url.pathname);
  if (!match || !pending.has(match[1])) return;
  const port = pending.get(match[1]);
  pending.delete(match[1]);
  const name = decodeURIComponent(match[2]);
  event.respondWith(new Response(streamFrom(port), {
    headers: {
      'Content-Type': 'application/zip',
      'Content-Disposition': `attachment; filename*=UTF-8''${encodeURIComponent(name)}`,
      'X-Content-Type-Options': 'nosniff',
    },
  }));
});
