// genmoves: lists every pseudo-legal move of the side to move at one ply, in a fixed order
// (squares a1..h8, per piece in its direction order, castling before king steps), into the
// ply's MoveList segment, and stores the number in the ply's moveCount. The slot behind the
// last move may be overwritten too (with a candidate that was not kept), no other one.
// GenerateEvasions lists, for a side in check, only the moves of that list that MayEvade lets
// through, in the same order; GenerateQuietMoves only its quiet moves, in the same order, and
// GenerateQuietChecks and GenerateQuietMovesOf parts of those, in the same order again.
#pragma once

#include <cstdint>

#include "board/attack.h"

namespace kestrelon {

void GenerateMoves(std::uint8_t ply);

// The board part of a castling of colour index Side (short or long): the right held, the
// squares between king and rook empty and the rook in its corner. The generator lists the
// castling when, besides, none of the king's square, the one it crosses and the one it lands
// on is attacked.
template <int Side> [[gnu::always_inline]] inline bool CastlingPathOpen(std::uint8_t castling, bool isShort) {
    constexpr Square home = Side == 0 ? E1 : E8;
    if (isShort)
        return (castling & (Side == 0 ? WhiteShort : BlackShort)) && !Board[home + 1] && !Board[home + 2] &&
               (Board[home + 3] & 7) == Rook;
    return (castling & (Side == 0 ? WhiteLong : BlackLong)) && !Board[home - 1] && !Board[home - 2] &&
           !Board[home - 3] && (Board[home - 4] & 7) == Rook;
}

// The quiet moves alone (no capture, en passant or promotion): the list GenerateMoves gives,
// less its noisy moves. For a search that has tried the noisy moves already.
void GenerateQuietMoves(std::uint8_t ply);

// The evasion candidates: king moves, en-passant captures, and the moves of the other pieces
// onto the checker's square or between it and the king. `evasion` is PrepareEvasion's answer
// for this ply.
void GenerateEvasions(std::uint8_t ply, const CheckEvasion& evasion);

// The quiet moves that MayGiveCheckBy(squares) lets through, in the order of the quiet list,
// written into the ply's segment behind its first `skip` slots (the slot behind the last one
// may be overwritten too); returns their number and leaves moveCount alone. `squares` is
// PrepareCheckSquares' answer for this ply. For a futile node, whose other quiet moves are
// pruned unmade.
int GenerateQuietChecks(std::uint8_t ply, const CheckSquares& squares, int skip);

// The most slots the quiet moves of one piece take (a queen's 27 and a candidate not kept).
inline constexpr int QuietSlotsOfOnePiece = 27 + 1;
// The quiet moves of the pieces of the set `pieces` (bits rank * 8 + file) alone, in the order
// of the quiet list, written from `out` on, which has room for QuietSlotsOfOnePiece moves per
// piece; returns their number.
int GenerateQuietMovesOf(std::uint8_t ply, std::uint64_t pieces, Move* out);

} // namespace kestrelon
