// A static server for the page on 127.0.0.1 (module scripts and workers do
// not load from file: URLs). It serves the files of web/ and nothing else.
//   node scripts/serve.mjs [port]      (npm run serve; default port 8080)
import http from 'node:http';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json',
  '.png': 'image/png',
  '.wasm': 'application/wasm',
  '.zip': 'application/zip',
};

export const webRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');

// Resolves with { server, url } once listening; port 0 takes a free one.
export function startServer({ root = webRoot, port = 0 } = {}) {
  const base = fs.realpathSync(root);
  const server = http.createServer((req, res) => {
    if (req.method !== 'GET' && req.method !== 'HEAD') {
      res.writeHead(405).end();
      return;
    }
    let file;
    try {
      const urlPath = decodeURIComponent(new URL(req.url, 'http://127.0.0.1').pathname);
      file = path.join(base, urlPath.endsWith('/') ? urlPath + 'index.html' : urlPath);
      file = fs.realpathSync(file);
    } catch {
      res.writeHead(404).end();
      return;
    }
    const inside = file === base || file.startsWith(base + path.sep);
    const hidden = path.relative(base, file).split(path.sep).some((part) => part.startsWith('.') || part === 'node_modules');
    if (!inside || hidden || !fs.statSync(file).isFile()) {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, {
      'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream',
      'Cache-Control': 'no-store',
      'X-Content-Type-Options': 'nosniff',
    });
    if (req.method === 'HEAD') res.end();
    else fs.createReadStream(file).pipe(res);
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', () => {
      resolve({ server, url: `http://127.0.0.1:${server.address().port}/` });
    });
  });
}

if (process.argv[1] && fs.realpathSync(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const port = Number(process.argv[2] || process.env.PORT || 8080);
  const { url } = await startServer({ port });
  console.log(`serving ${webRoot} at ${url} (Ctrl-C stops)`);
}
