// The rules the page and the server share: what a FEN, a move list and a PGN must be, what is
// rebuilt from them, and how the rules end a game.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { Chess } from 'chess.js';
import { parseFen, replay, outcome, parsePgn, StartFen } from '../public/rules.js';

test('a FEN is refused with a message naming the fault', () => {
  const cases = [
    ['', 'empty'],
    ['   ', 'empty'],
    ['8/8/8/8/8/8/8/K6k', 'at least the board and the side to move'],
    ['rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1 moves e2e4', 'six space-delimited fields'],
    ['rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1\nquit', 'six space-delimited fields'],
    ['rnbqkbnr/pppppppp/9/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1', 'Invalid FEN'],
    ['rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR x KQkq - 0 1', 'side-to-move'],
    ['8/8/8/8/8/8/8/K7 w - - 0 1', 'missing black king'],
    ['kk6/8/8/8/8/8/8/K7 w - - 0 1', 'too many black kings'],
    ['P6k/8/8/8/8/8/8/K7 w - - 0 1', 'edge rows'],
    ['k7/8/8/8/8/8/8/RK6 w - - 0 1', "black is in check but it is white's move"],
    ['k7/8/8/8/8/NNNNNNNN/PPPPPPPP/K7 w - - 0 1', 'more than 16 white pieces'],
    ['k7/pppppppp/p7/8/8/8/8/K7 w - - 0 1', 'more than 8 black pawns'],
    ['x'.repeat(101), 'longer than 100'],
  ];
  for (const [fen, fault] of cases) {
    const parsed = parseFen(fen);
    assert.ok(parsed.error, `accepted ${JSON.stringify(fen)}`);
    assert.match(parsed.error, /^Invalid FEN: /, fen);
    assert.ok(parsed.error.includes(fault), `${JSON.stringify(fen)}: "${parsed.error}" does not say "${fault}"`);
  }
  assert.match(parseFen(42).error, /not text/);
});

test('an accepted FEN is rebuilt from its parsed form', () => {
  const cases = [
    // blanks, four fields, castling without the rook, an en-passant square no pawn can take
    ['  rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR   w KQkq -  0 1 ', StartFen],
    ['4k3/8/8/8/8/8/8/4K3 w KQkq -', '4k3/8/8/8/8/8/8/4K3 w - - 0 1'],
    ['r3k3/8/8/8/8/8/8/4K2R w KQkq - 3 20', 'r3k3/8/8/8/8/8/8/4K2R w Kq - 3 20'],
    ['rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1', 'rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1'],
    ['rnbqkbnr/ppp1pppp/8/8/3pP3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 3', 'rnbqkbnr/ppp1pppp/8/8/3pP3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 3'],
  ];
  for (const [input, fen] of cases) assert.deepEqual(parseFen(input), { fen }, input);
});

test('moves are played from the FEN, and the first bad one is named', () => {
  const game = replay(StartFen, ['e2e4', 'e7e5', 'g1f3']);
  assert.deepEqual(game.moves, ['e2e4', 'e7e5', 'g1f3']);
  assert.equal(game.chess.fen(), 'rnbqkbnr/pppp1ppp/8/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq - 1 2');
  const promotion = replay('8/4P3/8/8/8/8/8/K6k w - - 0 1', ['e7e8n']);
  assert.equal(promotion.chess.get('e8').type, 'n');
  const cases = [
    [['e2e5'], 'move 1 (e2e5) is not legal'],
    [['e2e4', 'e2e4'], 'move 2 (e2e4) is not legal'],
    [['E2E4'], 'move 1 is not a move in coordinate notation'],
    [['e2e4 quit'], 'move 1 is not a move in coordinate notation'],
    [['e2e4\n'], 'move 1 is not a move in coordinate notation'],
    [[7], 'move 1 is not a move in coordinate notation'],
    [['g1f3q'], 'move 1 (g1f3q) is not legal'], // a promotion letter on a knight move
    ['e2e4', 'not a list'],
    [new Array(1001).fill('g1f3'), 'more than 1000 moves'],
  ];
  for (const [moves, fault] of cases) {
    const result = replay(StartFen, moves);
    assert.ok(result.error && result.error.includes(fault), `${JSON.stringify(moves).slice(0, 40)}: ${result.error}`);
  }
  assert.equal(replay('8/4P3/8/8/8/8/8/K6k w - - 0 1', ['e7e8']).error, 'move 1 (e7e8) is not legal in its position');
  assert.match(replay('nonsense', []).error, /^Invalid FEN/);
});

test('the rules end a game with its result and reason', () => {
  const at = (fen, moves = []) => outcome(replay(fen, moves).chess);
  assert.deepEqual(at(StartFen, ['f2f3', 'e7e5', 'g2g4', 'd8h4']), { result: '0-1', reason: 'White is checkmated' });
  assert.deepEqual(at('6k1/5ppp/8/8/8/8/5PPP/R5K1 w - - 0 1', ['a1a8']), { result: '1-0', reason: 'Black is checkmated' });
  assert.deepEqual(at('k7/8/1Q6/8/8/8/8/7K b - - 0 1'), { result: '1/2-1/2', reason: 'Black is stalemated' });
  assert.deepEqual(at('k7/8/8/8/8/8/8/6NK w - - 0 1'), { result: '1/2-1/2', reason: 'insufficient material' });
  const shuffle = ['g1f3', 'g8f6', 'f3g1', 'f6g8', 'g1f3', 'g8f6', 'f3g1', 'f6g8'];
  assert.equal(at(StartFen, shuffle.slice(0, 7)), null);
  assert.deepEqual(at(StartFen, shuffle), { result: '1/2-1/2', reason: 'threefold repetition' });
  assert.deepEqual(at('k7/8/8/8/8/8/8/KR6 w - - 99 80', ['b1b2']), { result: '1/2-1/2', reason: 'fifty-move rule' });
  assert.equal(at('k7/8/8/8/8/8/8/KR6 w - - 98 80', ['b1b2']), null);
  // Mate on the move that completes the fifty moves is mate.
  assert.deepEqual(at('7k/8/6K1/8/8/8/8/R7 w - - 99 80', ['a1a8']), { result: '1-0', reason: 'Black is checkmated' });
});

test('a PGN gives its start position and moves, or names what is wrong', () => {
  const game = parsePgn('[White "A"]\n[Black "B"]\n\n1. e4 e5 2. Nf3 {a comment} Nc6 (2... d6) 3. Bb5 1-0');
  assert.equal(game.fen, StartFen);
  assert.deepEqual(game.moves, ['e2e4', 'e7e5', 'g1f3', 'b8c6', 'f1b5']);
  assert.equal(game.headers.White, 'A');
  const setUp = parsePgn('[SetUp "1"]\n[FEN "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1"]\n\n1. e4 Kd7 *');
  assert.deepEqual(setUp, {
    fen: '4k3/8/8/8/8/8/4P3/4K3 w - - 0 1',
    moves: ['e2e4', 'e8d7'],
    headers: setUp.headers,
  });
  const cases = [
    ['', 'empty'],
    ['1. e4 e5 2. Qxx', 'illegal move: Qxx'],
    ['1. e4 e5 2. Ke3', 'illegal move: Ke3'],
    ['[FEN "8/8/8/8/8/8/8/K7 w - - 0 1"]\n[SetUp "1"]\n\n*', 'Invalid FEN'],
    ['[FEN "k7/8/8/8/8/8/8/RK6 w - - 0 1"]\n[SetUp "1"]\n\n*', "black is in check but it is white's move"],
    ['[White "A"\n1. e4', 'Invalid PGN'],
  ];
  for (const [pgn, fault] of cases) {
    const parsed = parsePgn(pgn);
    assert.ok(parsed.error && parsed.error.startsWith('Invalid PGN'), `${JSON.stringify(pgn)}: ${parsed.error}`);
    assert.ok(parsed.error.includes(fault), `${JSON.stringify(pgn)}: "${parsed.error}" does not say "${fault}"`);
  }
  // What was played back is a game chess.js can write out again.
  const again = new Chess(game.fen);
  for (const m of game.moves) again.move(m);
  assert.equal(again.history().join(' '), 'e4 e5 Nf3 Nc6 Bb5');
});
