#!/usr/bin/env node
'use strict';
// Time to depth, one thread against several: for each of twenty varied positions the wall time
// from `go depth D` to its bestmove, where D is 12, or the last iteration one thread completes
// within the cap when it cannot finish 12 in time (the first `info depth N` line of an
// iteration shows that N - 1 is complete). The table is cleared before every search. Both
// searches are repeated --runs times (the root order is drawn anew every time, and several
// threads never search alike), and the median time of each counts. Prints each position's
// times and their ratio, and the median ratio.
//   node bench/time_to_depth.js [--engine CMD] [--threads N] [--depth 12] [--cap-ms 5000] [--runs 1]
//                                [--hash MB]   (both engines; the engine's default otherwise)
// Pin the engine's cores with taskset around the whole run: taskset -c 7-14 node ...
const path = require('path');
const { performance } = require('perf_hooks');
const { UciEngine } = require(path.join(__dirname, '../tests/match/uci_engine'));

// Openings, middlegames and endgames of the bench list, none decided at once.
const Positions = [
  'rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1',
  'rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq e6 0 2',
  'r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4',
  'rnbqkb1r/pp2pppp/3p1n2/8/3NP3/8/PPP2PPP/RNBQKB1R w KQkq - 1 5',
  'rnbqk2r/ppp1ppbp/3p1np1/8/2PPP3/2N5/PP3PPP/R1BQKBNR w KQkq - 0 5',
  'rnbq1rk1/ppp1bppp/4pn2/3p4/2PP4/2N2N2/PP2PPPP/R1BQKB1R w KQ - 4 6',
  'r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1',
  'r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10',
  'r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP1B1PPP/R2QKB1R w KQ - 0 8',
  '2rq1rk1/pb2bppp/1pn1pn2/2pp4/3P4/1PPBPN2/PB1N1PPP/R2Q1RK1 w - - 0 11',
  'r2q1rk1/ppp2ppp/2np1n2/2b1p1B1/2B1P1b1/2NP1N2/PPP2PPP/R2Q1RK1 w - - 6 8',
  'r1b2rk1/2q1bppp/p2ppn2/1p6/3BPP2/2N2B2/PPP3PP/R2Q1R1K w - - 0 14',
  'r2qr1k1/1b1nbppp/p2p1n2/1p2p3/3PP3/1BN2N1P/PP3PP1/R1BQR1K1 w - - 0 13',
  '3r1rk1/pp3pp1/2p1bq1p/4p3/4P3/1BP2Q1P/PP3PP1/3RR1K1 w - - 0 20',
  '2kr3r/ppp2ppp/2n5/2b1p3/4P1q1/2NP2P1/PPP2P1P/R1BQ1RK1 b - - 0 12',
  '2r2rk1/1bqnbppp/pp1ppn2/8/2PNP3/1PN1B3/P2QBPPP/2RR2K1 w - - 0 15',
  '8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1',
  '6k1/5p2/6p1/8/7P/6P1/5PK1/3r4 w - - 0 40',
  '8/8/1p1r1k2/p1pPN1p1/P3KnP1/1P6/8/3R4 b - - 0 1',
  '8/5pk1/6p1/8/8/6P1/5PK1/8 w - - 0 1',
];

function parseArgs(argv) {
  const o = { engine: path.join(__dirname, '../kestrelon'), threads: 4, depth: 12, capMs: 5000, runs: 1, hash: 0 };
  for (let i = 0; i < argv.length; i++) {
    const v = argv[i + 1];
    if (argv[i] === '--engine') o.engine = v;
    else if (argv[i] === '--threads') o.threads = Number(v);
    else if (argv[i] === '--depth') o.depth = Number(v);
    else if (argv[i] === '--cap-ms') o.capMs = Number(v);
    else if (argv[i] === '--runs') o.runs = Math.max(1, Number(v));
    else if (argv[i] === '--hash') o.hash = Number(v);
    else throw new Error(`unknown argument ${argv[i]}`);
    i++;
  }
  return o;
}

// One search to `depth` from `fen`: { ms, done, lastStarted } (done false when stopped at the cap).
async function timeToDepth(engine, fen, depth, capMs) {
  engine.send('ucinewgame');
  await engine.ready(5000);
  engine.send(`position fen ${fen}`);
  const start = engine.send(`go depth ${depth}`);
  let lastStarted = 0;
  let stopped = false;
  const timer = setTimeout(() => {
    stopped = true;
    engine.send('stop');
  }, capMs);
  const best = await engine.readUntil((t) => t.startsWith('bestmove'), capMs + 10000, ({ text }) => {
    const m = /^info depth (\d+)/.exec(text);
    if (m) lastStarted = Math.max(lastStarted, Number(m[1]));
  });
  clearTimeout(timer);
  return { ms: best.at - start, done: !stopped, lastStarted };
}

function median(values) {
  const v = [...values].sort((x, y) => x - y);
  const n = v.length;
  return n % 2 ? v[(n - 1) / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

async function main() {
  const o = parseArgs(process.argv.slice(2));
  const one = new UciEngine(o.engine, 'one thread');
  const many = new UciEngine(o.engine, `${o.threads} threads`);
  one.start();
  many.start();
  const hash = o.hash > 0 ? [['Hash', String(o.hash)]] : [];
  await one.handshake(hash, 5000);
  await many.handshake([...hash, ['Threads', String(o.threads)]], 5000);
  console.log(`position depth  1 thread ms  ${o.threads} threads ms  speed-up`);
  const ratios = [];
  for (const [i, fen] of Positions.entries()) {
    let depth = o.depth;
    let a = await timeToDepth(one, fen, depth, o.capMs);
    if (!a.done) {
      // Not finished within the cap: the deepest iteration one thread completed in it.
      depth = Math.max(1, a.lastStarted - 1);
      a = await timeToDepth(one, fen, depth, 600000);
    }
    const oneMs = [a.ms];
    for (let r = 1; r < o.runs; r++) oneMs.push((await timeToDepth(one, fen, depth, 600000)).ms);
    const manyMs = [];
    for (let r = 0; r < o.runs; r++) manyMs.push((await timeToDepth(many, fen, depth, 600000)).ms);
    a = { ms: median(oneMs) };
    const b = { ms: median(manyMs) };
    const ratio = a.ms / Math.max(b.ms, 0.1);
    ratios.push(ratio);
    console.log(`${String(i + 1).padStart(8)} ${String(depth).padStart(5)} ${a.ms.toFixed(0).padStart(12)} ` +
      `${b.ms.toFixed(0).padStart(13)} ${ratio.toFixed(2).padStart(9)}`);
  }
  console.log(`median speed-up of ${o.threads} threads over 1: ${median(ratios).toFixed(2)} (${ratios.length} positions)`);
  await one.quit(5000);
  await many.quit(5000);
}

main().catch((err) => {
  console.error(err.stack || err.message);
  process.exit(1);
});
