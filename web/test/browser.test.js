// The page in a real browser: headless Chromium (the one on PATH, or CHROMIUM) driven by
// playwright-core, against the server and the real engine. It plays and takes back, analyses,
// loads FENs and PGNs good and bad, follows the curve, and ends a game by mate; screenshots of
// the play and the analysis go to build/web (or SCREENSHOT_DIR) for a person to look at.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { chromium } from 'playwright-core';
import { Chess } from 'chess.js';
import { startServer, childPids, until, WebDir } from './helpers.js';

const ShotDir = path.resolve(process.env.SCREENSHOT_DIR || path.join(WebDir, '..', 'build', 'web'));
const StartBoard = 'rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR';
const Score = /^([+-]\d+\.\d\d|0\.00|#-?\d+)$/;

function findChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const dir of (process.env.PATH || '').split(path.delimiter))
    for (const name of ['chromium', 'chromium-browser', 'google-chrome'])
      if (dir && fs.existsSync(path.join(dir, name))) return path.join(dir, name);
  if (fs.existsSync('/usr/bin/chromium')) return '/usr/bin/chromium';
  throw new Error('no Chromium found on PATH or in CHROMIUM (Debian: apt-get install chromium)');
}

// square -> piece ("wp", "bk", ...) of a FEN's board.
function piecesOf(fen) {
  const pieces = {};
  const chess = new Chess(fen.includes(' ') ? fen : `${fen} w - - 0 1`);
  for (const row of chess.board()) for (const p of row) if (p) pieces[p.square] = p.color + p.type;
  return pieces;
}

let server;
let browser;
let page;
const problems = [];

async function boardPieces() {
  return page.$$eval('#board g[data-piece][data-square]', (groups) =>
    Object.fromEntries(groups.map((g) => [g.dataset.square, g.dataset.piece])),
  );
}

// Waits until the board shows the position of a FEN (its pieces, whatever the side to move).
async function boardShows(fen, ms = 5000) {
  const want = piecesOf(fen);
  const end = Date.now() + ms;
  let seen;
  while (Date.now() < end) {
    seen = await boardPieces();
    if (JSON.stringify(Object.entries(seen).sort()) === JSON.stringify(Object.entries(want).sort())) return;
    await page.waitForTimeout(50);
  }
  assert.deepEqual(seen, want, `the board does not show ${fen}`);
}

async function center(square) {
  const box = await page.locator(`#board [data-square="${square}"]`).first().boundingBox();
  return [box.x + box.width / 2, box.y + box.height / 2];
}

async function drag(from, to) {
  const [x1, y1] = await center(from);
  const [x2, y2] = await center(to);
  await page.mouse.move(x1, y1);
  await page.mouse.down();
  await page.mouse.move(x2, y2, { steps: 10 });
  await page.mouse.up();
}

async function clickMove(from, to) {
  await page.mouse.click(...(await center(from)));
  await page.mouse.click(...(await center(to)));
}

const moveCount = () => page.locator('#moves .move').count();
const text = (selector) => page.locator(selector).textContent();

before(async () => {
  server = await startServer({ UCI_LOG: '1' });
  browser = await chromium.launch({
    executablePath: findChromium(),
    args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  });
  page = await browser.newPage({ viewport: { width: 1200, height: 900 } });
  page.on('pageerror', (err) => problems.push(`page error: ${err.message}`));
  page.on('console', (message) => {
    if (message.type() === 'error') problems.push(`console: ${message.text()}`);
  });
  await page.goto(server.url);
  await page.waitForFunction(() => document.querySelector('#connection').textContent === 'engine ready', null, { timeout: 15000 });
  fs.mkdirSync(ShotDir, { recursive: true });
});

after(async () => {
  if (browser) await browser.close();
  if (server) await server.stop();
});

test('1. e4 by dragging, and the engine answers on the board, at the strength chosen', async () => {
  // The levels come from the range the engine announced.
  const levels = await page.locator('#strength option').allTextContents();
  assert.equal(levels[0], 'Full strength');
  assert.ok(levels.length >= 3, `Elo levels: ${levels}`);
  assert.ok(levels.slice(1).every((l) => /^Elo \d+$/.test(l)));
  const elo = levels[2].slice(4);
  await page.selectOption('#strength', elo);
  await page.selectOption('#colour', 'w');
  await page.selectOption('#time-control', 'clock:60:0');
  await page.click('#new-game');
  await boardShows(StartBoard);
  await drag('e2', 'e4');
  const afterE4 = 'rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR';
  await page.waitForFunction(() => document.querySelectorAll('#moves .move').length >= 1);
  assert.equal(await page.locator('#moves .move').first().textContent(), 'e4');
  await page.waitForFunction(() => document.querySelectorAll('#moves .move').length === 2, null, { timeout: 15000 });
  const fen = await page.inputValue('#fen');
  assert.equal(fen.split(' ')[1], 'w', 'white to move after the reply');
  await boardShows(fen);
  assert.notDeepEqual(piecesOf(fen), piecesOf(afterE4), 'a black piece has moved');
  assert.equal(await page.locator('#moves .move').first().textContent(), 'e4');
  assert.equal(await text('#status'), 'Your move.');
  assert.ok(server.sent().some((l) => l.line === `setoption name UCI_Elo value ${elo}`), 'the engine was told the level');
  assert.match(await page.inputValue('#pgn'), new RegExp(`\\[Black "Kestrelon.* \\(Elo ${elo}\\)"\\]`));
});

test('take back, then a move by clicking, answered too', async () => {
  await page.click('#take-back');
  await page.waitForFunction(() => document.querySelectorAll('#moves .move').length === 0);
  await boardShows(StartBoard);
  await clickMove('d2', 'd4');
  await page.waitForFunction(() => document.querySelectorAll('#moves .move').length === 2, null, { timeout: 15000 });
  await boardShows(await page.inputValue('#fen'));
  assert.equal(await page.locator('#moves .move').first().textContent(), 'd4');
  // Both clocks show, the engine's charged for its move.
  assert.match(await text('#clock-top'), /Kestrelon \(Black\)\d+:\d\d/);
  assert.match(await text('#clock-bottom'), /You \(White\)\d+:\d\d/);
  await page.waitForFunction(() => document.querySelectorAll('#curve circle.point').length === 2, null, { timeout: 10000 });
  await page.screenshot({ path: path.join(ShotDir, 'play.png') });
});

test('clicking a move of the game shows that position', async () => {
  await page.locator('#moves .move').first().click();
  const afterD4 = 'rnbqkbnr/pppppppp/8/8/3P4/8/PPP1PPPP/RNBQKBNR b KQkq - 0 1';
  assert.equal(await page.inputValue('#fen'), afterD4);
  await boardShows(afterD4);
  await page.click('#go-end');
  assert.equal(await page.locator('#moves .move.current').count(), 1);
  assert.equal(await page.locator('#moves .move').nth(1).getAttribute('class'), 'move current');
});

test('analysis shows its lines with scores, depth, nodes and speed', async () => {
  await page.click('#tab-analyse');
  assert.equal(await page.locator('#lines option').count(), 5, 'one to five lines');
  const lines = 3;
  await page.selectOption('#lines', String(lines));
  await page.click('#analyse-toggle');
  await page.waitForFunction(
    (n) => document.querySelectorAll('#pv-lines li.pv-line').length === n && Number(document.querySelector('#stat-depth').textContent) >= 8,
    lines,
    { timeout: 20000 },
  );
  const scores = await page.locator('#pv-lines .score').allTextContents();
  assert.equal(scores.length, lines);
  for (const score of scores) assert.match(score, Score);
  const firsts = (await page.locator('#pv-lines .pv').allTextContents()).map((pv) => pv.split(' ').slice(0, 2).join(' '));
  assert.equal(new Set(firsts).size, lines, `the lines begin with different moves: ${firsts}`);
  assert.ok(Number((await text('#stat-nodes')).replaceAll(',', '')) > 0);
  await page.waitForFunction(() => /^\d[\d,]*$/.test(document.querySelector('#stat-nps').textContent), null, { timeout: 10000 });
  assert.ok((await page.locator('#board .arrow').count()) >= 1, 'the best move has its arrow');
  assert.notEqual(await text('#eval-text'), '');
  // The engine dies mid-analysis: the page says so, and the analysis comes back on its own.
  const [engine] = childPids(server.pid);
  process.kill(engine, 'SIGKILL');
  await page.waitForFunction(() => document.querySelector('#status').textContent.startsWith('The engine stopped and was restarted'));
  assert.match(await text('#status'), /was ended by SIGKILL/);
  await until(() => childPids(server.pid).some((p) => p !== engine), 5000, 'a new engine');
  await page.waitForFunction((n) => document.querySelectorAll('#pv-lines li.pv-line').length === n, lines, { timeout: 10000 });
  await page.click('#analyse-toggle');
  assert.equal(await page.locator('#pv-lines li').count(), 0);
});

test('a FEN or PGN that does not parse is named, and the board stays as it was', async () => {
  const before = await boardPieces();
  const cases = [
    ['#fen', '#load-fen', '8/8/8/8/8/8/8/K7 w - - 0 1', 'Invalid FEN: missing black king'],
    ['#fen', '#load-fen', 'k7/8/8/8/8/8/8/RK6 w - - 0 1', "Invalid FEN: black is in check but it is white's move"],
    ['#pgn', '#load-pgn', '1. e4 e5 2. Qxx', 'Invalid PGN: illegal move: Qxx'],
  ];
  for (const [field, button, input, message] of cases) {
    await page.fill(field, input);
    await page.click(button);
    assert.equal(await text('#io-error'), message);
    assert.deepEqual(await boardPieces(), before);
  }
  const fen = 'r1bqkbnr/pppp1ppp/2n5/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R b KQkq - 3 3';
  await page.fill('#fen', fen);
  await page.click('#load-fen');
  await boardShows(fen);
  assert.equal(await text('#io-error'), '');
  assert.equal(await page.inputValue('#fen'), fen);
});

test('a pawn that reaches the last rank becomes the piece chosen', async () => {
  await page.fill('#fen', '8/4P3/8/8/8/8/8/K6k w - - 0 1');
  await page.click('#load-fen');
  await boardShows('8/4P3/8/8/8/8/8/K6k w - - 0 1');
  await drag('e7', 'e8');
  const knight = page.locator('.promotion-dialog-group [data-piece="wn"]').first();
  await knight.waitFor({ state: 'visible' });
  await knight.click({ force: true });
  await boardShows('4N3/8/8/8/8/8/8/K6k b - - 0 1');
  assert.equal(await page.locator('#moves .move').first().textContent(), 'e8=N');
});

test('a loaded PGN gets a point of the curve per move', async () => {
  const pgn = '[White "A"]\n[Black "B"]\n\n1. e4 c5 2. Nf3 d6 3. d4 cxd4 4. Nxd4 Nf6 5. Nc3 a6 6. Be3 e5 *';
  await page.fill('#pgn', pgn);
  await page.click('#load-pgn');
  assert.equal(await moveCount(), 12);
  await page.waitForFunction(() => document.querySelectorAll('#curve circle.point').length === 12, null, { timeout: 30000 });
  const plies = await page.locator('#curve circle.point').evaluateAll((dots) => dots.map((d) => Number(d.dataset.ply)));
  assert.deepEqual(plies, [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12]);
  // Clicking a point goes to that position.
  await page.locator('#curve circle.point[data-ply="4"]').click({ force: true });
  assert.equal(await page.locator('#moves .move.current').textContent(), 'd6');
  assert.match(await page.inputValue('#pgn'), /\[White "A"\][\s\S]*1\. e4 c5 2\. Nf3 d6 3\. d4 cxd4/);
  // The analysis of that position, with the game's curve, for a person to look at.
  await page.locator('#moves .move[data-ply="12"]').click();
  await page.click('#analyse-toggle');
  await page.waitForFunction(
    () => document.querySelectorAll('#pv-lines li.pv-line').length === 3 && Number(document.querySelector('#stat-depth').textContent) >= 10,
    null,
    { timeout: 20000 },
  );
  await page.screenshot({ path: path.join(ShotDir, 'analysis.png') });
  await page.click('#analyse-toggle');
});

test('a game played to mate ends with the result shown plainly', async () => {
  await page.fill('#fen', '6k1/5ppp/8/8/8/8/5PPP/R5K1 w - - 0 1');
  await page.click('#load-fen');
  await page.click('#tab-play');
  await page.selectOption('#colour', 'w');
  await page.selectOption('#time-control', 'move:1000');
  await page.click('#tab-analyse');
  await page.click('#play-from-here');
  await boardShows('6k1/5ppp/8/8/8/8/5PPP/R5K1 w - - 0 1');
  await page.waitForFunction(() => document.querySelector('#status').textContent === 'Your move.');
  await clickMove('a1', 'a8');
  await page.waitForFunction(() => document.querySelector('#status').textContent.startsWith('White wins'));
  assert.equal(await text('#status'), 'White wins: Black is checkmated (1-0)');
  assert.equal(await text('#moves .result'), '1-0');
  assert.match(await page.inputValue('#pgn'), /1\. Ra8# 1-0/);
});

test('nothing went wrong in the page', () => {
  assert.deepEqual(problems, []);
});
