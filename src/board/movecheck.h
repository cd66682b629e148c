// movecheck: whether a given move is one that a generator would list in the position at a ply,
// decided from the move alone, without listing anything. Holds the tests for the quiet list
// (IsListedQuietMove) and for the full list (IsListedMove): a search that remembers moves from
// other positions, such as killers or a table move, can try one before it lists the moves,
// and still try it only when the list would hold it.
// Reads the Board, its piece sets and the ply's record; writes nothing.
#pragma once

#include <cstdint>

#include "board/attack.h"
#include "board/board.h"

namespace kestrelon {

namespace movecheck_detail {
// Whether a knight, king, bishop, rook or queen (by type) on `from` reaches `to` by its own
// geometry, a slider over empty squares only; never a pawn. What stands on `to` is not asked.
[[gnu::always_inline]] inline bool Reaches(Piece type, Square from, Square to) {
    using namespace attack_detail;
    const std::uint8_t kinds = OffsetKinds[std::size_t(int(to) - int(from) + 119)];
    std::uint8_t lines = 0; // the lines a slider moves along
    switch (type) {
    case Knight: return kinds & KnightJump;
    case King: return kinds & Adjacent;
    case Bishop: lines = AlongDiagonals; break;
    case Rook: lines = AlongLines; break;
    case Queen: lines = AlongLines | AlongDiagonals; break;
    default: return false;
    }
    return (kinds & lines) &&
           !(Between[BitOfSquare(from)][BitOfSquare(to)] & (PieceBits[0][0] | PieceBits[1][0]));
}
} // namespace movecheck_detail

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
    const Square from = MoveFrom(m), to = MoveTo(m);
    if (IsNoisy(m) || ((from | to) & 0x88) || Board[to]) return false;
    const PlyState& st = PlyStack[ply];
    const Piece mover = Board[from];
    if ((mover & (White | Black)) != (st.side == 0 ? White : Black)) return false;
    const int difference = int(to) - int(from);
    switch (mover & 7) {
    case Pawn: {
        // From the last rank but one every push promotes; from the last one none is listed.
        const int forward = st.side == 0 ? 16 : -16;
        if (st.side == 0 ? from >= 0x60 : from < 0x20) return false;
        if (difference == forward) return true;
        return difference == 2 * forward && (from >> 4) == (st.side == 0 ? 1 : 6) && !Board[from + forward];
    }
    case King:
        return movecheck_detail::Reaches(King, from, to) ||
               ((difference == 2 || difference == -2) && IsListedCastling(m, ply));
    default: return movecheck_detail::Reaches(Piece(mover & 7), from, to);
    }
}

// Whether GenerateMoves at ply lists m as a capture or promotion: a piece of the side to move
// that takes the enemy piece m names on its to square (a pawn diagonally, en passant onto the
// en-passant square, the others by their geometry, sliders over empty squares), and a pawn
// that reaches the last rank, pushed or taking, with a queen, rook, bishop or knight. Any 32-bit
// value may be asked.
inline bool IsListedNoisyMove(Move m, std::uint8_t ply) {
    const Square from = MoveFrom(m), to = MoveTo(m);
    const Piece captured = MoveCaptured(m), promotion = MovePromotion(m);
    if (!IsNoisy(m) || ((from | to) & 0x88) || (m & 0xF8F80000u)) return false; // unused bits set
    const PlyState& st = PlyStack[ply];
    const Piece own = st.side == 0 ? White : Black, enemy = own ^ (White | Black);
    const Piece mover = Board[from], target = Board[to];
    if ((mover & (White | Black)) != own) return false;
    // What the list holds on the to square: the piece taken must be the enemy's piece there.
    const bool takes = captured != 0 && (target & enemy) && (target & 7) == captured;
    const int difference = int(to) - int(from);
    if ((mover & 7) == Pawn) {
        const int forward = st.side == 0 ? 16 : -16;
        // A pawn one step from the last rank promotes with every move, to one of four pieces.
        const bool promotes = st.side == 0 ? from >= 0x60 : from < 0x20;
        if (promotes != (promotion != 0)) return false;
        if (promotion && promotion != Queen && promotion != Rook && promotion != Bishop &&
            promotion != Knight)
            return false;
        if (difference == forward) return captured == 0 && !target; // a push onto the last rank
        if (difference != forward - 1 && difference != forward + 1) return false;
        if (to == st.epSquare) return captured == Pawn && !target;
        return takes;
    }
    return !promotion && takes && movecheck_detail::Reaches(Piece(mover & 7), from, to);
}

// Whether GenerateMoves at ply lists m, of any kind.
inline bool IsListedMove(Move m, std::uint8_t ply) {
    return IsNoisy(m) ? IsListedNoisyMove(m, ply) : IsListedQuietMove(m, ply);
}

} // namespace kestrelon
