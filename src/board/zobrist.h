// zobrist: the position keys. Owns the Zobrist tables, drawn once at start-up from the base
// generator in a fixed order, and the from-scratch key computations; make and the FEN reader
// keep PlyState::key and PlyState::pawnKey with them, the hash tables are indexed by them.
#pragma once

#include <cstdint>

#include "board/board.h"

// One set of keys for every thread, as they share the transposition table; on cache lines of
// their own (see CacheLines in base/threadstate.h).
namespace kestrelon_shared {
struct alignas(CacheLine) ZobristTables {
    std::uint64_t piece[12][128];
    std::uint64_t castle[4];
    std::uint64_t ep[256];
    std::uint32_t pawn[2][128];
    std::uint64_t side;
};
inline ZobristTables Zobrist;
inline auto& ZobristPiece = Zobrist.piece;
inline auto& ZobristCastle = Zobrist.castle;
inline auto& ZobristEp = Zobrist.ep;
inline auto& ZobristPawn = Zobrist.pawn;
inline std::uint64_t& ZobristSide = Zobrist.side;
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
