// The server with the real engine: its files, the page's messages read strictly, searches that
// replace each other, pages that leave mid-search, the limit of engines, and engines that crash
// or hang.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import http from 'node:http';
import { Chess } from 'chess.js';
import { startServer, childPids, alive, until, Page } from './helpers.js';
import { StartFen } from '../public/rules.js';

const AfterE4 = ['e2e4'];
const ItalianFen = 'r1bqkbnr/pppp1ppp/2n5/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R b KQkq - 3 3';

function legal(fen, moves, move) {
  const chess = new Chess(fen);
  for (const m of moves) chess.move(m);
  try {
    return Boolean(chess.move({ from: move.slice(0, 2), to: move.slice(2, 4), promotion: move[4] }));
  } catch {
    return false;
  }
}

function get(port, path, headers = {}, method = 'GET') {
  return new Promise((resolve, reject) => {
    const req = http.request({ host: '127.0.0.1', port, path, method, headers }, (res) => {
      let body = '';
      res.on('data', (c) => (body += c));
      res.on('end', () => resolve({ status: res.statusCode, headers: res.headers, body }));
    });
    req.on('error', reject);
    req.end();
  });
}

let server;
before(async () => {
  server = await startServer({ MAX_ENGINES: '3', UCI_LOG: '1' });
});
after(async () => {
  await server.stop();
});

// A page with its engine ready, and the pid of that engine (the server's one new child).
async function openPage() {
  const before = childPids(server.pid);
  const page = new Page(server.url);
  const ready = await page.ready();
  const pid = await until(() => childPids(server.pid).find((p) => !before.includes(p)), 5000, 'an engine process');
  return { page, ready, pid };
}

test('the page and its packages are served, and nothing else', async () => {
  const index = await get(server.port, '/');
  assert.equal(index.status, 200);
  assert.match(index.headers['content-type'], /^text\/html/);
  assert.match(index.headers['content-security-policy'], /script-src 'self' 'sha256-[A-Za-z0-9+/=]+'/);
  for (const path of ['/app.js', '/rules.js', '/vendor/chess.js', '/vendor/cm-chessboard/src/Chessboard.js', '/vendor/cm-chessboard/assets/pieces/staunty.svg'])
    assert.equal((await get(server.port, path)).status, 200, path);
  const refused = [
    '/../package.json',
    '/%2e%2e/package.json',
    '/..%2fserver.js',
    '/vendor/../server.js',
    '/server.js',
    '/package.json',
    '/server/session.js',
    '/node_modules/ws/package.json',
    '/vendor/cm-chessboard/package.json',
    '/vendor/cm-chessboard/assets/chessboard.scss',
    '//etc/passwd',
    '/app.js/',
  ];
  for (const path of refused) assert.equal((await get(server.port, path)).status, 404, path);
  assert.equal((await get(server.port, '/', {}, 'POST')).status, 405);
  // A name that another site could point at this machine is not served.
  assert.equal((await get(server.port, '/', { Host: `evil.example:${server.port}` })).status, 403);
  assert.equal((await get(server.port, '/', { Host: `localhost:${server.port}` })).status, 200);
  // Nor does a page of another origin get an engine.
  const foreign = new Page(server.url, { origin: 'http://evil.example' });
  await assert.rejects(foreign.opened, /refused: 403/);
  const elsewhere = new Page(server.url.replace(/\/$/, '/other/'));
  await assert.rejects(elsewhere.opened, /refused: 403/);
});

test('malformed messages are answered with the fault, and the engine goes on', async () => {
  const { page, ready, pid } = await openPage();
  assert.match(ready.engine.name, /Kestrelon/);
  const go = (fields) => JSON.stringify({ type: 'go', id: 1, fen: StartFen, moves: [], limit: { movetime: 100 }, elo: null, ...fields });
  const cases = [
    ['not json', 'one JSON object'],
    ['[1, 2]', 'one JSON object'],
    ['null', 'one JSON object'],
    ['{"type": "launch"}', 'unknown message type "launch"'],
    ['{"id": 1}', 'unknown message type'],
    ['{"type": "stop", "now": true}', 'exactly the fields type'],
    ['{"type": "go", "id": 1}', 'exactly the fields type, id, fen, moves, limit, elo'],
    [go({ id: '7' }), 'id must be a whole number'],
    [go({ id: -1 }), 'id must be a whole number'],
    [go({ id: 1.5 }), 'id must be a whole number'],
    [go({ fen: 17 }), 'fen must be text'],
    [go({ moves: 'e2e4' }), 'the moves are not a list'],
    [go({ moves: ['e2e4\nquit'] }), 'move 1 is not a move in coordinate notation'],
    [go({ moves: ['e2e4', 'e2e4'] }), 'move 2 (e2e4) is not legal'],
    [go({ limit: { movetime: 0 } }), 'limit.movetime must be a whole number'],
    [go({ limit: { movetime: '100' } }), 'limit.movetime must be a whole number'],
    [go({ limit: { wtime: 1000 } }), 'limit must be { movetime } or { wtime, btime, winc, binc }'],
    [go({ limit: { wtime: 1000, btime: 1000, winc: -1, binc: 0 } }), 'limit.winc must be a whole number'],
    [go({ limit: [] }), 'limit must be an object'],
    [go({ elo: 1 }), 'elo must be'],
    [go({ elo: 'full' }), 'elo must be'],
    [JSON.stringify({ type: 'analyse', id: 2, fen: StartFen, moves: [], lines: 0 }), 'lines must be a whole number from 1'],
    [JSON.stringify({ type: 'analyse', id: 2, fen: StartFen, moves: [], lines: 6 }), 'lines must be a whole number from 1'],
    [JSON.stringify({ type: 'evaluate', id: 3, fen: '6k1/5ppp/8/8/8/8/5PPP/R5K1 w - - 0 1', moves: ['a1a8'] }), 'no legal moves: Black is checkmated'],
  ];
  for (const [text, fault] of cases) {
    page.send(text);
    const answer = await page.type('error', 5000);
    assert.ok(answer.message.includes(fault), `${text}: "${answer.message}" does not say "${fault}"`);
  }
  page.ws.send(Buffer.from('{"type":"stop"}'), { binary: true });
  assert.match((await page.type('error', 5000)).message, /must be text/);
  // After all that the same engine answers a real request.
  page.send({ type: 'evaluate', id: 9, fen: StartFen, moves: AfterE4 });
  const best = await page.type('bestmove', 10000);
  assert.equal(best.id, 9);
  assert.ok(legal(StartFen, AfterE4, best.move), best.move);
  assert.ok(best.score && ('cp' in best.score || 'mate' in best.score));
  assert.ok(alive(pid));
  assert.deepEqual(
    server.sent().filter((l) => l.pid === pid && !l.line.startsWith('setoption')).map((l) => l.line.split(' ')[0]),
    ['uci', 'isready', 'position', 'isready', 'go'],
    'the engine was told nothing before the one good request',
  );
  // A message over the size limit closes the page.
  page.send(JSON.stringify({ type: 'stop', pad: 'x'.repeat(70 * 1024) }));
  await until(() => page.closed, 5000, 'the page to be closed');
  assert.equal(page.closed.code, 1009);
  await until(() => !alive(pid), 5000, 'its engine to end');
});

test('bad FENs are refused with what is wrong, and never reach the engine', async () => {
  const { page, pid } = await openPage();
  const cases = [
    ['startpos', 'Invalid FEN'],
    [`${StartFen} moves e2e4`, 'six space-delimited fields'],
    [`${StartFen}\nquit`, 'six space-delimited fields'],
    ['8/8/8/8/8/8/8/K7 w - - 0 1', 'missing black king'],
    ['k7/8/8/8/8/8/8/RK6 w - - 0 1', "black is in check but it is white's move"],
    ['k7/8/8/8/8/NNNNNNNN/PPPPPPPP/K7 w - - 0 1', 'more than 16 white pieces'],
    ['kP6/8/8/8/8/8/8/K7 w - - 0 1', 'edge rows'],
  ];
  for (const [fen, fault] of cases) {
    page.send({ type: 'analyse', id: 5, fen, moves: [], lines: 1 });
    const answer = await page.type('error', 5000);
    assert.equal(answer.id, 5);
    assert.ok(answer.message.includes(fault), `${JSON.stringify(fen)}: "${answer.message}" does not say "${fault}"`);
  }
  // Castling rights without their rooks are dropped before the engine sees the FEN, and a FEN
  // of four fields gets its counters.
  page.send({ type: 'evaluate', id: 6, fen: '4k3/8/8/8/8/8/8/4K3 w KQkq -', moves: [] });
  const best = await page.type('bestmove', 10000);
  assert.ok(legal('4k3/8/8/8/8/8/8/4K3 w - - 0 1', [], best.move), best.move);
  assert.ok(alive(pid));
  const positions = server.sent().filter((l) => l.pid === pid && l.line.startsWith('position'));
  assert.deepEqual(positions.map((l) => l.line), ['position fen 4k3/8/8/8/8/8/8/4K3 w - - 0 1']);
  await page.close();
});

test('a new request while the engine thinks stops that search before the next position', async () => {
  const page = new Page(server.url);
  await page.ready();
  // A long move search, then at once a search of another position.
  page.send({ type: 'go', id: 1, fen: StartFen, moves: [], limit: { movetime: 30000 }, elo: null });
  await new Promise((r) => setTimeout(r, 300));
  const sent = Date.now();
  page.send({ type: 'go', id: 2, fen: StartFen, moves: AfterE4, limit: { movetime: 300 }, elo: null });
  const first = await page.type('bestmove', 10000);
  assert.equal(first.id, 1, 'the first search answers first');
  assert.ok(Date.now() - sent < 10000, 'and it was stopped, not run to its 30 s');
  assert.ok(legal(StartFen, [], first.move), `${first.move} is a white move of the start position`);
  const second = await page.type('bestmove', 5000);
  assert.equal(second.id, 2);
  assert.ok(legal(StartFen, AfterE4, second.move), `${second.move} is a black move after 1. e4`);

  // Analysis of one position replaced by analysis of another: no line of the first comes after
  // the second began, and every line is legal in its own position.
  page.messages.length = 0;
  page.send({ type: 'analyse', id: 3, fen: StartFen, moves: [], lines: 1 });
  await page.type('info', 5000, (m) => m.id === 3);
  page.send({ type: 'analyse', id: 4, fen: ItalianFen, moves: [], lines: 1 });
  await page.type('info', 5000, (m) => m.id === 4 && m.depth >= 6);
  page.send({ type: 'stop' });
  const stopped = await page.type('bestmove', 5000, (m) => m.id === 4);
  assert.ok(legal(ItalianFen, [], stopped.move));
  await page.close();
});

test('every analysis line is legal in the position analysed, and stop ends it', async () => {
  const page = new Page(server.url);
  await page.ready();
  page.send({ type: 'analyse', id: 10, fen: StartFen, moves: [], lines: 1 });
  await new Promise((r) => setTimeout(r, 200));
  page.send({ type: 'analyse', id: 11, fen: ItalianFen, moves: [], lines: 1 });
  const infos = [];
  let last;
  for (;;) {
    last = await page.next((m) => m.type === 'info' || m.type === 'bestmove', 10000, 'analysis');
    if (last.type === 'bestmove') {
      assert.equal(last.id, 10, 'only the replaced search answers before stop');
      continue;
    }
    infos.push(last);
    if (last.id === 11 && last.depth >= 8) break;
  }
  page.send({ type: 'stop' });
  const best = await page.type('bestmove', 5000);
  assert.equal(best.id, 11);
  const firstOf11 = infos.findIndex((m) => m.id === 11);
  assert.ok(firstOf11 >= 0);
  assert.ok(infos.slice(firstOf11).every((m) => m.id === 11), 'no line of the replaced search after the new one');
  for (const info of infos) {
    const fen = info.id === 10 ? StartFen : ItalianFen;
    assert.ok(info.nodes > 0 && info.lines.length >= 1);
    for (const line of info.lines) {
      assert.ok('cp' in line.score || 'mate' in line.score);
      const chess = new Chess(fen);
      for (const m of line.pv) chess.move({ from: m.slice(0, 2), to: m.slice(2, 4), promotion: m[4] });
    }
  }
  // Black to move in the Italian: the score is turned to white's point of view.
  assert.equal(typeof infos.at(-1).lines[0].score.cp, 'number');
  await page.close();
});

test('analysis with several lines: one per rank, best first, each from a different move', async () => {
  const { page, ready, pid } = await openPage();
  assert.ok(ready.engine.lines >= 5, `the engine offers MultiPV up to ${ready.engine.lines}`);
  page.send({ type: 'analyse', id: 20, fen: ItalianFen, moves: [], lines: 3 });
  const info = await page.type('info', 20000, (m) => m.id === 20 && m.lines.length === 3 && m.lines.every((l) => l.depth >= 8));
  assert.deepEqual(info.lines.map((l) => l.multipv), [1, 2, 3]);
  assert.equal(new Set(info.lines.map((l) => l.pv[0])).size, 3, 'three different first moves');
  for (const line of info.lines) assert.ok(legal(ItalianFen, [], line.pv[0]));
  // Black is to move: white's view of the best line is the lowest of the three.
  const white = info.lines.map((l) => ('cp' in l.score ? l.score.cp : Math.sign(l.score.mate) * 100000));
  assert.ok(white[0] <= white[1] && white[1] <= white[2], `white's view, best line for black first: ${white}`);
  page.send({ type: 'stop' });
  await page.type('bestmove', 5000, (m) => m.id === 20);
  // A move search afterwards is back to one line; the option is set only when it changes.
  page.send({ type: 'go', id: 21, fen: ItalianFen, moves: [], limit: { movetime: 200 }, elo: null });
  await page.type('bestmove', 5000, (m) => m.id === 21);
  const options = server.sent().filter((l) => l.pid === pid && l.line.startsWith('setoption name MultiPV'));
  assert.deepEqual(options.map((l) => l.line), ['setoption name MultiPV value 3', 'setoption name MultiPV value 1']);
  await page.close();
});

test('the strength setting reaches the engine only as the options it announced', async () => {
  const { page, ready, pid } = await openPage();
  const handshake = server.sent().filter((l) => l.pid === pid && l.line.startsWith('setoption'));
  assert.deepEqual(handshake.map((l) => l.line), ['setoption name Move Overhead value 100']);
  const go = (id, elo) => ({ type: 'go', id, fen: StartFen, moves: [], limit: { movetime: 200 }, elo });
  if (!ready.engine.elo) {
    page.send(go(30, 1500));
    assert.match((await page.type('error', 5000)).message, /no strength setting \(UCI_Elo\): elo must be null/);
  } else {
    const { min, max } = ready.engine.elo;
    assert.ok(Number.isInteger(min) && Number.isInteger(max) && min < max);
    page.send(go(30, max + 1));
    assert.match((await page.type('error', 5000)).message, new RegExp(`elo must be null or a whole number from ${min} to ${max}`));
    page.send(go(31, min));
    assert.ok(legal(StartFen, [], (await page.type('bestmove', 10000)).move));
    page.send({ type: 'evaluate', id: 32, fen: StartFen, moves: [] });
    await page.type('bestmove', 10000);
    const options = server.sent().filter((l) => l.pid === pid && /^setoption name UCI_/.test(l.line));
    assert.deepEqual(options.map((l) => l.line), [
      'setoption name UCI_LimitStrength value true',
      `setoption name UCI_Elo value ${min}`,
      'setoption name UCI_LimitStrength value false',
    ]);
  }
  await page.close();
});

test('a page closing mid-search ends its engine', async () => {
  const { page, pid } = await openPage();
  page.send({ type: 'analyse', id: 1, fen: StartFen, moves: [], lines: 1 });
  await page.type('info', 5000);
  await page.close();
  await until(() => !alive(pid), 3000, `engine ${pid} to end after its page closed`);
});

test('at most MAX_ENGINES engines; a further page waits for a free one', async () => {
  await until(() => childPids(server.pid).length === 0, 5000, 'the earlier engines to end');
  const pages = [new Page(server.url), new Page(server.url), new Page(server.url)];
  for (const page of pages) await page.ready();
  const fourth = new Page(server.url);
  const fifth = new Page(server.url);
  assert.equal((await fourth.type('wait', 5000)).position, 1);
  assert.equal((await fifth.type('wait', 5000)).position, 2);
  fourth.send({ type: 'evaluate', id: 1, fen: StartFen, moves: [] });
  assert.match((await fourth.type('error', 5000)).message, /waiting for a free engine/);
  assert.equal(childPids(server.pid).length, 3);
  await pages[0].close();
  await fourth.ready();
  assert.equal((await fifth.type('wait', 5000)).position, 1);
  assert.ok(childPids(server.pid).length <= 3);
  fourth.send({ type: 'evaluate', id: 2, fen: StartFen, moves: [] });
  assert.equal((await fourth.type('bestmove', 10000)).id, 2);
  // A waiting page that leaves gives up its place.
  await fifth.close();
  await pages[1].close();
  await until(() => childPids(server.pid).length === 2, 5000, 'the engine of the closed page to end');
  for (const page of [pages[2], fourth]) await page.close();
  await until(() => childPids(server.pid).length === 0, 5000, 'all engines to end');
});

test('pages that come and go at any moment leave no engine behind and no slot taken', async () => {
  await until(() => childPids(server.pid).length === 0, 5000, 'the earlier engines to end');
  // Seeded, so that a failure can be replayed: each page leaves after 0 to 300 ms, some while
  // waiting, some during the handshake, some mid-search.
  let seed = 12345;
  const random = (n) => {
    seed = (seed * 1103515245 + 12345) % 2147483648;
    return seed % n;
  };
  const most = [];
  const watch = setInterval(() => most.push(childPids(server.pid).length), 20);
  for (let round = 0; round < 3; round++) {
    const pages = [];
    for (let i = 0; i < 10; i++) {
      const page = new Page(server.url);
      pages.push(page);
      page.opened.then(
        () => {
          if (random(2)) page.send({ type: 'analyse', id: i, fen: StartFen, moves: [], lines: 1 + random(3) });
          setTimeout(() => page.ws.close(), random(300));
        },
        () => {},
      );
    }
    await until(() => pages.every((p) => p.closed), 10000, 'the pages to close');
  }
  clearInterval(watch);
  await until(() => childPids(server.pid).length === 0, 5000, 'every engine to end');
  assert.ok(Math.max(...most) <= 3, `never more than 3 engines (most seen ${Math.max(...most)})`);
  // All three slots are free again.
  const last = [new Page(server.url), new Page(server.url), new Page(server.url)];
  for (const page of last) await page.ready();
  for (const page of last) await page.close();
});

test('a crashed engine is restarted and the page told; one that keeps crashing stays down', async () => {
  const { page, pid } = await openPage();
  page.send({ type: 'analyse', id: 7, fen: StartFen, moves: [], lines: 3 });
  await page.type('info', 5000);
  await new Promise((r) => setTimeout(r, 50)); // killed with lines waiting to be sent
  process.kill(pid, 'SIGKILL');
  const crashed = await page.type('crashed', 5000);
  assert.equal(crashed.id, 7);
  assert.match(crashed.message, /SIGKILL; restarting it/);
  const again = await page.type('ready', 10000);
  assert.equal(again.restarted, true);
  const second = await until(() => childPids(server.pid).find((p) => p !== pid), 5000, 'a new engine');
  // The new engine analyses (its lines reach the page) and searches.
  page.send({ type: 'analyse', id: 8, fen: StartFen, moves: AfterE4, lines: 2 });
  const info = await page.type('info', 5000, (m) => m.id === 8 && m.lines.length === 2);
  assert.ok(info.lines.every((l) => legal(StartFen, AfterE4, l.pv[0])));
  page.send({ type: 'evaluate', id: 9, fen: StartFen, moves: AfterE4 });
  assert.ok(legal(StartFen, AfterE4, (await page.type('bestmove', 10000, (m) => m.id === 9)).move));
  // Two more crashes are restarted; the fourth within the minute is not.
  let victim = second;
  for (let i = 0; i < 2; i++) {
    process.kill(victim, 'SIGKILL');
    await page.type('crashed', 5000);
    await page.type('ready', 10000);
    const dead = victim;
    victim = await until(() => childPids(server.pid).find((p) => p !== dead && alive(p)), 5000, 'a new engine');
  }
  process.kill(victim, 'SIGKILL');
  const fatal = await page.type('fatal', 5000);
  assert.match(fatal.message, /not restarted/);
  await until(() => page.closed, 5000, 'the page to be closed');
  assert.equal(page.closed.code, 1011);
});

test('an engine that does not answer stop is ended and replaced', async () => {
  const { page, pid } = await openPage();
  page.send({ type: 'analyse', id: 1, fen: StartFen, moves: [], lines: 1 });
  await page.type('info', 5000);
  process.kill(pid, 'SIGSTOP');
  page.send({ type: 'stop' });
  const crashed = await page.type('crashed', 10000);
  assert.match(crashed.message, /did not answer "stop" within 5 s/);
  await page.type('ready', 10000);
  assert.ok(!alive(pid));
  page.send({ type: 'go', id: 2, fen: StartFen, moves: [], limit: { movetime: 200 }, elo: null });
  assert.ok(legal(StartFen, [], (await page.type('bestmove', 10000)).move));
  await page.close();
});
