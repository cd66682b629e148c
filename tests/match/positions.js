'use strict';
// Start positions for refereed games. Each is played twice, once with each engine as white.
// `moves` are sent after the start position (a GUI's opening book line); `random` positions get a
// few seeded random legal plies on top, so a long soak does not replay the same games.
const StartFen = 'rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1';

const Positions = [
  { name: 'start position', fen: null, random: true },
  { name: 'Ruy Lopez', fen: null, moves: 'e2e4 e7e5 g1f3 b8c6 f1b5 a7a6', random: true },
  { name: 'Sicilian, both castle soon', fen: null, moves: 'e2e4 c7c5 g1f3 d7d6 d2d4 c5d4 f3d4 g8f6 b1c3 a7a6', random: true },
  { name: 'black to move after 1.d4', fen: 'rnbqkbnr/pppppppp/8/8/3P4/8/PPP1PPPP/RNBQKBNR b KQkq d3 0 1', random: true },
  { name: 'en passant at once', fen: 'rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3' },
  { name: 'castling either side, tactics', fen: 'r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1' },
  { name: 'some castling rights only', fen: 'r3k2r/pp3ppp/2n1bn2/2bpp3/4P3/2NP1N2/PPPBBPPP/R3K2R w Kq - 0 9' },
  { name: 'promotions and checks', fen: 'r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1' },
  { name: 'pawn on the seventh, castling', fen: 'rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8' },
  { name: 'pawn race to promote', fen: '8/P5k1/8/8/8/8/6p1/4K3 w - - 0 1' },
  { name: 'rook endgame with en passant chances', fen: '8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1' },
  { name: 'black captures en passant', fen: '8/8/8/2k5/2pP4/8/8/4K3 b - d3 0 1' },
  { name: 'queen mates', fen: '8/8/8/4k3/8/8/8/4K2Q w - - 0 1' },
  { name: 'rook mates, long castling allowed', fen: '8/8/8/8/4k3/8/8/R3K3 w Q - 0 1' },
  { name: 'king and pawn', fen: '8/8/8/4k3/8/8/4P3/4K3 w - - 0 1' },
  { name: 'Lucena rook endgame', fen: '1K1k4/1P6/8/8/8/8/r7/2R5 w - - 0 1' },
  { name: 'stalemate trap', fen: 'k7/8/1Q6/8/8/8/8/7K w - - 0 1' },
  { name: 'fifty-move count nearly full', fen: '8/8/4k3/8/8/3K4/8/3R4 w - - 95 120' },
  { name: 'knights and bishops', fen: '2b1k3/8/3n4/8/8/4N3/8/2B1K3 w - - 0 1' },
];

module.exports = { Positions, StartFen };
