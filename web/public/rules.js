// The rules as the page and the server both apply them. chess.js parses and plays the moves; a FEN
// is also held to what the engine itself accepts (no side with more than 16 pieces or 8 pawns, the
// side not to move not in check, castling rights only where king and rook stand at home), so that
// every position the page shows can be searched. Nothing here touches the page or the network.
import { Chess } from 'chess.js';

export const StartFen = 'rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1';
export const MaxFenLength = 100;
export const MaxPlies = 1000;
export const MaxPgnLength = 200000;
const MoveText = /^[a-h][1-8][a-h][1-8][qrbn]?$/;

const ColourName = { w: 'white', b: 'black' };

// The castling field that keeps only the rights whose king and rook are on their home squares.
function castlingField(chess) {
  const at = (square, type, color) => {
    const piece = chess.get(square);
    return piece && piece.type === type && piece.color === color;
  };
  const rights = chess.getCastlingRights('w');
  const black = chess.getCastlingRights('b');
  let field = '';
  if (rights.k && at('e1', 'k', 'w') && at('h1', 'r', 'w')) field += 'K';
  if (rights.q && at('e1', 'k', 'w') && at('a1', 'r', 'w')) field += 'Q';
  if (black.k && at('e8', 'k', 'b') && at('h8', 'r', 'b')) field += 'k';
  if (black.q && at('e8', 'k', 'b') && at('a8', 'r', 'b')) field += 'q';
  return field || '-';
}

// Reads a FEN typed or pasted by a person. Returns { fen } with the position rebuilt from its
// parsed form (six fields), or { error } naming what is wrong.
export function parseFen(text) {
  if (typeof text !== 'string') return { error: 'Invalid FEN: not text' };
  const trimmed = text.trim().split(/\s+/).join(' ');
  if (!trimmed) return { error: 'Invalid FEN: empty' };
  if (trimmed.length > MaxFenLength) return { error: `Invalid FEN: longer than ${MaxFenLength} characters` };
  const fields = trimmed.split(' ');
  if (fields.length < 2) return { error: 'Invalid FEN: needs at least the board and the side to move' };
  let chess;
  try {
    chess = new Chess(trimmed);
  } catch (err) {
    return { error: err.message.startsWith('Invalid FEN') ? err.message : `Invalid FEN: ${err.message}` };
  }
  const count = { w: 0, b: 0 };
  const pawns = { w: 0, b: 0 };
  for (const row of chess.board())
    for (const piece of row) {
      if (!piece) continue;
      count[piece.color] += 1;
      if (piece.type === 'p') pawns[piece.color] += 1;
    }
  for (const colour of ['w', 'b']) {
    if (count[colour] > 16) return { error: `Invalid FEN: more than 16 ${ColourName[colour]} pieces` };
    if (pawns[colour] > 8) return { error: `Invalid FEN: more than 8 ${ColourName[colour]} pawns` };
  }
  const them = chess.turn() === 'w' ? 'b' : 'w';
  const [theirKing] = chess.findPiece({ type: 'k', color: them });
  if (chess.isAttacked(theirKing, chess.turn()))
    return { error: `Invalid FEN: ${ColourName[them]} is in check but it is ${ColourName[chess.turn()]}'s move` };
  const parts = chess.fen().split(' ');
  parts[2] = castlingField(chess);
  return { fen: parts.join(' ') };
}

// Plays a list of moves in coordinate notation (e2e4, e7e8q) from a FEN. Returns { chess, fen,
// moves } with the moves as chess.js wrote them back, or { error } naming the first bad one.
export function replay(startFen, moves) {
  const start = parseFen(startFen);
  if (start.error) return start;
  if (!Array.isArray(moves)) return { error: 'the moves are not a list' };
  if (moves.length > MaxPlies) return { error: `more than ${MaxPlies} moves` };
  const chess = new Chess(start.fen);
  const played = [];
  for (let i = 0; i < moves.length; i++) {
    const text = moves[i];
    if (typeof text !== 'string' || !MoveText.test(text))
      return { error: `move ${i + 1} is not a move in coordinate notation (like e2e4 or e7e8q)` };
    let move = null;
    try {
      move = chess.move({ from: text.slice(0, 2), to: text.slice(2, 4), promotion: text[4] });
    } catch {
      move = null;
    }
    if (!move || move.lan !== text) return { error: `move ${i + 1} (${text}) is not legal in its position` };
    played.push(move.lan);
  }
  return { chess, fen: start.fen, moves: played };
}

// The result of the game when the rules end it, else null. A mate on the move that completes the
// fifty moves is a mate.
export function outcome(chess) {
  const mover = chess.turn() === 'w' ? 'White' : 'Black';
  if (chess.isCheckmate())
    return { result: chess.turn() === 'w' ? '0-1' : '1-0', reason: `${mover} is checkmated` };
  if (chess.isStalemate()) return { result: '1/2-1/2', reason: `${mover} is stalemated` };
  if (chess.isInsufficientMaterial()) return { result: '1/2-1/2', reason: 'insufficient material' };
  if (chess.isThreefoldRepetition()) return { result: '1/2-1/2', reason: 'threefold repetition' };
  if (chess.isDrawByFiftyMoves()) return { result: '1/2-1/2', reason: 'fifty-move rule' };
  return null;
}

// Reads a PGN. Returns { fen, moves } (the start position and the moves in coordinate notation,
// through the same checks as a FEN and a move list) and its headers, or { error }.
export function parsePgn(text) {
  if (typeof text !== 'string') return { error: 'Invalid PGN: not text' };
  if (!text.trim()) return { error: 'Invalid PGN: empty' };
  if (text.length > MaxPgnLength) return { error: `Invalid PGN: longer than ${MaxPgnLength} characters` };
  const chess = new Chess();
  try {
    chess.loadPgn(text);
  } catch (err) {
    return { error: `Invalid PGN: ${err.message.replace(/^Invalid move in PGN/, 'illegal move')}` };
  }
  const history = chess.history({ verbose: true });
  const startFen = history.length ? history[0].before : chess.fen();
  const start = parseFen(startFen);
  if (start.error) return { error: `Invalid PGN: its start position: ${start.error}` };
  const game = replay(start.fen, history.map((m) => m.lan));
  if (game.error) return { error: `Invalid PGN: ${game.error}` };
  return { fen: game.fen, moves: game.moves, headers: chess.getHeaders() };
}
