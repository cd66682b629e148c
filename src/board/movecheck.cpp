#include "board/movecheck.h"

#include "board/genmoves.h"

namespace kestrelon {

bool IsListedCastling(Move m, std::uint8_t ply) {
    const PlyState& st = PlyStack[ply];
    const Square home = st.side == 0 ? E1 : E8;
    const Square from = MoveFrom(m), to = MoveTo(m);
    if (from != home || (Board[from] & 7) != King || (to != home + 2 && to != home - 2)) return false;
    const bool isShort = to == home + 2;
    if (!(st.side == 0 ? CastlingPathOpen<0>(st.castling, isShort)
                       : CastlingPathOpen<1>(st.castling, isShort)))
        return false;
    // The king's square, the one it crosses (halfway) and the one it lands on.
    const Square crossed = Square((home + to) / 2);
    return !IsSquareAttacked(st.side, ply, home) && !IsSquareAttacked(st.side, ply, crossed) &&
           !IsSquareAttacked(st.side, ply, to);
}

} // namespace kestrelon
