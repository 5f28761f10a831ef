// Where "Extract all" writes: a folder the user picks, where the browser
// lets a page write into one (the File System Access API); else a new
// archive streamed to a download through the service worker of
// download_sw.js; else, where no service worker can run, a download of
// Blob parts of bounded size.
const ALIVE_INTERVAL_MS = 10000;
const REGISTER_TIMEOUT_MS = 5000;

export function canPickFolder() {
  return typeof window.showDirectoryPicker === 'function';
}

// The folder's handle, or null when the user closed the picker.
export async function pickFolder() {
  try {
    return await window.showDirectoryPicker({ id: 'ovrel-extract', mode: 'readwrite' });
  } catch (err) {
    if (err && err.name === 'AbortError') return null;
    throw err;
  }
}

function activated(registration) {
  if (registration.active) return Promise.resolve(registration.active);
  const worker = registration.installing || registration.waiting;
  return new Promise((resolve, reject) => {
    worker.addEventListener('statechange', () => {
      if (worker.state === 'activated') resolve(worker);
      if (worker.state === 'redundant') reject(new Error('the download worker did not start'));
    });
  });
}

function within(promise, ms) {
  return Promise.race([promise, new Promise((resolve, reject) => setTimeout(() => reject(new Error('timed out')), ms))]);
}

// Starts a download named `name` whose bytes the holder of the answered
// port sends; answers { port, done() }, or null where no service worker
// can take it.
export async function streamedDownload(name) {
  const container = navigator.serviceWorker;
  if (!container) return null;
  try {
    const script = new URL('./download_sw.js', import.meta.url);
    const registration = await container.register(script, { scope: new URL('./', import.meta.url).href });
    const sw = await within(activated(registration), REGISTER_TIMEOUT_MS);
    const id = Math.random().toString(36).slice(2) + Date.now().toString(36);
    const channel = new MessageChannel();
    const registered = new Promise((resolve) => {
      const listen = (event) => {
        if (event.data && event.data.type === 'registered' && event.data.id === id) {
          container.removeEventListener('message', listen);
          resolve();
        }
      };
      container.addEventListener('message', listen);
      container.startMessages();
    });
    sw.postMessage({ type: 'download', id, port: channel.port2 }, [channel.port2]);
    await within(registered, REGISTER_TIMEOUT_MS);
    const frame = document.createElement('iframe');
    frame.hidden = true;
    frame.title = 'download';
    frame.src = new URL(`./download/${id}/${encodeURIComponent(name)}`, import.meta.url).href;
    document.body.append(frame);
    const alive = setInterval(() => sw.postMessage({ type: 'alive' }), ALIVE_INTERVAL_MS);
    return {
      port: channel.port1,
      done() {
        clearInterval(alive);
        setTimeout(() => frame.remove(), ALIVE_INTERVAL_MS);
      },
    };
  } catch {
    return null;
  }
}

// Saves bytes or a Blob under `name`, as a download.
export function saveAs(data, name) {
  const blob = data instanceof Blob ? data : new Blob([data], { type: 'application/octet-stream' });
  const url = URL.createObjectURL(blob);
  const a = document.createElement('a');
  a.href = url;
  a.download = name;
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 60000);
}
