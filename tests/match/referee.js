'use strict';
// The rules referee: chess.js, an implementation that is not ours, decides which moves are legal
// and when a game is over. Moves travel in UCI coordinate notation (e2e4, e7e8q, e1g1).
const { Chess } = require('chess.js');

const UciMove = /^[a-h][1-8][a-h][1-8][qrbn]?$/;

// Plays a UCI move on `chess` when it is legal there, written exactly as UCI writes it
// (lower-case promotion letter, present only on promotions); returns the chess.js move or null.
function playUci(chess, uci) {
  if (typeof uci !== 'string' || !UciMove.test(uci)) return null;
  let move;
  try {
    move = chess.move({ from: uci.slice(0, 2), to: uci.slice(2, 4), promotion: uci[4] });
  } catch {
    return null;
  }
  // chess.js takes a promotion letter on a move that is not a promotion; UCI does not.
  if (move.lan !== uci) {
    chess.undo();
    return null;
  }
  return move;
}

// chess.js keeps squares as 0x88 indices (a8 = 0, h1 = 119) in its internal move records.
function squareName(sq) {
  return 'abcdefgh'[sq & 15] + (8 - (sq >> 4));
}

// A pv of twenty moves, thirty times a move, in several games at once: the public move() works
// out SAN and check marks for every move, which costs more than the clock checks can afford.
// The referee's own legal generator (the one its perft uses) does the check without them.
const Fast = typeof Chess.prototype._moves === 'function' && typeof Chess.prototype._makeMove === 'function' &&
  typeof Chess.prototype._undoMove === 'function';

const uciOf = (m) => squareName(m.from) + squareName(m.to) + (m.promotion || '');

// Checks the pvs of one search from one position. Engines print a pv at every depth, each one
// mostly the previous one grown by a move or two, so a move already found legal after the same
// prefix is replayed from memory instead of generating the moves again.
class PvChecker {
  constructor(fen) {
    this.fen = fen;
    this.chess = new Chess(fen);
    this.known = new Map(); // "m1 m2 ... mk" -> chess.js's record of mk
  }

  // Null when every move of `moves` is legal in turn, else the index of the first that is not.
  firstIllegal(moves) {
    if (!Fast) {
      const scratch = new Chess(this.fen);
      for (let i = 0; i < moves.length; i++) if (!playUci(scratch, moves[i])) return i;
      return null;
    }
    let played = 0;
    let bad = null;
    let key = '';
    for (let i = 0; i < moves.length; i++) {
      key += (i ? ' ' : '') + moves[i];
      let record = this.known.get(key);
      if (!record) {
        record = this.chess._moves({ legal: true }).find((m) => uciOf(m) === moves[i]);
        if (!record) {
          bad = i;
          break;
        }
        this.known.set(key, record);
      }
      this.chess._makeMove(record);
      played++;
    }
    while (played-- > 0) this.chess._undoMove();
    return bad;
  }
}

// Null when every move of `moves` is legal in turn from `fen`, else the index of the first that is not.
function firstIllegal(fen, moves) {
  return new PvChecker(fen).firstIllegal(moves);
}

// The fast path must agree with the public one; checked once at start-up on a few lines.
function selfCheck() {
  const cases = [
    ['r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1', 'b2a1q', 'a7b8n', 'c4c5', 'e1g1', 'e8g8'],
    ['rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3', 'e5f6', 'e5d6', 'e1g1', 'e5e6q', 'g1f3'],
  ];
  for (const [fen, ...moves] of cases) {
    for (const m of moves) {
      const pub = playUci(new Chess(fen), m) !== null;
      const fast = firstIllegal(fen, [m]) === null;
      if (pub !== fast) throw new Error(`referee self-check: ${m} from ${fen}: move() ${pub}, generator ${fast}`);
    }
  }
}
selfCheck();

// Keywords of an `info` line; a `pv` runs until the next of them or the end of the line.
const InfoKeywords = new Set([
  'depth', 'seldepth', 'time', 'nodes', 'pv', 'multipv', 'score', 'cp', 'mate', 'lowerbound',
  'upperbound', 'currmove', 'currmovenumber', 'hashfull', 'nps', 'tbhits', 'sbhits', 'cpuload',
  'string', 'refutation', 'currline', 'wdl',
]);

// The moves an `info` line names that must be legal from the searched position:
// { pv: [...] | null, currmove: m | null }. `info string` lines name none.
function infoMoves(text) {
  const words = text.trim().split(/\s+/);
  const found = { pv: null, currmove: null };
  for (let i = 1; i < words.length; i++) {
    const w = words[i];
    if (w === 'string') break;
    if (w === 'currmove' && i + 1 < words.length) found.currmove = words[++i];
    if (w === 'pv') {
      const pv = [];
      while (i + 1 < words.length && !InfoKeywords.has(words[i + 1])) pv.push(words[++i]);
      found.pv = pv;
    }
  }
  return found;
}

// How the referee ends a game, or null while it goes on: { result, reason }.
function gameOver(chess) {
  if (chess.isCheckmate()) return { result: chess.turn() === 'w' ? '0-1' : '1-0', reason: 'checkmate' };
  if (chess.isStalemate()) return { result: '1/2-1/2', reason: 'stalemate' };
  if (chess.isInsufficientMaterial()) return { result: '1/2-1/2', reason: 'insufficient material' };
  if (chess.isThreefoldRepetition()) return { result: '1/2-1/2', reason: 'threefold repetition' };
  if (chess.isDrawByFiftyMoves()) return { result: '1/2-1/2', reason: 'fifty moves' };
  return null;
}

module.exports = { Chess, PvChecker, playUci, firstIllegal, infoMoves, gameOver };
