#include "board/attack.h"

#include <algorithm>

namespace kestrelon {

namespace {

// Walks from the king along one line and records the first piece met when it is an enemy that
// attacks along the line (or from the first step only, for `near` meanings).
template <Piece Enemy>
void LineChecker(unsigned king, int step, std::uint8_t far, std::uint8_t near, Square* checkers, int& count) {
    unsigned t = king;
    bool first = true;
    for (;;) {
        t = (t + unsigned(step)) & 255;
        if (t & 0x88) return;
        if (const Piece p = Board[t]) {
            if (attack_detail::Meaning<Enemy>[p] & (first ? far | near : far)) checkers[count++] = Square(t);
            return;
        }
        first = false;
    }
}

template <Piece Enemy> int Checkers(unsigned king, Square* checkers) {
    using namespace attack_detail;
    int count = 0;
    for (int step : {14, -14, 18, -18, 31, -31, 33, -33}) {
        const unsigned t = (king + unsigned(step)) & 255;
        if (!(t & 0x88) && Board[t] == (Enemy | Knight)) checkers[count++] = Square(t);
    }
    // A pawn checks from the rank in front of the king: above it for black pawns, below for white.
    constexpr std::uint8_t up = Enemy == Black ? FromAbove : 0, down = Enemy == White ? FromBelow : 0;
    for (int step : {1, -1, 16, -16}) LineChecker<Enemy>(king, step, AlongLines, Adjacent, checkers, count);
    for (int step : {15, 17}) LineChecker<Enemy>(king, step, AlongDiagonals, Adjacent | up, checkers, count);
    for (int step : {-15, -17})
        LineChecker<Enemy>(king, step, AlongDiagonals, Adjacent | down, checkers, count);
    std::sort(checkers, checkers + count);
    return count;
}

} // namespace

int FindCheckers(std::uint8_t ply, Square checkers[16]) {
    const PlyState& st = PlyStack[ply];
    return st.side == 0 ? Checkers<Black>(st.whiteKingSq, checkers)
                        : Checkers<White>(st.blackKingSq, checkers);
}

} // namespace kestrelon
