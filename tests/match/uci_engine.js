'use strict';
// One UCI engine process seen the way a GUI sees it: lines written to its standard input, lines
// read from its standard output with the time each one arrived, its standard error kept apart,
// and its exit noticed. Reads never block longer than their deadline.
const { spawn } = require('child_process');
const { performance } = require('perf_hooks');

const LogSize = 60;

class EngineExited extends Error {}
class EngineTimeout extends Error {}

// Splits a command line on blanks; single or double quotes keep blanks inside a word.
function splitCommand(cmd) {
  const words = [];
  const re = /"([^"]*)"|'([^']*)'|(\S+)/g;
  let m;
  while ((m = re.exec(cmd)) !== null) words.push(m[1] ?? m[2] ?? m[3]);
  return words;
}

class UciEngine {
  constructor(command, label) {
    this.command = command;
    this.label = label;
    this.log = []; // the newest lines both ways: "> sent", "< received", "! stderr"
    this.stderr = '';
    this.lines = []; // received and not yet read: { text, at }
    this.exit = null;
    this.wake = null;
    this.partial = '';
  }

  start() {
    const argv = splitCommand(this.command);
    this.proc = spawn(argv[0], argv.slice(1), { stdio: ['pipe', 'pipe', 'pipe'] });
    this.proc.stdin.on('error', () => {}); // a dead engine shows as its exit, not as a write error
    this.proc.stdout.on('data', (chunk) => this.onData(chunk, performance.now()));
    this.proc.stderr.on('data', (chunk) => {
      const text = chunk.toString('latin1');
      this.stderr += text;
      for (const line of text.split('\n')) if (line) this.remember('! ' + line);
    });
    this.proc.on('error', (err) => this.onExit(null, null, err.message));
    this.proc.on('exit', (code, signal) => this.onExit(code, signal));
  }

  onData(chunk, at) {
    const parts = (this.partial + chunk.toString('latin1')).split('\n');
    this.partial = parts.pop();
    for (let text of parts) {
      if (text.endsWith('\r')) text = text.slice(0, -1);
      this.remember('< ' + text);
      this.lines.push({ text, at });
    }
    this.poke();
  }

  onExit(code, signal, error) {
    if (this.exit) return;
    this.exit = { code, signal, error };
    this.remember(`! exited: code ${code} signal ${signal}${error ? ' ' + error : ''}`);
    this.poke();
  }

  poke() {
    if (this.wake) {
      const wake = this.wake;
      this.wake = null;
      wake();
    }
  }

  remember(entry) {
    this.log.push(entry);
    if (this.log.length > LogSize) this.log.shift();
  }

  alive() {
    return this.exit === null;
  }

  exitText() {
    const e = this.exit;
    if (!e) return 'running';
    return e.error ? `failed to start: ${e.error}` : e.signal ? `killed by ${e.signal}` : `exit code ${e.code}`;
  }

  // Writes one line; returns the moment it was handed to the pipe.
  send(line) {
    this.remember('> ' + line);
    if (this.alive()) this.proc.stdin.write(line + '\n');
    return performance.now();
  }

  // The next line ({ text, at }); throws EngineTimeout after `timeoutMs` and EngineExited once
  // the process has gone and every line it wrote has been read.
  async readLine(timeoutMs) {
    const deadline = performance.now() + timeoutMs;
    for (;;) {
      if (this.lines.length > 0) return this.lines.shift();
      if (this.exit) throw new EngineExited(`${this.label} ${this.exitText()}`);
      const left = deadline - performance.now();
      if (left <= 0) throw new EngineTimeout(`${this.label}: no answer within ${Math.round(timeoutMs)} ms`);
      await new Promise((resolve) => {
        const timer = setTimeout(resolve, left);
        this.wake = () => {
          clearTimeout(timer);
          resolve();
        };
      });
    }
  }

  // Reads lines until one satisfies `done`; every line read before it goes to `seen`.
  async readUntil(done, timeoutMs, seen = () => {}) {
    const deadline = performance.now() + timeoutMs;
    for (;;) {
      const line = await this.readLine(Math.max(0, deadline - performance.now()));
      if (done(line.text)) return line;
      seen(line);
    }
  }

  async handshake(options, timeoutMs) {
    this.send('uci');
    const names = [];
    await this.readUntil((t) => t === 'uciok', timeoutMs, ({ text }) => {
      const m = /^option name (.+?) type /.exec(text);
      if (m) names.push(m[1].toLowerCase());
    });
    this.optionNames = names;
    for (const [name, value] of options) this.send(`setoption name ${name} value ${value}`);
    await this.ready(timeoutMs);
  }

  hasOption(name) {
    return (this.optionNames || []).includes(name.toLowerCase());
  }

  async ready(timeoutMs) {
    this.send('isready');
    await this.readUntil((t) => t === 'readyok', timeoutMs);
  }

  // Asks the engine to quit; returns its exit description (killing it after `timeoutMs`).
  async quit(timeoutMs) {
    if (!this.alive()) return this.exitText();
    this.send('quit');
    const deadline = performance.now() + timeoutMs;
    while (this.alive() && performance.now() < deadline) {
      await new Promise((resolve) => setTimeout(resolve, 10));
    }
    if (this.alive()) {
      this.kill();
      return 'did not quit';
    }
    return this.exitText();
  }

  kill() {
    if (this.proc && this.alive()) this.proc.kill('SIGKILL');
  }

  lastLines(n) {
    return this.log.slice(-n);
  }
}

module.exports = { UciEngine, EngineExited, EngineTimeout, splitCommand };
