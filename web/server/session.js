// One page's engine: a process of its own, started with the `uci` handshake, fed one search at a
// time. A new request while a search runs stops that search and waits for its bestmove before
// the next position is set; every search is preceded by `isready` and begun only on `readyok`.
// An engine that exits, or does not answer a handshake, a stop or its own time limit, is ended
// and restarted (a few times a minute at most), and the page is told.
import { performance } from 'node:perf_hooks';
import { Chess } from 'chess.js';
import { EngineProcess } from './engine.js';
import { parseIdName, parseOption, parseInfo, parseBestmove } from './uci.js';
import { parseMessage } from './protocol.js';

export const Timing = {
  handshakeMs: 10000, // for uciok and for readyok
  stopMs: 5000, // from stop to bestmove
  infoIntervalMs: 100, // analysis lines go to the page at most this often
  restarts: 3, // restarts allowed within restartWindowMs; one more and the engine stays down
  restartWindowMs: 60000,
};
// The page counts the engine's clock from the server's own measure of each search, which leaves
// only a little to spare for the pipes; the engine's own default margin is much larger.
const MoveOverheadMs = 100;

class EngineGone extends Error {}

// A score as the engine gives it (side to move) turned to white's point of view.
function whiteView(score, whiteToMove) {
  if (whiteToMove) return { ...score };
  const turned = 'cp' in score ? { cp: -score.cp } : { mate: -score.mate };
  if (score.bound) turned.bound = score.bound === 'lower' ? 'upper' : 'lower';
  return turned;
}

function describeExit({ code, signal, error }) {
  if (error) return `the engine could not run (${error})`;
  if (signal) return `the engine was ended by ${signal}`;
  return `the engine exited with code ${code}`;
}

export class Session {
  // send(object) writes to the page; onEnd() is called once, when the engine process is gone
  // for good (after close, or when it stays down); onFatal() asks the server to close the page;
  // log, if given, sees the engine's lines both ways.
  constructor({ enginePath, send, onEnd, onFatal, log }) {
    this.enginePath = enginePath;
    this.log = log ?? null;
    this.sendToPage = send;
    this.onEnd = onEnd;
    this.onFatal = onFatal;
    this.phase = 'starting'; // starting, idle, preparing, searching, stopping, dead
    this.engine = null;
    this.caps = { name: '', elo: null, lines: 1, options: new Map() };
    this.settings = null; // what the engine process has been told
    this.pending = null; // the newest request not yet started
    this.current = null; // the running search
    this.newGame = false;
    this.cancelled = false; // a stop came while the next search was being prepared
    this.pumping = false;
    this.waiter = null;
    this.failure = null; // why we ended the engine ourselves
    this.stopTimer = null;
    this.infoTimer = null;
    this.restartTimes = [];
    this.closed = false;
    this.ended = false;
  }

  send(message) {
    if (!this.closed) this.sendToPage(message);
  }

  open() {
    this.launch(false);
  }

  async launch(restarted) {
    this.phase = 'starting';
    this.settings = { multipv: 1, limitStrength: false, elo: null };
    const engine = new EngineProcess(this.enginePath, this.log);
    this.engine = engine;
    engine.on('line', (line) => this.onLine(engine, line));
    engine.on('exit', (exit) => this.onExit(engine, exit));
    engine.start();
    const options = new Map();
    let name = '';
    try {
      engine.send('uci');
      await this.waitFor(engine, '"uci"', Timing.handshakeMs, (line) => {
        const option = parseOption(line);
        if (option) options.set(option.name.toLowerCase(), option);
        name = parseIdName(line) ?? name;
        return line === 'uciok';
      });
      const overhead = options.get('move overhead');
      if (overhead && overhead.type === 'spin')
        engine.send(`setoption name Move Overhead value ${this.clamp(MoveOverheadMs, overhead)}`);
      engine.send('isready');
      await this.waitFor(engine, '"isready"', Timing.handshakeMs, (line) => line === 'readyok');
    } catch (err) {
      if (err instanceof EngineGone) return; // onExit has taken over
      throw err;
    }
    this.caps = { name, options, ...this.capsFrom(options) };
    this.phase = 'idle';
    this.send({ type: 'ready', engine: { name, elo: this.caps.elo, lines: this.caps.lines }, restarted });
    this.pump();
  }

  clamp(value, option) {
    const min = option.min ?? value;
    const max = option.max ?? value;
    return Math.min(Math.max(value, min), max);
  }

  capsFrom(options) {
    const multipv = options.get('multipv');
    const elo = options.get('uci_elo');
    const limit = options.get('uci_limitstrength');
    const lines = multipv && multipv.type === 'spin' && multipv.max >= 1 ? multipv.max : 1;
    const eloRange =
      elo && limit && elo.type === 'spin' && Number.isSafeInteger(elo.min) && Number.isSafeInteger(elo.max)
        ? { min: elo.min, max: elo.max }
        : null;
    return { lines, elo: eloRange };
  }

  // Resolves with the first line that satisfies test; rejects with EngineGone when the engine
  // exits, and ends the engine when ms (if not null) pass first.
  waitFor(engine, what, ms, test) {
    return new Promise((resolve, reject) => {
      const timer =
        ms === null
          ? null
          : setTimeout(() => {
              this.failure = `the engine did not answer ${what} within ${ms / 1000} s`;
              engine.kill();
            }, ms);
      this.waiter = { engine, test, resolve, reject, timer };
    });
  }

  settle(error, line) {
    const waiter = this.waiter;
    if (!waiter) return;
    this.waiter = null;
    clearTimeout(waiter.timer);
    if (error) waiter.reject(error);
    else waiter.resolve(line);
  }

  onLine(engine, line) {
    if (engine !== this.engine) return;
    if (this.waiter && this.waiter.test(line)) {
      this.settle(null, line);
      return;
    }
    if (this.current && line.startsWith('info')) this.onInfo(line);
  }

  onExit(engine, exit) {
    if (engine !== this.engine) return;
    clearTimeout(this.stopTimer);
    clearTimeout(this.infoTimer);
    this.infoTimer = null;
    this.settle(new EngineGone());
    const search = this.current;
    this.current = null;
    this.pending = null;
    if (this.closed) {
      this.end();
      return;
    }
    const reason = this.failure ?? describeExit(exit);
    this.failure = null;
    const now = Date.now();
    this.restartTimes = this.restartTimes.filter((t) => now - t < Timing.restartWindowMs);
    if (this.restartTimes.length >= Timing.restarts) {
      this.phase = 'dead';
      this.send({ type: 'fatal', message: `${reason}; it stopped too often and is not restarted` });
      this.end();
      this.onFatal();
      return;
    }
    this.restartTimes.push(now);
    this.send({ type: 'crashed', id: search ? search.id : null, message: `${reason}; restarting it` });
    this.launch(true);
  }

  end() {
    if (this.ended) return;
    this.ended = true;
    this.onEnd();
  }

  // The page has gone: the engine quits (or is ended) and the slot is freed when it has exited.
  close() {
    if (this.closed) return;
    this.closed = true;
    this.pending = null;
    clearTimeout(this.infoTimer);
    this.infoTimer = null;
    if (this.phase === 'dead' || !this.engine || this.engine.exited) {
      this.end();
      return;
    }
    this.engine.stop();
  }

  onMessage(text) {
    const parsed = parseMessage(text, this.caps);
    if (parsed.error) {
      this.send({ type: 'error', id: parsed.id ?? null, message: parsed.error });
      return;
    }
    if (parsed.message) {
      if (parsed.message.type === 'newgame') this.newGame = true;
      this.pending = null;
      if (this.phase === 'preparing') this.cancelled = true;
      this.stopSearch();
      return;
    }
    const request = parsed.request;
    if (this.phase === 'starting' || this.phase === 'dead') {
      this.send({ type: 'error', id: request.id, message: 'the engine is not ready yet' });
      return;
    }
    this.pending = request;
    this.stopSearch();
    this.pump();
  }

  stopSearch() {
    if (this.phase !== 'searching') return;
    const engine = this.engine;
    engine.send('stop');
    this.phase = 'stopping';
    this.stopTimer = setTimeout(() => {
      this.failure = `the engine did not answer "stop" within ${Timing.stopMs / 1000} s`;
      engine.kill();
    }, Timing.stopMs);
  }

  async pump() {
    if (this.pumping) return;
    this.pumping = true;
    try {
      while (this.pending && this.phase === 'idle' && !this.closed) {
        const request = this.pending;
        this.pending = null;
        await this.run(request);
      }
    } catch (err) {
      if (!(err instanceof EngineGone)) throw err;
    } finally {
      this.pumping = false;
    }
    if (this.pending && this.phase === 'idle' && !this.closed) this.pump();
  }

  configure(engine, request) {
    const want = { multipv: request.multipv, limitStrength: request.elo !== null, elo: request.elo };
    const has = this.settings;
    if (want.multipv !== has.multipv && this.caps.options.has('multipv'))
      engine.send(`setoption name MultiPV value ${want.multipv}`);
    if (this.caps.elo) {
      if (want.limitStrength !== has.limitStrength)
        engine.send(`setoption name UCI_LimitStrength value ${want.limitStrength}`);
      if (want.limitStrength && want.elo !== has.elo) engine.send(`setoption name UCI_Elo value ${want.elo}`);
    }
    this.settings = { ...want, elo: want.limitStrength ? want.elo : has.elo };
  }

  async run(request) {
    const engine = this.engine;
    this.phase = 'preparing';
    this.cancelled = false;
    this.configure(engine, request);
    if (this.newGame) engine.send('ucinewgame');
    this.newGame = false;
    engine.send(request.position);
    engine.send('isready');
    await this.waitFor(engine, '"isready"', Timing.handshakeMs, (line) => line === 'readyok');
    if (this.pending || this.cancelled || this.closed) {
      this.phase = 'idle'; // a newer request or a stop came first: this one never starts, unanswered
      return;
    }
    const chess = request.chess;
    const search = {
      id: request.id,
      kind: request.kind,
      fen: chess.fen(),
      white: chess.turn() === 'w',
      lines: new Map(),
      multipv: request.multipv,
      depth: 0,
      nodes: 0,
      nps: 0,
      best: null,
    };
    this.current = search;
    this.phase = 'searching';
    engine.send(request.go);
    const started = performance.now();
    const line = await this.waitFor(engine, `"${request.go}" in time`, request.deadlineMs, (l) =>
      /^bestmove(\s|$)/.test(l),
    );
    const elapsed = Math.round(performance.now() - started);
    clearTimeout(this.stopTimer);
    clearTimeout(this.infoTimer);
    this.infoTimer = null;
    if (search.kind === 'analyse') this.flushInfo(search);
    this.current = null;
    this.phase = 'idle';
    this.report(search, parseBestmove(line), elapsed);
  }

  report(search, best, elapsed) {
    let legal = false;
    if (best.move) {
      try {
        legal = Boolean(new Chess(search.fen).move({ from: best.move.slice(0, 2), to: best.move.slice(2, 4), promotion: best.move[4] }));
      } catch {
        legal = false;
      }
    }
    if (!legal) {
      this.send({ type: 'error', id: search.id, message: `the engine answered bestmove ${best.move ?? '(none)'}, not a legal move` });
      return;
    }
    this.send({
      type: 'bestmove',
      id: search.id,
      move: best.move,
      ponder: best.ponder,
      score: search.best ? search.best.score : null,
      depth: search.best ? search.best.depth : 0,
      nodes: search.nodes,
      elapsed,
    });
  }

  // The legal start of a line of moves from the searched position.
  legalPrefix(fen, moves) {
    const chess = new Chess(fen);
    const legal = [];
    for (const move of moves) {
      try {
        chess.move({ from: move.slice(0, 2), to: move.slice(2, 4), promotion: move[4] });
      } catch {
        break;
      }
      legal.push(move);
    }
    return legal;
  }

  onInfo(text) {
    const search = this.current;
    const info = parseInfo(text);
    if (!info) return;
    if (info.nodes !== undefined) search.nodes = Math.max(search.nodes, info.nodes);
    if (info.nps !== undefined) search.nps = info.nps;
    if (info.score && info.pv && info.pv.length) {
      const rank = info.multipv ?? 1;
      const pv = this.legalPrefix(search.fen, info.pv);
      if (rank > search.multipv || pv.length === 0) return;
      const line = { multipv: rank, depth: info.depth ?? 0, score: whiteView(info.score, search.white), pv };
      search.lines.set(rank, line);
      search.depth = Math.max(search.depth, line.depth);
      if (rank === 1) search.best = line;
    }
    if (search.kind === 'analyse' && !this.infoTimer)
      this.infoTimer = setTimeout(() => {
        this.infoTimer = null;
        if (this.current === search) this.flushInfo(search);
      }, Timing.infoIntervalMs);
  }

  flushInfo(search) {
    this.send({
      type: 'info',
      id: search.id,
      depth: search.depth,
      nodes: search.nodes,
      nps: search.nps,
      lines: [...search.lines.values()].sort((a, b) => a.multipv - b.multipv),
    });
  }
}
