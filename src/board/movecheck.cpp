#include "board/movecheck.h"

namespace kestrelon {

bool IsListedCastling(Move m, std::uint8_t ply) {
    const PlyState& st = PlyStack[ply];
    const Square home = st.side == 0 ? E1 : E8;
    const Square from = MoveFrom(m), to = MoveTo(m);
    if (from != home || (Board[from] & 7) != King) return false;
    if (to == home + 2) {
        const std::uint8_t right = st.side == 0 ? WhiteShort : BlackShort;
        if (!(st.castling & right) || Board[home + 1] || Board[home + 2] || (Board[home + 3] & 7) != Rook)
            return false;
    } else if (to == home - 2) {
        const std::uint8_t right = st.side == 0 ? WhiteLong : BlackLong;
        if (!(st.castling & right) || Board[home - 1] || Board[home - 2] || Board[home - 3] ||
            (Board[home - 4] & 7) != Rook)
            return false;
    } else {
        return false;
    }
    // The king's square, the one it crosses (halfway) and the one it lands on.
    const Square crossed = Square((home + to) / 2);
    return !IsSquareAttacked(st.side, ply, home) && !IsSquareAttacked(st.side, ply, crossed) &&
           !IsSquareAttacked(st.side, ply, to);
}

} // namespace kestrelon
