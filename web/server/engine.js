// One engine process: lines written to its standard input, lines read from its standard output,
// its exit noticed once. A line to the engine is never built from a person's text: the session
// builds every command from parsed values, and `send` refuses anything with a line break in it.
import { spawn } from 'node:child_process';
import { EventEmitter } from 'node:events';

const MaxLineLength = 64 * 1024; // an engine line longer than this is cut; no real line comes near

export class EngineProcess extends EventEmitter {
  // log(pid, '>' or '<', line), if given, sees every line both ways.
  constructor(path, log = null) {
    super();
    this.path = path;
    this.log = log;
    this.proc = null;
    this.partial = '';
    this.exited = null; // { code, signal, error } once it has gone
  }

  start() {
    this.proc = spawn(this.path, [], { stdio: ['pipe', 'pipe', 'pipe'] });
    this.proc.stdin.on('error', () => {}); // a dead engine shows as its exit, not as a write error
    this.proc.stdout.on('data', (chunk) => this.onData(chunk));
    this.proc.stderr.on('data', () => {}); // read and dropped, so that a chatty engine never blocks
    this.proc.on('error', (err) => this.onExit(null, null, err.message));
    this.proc.on('exit', (code, signal) => this.onExit(code, signal, null));
  }

  get pid() {
    return this.proc ? this.proc.pid : undefined;
  }

  onData(chunk) {
    const parts = (this.partial + chunk.toString('latin1')).split('\n');
    this.partial = parts.pop();
    if (this.partial.length > MaxLineLength) this.partial = this.partial.slice(0, MaxLineLength);
    for (let line of parts) {
      if (line.endsWith('\r')) line = line.slice(0, -1);
      if (this.log) this.log(this.pid, '<', line);
      this.emit('line', line.trim());
    }
  }

  onExit(code, signal, error) {
    if (this.exited) return;
    this.exited = { code, signal, error };
    this.emit('exit', this.exited);
  }

  send(line) {
    if (/[\r\n]/.test(line)) throw new Error('an engine command may not hold a line break');
    if (this.exited || !this.proc) return;
    if (this.log) this.log(this.pid, '>', line);
    this.proc.stdin.write(line + '\n');
  }

  // Asks the engine to quit, and ends it if it has not gone within graceMs.
  stop(graceMs = 1000) {
    if (this.exited || !this.proc) return;
    this.send('quit');
    this.proc.stdin.end();
    const timer = setTimeout(() => this.kill(), graceMs);
    this.once('exit', () => clearTimeout(timer));
  }

  kill() {
    if (this.exited || !this.proc) return;
    this.proc.kill('SIGKILL');
  }
}
