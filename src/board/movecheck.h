// movecheck: whether a given move is one that a generator would list in the position at a ply,
// decided from the move alone, without listing anything. Holds the test for the quiet list
// (IsListedQuietMove): a search that remembers moves from other positions, such as killers,
// can try one before it lists the moves, and still try it only when the list would hold it.
// Reads the Board, its piece sets and the ply's record; writes nothing.
#pragma once

#include <cstdint>

#include "board/attack.h"
#include "board/board.h"

namespace kestrelon {

// Whether king move m, from its home square two files to either side, is a castling that
// GenerateQuietMoves lists at ply: the right, the squares between king and rook empty, a rook
// in the corner, and none of the king's square, the one it crosses and the one it lands on
// attacked. Out of line: a killer is rarely a castling.
bool IsListedCastling(Move m, std::uint8_t ply);

// Whether GenerateQuietMoves at ply lists m: a piece of the side to move on m's from square
// that reaches m's empty to square by its own geometry, over empty squares for a slider, a
// pawn push (the double step from the pawn's second rank over an empty square) that does not
// promote, or a castling that IsListedCastling allows. Any 32-bit value may be asked: a
// capture, promotion or off-board square is never a quiet move of the list.
[[gnu::always_inline]] inline bool IsListedQuietMove(Move m, std::uint8_t ply) {
    using namespace attack_detail;
    const Square from = MoveFrom(m), to = MoveTo(m);
    if (IsNoisy(m) || ((from | to) & 0x88) || Board[to]) return false;
    const PlyState& st = PlyStack[ply];
    const Piece mover = Board[from];
    if ((mover & (White | Black)) != (st.side == 0 ? White : Black)) return false;
    const int difference = int(to) - int(from);
    const std::uint8_t kinds = OffsetKinds[std::size_t(difference + 119)];
    std::uint8_t lines = 0; // the lines a slider moves along
    switch (mover & 7) {
    case Pawn: {
        // From the last rank but one every push promotes; from the last one none is listed.
        const int forward = st.side == 0 ? 16 : -16;
        if (st.side == 0 ? from >= 0x60 : from < 0x20) return false;
        if (difference == forward) return true;
        return difference == 2 * forward && (from >> 4) == (st.side == 0 ? 1 : 6) && !Board[from + forward];
    }
    case Knight: return kinds & KnightJump;
    case King:
        return (kinds & Adjacent) || ((difference == 2 || difference == -2) && IsListedCastling(m, ply));
    case Bishop: lines = AlongDiagonals; break;
    case Rook: lines = AlongLines; break;
    case Queen: lines = AlongLines | AlongDiagonals; break;
    default: return false;
    }
    // A slider on one of its lines, with nothing in between.
    return (kinds & lines) &&
           !(Between[BitOfSquare(from)][BitOfSquare(to)] & (PieceBits[0][0] | PieceBits[1][0]));
}

} // namespace kestrelon
