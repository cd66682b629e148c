// attack: is a square attacked by the other colour? Reads the Board and, for square 255,
// the king square of one PlyStack record; writes nothing. Used by make (legality), the FEN
// reader and the searches (check flags) and the generator (castling squares); FindCheckers
// names the pieces that give check (for the display command).
// The test is inline: make calls it once for every move it plays.
#pragma once

#include <array>
#include <cstdint>

#include "board/board.h"

namespace kestrelon {

namespace attack_detail {

// What a piece byte met on a ray from the tested square means for attacker colour C.
inline constexpr std::uint8_t AlongLines = 1;     // queen or rook: attacks along ranks and files
inline constexpr std::uint8_t AlongDiagonals = 2; // queen or bishop
inline constexpr std::uint8_t Adjacent = 4;       // king: attacks on the first step only
inline constexpr std::uint8_t FromAbove = 8;      // black pawn: one rank above, diagonally
inline constexpr std::uint8_t FromBelow = 16;     // white pawn: one rank below, diagonally

template <Piece C>
inline constexpr std::array<std::uint8_t, 256> Meaning = [] {
    std::array<std::uint8_t, 256> table{};
    table[C | Queen] = AlongLines | AlongDiagonals;
    table[C | Rook] = AlongLines;
    table[C | Bishop] = AlongDiagonals;
    table[C | King] = Adjacent;
    table[C | Pawn] = C == Black ? FromAbove : FromBelow;
    return table;
}();

// Walks one ray from s. The first occupied square ends it: it attacks when its piece has one
// of the `far` meanings, or one of the `near` ones when it is the very first step. Off-board
// entries of Board read 0, so only the walk itself needs the 0x88 test.
template <Piece C, int Step, std::uint8_t Far, std::uint8_t Near>
[[gnu::always_inline]] inline bool RayAttacks(unsigned s) {
    unsigned t = (s + unsigned(Step)) & 255;
    Piece p = Board[t];
    if (p) return Meaning<C>[p] & (Far | Near);
    if (t & 0x88) return false;
    do {
        t = (t + unsigned(Step)) & 255;
        p = Board[t];
    } while (!(p | (t & 0x88)));
    return Meaning<C>[p] & Far;
}

// Does a piece N stand a knight's step from s? All eight squares are read, without branches.
template <Piece N> [[gnu::always_inline]] inline bool KnightOn(unsigned s) {
    bool found = false;
    ForEachStep<KnightSteps>([&](int step) { found |= Board[(s + unsigned(step)) & 255] == N; });
    return found;
}

template <Piece C> [[gnu::always_inline]] inline bool AttackedBy(unsigned s) {
    if (KnightOn<C | Knight>(s)) return true;
    constexpr std::uint8_t up = C == Black ? FromAbove : 0, down = C == White ? FromBelow : 0;
    return RayAttacks<C, 1, AlongLines, Adjacent>(s) || RayAttacks<C, -1, AlongLines, Adjacent>(s) ||
           RayAttacks<C, 16, AlongLines, Adjacent>(s) || RayAttacks<C, -16, AlongLines, Adjacent>(s) ||
           RayAttacks<C, 15, AlongDiagonals, Adjacent | up>(s) ||
           RayAttacks<C, -15, AlongDiagonals, Adjacent | down>(s) ||
           RayAttacks<C, 17, AlongDiagonals, Adjacent | up>(s) ||
           RayAttacks<C, -17, AlongDiagonals, Adjacent | down>(s);
}

} // namespace attack_detail

// True when a piece of the colour opposite to `side` (0 white, else black) attacks `square`.
// Square 255 stands for the king of `side` as recorded in PlyStack[ply]. A pseudo-attack
// test: pinned pieces attack, rays stop at the first piece of either colour, and whatever
// stands on `square` itself plays no part.
[[gnu::always_inline]] inline bool IsSquareAttacked(std::uint8_t side, std::uint8_t ply, Square square) {
    if (side == 0) {
        if (square == NoSquare) square = PlyStack[ply].whiteKingSq;
        return attack_detail::AttackedBy<Black>(square);
    }
    if (square == NoSquare) square = PlyStack[ply].blackKingSq;
    return attack_detail::AttackedBy<White>(square);
}

// The squares of the pieces of the other colour that attack the king of the side to move in
// PlyStack[ply], in square order (a1, b1, ..., h8); returns how many (at most 16). For the
// display command, not for the search: it walks every line from the king to its end.
int FindCheckers(std::uint8_t ply, Square checkers[16]);

} // namespace kestrelon
