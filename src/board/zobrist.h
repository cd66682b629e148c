// zobrist: the position keys. Owns the Zobrist tables, drawn once at start-up from the base
// generator in a fixed order, and the from-scratch key computations; make and the FEN reader
// keep PlyState::key and PlyState::pawnKey with them, the hash tables are indexed by them.
#pragma once

#include <cstdint>

#include "board/board.h"

// One set of keys for every thread, as they share the transposition table.
namespace kestrelon_shared {
inline std::uint64_t ZobristPiece[12][128];
inline std::uint64_t ZobristCastle[4];
inline std::uint64_t ZobristEp[256];
inline std::uint32_t ZobristPawn[2][128];
inline std::uint64_t ZobristSide;
} // namespace kestrelon_shared

namespace kestrelon {

// Draws all Zobrist tables, in a fixed order, from the generator.
void InitZobrist();
// 0 empty, 1..6 white king..pawn, 7..12 black king..pawn.
inline int PieceIndex(Square sq) {
    Piece p = Board[sq];
    return (p & 7) + ((p & Black) ? 6 : 0);
}
// The key of the Board with the side, castling rights and en-passant square of record `ply`.
std::uint64_t ComputeKey(std::uint8_t ply);
// The key of the pawns on the Board.
std::uint32_t ComputePawnKey();

} // namespace kestrelon
