// The page's messages, read strictly: one JSON object of a known type with exactly its fields,
// each of the right kind and range. Positions go through the rules (a FEN rebuilt from its
// parsed form, every move played by chess.js), so a request that passes holds nothing the page
// typed: the engine commands are built from these values alone.
//
// Page to server:
//   { type: 'newgame' }                                  the next search starts a new game
//   { type: 'stop' }                                     ends the running search (it answers)
//   { type: 'go', id, fen, moves, limit, elo }           a move for the side to move
//       limit: { movetime } or { wtime, btime, winc, binc } (ms); elo: null or a UCI_Elo value
//   { type: 'analyse', id, fen, moves, lines }           infinite analysis with 1..5 lines
//   { type: 'evaluate', id, fen, moves }                 a short search for the curve
// Server to page:
//   { type: 'wait', position }                           all engines are in use
//   { type: 'ready', engine: { name, elo, lines }, restarted }
//   { type: 'info', id, depth, nodes, nps, lines: [{ multipv, depth, score, pv }] }
//   { type: 'bestmove', id, move, ponder, score, depth, nodes, elapsed }
//   { type: 'error', id, message }                       the request was refused or failed
//   { type: 'crashed', id, message }                     the engine is being restarted
//   { type: 'fatal', message }                           the engine stays down; the page closes
// Scores are { cp } or { mate } from white's point of view.
import { replay, outcome } from '../public/rules.js';

export const MaxMessageBytes = 64 * 1024;
export const MaxLines = 5;
export const EvaluateNodes = 400000;
const MaxClockMs = 24 * 3600 * 1000;
const MaxMoveTimeMs = 3600 * 1000;
const MaxIncrementMs = 600 * 1000;
// A search that has not answered this long after its own time is up counts as hung.
const SearchSlackMs = 5000;
const EvaluateDeadlineMs = 30000;

const Fields = {
  newgame: [],
  stop: [],
  go: ['id', 'fen', 'moves', 'limit', 'elo'],
  analyse: ['id', 'fen', 'moves', 'lines'],
  evaluate: ['id', 'fen', 'moves'],
};
const Limits = {
  movetime: ['movetime'],
  clock: ['wtime', 'btime', 'winc', 'binc'],
};
const FenText = /^[pnbrqkPNBRQK1-8/]+ [wb] [KQkq-]+ [a-h1-8-]+ \d+ \d+$/;

function isPlainObject(value) {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function sameKeys(object, keys) {
  const own = Object.keys(object);
  return own.length === keys.length && keys.every((k) => Object.hasOwn(object, k));
}

function wholeNumber(value, min, max) {
  return Number.isSafeInteger(value) && value >= min && value <= max;
}

// The position command for a start FEN and moves that the rules have already played.
export function positionCommand(fen, moves) {
  if (!FenText.test(fen)) throw new Error('a FEN that the rules did not rebuild');
  return `position fen ${fen}` + (moves.length ? ` moves ${moves.join(' ')}` : '');
}

function readLimit(limit, white) {
  if (!isPlainObject(limit)) return { error: 'limit must be an object' };
  if (sameKeys(limit, Limits.movetime)) {
    if (!wholeNumber(limit.movetime, 1, MaxMoveTimeMs))
      return { error: `limit.movetime must be a whole number of ms from 1 to ${MaxMoveTimeMs}` };
    return { go: `go movetime ${limit.movetime}`, deadlineMs: limit.movetime + SearchSlackMs };
  }
  if (sameKeys(limit, Limits.clock)) {
    for (const key of ['wtime', 'btime'])
      if (!wholeNumber(limit[key], 1, MaxClockMs))
        return { error: `limit.${key} must be a whole number of ms from 1 to ${MaxClockMs}` };
    for (const key of ['winc', 'binc'])
      if (!wholeNumber(limit[key], 0, MaxIncrementMs))
        return { error: `limit.${key} must be a whole number of ms from 0 to ${MaxIncrementMs}` };
    const own = white ? limit.wtime : limit.btime;
    return {
      go: `go wtime ${limit.wtime} btime ${limit.btime} winc ${limit.winc} binc ${limit.binc}`,
      deadlineMs: own + SearchSlackMs,
    };
  }
  return { error: 'limit must be { movetime } or { wtime, btime, winc, binc }' };
}

// Reads one message. caps: { elo: { min, max } | null, lines } as the engine announced them.
// Returns { message } for newgame and stop, { request } for a search, or { error, id }.
export function parseMessage(text, caps) {
  if (typeof text !== 'string') return { error: 'a message must be text' };
  if (Buffer.byteLength(text, 'utf8') > MaxMessageBytes)
    return { error: `a message may not exceed ${MaxMessageBytes} bytes` };
  let data;
  try {
    data = JSON.parse(text);
  } catch {
    return { error: 'a message must be one JSON object' };
  }
  if (!isPlainObject(data)) return { error: 'a message must be one JSON object' };
  const type = data.type;
  if (typeof type !== 'string' || !Object.hasOwn(Fields, type))
    return { error: `unknown message type ${JSON.stringify(String(type).slice(0, 20))}` };
  const keys = ['type', ...Fields[type]];
  if (!sameKeys(data, keys)) return { error: `a ${type} message has exactly the fields ${keys.join(', ')}` };
  if (type === 'newgame' || type === 'stop') return { message: { type } };

  const id = data.id;
  if (!wholeNumber(id, 0, 2 ** 31 - 1)) return { error: 'id must be a whole number from 0 to 2147483647' };
  const fail = (error) => ({ error, id });
  if (typeof data.fen !== 'string') return fail('fen must be text');
  const game = replay(data.fen, data.moves);
  if (game.error) return fail(game.error);
  if (game.chess.moves().length === 0) return fail(`no legal moves: ${outcome(game.chess).reason}`);
  const request = {
    kind: type,
    id,
    chess: game.chess,
    position: positionCommand(game.fen, game.moves),
    multipv: 1,
    elo: null,
  };
  if (type === 'go') {
    const limit = readLimit(data.limit, game.chess.turn() === 'w');
    if (limit.error) return fail(limit.error);
    if (data.elo !== null) {
      if (!caps.elo) return fail('this engine has no strength setting (UCI_Elo): elo must be null');
      if (!wholeNumber(data.elo, caps.elo.min, caps.elo.max))
        return fail(`elo must be null or a whole number from ${caps.elo.min} to ${caps.elo.max}`);
    }
    Object.assign(request, { go: limit.go, deadlineMs: limit.deadlineMs, elo: data.elo });
  } else if (type === 'analyse') {
    const most = Math.min(MaxLines, caps.lines);
    if (!wholeNumber(data.lines, 1, most)) return fail(`lines must be a whole number from 1 to ${most}`);
    Object.assign(request, { go: 'go infinite', deadlineMs: null, multipv: data.lines });
  } else {
    Object.assign(request, { go: `go nodes ${EvaluateNodes}`, deadlineMs: EvaluateDeadlineMs });
  }
  return { request };
}
