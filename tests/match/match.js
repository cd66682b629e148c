#!/usr/bin/env node
'use strict';
// Refereed games: plays a UCI engine against itself (two processes) or against a second engine,
// the way a GUI does, and fails on anything a GUI would hold against it: a bestmove later than
// the side's clock, an illegal bestmove, ponder move or pv, a bestmove while pondering, a lost
// answer, a crash or anything on standard error. chess.js referees the rules.
//
//   node match.js --engine CMD [--engine CMD2] [--games N] [--concurrency K] [--tc 2+0.02]
//                 [--seed S] [--ponder F] [--option Name=Value ...] [--soak]
//   node match.js --engine CMD --option-a Threads=4 --movetime 1000 --book fixtures/openings.txt
//                 --adjudicate --games 200           (one build with two settings, scored in Elo)
const fs = require('fs');
const os = require('os');
const { performance, monitorEventLoopDelay } = require('perf_hooks');
const { UciEngine, EngineExited, EngineTimeout } = require('./uci_engine');
const { Chess, PvChecker, playUci, firstIllegal, infoMoves, gameOver } = require('./referee');
const { Positions, StartFen } = require('./positions');

const Usage = `usage: node match.js --engine CMD [--engine CMD2] [options]
  --engine CMD        engine command (give it twice for engine A against engine B)
  --games N           games to play (default 20; --soak: 600)
  --concurrency K     games played at once, two engine processes each (default 2; --soak: 6)
  --tc BASE+INC       seconds per side and per move (default 2+0.02)
  --seed S            seeds the opening plies and which games ponder (default 1)
  --ponder F          share of games played with pondering, 0..1 (default 0.34)
  --option NAME=VAL   setoption sent to every engine after uciok (repeatable)
  --option-a NAME=VAL setoption for engine A only, after the common ones (repeatable); also --option-b
  --movetime MS       a fixed time per move (\`go movetime MS\`) instead of a clock; no pondering
  --book FILE         openings: one line of UCI moves from the start position each ('#' comments);
                      each is played twice, colours swapped, in an order the seed shuffles
  --adjudicate        end a game early, as tournament managers do: a loss once the loser's score is
                      -600 cp or worse and the winner's +600 or better for 3 moves each; a draw
                      from move 40 on once both scores have stayed within 10 cp for 8 moves each
  --max-plies N       a game still going after N plies ends as a move-cap draw (default 300)
  --margin MS         lateness forgiven against the clock (default 0)
  --answer-ms MS      wait for answers that have no clock: uciok, readyok, bestmove after stop (default 5000)
  --fens-out FILE     write positions sampled from the games (for perft_check.js)
  --pgn-out FILE      write every game as PGN
  --soak              a long run: hundreds of games, several at once
  --verbose           one line per game
  --skip-without-search  exit 77 (a skip for CTest) when the engine answers \`go depth 1\` with nothing at all`;

function parseArgs(argv) {
  const o = {
    engines: [], options: [], engineOptions: [[], []], movetime: null, book: null, adjudicate: false,
    games: null, concurrency: null, tc: '2+0.02', seed: 1, ponder: 0.34,
    maxPlies: 300, margin: 0, answerMs: 5000, fensOut: null, pgnOut: null, soak: false, verbose: false,
  };
  const value = (i) => {
    if (i + 1 >= argv.length) throw new Error(`${argv[i]} needs a value`);
    return argv[i + 1];
  };
  const number = (i) => {
    const n = Number(value(i));
    if (!Number.isFinite(n) || n < 0) throw new Error(`${argv[i]}: not a number: ${argv[i + 1]}`);
    return n;
  };
  for (let i = 0; i < argv.length; i++) {
    switch (argv[i]) {
      case '--engine': o.engines.push(value(i)); i++; break;
      case '--option': case '--option-a': case '--option-b': {
        const v = value(i); i++;
        const eq = v.indexOf('=');
        if (eq < 1) throw new Error(`${argv[i - 1]} wants NAME=VALUE: ${v}`);
        const list = argv[i - 1] === '--option' ? o.options : o.engineOptions[argv[i - 1] === '--option-a' ? 0 : 1];
        list.push([v.slice(0, eq), v.slice(eq + 1)]);
        break;
      }
      case '--movetime': o.movetime = Math.max(1, Math.round(number(i))); i++; break;
      case '--book': o.book = value(i); i++; break;
      case '--adjudicate': o.adjudicate = true; break;
      case '--games': o.games = Math.floor(number(i)); i++; break;
      case '--concurrency': o.concurrency = Math.max(1, Math.floor(number(i))); i++; break;
      case '--tc': o.tc = value(i); i++; break;
      case '--seed': o.seed = Math.floor(number(i)); i++; break;
      case '--ponder': o.ponder = Math.min(1, number(i)); i++; break;
      case '--max-plies': o.maxPlies = Math.floor(number(i)); i++; break;
      case '--margin': o.margin = number(i); i++; break;
      case '--answer-ms': o.answerMs = number(i); i++; break;
      case '--fens-out': o.fensOut = value(i); i++; break;
      case '--pgn-out': o.pgnOut = value(i); i++; break;
      case '--soak': o.soak = true; break;
      case '--skip-without-search': o.skipWithoutSearch = true; break;
      case '--verbose': o.verbose = true; break;
      case '--help': case '-h': console.log(Usage); process.exit(0); break;
      default: throw new Error(`unknown argument ${argv[i]}`);
    }
  }
  if (o.engines.length < 1 || o.engines.length > 2) throw new Error('give --engine once or twice');
  const tc = /^(\d+(?:\.\d+)?)\+(\d+(?:\.\d+)?)$/.exec(o.tc);
  if (!tc) throw new Error(`--tc wants BASE+INC in seconds: ${o.tc}`);
  o.baseMs = Math.round(Number(tc[1]) * 1000);
  o.incMs = Math.round(Number(tc[2]) * 1000);
  if (o.movetime !== null) o.ponder = 0; // a fixed time per move leaves nothing to ponder on
  if (o.book !== null) o.openings = readBook(o.book);
  if (o.games === null) o.games = o.soak ? 600 : 20;
  if (o.concurrency === null) o.concurrency = o.soak ? Math.max(2, Math.min(6, os.cpus().length >> 1)) : 2;
  return o;
}

// A small seeded generator (mulberry32), so a seed replays the same openings and ponder choices.
function Random(seed) {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

// An opening book: one line of UCI moves from the start position each; blank lines and lines
// starting with '#' are skipped. Every line must be legal, as the referee sees it.
function readBook(file) {
  const openings = [];
  fs.readFileSync(file, 'utf8').split('\n').forEach((text, n) => {
    const line = text.trim();
    if (!line || line.startsWith('#')) return;
    const chess = new Chess(StartFen);
    for (const m of line.split(/\s+/)) {
      if (!playUci(chess, m)) throw new Error(`${file}:${n + 1}: illegal move ${m}`);
    }
    openings.push({ name: `${file.split('/').pop()}:${n + 1}`, fen: null, moves: line.split(/\s+/).join(' ') });
  });
  if (openings.length === 0) throw new Error(`${file}: no openings`);
  return openings;
}

// The schedule: game 2k and 2k+1 share a start position and opening plies with colours swapped.
// Book openings come in an order the seed shuffles and get no random plies.
function schedule(o) {
  const rng = Random(o.seed);
  let starts = Positions;
  if (o.openings) {
    starts = o.openings.slice();
    for (let i = starts.length - 1; i > 0; i--) {
      const j = Math.floor(rng() * (i + 1));
      [starts[i], starts[j]] = [starts[j], starts[i]];
    }
  }
  const games = [];
  for (let pair = 0; 2 * pair < o.games; pair++) {
    const pos = starts[pair % starts.length];
    const chess = new Chess(pos.fen || StartFen);
    const moves = pos.moves ? pos.moves.split(' ') : [];
    for (const m of moves) if (!playUci(chess, m)) throw new Error(`bad opening move ${m} in ${pos.name}`);
    if (pos.random) {
      for (let n = Math.floor(rng() * 4); n > 0 && !gameOver(chess); n--) {
        const legal = chess.moves({ verbose: true });
        const m = legal[Math.floor(rng() * legal.length)].lan;
        playUci(chess, m);
        moves.push(m);
      }
    }
    const ponder = rng() < o.ponder;
    for (const swap of [false, true]) {
      if (games.length < o.games) games.push({ index: games.length, pos, moves: moves.slice(), ponder, swap });
    }
  }
  return games;
}

class Failure extends Error {}

const stats = {
  games: 0, plies: 0, pvLines: 0, pvMoves: 0, currmoves: 0, ponderHits: 0, ponderMisses: 0,
  results: {}, reasons: {}, scores: [0, 0], wdl: [0, 0, 0], failures: [], slowest: null, closest: null, maxThink: 0,
  fens: new Set(), pgns: [],
  // Per engine A and B: moves answered, ms they took, and the depths of their last score lines.
  think: [0, 1].map(() => ({ moves: 0, ms: 0, depthMoves: 0, depthSum: 0 })),
};

// One worker: two engine processes that play game after game, like a GUI's tournament slot.
class Slot {
  constructor(o, id) {
    this.o = o;
    this.id = id;
  }

  async open() {
    this.engines = this.o.engines.length === 2 ? this.o.engines : [this.o.engines[0], this.o.engines[0]];
    this.engines = this.engines.map((cmd, i) => new UciEngine(cmd, `engine ${'AB'[i]} (slot ${this.id})`));
    for (const e of this.engines) e.start();
    for (const [i, e] of this.engines.entries())
      await e.handshake([...this.o.options, ...this.o.engineOptions[i]], this.o.answerMs);
  }

  async close() {
    const o = this.o;
    for (const e of this.engines || []) {
      const how = await e.quit(o.answerMs);
      if (how !== 'exit code 0' && !e.failed) throw new Failure(`${e.label}: after quit: ${how}`);
    }
  }

  kill() {
    for (const e of this.engines || []) e.kill();
    this.engines = null;
  }

  // Checks the `info` lines of one search from `fen`: every pv and currmove legal there. The work
  // is cut into small slices so that the other games' answers are seen (and timed) when they come.
  async checkInfo(lines, fen, engine) {
    let root = null;
    let checker = null;
    let sliceStart = performance.now();
    for (const { text } of lines) {
      if (!text.startsWith('info')) continue;
      // The engine refusing what the driver sent means the game is not the one refereed.
      if (text.startsWith('info string invalid FEN') || text.startsWith('info string illegal move'))
        throw new Failure(`${engine.label}: refused its position: "${text}" (from ${fen})`);
      if (performance.now() - sliceStart > 2) {
        await new Promise((resolve) => setImmediate(resolve));
        sliceStart = performance.now();
      }
      const { pv, currmove } = infoMoves(text);
      if (currmove !== null) {
        root = root || new Set(new Chess(fen).moves({ verbose: true }).map((m) => m.lan));
        if (!root.has(currmove)) throw new Failure(`${engine.label}: illegal currmove ${currmove} in "${text}" from ${fen}`);
        stats.currmoves++;
      }
      if (pv !== null) {
        if (pv.length === 0) throw new Failure(`${engine.label}: empty pv in "${text}" from ${fen}`);
        stats.pvLines++;
        stats.pvMoves += pv.length;
        checker = checker || new PvChecker(fen);
        const bad = checker.firstIllegal(pv);
        if (bad !== null) throw new Failure(`${engine.label}: illegal pv move ${pv[bad]} (move ${bad + 1}) in "${text}" from ${fen}`);
      }
    }
  }

  // Reads one search's answer: the info lines and the bestmove line, failing on anything else
  // that a search must not print.
  async readSearch(engine, timeoutMs) {
    const info = [];
    const best = await engine.readUntil((t) => t.startsWith('bestmove'), timeoutMs, (line) => info.push(line));
    const words = best.text.trim().split(/\s+/);
    const ok = words.length === 2 || (words.length === 4 && words[2] === 'ponder');
    if (words[0] !== 'bestmove' || !ok) throw new Failure(`${engine.label}: malformed "${best.text}"`);
    return { info, best: words[1], ponder: words[3] || null, at: best.at };
  }

  // Ends a ponder search that will not be used: `stop`, then its bestmove, which is checked and dropped.
  async dropPonder(engine) {
    const p = engine.pondering;
    engine.pondering = null;
    const stopAt = engine.send('stop');
    const r = await this.readSearch(engine, this.o.answerMs);
    if (r.at < stopAt) throw new Failure(`${engine.label}: bestmove ${r.best} while pondering, before stop`);
    await this.checkInfo(r.info, p.fen, engine);
    // With no legal move the answer is the null move: "0000" in UCI ("(none)" from some engines).
    const noMoves = new Chess(p.fen).moves().length === 0;
    if (noMoves ? r.best !== '0000' && r.best !== '(none)' : firstIllegal(p.fen, [r.best]) !== null)
      throw new Failure(`${engine.label}: after stop, bestmove ${r.best} from ${p.fen}`);
  }

  async playGame(g) {
    const o = this.o;
    const [a, b] = this.engines;
    const white = g.swap ? b : a;
    const black = g.swap ? a : b;
    const startFen = g.pos.fen || StartFen;
    const chess = new Chess(startFen);
    const moves = [];
    for (const m of g.moves) {
      playUci(chess, m);
      moves.push(m);
    }
    chess.setHeader('Event', `kestrelon match game ${g.index + 1}${g.ponder ? ' (ponder)' : ''}`);
    chess.setHeader('Site', g.pos.name);
    chess.setHeader('White', white.label);
    chess.setHeader('Black', black.label);
    const position = (list) =>
      (g.pos.fen ? `position fen ${g.pos.fen}` : 'position startpos') + (list.length ? ' moves ' + list.join(' ') : '');
    const fixed = o.movetime !== null;
    const clock = fixed ? { w: o.movetime, b: o.movetime } : { w: o.baseMs, b: o.baseMs };
    const goClock = () => fixed ? `movetime ${o.movetime}` : `wtime ${Math.max(0, Math.round(clock.w))} btime ${Math.max(0, Math.round(clock.b))} winc ${o.incMs} binc ${o.incMs}`;
    this.game = { chess, moves, white, black };
    const scores = []; // the mover's last reported score of every move, in centipawns (null: none)

    for (const e of [white, black]) {
      e.pondering = null;
      if (e.hasOption('Ponder')) e.send(`setoption name Ponder value ${g.ponder ? 'true' : 'false'}`);
      e.send('ucinewgame');
      await e.ready(o.answerMs);
    }

    let end = gameOver(chess);
    while (!end) {
      if (moves.length - g.moves.length >= o.maxPlies) {
        end = { result: '1/2-1/2', reason: 'move cap' };
        break;
      }
      const side = chess.turn();
      const engine = side === 'w' ? white : black;
      const fen = chess.fen();
      let started = null;
      let searchFen = fen;
      if (engine.pondering) {
        if (engine.pondering.move === moves[moves.length - 1]) {
          started = engine.send('ponderhit');
          searchFen = engine.pondering.fen;
          engine.pondering.hitAt = started;
          stats.ponderHits++;
        } else {
          stats.ponderMisses++;
          await this.dropPonder(engine);
        }
      }
      if (started === null) {
        engine.send(position(moves));
        started = engine.send(`go ${goClock()}`);
      }
      // A search that never answers is a hang; give it its whole clock and then some.
      const r = await this.readSearch(engine, clock[side] + o.margin + o.answerMs);
      if (engine.pondering) {
        if (r.at < engine.pondering.hitAt) throw new Failure(`${engine.label}: bestmove ${r.best} while pondering, before ponderhit`);
        engine.pondering = null;
      }
      const used = r.at - started;
      const left = clock[side];
      if (used > left + o.margin) throw new Failure(`${engine.label}: lost on time: ${used.toFixed(1)} ms used, ${left.toFixed(1)} ms on the clock`);
      stats.maxThink = Math.max(stats.maxThink, used);
      const think = stats.think[engine === a ? 0 : 1];
      think.moves++;
      think.ms += used;
      const depth = lastDepth(r.info);
      if (depth !== null) {
        think.depthMoves++;
        think.depthSum += depth;
      }
      const record = { used, left, game: g.index + 1, ply: moves.length + 1, side, label: engine.label };
      if (!stats.slowest || used / left > stats.slowest.used / stats.slowest.left) stats.slowest = record;
      if (!stats.closest || left - used < stats.closest.left - stats.closest.used) stats.closest = record;
      clock[side] = fixed ? o.movetime : left - used + o.incMs;

      await this.checkInfo(r.info, searchFen, engine);
      if (!engine.alive()) throw new Failure(`${engine.label}: ${engine.exitText()}`);
      const played = playUci(chess, r.best);
      if (!played) throw new Failure(`${engine.label}: illegal bestmove ${r.best} from ${fen}`);
      moves.push(r.best);
      stats.plies++;
      // Positions for the perft cross-check: a steady sample plus every one with something special.
      if (played.flags.includes('b')) stats.fens.add(chess.fen({ forceEnpassantSquare: true }));
      if (moves.length % 7 === 0 || /[epkq]/.test(played.flags) || chess.isCheck()) stats.fens.add(chess.fen());
      end = gameOver(chess);
      scores.push(lastScore(r.info));
      if (!end && o.adjudicate) end = adjudicate(scores, side, chess.moveNumber());

      if (r.ponder !== null) {
        const after = new Chess(chess.fen());
        if (!playUci(after, r.ponder)) throw new Failure(`${engine.label}: illegal ponder move ${r.ponder} after ${r.best}`);
        if (g.ponder && !end) {
          // As a GUI does: think on the opponent's time in the position the engine expects.
          engine.send(position([...moves, r.ponder]));
          engine.send(`go ponder ${goClock()}`);
          engine.pondering = { move: r.ponder, fen: after.fen(), hitAt: Infinity };
        }
      }
    }

    for (const e of [white, black]) if (e.pondering) await this.dropPonder(e);
    for (const e of [white, black]) {
      await e.ready(o.answerMs);
      if (e.stderr) throw new Failure(`${e.label} wrote to standard error: ${e.stderr.slice(0, 500)}`);
    }
    chess.setHeader('Result', end.result);
    chess.setHeader('Termination', end.reason);
    stats.games++;
    stats.results[end.result] = (stats.results[end.result] || 0) + 1;
    const forA = { '1-0': g.swap ? 2 : 0, '0-1': g.swap ? 0 : 2, '1/2-1/2': 1 }[end.result];
    stats.wdl[forA]++;
    stats.reasons[end.reason] = (stats.reasons[end.reason] || 0) + 1;
    const points = { '1-0': [1, 0], '0-1': [0, 1], '1/2-1/2': [0.5, 0.5] }[end.result];
    stats.scores[0] += g.swap ? points[1] : points[0];
    stats.scores[1] += g.swap ? points[0] : points[1];
    if (o.pgnOut) stats.pgns.push(chess.pgn());
    if (o.verbose) {
      console.log(`game ${g.index + 1}: ${g.pos.name}${g.ponder ? ', ponder' : ''}, A ${g.swap ? 'black' : 'white'}: ` +
        `${end.result} (${end.reason}), ${moves.length - g.moves.length} plies; ` +
        `A so far +${stats.wdl[0]} =${stats.wdl[1]} -${stats.wdl[2]}`);
    }
  }

  failed(g, err) {
    const ctx = this.game;
    const lines = [`FAILURE in game ${g.index + 1} (${g.pos.name}${g.ponder ? ', ponder' : ''}): ${err.message}`];
    if (ctx) {
      ctx.chess.setHeader('Result', '*');
      lines.push('PGN:', ctx.chess.pgn(), `UCI moves: ${ctx.moves.join(' ')}`);
    }
    for (const e of this.engines || []) lines.push(`last lines of ${e.label} (${e.exitText()}):`, ...e.lastLines(25).map((l) => '  ' + l));
    stats.failures.push(lines.join('\n'));
    console.log(lines.join('\n'));
  }

  async run(queue) {
    while (queue.length > 0) {
      const g = queue.shift();
      this.game = null;
      try {
        if (!this.engines) await this.open();
        await this.playGame(g);
      } catch (err) {
        if (!(err instanceof Failure || err instanceof EngineTimeout || err instanceof EngineExited)) throw err;
        this.failed(g, err);
        this.kill(); // a fresh pair for the next game
      }
    }
    if (this.engines) {
      try {
        await this.close();
      } catch (err) {
        this.failed({ index: -1, pos: { name: 'closing' } }, err);
      }
    }
  }
}

// True when the engine prints anything at all for `go depth 1` from the start position.
async function answersGo(o) {
  const e = new UciEngine(o.engines[0], 'probe');
  e.start();
  try {
    await e.handshake(o.options, o.answerMs);
    e.send('position startpos');
    e.send('go depth 1');
    await e.readLine(5000);
    return true;
  } catch {
    return false;
  } finally {
    e.kill();
  }
}

// The score of a search's last info line that has one, in centipawns for the side that searched;
// a mate counts as 30000 less the moves to it. Null when no line had a score.
function lastScore(info) {
  for (let i = info.length - 1; i >= 0; i--) {
    const m = /\bscore (cp|mate) (-?\d+)/.exec(info[i].text);
    if (!m) continue;
    const n = Number(m[2]);
    return m[1] === 'cp' ? n : Math.sign(n || -1) * (30000 - Math.abs(n));
  }
  return null;
}

// The depth of a search's last info line with a score, or null.
function lastDepth(info) {
  for (let i = info.length - 1; i >= 0; i--) {
    const m = /^info depth (\d+) .*\bscore /.exec(info[i].text);
    if (m) return Number(m[1]);
  }
  return null;
}

// The adjudication rules of --adjudicate, once `side` has moved and `scores` ends with its score
// (the sides alternate along it): { result, reason } or null while the game goes on.
const Resign = { moves: 3, cp: 600 };
const Draw = { fromMove: 40, moves: 8, cp: 10 };
function adjudicate(scores, side, moveNumber) {
  const last = (n) => scores.slice(-n);
  const known = (list) => list.every((s) => s !== null);
  const tail = last(2 * Resign.moves);
  if (tail.length === 2 * Resign.moves && known(tail)) {
    // The mover's scores are the last, third-last, ...; the opponent's the others.
    const mover = tail.filter((_, i) => i % 2 === 1);
    const other = tail.filter((_, i) => i % 2 === 0);
    const loses = (own, theirs) => own.every((s) => s <= -Resign.cp) && theirs.every((s) => s >= Resign.cp);
    if (loses(mover, other)) return { result: side === 'w' ? '0-1' : '1-0', reason: 'adjudicated loss' };
    if (loses(other, mover)) return { result: side === 'w' ? '1-0' : '0-1', reason: 'adjudicated loss' };
  }
  const quiet = last(2 * Draw.moves);
  if (moveNumber > Draw.fromMove && quiet.length === 2 * Draw.moves && known(quiet) &&
      quiet.every((s) => Math.abs(s) <= Draw.cp))
    return { result: '1/2-1/2', reason: 'adjudicated draw' };
  return null;
}

// Engine A's Elo difference from its score, with a 95 % interval from the spread of the game
// results (wins, draws and losses counted apart), as match managers print it.
function eloText([wins, draws, losses]) {
  const n = wins + draws + losses;
  if (n === 0) return 'no games';
  const p = (wins + draws / 2) / n;
  const elo = (x) => (x <= 0 ? -Infinity : x >= 1 ? Infinity : -400 * Math.log10(1 / x - 1));
  const variance = (wins * (1 - p) ** 2 + draws * (0.5 - p) ** 2 + losses * p ** 2) / n;
  const margin = 1.96 * Math.sqrt(variance / n);
  const f = (x) => (Number.isFinite(x) ? x.toFixed(1) : String(x));
  return `Elo of A ${f(elo(p))} +/- ${f((elo(Math.min(1, p + margin)) - elo(Math.max(0, p - margin))) / 2)}` +
    ` (95 %: ${f(elo(Math.max(0, p - margin)))} .. ${f(elo(Math.min(1, p + margin)))}), score ${(100 * p).toFixed(1)} %`;
}

function pct(x) {
  return (100 * x).toFixed(0) + '%';
}

async function main() {
  let o;
  try {
    o = parseArgs(process.argv.slice(2));
  } catch (err) {
    console.error(`${err.message}\n${Usage}`);
    process.exit(2);
  }
  if (o.skipWithoutSearch && !(await answersGo(o))) {
    console.log('SKIPPED: the engine printed nothing for `go depth 1` within 5 s: it has no search yet');
    process.exit(77);
  }
  const queue = schedule(o);
  const begin = performance.now();
  // The driver's own stalls delay the moment it sees a bestmove; the summary reports them.
  const resolution = 2; // ms; the histogram counts the timer period itself, taken off below
  const loopDelay = monitorEventLoopDelay({ resolution });
  loopDelay.enable();
  const set = (i) => o.engineOptions[i].map(([k, v]) => ` ${k}=${v}`).join('');
  const names = o.engines.length === 2 || set(0) || set(1)
    ? `A: ${o.engines[0]}${set(0)}  B: ${o.engines[o.engines.length - 1]}${set(1)}`
    : `${o.engines[0]} against itself`;
  const pace = o.movetime !== null ? `movetime ${o.movetime} ms` : o.tc;
  const book = o.openings ? `, ${o.openings.length} openings from ${o.book}` : '';
  const adjudication = o.adjudicate ? ', adjudicated' : '';
  console.log(`match: ${names}; ${queue.length} games at ${pace}${book}${adjudication}, ${o.concurrency} at once, seed ${o.seed}`);
  const slots = [];
  for (let i = 0; i < Math.min(o.concurrency, queue.length); i++) slots.push(new Slot(o, i + 1));
  await Promise.all(slots.map((s) => s.run(queue)));

  const seconds = ((performance.now() - begin) / 1000).toFixed(1);
  const order = ['1-0', '0-1', '1/2-1/2'];
  const results = order.map((r) => `${r} ${stats.results[r] || 0}`).join(', ');
  const reasons = Object.entries(stats.reasons).map(([k, v]) => `${k} ${v}`).join(', ');
  console.log(`games ${stats.games} played, ${stats.failures.length} failed, ${seconds} s`);
  console.log(`moves ${stats.plies} checked; pv lines ${stats.pvLines} (${stats.pvMoves} moves) and currmoves ${stats.currmoves} checked`);
  console.log(`results: ${results}; by ${reasons || 'none'}`);
  if (o.engines.length === 2 || o.engineOptions.some((list) => list.length > 0)) {
    console.log(`score: A ${stats.scores[0]}, B ${stats.scores[1]}; A won ${stats.wdl[0]}, drew ${stats.wdl[1]}, lost ${stats.wdl[2]}`);
    console.log(eloText(stats.wdl));
  }
  console.log(`ponder: ${stats.ponderHits} hits, ${stats.ponderMisses} misses`);
  const thinkText = (t) => `${t.moves} moves, ${(t.ms / Math.max(1, t.moves)).toFixed(1)} ms a move, ` +
    `depth ${(t.depthSum / Math.max(1, t.depthMoves)).toFixed(2)}`;
  console.log(`think: A ${thinkText(stats.think[0])}; B ${thinkText(stats.think[1])}`);
  const s = stats.slowest;
  if (s) {
    console.log(`slowest move against its clock: ${s.used.toFixed(0)} ms of ${s.left.toFixed(0)} ms (${pct(s.used / s.left)}), game ${s.game} ply ${s.ply}, ${s.label}`);
    const c = stats.closest;
    console.log(`least time left after a move: ${(c.left - c.used).toFixed(0)} ms (${c.used.toFixed(0)} of ${c.left.toFixed(0)} ms), game ${c.game} ply ${c.ply}; longest think ${stats.maxThink.toFixed(0)} ms`);
  }
  loopDelay.disable();
  console.log(`driver event-loop delay: max ${(loopDelay.max / 1e6 - resolution).toFixed(1)} ms, p99 ${(loopDelay.percentile(99) / 1e6 - resolution).toFixed(1)} ms`);
  if (o.fensOut) fs.writeFileSync(o.fensOut, [...stats.fens].join('\n') + '\n');
  if (o.pgnOut) fs.writeFileSync(o.pgnOut, stats.pgns.join('\n\n') + '\n');
  if (stats.failures.length > 0 || stats.games !== o.games) {
    console.log(`FAILED: ${stats.failures.length} failure(s), ${stats.games} of ${o.games} games completed`);
    process.exit(1);
  }
  console.log('all games passed');
}

main().catch((err) => {
  console.error(err.stack || err.message);
  process.exit(1);
});
