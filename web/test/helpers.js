// What the tests share: the server started as a process of its own (as `make web` starts it), a
// WebSocket page that reads the server's messages in order, and the engine processes the server
// has running, read from /proc.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import WebSocket from 'ws';

export const WebDir = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
export const EnginePath = path.resolve(process.env.ENGINE || path.join(WebDir, '..', 'kestrelon'));

// Starts server.js on a free loopback port; resolves with { url, port, pid, stop }.
export function startServer(env = {}) {
  if (!fs.existsSync(EnginePath)) throw new Error(`no engine at ${EnginePath}: build it with make first`);
  const proc = spawn(process.execPath, [path.join(WebDir, 'server.js')], {
    env: { ...process.env, PORT: '0', HOST: '127.0.0.1', ENGINE: EnginePath, ...env },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let output = '';
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`the server did not start: ${output}`)), 10000);
    const onData = (chunk) => {
      output += chunk.toString();
      const m = /(http:\/\/127\.0\.0\.1:(\d+)\/)/.exec(output);
      if (!m) return;
      clearTimeout(timer);
      proc.stdout.off('data', onData);
      const stop = () =>
        new Promise((done) => {
          if (proc.exitCode !== null) return done();
          proc.once('exit', () => done());
          proc.kill('SIGTERM');
        });
      // With UCI_LOG=1: the lines written to the engines, as { pid, line }.
      const sent = () =>
        [...output.matchAll(/^(\d+) > (.*)$/gm)].map((l) => ({ pid: Number(l[1]), line: l[2] }));
      resolve({ url: m[1], port: Number(m[2]), pid: proc.pid, stop, output: () => output, sent });
    };
    proc.stdout.on('data', onData);
    proc.stderr.on('data', (chunk) => (output += chunk.toString()));
    proc.on('exit', (code) => reject(new Error(`the server exited with ${code}: ${output}`)));
  });
}

// The pids of the processes whose parent is pid.
export function childPids(pid) {
  const children = [];
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    let stat;
    try {
      stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
    } catch {
      continue;
    }
    // pid (comm) state ppid ...: the command name may hold blanks, so read after the last ')'.
    const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    if (Number(fields[1]) === pid && fields[0] !== 'Z') children.push(Number(entry));
  }
  return children;
}

export function alive(pid) {
  try {
    const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
    return stat.slice(stat.lastIndexOf(')') + 2)[0] !== 'Z';
  } catch {
    return false;
  }
}

export async function until(test, ms, what) {
  const end = Date.now() + ms;
  for (;;) {
    const value = await test();
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out after ${ms} ms waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 25));
  }
}

// A page as the server sees it: messages kept in arrival order, read with next().
export class Page {
  constructor(url, options = {}) {
    this.messages = [];
    this.waiters = [];
    this.closed = null;
    this.ws = new WebSocket(url.replace(/^http/, 'ws') + 'ws', options);
    this.opened = new Promise((resolve, reject) => {
      this.ws.once('open', resolve);
      this.ws.once('error', reject);
      this.ws.once('unexpected-response', (req, res) => reject(new Error(`refused: ${res.statusCode}`)));
    });
    this.ws.on('message', (data) => {
      this.messages.push(JSON.parse(data.toString()));
      this.wake();
    });
    this.ws.on('close', (code, reason) => {
      this.closed = { code, reason: reason.toString() };
      this.wake();
    });
    this.ws.on('error', () => {});
  }

  wake() {
    for (const waiter of this.waiters.splice(0)) waiter();
  }

  // The first unread message that satisfies test (messages before it are read too), or an
  // error after ms.
  async next(test, ms = 10000, what = 'a message') {
    const end = Date.now() + ms;
    for (;;) {
      const at = this.messages.findIndex(test);
      if (at >= 0) return this.messages.splice(0, at + 1)[at];
      if (this.closed) throw new Error(`the server closed the page (${this.closed.code}) before ${what}`);
      const left = end - Date.now();
      if (left <= 0) throw new Error(`no ${what} within ${ms} ms; unread: ${JSON.stringify(this.messages).slice(0, 500)}`);
      await new Promise((resolve) => {
        const timer = setTimeout(resolve, left);
        this.waiters.push(() => {
          clearTimeout(timer);
          resolve();
        });
      });
    }
  }

  type(type, ms, extra = () => true) {
    return this.next((m) => m.type === type && extra(m), ms, `a ${type} message`);
  }

  send(message) {
    this.ws.send(typeof message === 'string' ? message : JSON.stringify(message));
  }

  async ready(ms = 10000) {
    await this.opened;
    return this.type('ready', ms);
  }

  close() {
    this.ws.close();
    return until(() => this.closed, 5000, 'the page to close');
  }
}
