#include "board/attack.h"

namespace kestrelon {

namespace {

// Walks from sq by step over empty squares; returns the first occupied piece on the board,
// or 0 when the ray leaves the board. `first` tells whether it was the very first step.
inline Piece FirstOnRay(Square sq, int step, bool& first) {
    Square s = Square(sq + step);
    first = true;
    while (OnBoard(s)) {
        Piece p = Board[s];
        if (p) return p;
        s = Square(s + step);
        first = false;
    }
    return 0;
}

} // namespace

bool IsSquareAttacked(std::uint8_t side, std::uint8_t ply, Square square) {
    if (square == NoSquare)
        square = side == 0 ? PlyStack[ply].whiteKingSq : PlyStack[ply].blackKingSq;
    const Piece colour = side == 0 ? Black : White;
    const Piece knight = colour | Knight, king = colour | King, pawn = colour | Pawn;
    const Piece queen = colour | Queen, rook = colour | Rook, bishop = colour | Bishop;

    // Knights.
    for (int step : {14, -14, 18, -18, 31, -31, 33, -33}) {
        Square s = Square(square + step);
        if (OnBoard(s) && Board[s] == knight) return true;
    }
    // Files and ranks.
    bool first;
    for (int step : {1, -1, 16, -16}) {
        Piece p = FirstOnRay(square, step, first);
        if (p == queen || p == rook || (first && p == king)) return true;
    }
    // Diagonals: a black pawn captures downwards, so it stands at +15/+17 from its target.
    for (int step : {15, -15, 17, -17}) {
        Piece p = FirstOnRay(square, step, first);
        if (p == queen || p == bishop) return true;
        if (first) {
            if (p == king) return true;
            if (p == pawn) {
                bool upward = step > 0;
                if (colour == Black ? upward : !upward) return true;
            }
        }
    }
    return false;
}

} // namespace kestrelon
