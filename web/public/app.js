// The page: a game (a start position and its moves), shown at one ply; a game against the engine
// with its clock; analysis of the position shown; the evaluation as a bar and as a curve over
// the game. What the engine should be doing is worked out from this state alone (`wantedSearch`)
// and `sync` brings the server in line with it, so that a move, a take-back or a click on the
// move list simply changes the state and calls `refresh`.
import { Chess } from 'chess.js';
import { Chessboard, COLOR, INPUT_EVENT_TYPE } from '/vendor/cm-chessboard/src/Chessboard.js';
import { Markers, MARKER_TYPE } from '/vendor/cm-chessboard/src/extensions/markers/Markers.js';
import { Arrows, ARROW_TYPE } from '/vendor/cm-chessboard/src/extensions/arrows/Arrows.js';
import {
  PromotionDialog,
  PROMOTION_DIALOG_RESULT_TYPE,
} from '/vendor/cm-chessboard/src/extensions/promotion-dialog/PromotionDialog.js';
import { StartFen, parseFen, parsePgn, replay, outcome } from '/rules.js';
import { drawCurve, scoreText, whiteChance } from '/curve.js';
import { Connection } from '/connection.js';

const $ = (id) => document.getElementById(id);
const EngineLabel = 'Kestrelon';
const ColourName = { w: 'White', b: 'Black' };
const LowClockMs = 10000;

// ---- state ----

const game = {
  startFen: StartFen,
  moves: [], // { uci, san, fen } with fen the position after the move
  headers: {},
  evals: [], // evals[ply] = { score, depth, final } for the position after move ply
};
let view = 0; // the ply shown
let mode = 'play';
let orientation = 'w';

const play = {
  active: false,
  user: 'w',
  elo: null,
  control: { kind: 'move', ms: 3000 },
  clocks: { w: 0, b: 0 },
  turnStart: 0,
  moved: { w: false, b: false }, // a side's clock runs from its second move on, as on most servers
  over: null, // { result, reason, final } once the game has ended
};

const analysis = { running: false, lines: 3, info: null, ply: 0 };

const engine = { ready: false, name: '', elo: null, lines: 1, waiting: null, problem: null };
let current = null; // the search the server runs for us: { kind, key, id, ply, sentAt, stopping }
let nextId = 1;

// ---- the game ----

function fenAt(ply) {
  return ply === 0 ? game.startFen : game.moves[ply - 1].fen;
}

function turnAt(ply) {
  return fenAt(ply).split(' ')[1];
}

function movesTo(ply) {
  return game.moves.slice(0, ply).map((m) => m.uci);
}

// chess.js at a ply, with the history before it (for repetitions).
function chessAt(ply) {
  return replay(game.startFen, movesTo(ply)).chess;
}

function setGame(startFen, uciMoves, headers = {}) {
  const played = replay(startFen, []);
  const chess = played.chess;
  game.startFen = played.fen;
  game.moves = [];
  for (const uci of uciMoves) {
    const move = chess.move({ from: uci.slice(0, 2), to: uci.slice(2, 4), promotion: uci[4] });
    game.moves.push({ uci: move.lan, san: move.san, fen: chess.fen() });
  }
  game.headers = headers;
  game.evals = [];
  markFinalEvals();
}

// Appends a move at the end of the game (the caller has cut the game at the ply shown).
function pushMove(uci) {
  const chess = chessAt(game.moves.length);
  const move = chess.move({ from: uci.slice(0, 2), to: uci.slice(2, 4), promotion: uci[4] });
  game.moves.push({ uci: move.lan, san: move.san, fen: chess.fen() });
  markFinalEvals();
  return move;
}

function truncate(ply) {
  game.moves.length = ply;
  game.evals.length = Math.min(game.evals.length, ply + 1);
}

// Positions that the rules end get their value without a search.
function markFinalEvals() {
  const last = game.moves.length;
  if (last === 0 || (game.evals[last] && game.evals[last].final)) return;
  const end = outcome(chessAt(last));
  if (!end) return;
  const score = end.result === '1/2-1/2' ? { cp: 0 } : { mate: 0, winner: end.result === '1-0' ? 'w' : 'b' };
  game.evals[last] = { score, depth: Infinity, final: true };
}

function recordEval(ply, score, depth) {
  if (ply < 1 || ply > game.moves.length || !score) return;
  const known = game.evals[ply];
  if (known && (known.final || known.depth >= depth)) return;
  game.evals[ply] = { score, depth, final: false };
}

function firstMissingEval() {
  for (let ply = 1; ply <= game.moves.length; ply++) if (!game.evals[ply]) return ply;
  return null;
}

// ---- the clock ----

function clockRuns(colour) {
  return play.active && !play.over && play.control.kind === 'clock' && play.moved[colour] && turnAt(game.moves.length) === colour;
}

function clockLeft(colour) {
  let left = play.clocks[colour];
  if (clockRuns(colour)) left -= performance.now() - play.turnStart;
  return left;
}

function formatClock(ms) {
  const total = Math.max(0, ms);
  const minutes = Math.floor(total / 60000);
  const seconds = Math.floor((total % 60000) / 1000);
  const tenths = Math.floor((total % 1000) / 100);
  return total < LowClockMs ? `${minutes}:${String(seconds).padStart(2, '0')}.${tenths}` : `${minutes}:${String(seconds).padStart(2, '0')}`;
}

// Only a lone king cannot win on time.
function canWin(colour) {
  const board = chessAt(game.moves.length).board();
  return board.some((row) => row.some((p) => p && p.color === colour && p.type !== 'k'));
}

function flag(colour) {
  const other = colour === 'w' ? 'b' : 'w';
  play.clocks[colour] = 0;
  const result = canWin(other) ? (other === 'w' ? '1-0' : '0-1') : '1/2-1/2';
  endGame({ result, reason: `${ColourName[colour]} ran out of time`, final: true });
}

function tick() {
  const turn = turnAt(game.moves.length);
  if (mode === 'play' && turn === play.user && clockRuns(turn) && clockLeft(turn) <= 0) flag(turn);
  renderClocks();
}

// ---- playing ----

function readSettings() {
  const colour = $('colour').value;
  play.user = colour === 'random' ? (Math.random() < 0.5 ? 'w' : 'b') : colour;
  const strength = $('strength').value;
  play.elo = strength === 'full' || !engine.elo ? null : Number(strength);
  const [kind, a, b] = $('time-control').value.split(':');
  play.control = kind === 'move' ? { kind, ms: Number(a) } : { kind, base: Number(a) * 1000, inc: Number(b) * 1000 };
}

function startGame(fromPly) {
  showNotice('');
  readSettings();
  if (fromPly === null) setGame(StartFen, []);
  else truncate(fromPly);
  view = game.moves.length;
  game.headers = {
    Event: 'Game against Kestrelon',
    Date: new Date().toISOString().slice(0, 10).replaceAll('-', '.'),
    White: play.user === 'w' ? 'You' : engineTitle(),
    Black: play.user === 'b' ? 'You' : engineTitle(),
  };
  play.active = true;
  play.over = null;
  const base = play.control.kind === 'clock' ? play.control.base : 0;
  play.clocks = { w: base, b: base };
  play.moved = { w: false, b: false };
  play.turnStart = performance.now();
  orientation = play.user;
  setMode('play');
  connection.send({ type: 'newgame' });
  current = null;
  const end = outcome(chessAt(game.moves.length));
  if (end) endGame({ ...end, final: false });
  refresh();
}

function engineTitle() {
  return play.elo ? `${engine.name || EngineLabel} (Elo ${play.elo})` : engine.name || EngineLabel;
}

function endGame(over) {
  play.over = over;
  game.headers.Result = over.result;
  refresh();
}

function afterPlayMove(colour, elapsedMs) {
  if (play.control.kind === 'clock' && play.moved[colour]) play.clocks[colour] += play.control.inc - elapsedMs;
  play.moved[colour] = true;
  play.turnStart = performance.now();
  const end = outcome(chessAt(game.moves.length));
  if (end) endGame({ ...end, final: false });
}

function takeBack() {
  if (!play.active || (play.over && play.over.final)) return;
  let ply = game.moves.length;
  if (!game.moves.some((_, i) => turnAt(i) === play.user)) return;
  do ply -= 1;
  while (ply > 0 && turnAt(ply) !== play.user);
  if (turnAt(ply) !== play.user) return;
  truncate(ply);
  view = ply;
  play.over = null;
  delete game.headers.Result;
  play.turnStart = performance.now();
  refresh();
}

function resign() {
  if (!play.active || play.over || !confirm('Resign this game?')) return;
  const result = play.user === 'w' ? '0-1' : '1-0';
  endGame({ result, reason: `${ColourName[play.user]} resigned`, final: true });
}

// ---- what the engine should do ----

function wantedSearch() {
  if (!engine.ready) return null;
  const end = game.moves.length;
  if (mode === 'play' && play.active && !play.over && turnAt(end) !== play.user)
    return { kind: 'go', ply: end, key: `go ${game.startFen} ${movesTo(end).join(' ')}` };
  const missing = firstMissingEval();
  if (missing !== null) return { kind: 'evaluate', ply: missing, key: `eval ${game.startFen} ${movesTo(missing).join(' ')}` };
  if (mode === 'analyse' && analysis.running && chessAt(view).moves().length > 0)
    return { kind: 'analyse', ply: view, key: `analyse ${analysis.lines} ${game.startFen} ${movesTo(view).join(' ')}` };
  return null;
}

function searchMessage(want, id) {
  const base = { id, fen: game.startFen, moves: movesTo(want.ply) };
  if (want.kind === 'evaluate') return { type: 'evaluate', ...base };
  if (want.kind === 'analyse') return { type: 'analyse', ...base, lines: analysis.lines };
  const limit =
    play.control.kind === 'move'
      ? { movetime: play.control.ms }
      : {
          wtime: Math.max(1, Math.round(clockLeft('w'))),
          btime: Math.max(1, Math.round(clockLeft('b'))),
          winc: play.control.inc,
          binc: play.control.inc,
        };
  return { type: 'go', ...base, limit, elo: play.elo };
}

function sync() {
  const want = wantedSearch();
  if (current && want && current.key === want.key && !current.stopping) return;
  if (!want) {
    if (current && !current.stopping) {
      connection.send({ type: 'stop' });
      current.stopping = true;
    }
    return;
  }
  const id = nextId++;
  if (!connection.send(searchMessage(want, id))) return;
  current = { ...want, id, sentAt: performance.now(), stopping: false };
  if (want.kind === 'analyse') analysis.info = null;
}

// ---- messages from the server ----

function onMessage(message) {
  switch (message.type) {
    case 'wait':
      engine.waiting = message.position;
      break;
    case 'ready':
      engine.ready = true;
      engine.waiting = null;
      engine.name = message.engine.name;
      engine.elo = message.engine.elo;
      engine.lines = Math.max(1, Math.min(5, message.engine.lines));
      if (message.restarted) afterRestart();
      engine.problem = null;
      fillEngineSettings();
      // The first game begins before the engine has said what strengths it has.
      if (play.active && !play.moved.w && !play.moved.b && game.moves.length === 0) {
        readSettings();
        game.headers.White = play.user === 'w' ? 'You' : engineTitle();
        game.headers.Black = play.user === 'b' ? 'You' : engineTitle();
      }
      break;
    case 'crashed':
      engine.ready = false;
      engine.problem = message.message;
      showNotice(`The engine stopped and was restarted: ${message.message.replace(/; restarting it$/, '')}.`);
      break;
    case 'fatal':
      engine.ready = false;
      engine.problem = `${message.message}. Reload the page to try again.`;
      connection.giveUp = true;
      break;
    case 'error':
      if (current && message.id === current.id) {
        engine.problem = message.message;
        current = null;
      }
      break;
    case 'info':
      onInfo(message);
      return;
    case 'bestmove':
      onBestmove(message);
      return;
    default:
      return;
  }
  refresh();
}

// The engine was restarted: a search it was running is asked for again, and a game's engine
// clock is charged with the time that search had already taken.
function afterRestart() {
  if (current && current.kind === 'go' && clockRuns(turnAt(current.ply))) {
    const colour = turnAt(current.ply);
    play.clocks[colour] -= performance.now() - current.sentAt;
    play.turnStart = performance.now();
    if (play.clocks[colour] <= 0) flag(colour);
  }
  current = null;
}

function onInfo(message) {
  if (!current || message.id !== current.id || current.kind !== 'analyse') return;
  analysis.info = message;
  analysis.ply = current.ply;
  const best = message.lines.find((l) => l.multipv === 1);
  if (best) recordEval(current.ply, best.score, best.depth);
  renderAnalysis();
  renderArrow();
  renderEval();
  renderCurve();
}

function onBestmove(message) {
  if (!current || message.id !== current.id) return;
  const search = current;
  current = null;
  if (search.kind === 'evaluate') recordEval(search.ply, message.score, message.depth);
  if (search.kind === 'go' && !search.stopping && play.active && !play.over && search.ply === game.moves.length) {
    if (play.elo === null) recordEval(search.ply, message.score, message.depth);
    // The engine's time is the server's measure of its search, and what passed before it began.
    const colour = turnAt(search.ply);
    const spent = Math.max(0, search.sentAt - play.turnStart) + message.elapsed;
    if (clockRuns(colour) && spent > play.clocks[colour]) {
      flag(colour);
      return;
    }
    const atEnd = view === game.moves.length;
    pushMove(message.move);
    if (atEnd) view = game.moves.length;
    afterPlayMove(colour, spent);
  }
  refresh();
}

// ---- input on the board ----

function inputAllowed() {
  if (mode === 'play') return play.active && !play.over && view === game.moves.length && turnAt(view) === play.user;
  return true;
}

function onBoardInput(event) {
  switch (event.type) {
    case INPUT_EVENT_TYPE.moveInputStarted: {
      if (!inputAllowed()) return false;
      const piece = event.piece || board.getPiece(event.squareFrom);
      if (!piece || piece[0] !== turnAt(view)) return false;
      const moves = chessAt(view).moves({ square: event.squareFrom, verbose: true });
      board.addLegalMovesMarkers(moves);
      return moves.length > 0;
    }
    case INPUT_EVENT_TYPE.validateMoveInput: {
      board.removeLegalMovesMarkers();
      const moves = chessAt(view).moves({ square: event.squareFrom, verbose: true }).filter((m) => m.to === event.squareTo);
      if (moves.length === 0) return false;
      if (moves.some((m) => m.promotion)) {
        board.showPromotionDialog(event.squareTo, turnAt(view) === 'w' ? COLOR.white : COLOR.black, (result) => {
          if (result && result.type === PROMOTION_DIALOG_RESULT_TYPE.pieceSelected)
            userMove(event.squareFrom + event.squareTo + result.piece.charAt(1));
          else renderBoard();
        });
        return true;
      }
      userMove(event.squareFrom + event.squareTo);
      return true;
    }
    case INPUT_EVENT_TYPE.moveInputCanceled:
      board.removeLegalMovesMarkers();
      return undefined;
    case INPUT_EVENT_TYPE.moveInputFinished:
      if (event.legalMove) setTimeout(renderBoard);
      return undefined;
    default:
      return undefined;
  }
}

function userMove(uci) {
  if (!inputAllowed()) return;
  if (mode === 'play') {
    const colour = turnAt(game.moves.length);
    const elapsed = performance.now() - play.turnStart;
    if (clockRuns(colour) && elapsed >= play.clocks[colour]) {
      flag(colour);
      return;
    }
    pushMove(uci);
    view = game.moves.length;
    afterPlayMove(colour, elapsed);
  } else if (view < game.moves.length && game.moves[view].uci === uci) {
    view += 1;
  } else {
    truncate(view);
    pushMove(uci);
    view = game.moves.length;
  }
  showError('');
  setTimeout(refresh);
}

// ---- FEN and PGN ----

function showError(text) {
  $('io-error').textContent = text;
}

function loadFen() {
  const parsed = parseFen($('fen').value);
  if (parsed.error) return showError(parsed.error);
  leaveGame();
  showNotice('');
  setGame(parsed.fen, []);
  view = 0;
  orientation = turnAt(0);
  showError('');
  $('fen').blur();
  refresh();
}

function loadPgn() {
  const parsed = parsePgn($('pgn').value);
  if (parsed.error) return showError(parsed.error);
  leaveGame();
  showNotice('');
  const headers = { ...parsed.headers };
  delete headers.FEN;
  delete headers.SetUp;
  setGame(parsed.fen, parsed.moves, headers);
  view = game.moves.length;
  orientation = 'w';
  showError('');
  $('pgn').blur();
  refresh();
}

// Loading a position ends a game in progress and turns to analysis.
function leaveGame() {
  play.active = false;
  play.over = null;
  setMode('analyse');
}

function gamePgn() {
  const chess = chessAt(game.moves.length);
  for (const [key, value] of Object.entries(game.headers)) if (value !== undefined) chess.setHeader(key, String(value));
  if (mode === 'play' && play.over) chess.setHeader('Result', play.over.result);
  return chess.pgn({ maxWidth: 80 });
}

// ---- drawing ----

function setMode(next) {
  mode = next;
  if (mode === 'play') analysis.running = false;
  $('tab-play').setAttribute('aria-selected', String(mode === 'play'));
  $('tab-analyse').setAttribute('aria-selected', String(mode === 'analyse'));
  $('play-panel').hidden = mode !== 'play';
  $('analyse-panel').hidden = mode !== 'analyse';
}

// The choices of the last visit, kept by the browser (nothing is stored on the server).
const Remembered = ['colour', 'strength', 'time-control', 'lines'];
function remembered(id) {
  try {
    return localStorage.getItem(`kestrelon.${id}`);
  } catch {
    return null;
  }
}

function remember(id) {
  try {
    localStorage.setItem(`kestrelon.${id}`, $(id).value);
  } catch {
    // a browser that keeps nothing keeps nothing
  }
}

function restoreChoices() {
  for (const id of ['colour', 'time-control']) {
    const value = remembered(id);
    if (value && [...$(id).options].some((o) => o.value === value)) $(id).value = value;
  }
  const lines = Number(remembered('lines'));
  if (Number.isInteger(lines) && lines >= 1 && lines <= 5) analysis.lines = lines;
}

function fillEngineSettings() {
  $('engine-name').textContent = engine.name;
  const strength = $('strength');
  const chosen = strength.options.length > 1 ? strength.value : remembered('strength') || 'full';
  strength.replaceChildren(new Option('Full strength', 'full'));
  if (engine.elo) {
    const { min, max } = engine.elo;
    const step = max - min > 1200 ? 200 : 100;
    const levels = [min];
    for (let v = Math.ceil((min + 1) / step) * step; v < max; v += step) levels.push(v);
    if (max > min) levels.push(max);
    for (const level of levels) strength.add(new Option(`Elo ${level}`, String(level)));
  }
  strength.value = [...strength.options].some((o) => o.value === chosen) ? chosen : 'full';
  strength.disabled = !engine.elo;
  $('strength-note').hidden = Boolean(engine.elo);
  $('strength-note').textContent = 'This engine has no strength setting (UCI_Elo): it plays at full strength.';
  const lines = $('lines');
  lines.replaceChildren();
  for (let n = 1; n <= engine.lines; n++) lines.add(new Option(String(n), String(n)));
  analysis.lines = Math.min(analysis.lines, engine.lines);
  lines.value = String(analysis.lines);
  lines.disabled = engine.lines === 1;
  lines.title = engine.lines === 1 ? 'This engine shows one line only (no MultiPV option)' : '';
}

function renderBoard() {
  const fen = fenAt(view);
  if (board.getOrientation() !== orientation) board.setOrientation(orientation === 'w' ? COLOR.white : COLOR.black);
  if (board.getPosition() !== fen.split(' ')[0]) board.setPosition(fen, true);
  board.removeMarkers(MARKER_TYPE.square);
  if (view > 0) {
    const last = game.moves[view - 1].uci;
    board.addMarker(MARKER_TYPE.square, last.slice(0, 2));
    board.addMarker(MARKER_TYPE.square, last.slice(2, 4));
  }
  renderArrow();
}

// The first move of the best line, while analysis runs on the position shown.
function renderArrow() {
  board.removeArrows();
  const info = mode === 'analyse' && analysis.running && analysis.info && analysis.ply === view ? analysis.info : null;
  const best = info && info.lines.find((l) => l.multipv === 1);
  if (best) board.addArrow(ARROW_TYPE.info, best.pv[0].slice(0, 2), best.pv[0].slice(2, 4));
}

function renderMoves() {
  const box = $('moves');
  box.replaceChildren();
  const startTurn = turnAt(0);
  const startNumber = Number(game.startFen.split(' ')[5]) || 1;
  game.moves.forEach((move, i) => {
    const white = (startTurn === 'w') === (i % 2 === 0);
    const number = startNumber + Math.floor((i + (startTurn === 'b' ? 1 : 0)) / 2);
    if (white || i === 0) {
      const label = document.createElement('span');
      label.className = 'number';
      label.textContent = white ? `${number}.` : `${number}...`;
      box.append(label);
    }
    const span = document.createElement('span');
    span.className = 'move' + (i + 1 === view ? ' current' : '');
    span.dataset.ply = String(i + 1);
    span.textContent = move.san;
    box.append(span, ' ');
  });
  const over = mode === 'play' && play.over ? play.over.result : null;
  if (over) {
    const result = document.createElement('span');
    result.className = 'result';
    result.textContent = over;
    box.append(result);
  }
  const shown = box.querySelector('.current');
  if (shown) shown.scrollIntoView({ block: 'nearest' });
}

function viewScore() {
  const info = mode === 'analyse' && analysis.info && analysis.ply === view && current && current.kind === 'analyse' ? analysis.info : null;
  const best = info && info.lines.find((l) => l.multipv === 1);
  if (best) return best.score;
  if (view === 0) return null;
  return game.evals[view] ? game.evals[view].score : null;
}

function renderEval() {
  const score = viewScore();
  const bar = $('eval-bar');
  bar.classList.toggle('flipped', orientation === 'b');
  const share = (whiteChance(score) + 1) / 2;
  $('eval-fill').style.height = `${(score ? share : 0.5) * 100}%`;
  $('eval-text').textContent = score ? scoreText(score) : '';
}

let curve = null;
function renderCurve() {
  curve = drawCurve($('curve'), game.evals, game.moves.length, view);
}

function sanLine(ply, pv) {
  const chess = new Chess(fenAt(ply));
  const parts = [];
  let number = Number(fenAt(ply).split(' ')[5]) || 1;
  for (const [i, uci] of pv.slice(0, 16).entries()) {
    const turn = chess.turn();
    let move;
    try {
      move = chess.move({ from: uci.slice(0, 2), to: uci.slice(2, 4), promotion: uci[4] });
    } catch {
      break;
    }
    if (turn === 'w') parts.push(`${number}. ${move.san}`);
    else parts.push(i === 0 ? `${number}... ${move.san}` : move.san);
    if (turn === 'b') number += 1;
  }
  return parts.join(' ');
}

function renderAnalysis() {
  $('analyse-toggle').textContent = analysis.running ? 'Stop analysis' : 'Start analysis';
  const info = analysis.running && analysis.info && analysis.ply === view ? analysis.info : null;
  $('stat-depth').textContent = info ? String(info.depth) : '–';
  $('stat-nodes').textContent = info ? info.nodes.toLocaleString('en-US') : '–';
  $('stat-nps').textContent = info && info.nps ? info.nps.toLocaleString('en-US') : '–';
  const list = $('pv-lines');
  list.replaceChildren();
  if (!info) {
    if (analysis.running) {
      const item = document.createElement('li');
      let missing = 0;
      for (let ply = 1; ply <= game.moves.length; ply++) if (!game.evals[ply]) missing += 1;
      const chess = chessAt(view);
      if (chess.moves().length === 0) item.textContent = `${outcome(chess).reason}: nothing to analyse`;
      else if (missing > 0) item.textContent = `filling the curve first (${missing} to go)…`;
      else item.textContent = 'thinking…';
      list.append(item);
    }
    return;
  }
  for (const line of info.lines) {
    const item = document.createElement('li');
    item.className = 'pv-line';
    const score = document.createElement('span');
    score.className = 'score';
    score.textContent = scoreText(line.score);
    const pv = document.createElement('span');
    pv.className = 'pv';
    pv.textContent = sanLine(view, line.pv);
    item.append(score, pv);
    list.append(item);
  }
}

function renderClocks() {
  const shown = mode === 'play' && play.active && play.control.kind === 'clock';
  const top = orientation === 'w' ? 'b' : 'w';
  for (const [id, colour] of [['clock-top', top], ['clock-bottom', orientation]]) {
    const clock = $(id);
    clock.hidden = !shown;
    if (!shown) continue;
    const left = clockLeft(colour);
    const who = colour === play.user ? 'You' : EngineLabel;
    clock.innerHTML = '';
    const label = document.createElement('span');
    label.className = 'who';
    label.textContent = `${who} (${ColourName[colour]})`;
    clock.append(label, formatClock(left));
    clock.classList.toggle('running', !play.over && turnAt(game.moves.length) === colour);
    clock.classList.toggle('low', left < LowClockMs);
  }
}

let notice = '';
let noticeTimer = null;
// A line for the status that gives way to the usual one after a while, or at the next game or
// position loaded.
function showNotice(text) {
  notice = text;
  clearTimeout(noticeTimer);
  if (!text) return;
  noticeTimer = setTimeout(() => {
    notice = '';
    renderStatus();
  }, 10000);
}

function statusText() {
  if (engine.ready && notice) return { text: notice, kind: 'problem' };
  if (engine.waiting) return { text: `All engines are in use: this page is number ${engine.waiting} in the queue.`, kind: 'problem' };
  if (engine.problem) return { text: engine.problem, kind: 'problem' };
  if (!engine.ready) return { text: 'Starting the engine…', kind: '' };
  if (mode === 'play') {
    if (!play.active) return { text: 'Choose your colour, strength and time, then New game.', kind: '' };
    if (play.over) {
      const { result, reason } = play.over;
      const headline = result === '1-0' ? 'White wins' : result === '0-1' ? 'Black wins' : 'Draw';
      return { text: `${headline}: ${reason} (${result})`, kind: 'over' };
    }
    if (turnAt(game.moves.length) === play.user)
      return { text: view === game.moves.length ? 'Your move.' : 'Your move (go to the last move to play it).', kind: '' };
    return { text: `${EngineLabel} is thinking…`, kind: '' };
  }
  const end = outcome(chessAt(view));
  if (end) return { text: `${end.reason} (${end.result})`, kind: 'over' };
  return { text: `${ColourName[turnAt(view)]} to move.`, kind: '' };
}

function renderStatus() {
  const { text, kind } = statusText();
  const status = $('status');
  status.textContent = text;
  status.className = kind;
  const connection = $('connection');
  connection.textContent = engine.ready ? 'engine ready' : connectionOpen ? 'waiting for the engine' : 'not connected';
  connection.classList.toggle('bad', !connectionOpen);
}

function renderButtons() {
  $('take-back').disabled = !(play.active && !(play.over && play.over.final) && game.moves.some((_, i) => turnAt(i) === play.user));
  $('resign').disabled = !(play.active && !play.over);
  $('go-start').disabled = view === 0;
  $('go-back').disabled = view === 0;
  $('go-forward').disabled = view === game.moves.length;
  $('go-end').disabled = view === game.moves.length;
}

function renderIo() {
  if (document.activeElement !== $('fen')) $('fen').value = fenAt(view);
  if (document.activeElement !== $('pgn')) $('pgn').value = gamePgn();
}

function refresh() {
  sync();
  renderBoard();
  renderMoves();
  renderEval();
  renderCurve();
  renderAnalysis();
  renderClocks();
  renderStatus();
  renderButtons();
  renderIo();
}

function goTo(ply) {
  view = Math.max(0, Math.min(game.moves.length, ply));
  refresh();
}

// ---- start ----

const board = new Chessboard($('board'), {
  position: StartFen,
  assetsUrl: '/vendor/cm-chessboard/assets/',
  style: { pieces: { file: 'pieces/staunty.svg' }, animationDuration: 200 },
  extensions: [{ class: Markers, props: { autoMarkers: MARKER_TYPE.frame } }, { class: Arrows }, { class: PromotionDialog }],
});
board.enableMoveInput(onBoardInput);

let connectionOpen = false;
const connection = new Connection(onMessage, (state) => {
  connectionOpen = state === 'open';
  if (!connectionOpen) {
    engine.ready = false;
    current = null;
  }
  refresh();
});

$('tab-play').addEventListener('click', () => {
  setMode('play');
  refresh();
});
// Analysis during a game leaves the game where it stands, unfinished; Play from here resumes it.
$('tab-analyse').addEventListener('click', () => {
  if (mode === 'play' && play.active && !play.over) {
    play.active = false;
    showNotice('The game was left unfinished: Play from here goes on from the position shown.');
  }
  setMode('analyse');
  refresh();
});
$('new-game').addEventListener('click', () => startGame(null));
$('play-from-here').addEventListener('click', () => startGame(view));
$('take-back').addEventListener('click', takeBack);
$('resign').addEventListener('click', resign);
$('analyse-toggle').addEventListener('click', () => {
  analysis.running = !analysis.running;
  analysis.info = null;
  refresh();
});
for (const id of Remembered) $(id).addEventListener('change', () => remember(id));
$('lines').addEventListener('change', () => {
  analysis.lines = Number($('lines').value);
  analysis.info = null;
  refresh();
});
$('flip').addEventListener('click', () => {
  orientation = orientation === 'w' ? 'b' : 'w';
  refresh();
});
$('go-start').addEventListener('click', () => goTo(0));
$('go-back').addEventListener('click', () => goTo(view - 1));
$('go-forward').addEventListener('click', () => goTo(view + 1));
$('go-end').addEventListener('click', () => goTo(game.moves.length));
$('moves').addEventListener('click', (event) => {
  const ply = event.target.dataset && event.target.dataset.ply;
  if (ply) goTo(Number(ply));
});
$('curve').addEventListener('click', (event) => {
  const ply = curve && curve.pickPly(event.clientX);
  if (ply) goTo(ply);
});
$('load-fen').addEventListener('click', loadFen);
$('fen').addEventListener('keydown', (event) => {
  if (event.key === 'Enter') loadFen();
});
$('load-pgn').addEventListener('click', loadPgn);
$('copy-pgn').addEventListener('click', () => {
  navigator.clipboard?.writeText(gamePgn()).catch(() => {});
});
document.addEventListener('keydown', (event) => {
  if (event.target.closest && event.target.closest('input, textarea, select')) return;
  const moves = { ArrowLeft: view - 1, ArrowRight: view + 1, Home: 0, End: game.moves.length };
  if (event.key in moves) {
    event.preventDefault();
    goTo(moves[event.key]);
  }
});
window.addEventListener('resize', renderCurve);
setInterval(tick, 100);

restoreChoices();
connection.connect();
startGame(null);
