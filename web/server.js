// The page's server: the files of the page, read once at start-up from a fixed list (nothing else
// on disk is read, nothing is written), and a WebSocket at /ws that gives each page an engine
// process of its own. At most MAX_ENGINES engines run at once; a further page is told to wait and
// gets the next free one. It listens on 127.0.0.1:8080 unless HOST or PORT say otherwise; ENGINE
// names the engine binary (../kestrelon from this folder by default); UCI_LOG=1 writes every line
// to and from the engines on standard error.
import http from 'node:http';
import fs from 'node:fs';
import path from 'node:path';
import crypto from 'node:crypto';
import { fileURLToPath } from 'node:url';
import { WebSocketServer } from 'ws';
import { Session } from './server/session.js';
import { MaxMessageBytes } from './server/protocol.js';

const Here = path.dirname(fileURLToPath(import.meta.url));
const ContentTypes = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.svg': 'image/svg+xml',
};
// Messages a page may send in a 10 s window before it is closed as abusive.
const MessageBudget = 600;
const BudgetWindowMs = 10000;

function listFiles(dir) {
  const files = [];
  for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
    const full = path.join(dir, entry.name);
    if (entry.isDirectory()) files.push(...listFiles(full));
    else if (entry.isFile() && ContentTypes[path.extname(entry.name)]) files.push(full);
  }
  return files;
}

// URL path -> { body, type }, for the page and the parts of its npm packages that it loads.
function loadFiles() {
  const files = new Map();
  const add = (url, file) => {
    files.set(url, { body: fs.readFileSync(file), type: ContentTypes[path.extname(file)] });
  };
  const mount = (prefix, dir) => {
    for (const file of listFiles(dir)) add(prefix + path.relative(dir, file).split(path.sep).join('/'), file);
  };
  const modules = path.join(Here, 'node_modules');
  mount('/', path.join(Here, 'public'));
  add('/vendor/chess.js', path.join(modules, 'chess.js', 'dist', 'esm', 'chess.js'));
  mount('/vendor/cm-chessboard/src/', path.join(modules, 'cm-chessboard', 'src'));
  mount('/vendor/cm-chessboard/assets/', path.join(modules, 'cm-chessboard', 'assets'));
  files.set('/', files.get('/index.html'));
  return files;
}

// The page's one inline script is its import map; the policy allows it by its hash and nothing
// else inline.
function securityPolicy(indexHtml) {
  const m = /<script type="importmap">([\s\S]*?)<\/script>/.exec(indexHtml);
  const hash = m ? `'sha256-${crypto.createHash('sha256').update(m[1]).digest('base64')}'` : '';
  return [
    "default-src 'self'",
    `script-src 'self' ${hash}`.trim(),
    "style-src 'self' 'unsafe-inline'",
    "img-src 'self' data:",
    "connect-src 'self'",
    "frame-ancestors 'none'",
    "base-uri 'none'",
    "form-action 'none'",
  ].join('; ');
}

function isLoopback(host) {
  return host === 'localhost' || host === '::1' || /^127\.\d+\.\d+\.\d+$/.test(host);
}

function urlHost(host) {
  return host.includes(':') ? `[${host}]` : host;
}

// Engines for pages: one each, at most `max` at once, the others in a queue.
class EnginePool {
  constructor(enginePath, max, log) {
    this.enginePath = enginePath;
    this.log = log;
    this.max = max;
    this.running = 0; // engine processes not yet exited
    this.waiting = [];
    this.sessions = new Set();
  }

  admit(ws) {
    if (this.running < this.max && this.waiting.length === 0) this.start(ws);
    else {
      this.waiting.push(ws);
      this.tellWaiting();
    }
  }

  tellWaiting() {
    this.waiting.forEach((ws, i) => send(ws, { type: 'wait', position: i + 1 }));
  }

  leave(ws) {
    const at = this.waiting.indexOf(ws);
    if (at >= 0) {
      this.waiting.splice(at, 1);
      this.tellWaiting();
    }
    if (ws.session) ws.session.close();
  }

  start(ws) {
    this.running += 1;
    const session = new Session({
      enginePath: this.enginePath,
      log: this.log,
      send: (message) => send(ws, message),
      onEnd: () => {
        this.running -= 1;
        this.sessions.delete(session);
        this.next();
      },
      onFatal: () => ws.close(1011, 'the engine stays down'),
    });
    ws.session = session;
    this.sessions.add(session);
    session.open();
  }

  next() {
    while (this.running < this.max && this.waiting.length) {
      const ws = this.waiting.shift();
      if (ws.readyState === ws.OPEN) this.start(ws);
    }
    this.tellWaiting();
  }

  killAll() {
    for (const session of this.sessions) if (session.engine) session.engine.kill();
  }
}

function send(ws, message) {
  if (ws.readyState === ws.OPEN) ws.send(JSON.stringify(message));
}

export function startServer({ host, port, enginePath, maxEngines, log = null }) {
  const files = loadFiles();
  const policy = securityPolicy(files.get('/index.html').body.toString('utf8'));
  const pool = new EnginePool(enginePath, maxEngines, log);
  const hostChecked = isLoopback(host);
  let allowedHosts = new Set();

  // On a loopback address only requests that name it are served, so that another site cannot
  // reach the engine through a name that it points at this machine.
  const hostAllowed = (req) => !hostChecked || allowedHosts.has(String(req.headers.host).toLowerCase());
  const originAllowed = (req) => {
    const origin = req.headers.origin;
    if (origin === undefined) return true; // not a browser
    try {
      return new URL(origin).host.toLowerCase() === String(req.headers.host).toLowerCase();
    } catch {
      return false;
    }
  };

  const server = http.createServer((req, res) => {
    if (!hostAllowed(req)) {
      res.writeHead(403, { 'Content-Type': 'text/plain' }).end('Forbidden host\n');
      return;
    }
    if (req.method !== 'GET' && req.method !== 'HEAD') {
      res.writeHead(405, { 'Content-Type': 'text/plain', Allow: 'GET, HEAD' }).end('Method not allowed\n');
      return;
    }
    let pathname;
    try {
      pathname = new URL(req.url, 'http://page').pathname;
    } catch {
      pathname = '';
    }
    const file = files.get(pathname);
    if (!file) {
      res.writeHead(404, { 'Content-Type': 'text/plain' }).end('Not found\n');
      return;
    }
    res.writeHead(200, {
      'Content-Type': file.type,
      'Content-Length': file.body.length,
      'Cache-Control': 'no-cache',
      'X-Content-Type-Options': 'nosniff',
      'Content-Security-Policy': policy,
      'Referrer-Policy': 'no-referrer',
    });
    res.end(req.method === 'HEAD' ? undefined : file.body);
  });

  const wss = new WebSocketServer({ noServer: true, maxPayload: MaxMessageBytes });
  server.on('upgrade', (req, socket, head) => {
    let pathname = '';
    try {
      pathname = new URL(req.url, 'http://page').pathname;
    } catch {
      pathname = '';
    }
    if (pathname !== '/ws' || !hostAllowed(req) || !originAllowed(req)) {
      socket.end('HTTP/1.1 403 Forbidden\r\nConnection: close\r\n\r\n');
      return;
    }
    wss.handleUpgrade(req, socket, head, (ws) => wss.emit('connection', ws));
  });

  wss.on('connection', (ws) => {
    let budget = [];
    ws.on('message', (data, isBinary) => {
      const now = Date.now();
      budget = budget.filter((t) => now - t < BudgetWindowMs);
      budget.push(now);
      if (budget.length > MessageBudget) {
        ws.close(1008, 'too many messages');
        return;
      }
      if (isBinary) send(ws, { type: 'error', id: null, message: 'a message must be text' });
      else if (!ws.session) send(ws, { type: 'error', id: null, message: 'waiting for a free engine' });
      else ws.session.onMessage(data.toString('utf8'));
    });
    ws.on('close', () => pool.leave(ws));
    ws.on('error', () => {});
    pool.admit(ws);
  });

  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, host, () => {
      const actual = server.address().port;
      allowedHosts = new Set([`localhost:${actual}`, `127.0.0.1:${actual}`, `[::1]:${actual}`]);
      if (host !== 'localhost' && host !== '127.0.0.1' && host !== '::1')
        allowedHosts.add(`${urlHost(host)}:${actual}`);
      resolve({ server, pool, url: `http://${urlHost(host)}:${actual}/` });
    });
  });
}

function settingNumber(name, fallback, min, max) {
  const text = process.env[name];
  if (text === undefined || text === '') return fallback;
  const value = Number(text);
  if (!Number.isInteger(value) || value < min || value > max) {
    console.error(`${name} must be a whole number from ${min} to ${max}, not ${JSON.stringify(text)}`);
    process.exit(2);
  }
  return value;
}

async function main() {
  const host = process.env.HOST || '127.0.0.1';
  const port = settingNumber('PORT', 8080, 0, 65535);
  const maxEngines = settingNumber('MAX_ENGINES', 4, 1, 64);
  const enginePath = path.resolve(process.env.ENGINE || path.join(Here, '..', 'kestrelon'));
  try {
    fs.accessSync(enginePath, fs.constants.X_OK);
  } catch {
    console.error(`no engine at ${enginePath}: run make in the repository's folder, or set ENGINE`);
    process.exit(2);
  }
  let started;
  try {
    const log = process.env.UCI_LOG === '1' ? (pid, way, line) => process.stderr.write(`${pid} ${way} ${line}\n`) : null;
    started = await startServer({ host, port, enginePath, maxEngines, log });
  } catch (err) {
    console.error(`cannot listen on ${urlHost(host)}:${port}: ${err.message}`);
    process.exit(2);
  }
  if (!isLoopback(host))
    console.log(`Warning: HOST=${host} lets other machines use this page and its engines.`);
  console.log(`Kestrelon's page: ${started.url}  (at most ${maxEngines} engines; Ctrl-C stops it)`);
  const quit = () => {
    started.pool.killAll();
    process.exit(0);
  };
  process.on('SIGINT', quit);
  process.on('SIGTERM', quit);
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) main();
