#!/usr/bin/env node
'use strict';
// Perft cross-check: for each FEN, the engine's `go perft D` (per-move counts and the total) must
// equal what the referee, chess.js, counts. The FENs are positions reached in refereed games
// (fixtures/perft_fens.txt, written by `match.js --fens-out` and trimmed), so they hold what play
// produces: castling rights half gone, en passant squares with and without a capture, promotions,
// checks, bare endgames.
//
//   node perft_check.js --engine CMD [--depth 3] [--fens FILE ...] [--limit N]
const fs = require('fs');
const path = require('path');
const { UciEngine } = require('./uci_engine');
const { Chess } = require('./referee');

const Usage = 'usage: node perft_check.js --engine CMD [--depth D] [--fens FILE ...] [--limit N] [--answer-ms MS]';

function parseArgs(argv) {
  const o = { engine: null, depth: 3, files: [], limit: Infinity, answerMs: 30000 };
  for (let i = 0; i < argv.length; i++) {
    const v = argv[i + 1];
    switch (argv[i]) {
      case '--engine': o.engine = v; i++; break;
      case '--depth': o.depth = Number(v); i++; break;
      case '--fens': o.files.push(v); i++; break;
      case '--limit': o.limit = Number(v); i++; break;
      case '--answer-ms': o.answerMs = Number(v); i++; break;
      default: throw new Error(`unknown argument ${argv[i]}`);
    }
  }
  if (!o.engine) throw new Error('--engine is needed');
  if (!(o.depth >= 1 && o.depth <= 5)) throw new Error('--depth wants 1..5');
  if (o.files.length === 0) o.files.push(path.join(__dirname, 'fixtures', 'perft_fens.txt'));
  return o;
}

function readFens(files) {
  const fens = [];
  for (const f of files) {
    for (const line of fs.readFileSync(f, 'utf8').split('\n')) {
      const t = line.trim();
      if (t && !t.startsWith('#')) fens.push(t);
    }
  }
  return fens;
}

// The referee's count per root move, keyed by the move in UCI notation.
function refereeDivide(fen, depth) {
  const chess = new Chess(fen);
  const divide = new Map();
  for (const m of chess.moves({ verbose: true })) {
    chess.move(m);
    divide.set(m.lan, depth > 1 ? chess.perft(depth - 1) : 1);
    chess.undo();
  }
  return divide;
}

async function engineDivide(engine, fen, depth, answerMs) {
  engine.send(`position fen ${fen}`);
  engine.send(`go perft ${depth}`);
  const divide = new Map();
  const problems = [];
  const last = await engine.readUntil((t) => t.startsWith('Nodes searched:'), answerMs, ({ text }) => {
    const m = /^([a-h][1-8][a-h][1-8][qrbn]?): (\d+)$/.exec(text);
    if (m) divide.set(m[1], Number(m[2]));
    else if (text.startsWith('info string')) problems.push(text);
  });
  return { divide, total: Number(last.text.slice('Nodes searched:'.length)), problems };
}

async function main() {
  let o;
  try {
    o = parseArgs(process.argv.slice(2));
  } catch (err) {
    console.error(`${err.message}\n${Usage}`);
    process.exit(2);
  }
  const fens = readFens(o.files).slice(0, o.limit);
  const engine = new UciEngine(o.engine, 'engine');
  engine.start();
  await engine.handshake([], o.answerMs);

  const failures = [];
  let refereeNodes = 0;
  for (const fen of fens) {
    const want = refereeDivide(fen, o.depth);
    const wantTotal = [...want.values()].reduce((a, b) => a + b, 0);
    refereeNodes += wantTotal;
    let got;
    try {
      got = await engineDivide(engine, fen, o.depth, o.answerMs);
    } catch (err) {
      failures.push(`${fen}: ${err.message}\n  ${engine.lastLines(10).join('\n  ')}`);
      break;
    }
    const diffs = [];
    for (const [m, n] of want) if (got.divide.get(m) !== n) diffs.push(`${m}: engine ${got.divide.get(m) ?? 'missing'}, referee ${n}`);
    for (const [m, n] of got.divide) if (!want.has(m)) diffs.push(`${m}: engine ${n}, not a legal move for the referee`);
    if (got.total !== wantTotal || diffs.length > 0 || got.problems.length > 0) {
      failures.push(`${fen}: total engine ${got.total}, referee ${wantTotal}` +
        [...got.problems, ...diffs].map((d) => '\n  ' + d).join(''));
    }
  }
  await engine.ready(o.answerMs).catch((err) => failures.push(`isready after the positions: ${err.message}`));
  const how = await engine.quit(o.answerMs);
  if (how !== 'exit code 0') failures.push(`after quit: ${how}`);
  if (engine.stderr) failures.push(`standard error: ${engine.stderr.slice(0, 1000)}`);

  for (const f of failures) console.log('MISMATCH ' + f);
  console.log(`perft ${o.depth}: ${fens.length} positions, ${refereeNodes} nodes by the referee, ${failures.length} mismatches`);
  process.exit(failures.length === 0 && fens.length > 0 ? 0 : 1);
}

main().catch((err) => {
  console.error(err.stack || err.message);
  process.exit(1);
});
