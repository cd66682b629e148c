// genshared: the pieces the two move generators have in common, inline for their hot loops:
// the bitboards taken from the piece sets (the pieces of each colour, the own pawns) and the
// four promotions of one pawn move. The bitboards let the capture generator skip the pieces
// and rays with nothing to take.
// Only the generators (and their tests) include it.
#pragma once

#include <array>
#include <cstdint>

#include "board/attack.h"
#include "board/board.h"

namespace kestrelon::gen_detail {

// Queen, rook, bishop and knight promotions, each with the same captured type.
[[gnu::always_inline]] inline void Promotions(Move*& out, unsigned from, unsigned to, unsigned captured) {
    const Move base = EncodeMove(from, to, captured);
    out[0] = base | Move(Queen) << 24;
    out[1] = base | Move(Rook) << 24;
    out[2] = base | Move(Bishop) << 24;
    out[3] = base | Move(Knight) << 24;
    out += 4;
}

// ---- Bitboards read from the Board: bit rank * 8 + file for each square ----

using kestrelon::BitOfSquare;
using kestrelon::SquareOfBit;

inline constexpr std::uint64_t FileA = 0x0101010101010101ull;
inline constexpr std::uint64_t FileH = FileA << 7;

using kestrelon::RaySquares;
using kestrelon::StepTargets;

// The first square of the ray from each square in one 0x88 direction (none on the edge it
// leads to).
template <int Dir>
inline constexpr std::array<std::uint64_t, 64> RayFirst = [] {
    std::array<std::uint64_t, 64> table{};
    for (unsigned bit = 0; bit < 64; ++bit) table[bit] = SquareBit(SquareOfBit(bit) + unsigned(Dir));
    return table;
}();
static_assert(RayFirst<17>[0] == std::uint64_t(1) << 9 && RayFirst<1>[7] == 0 && RayFirst<-16>[3] == 0,
              "a1 leads to b2; h1 has nothing to its right, d1 nothing below");

// The squares a knight, bishop, rook or queen on each square reaches on an empty board, by type.
inline constexpr auto Reach = [] {
    std::array<std::array<std::uint64_t, 64>, 7> table{};
    for (unsigned bit = 0; bit < 64; ++bit) {
        const std::uint64_t straight =
            RaySquares<1>[bit] | RaySquares<-1>[bit] | RaySquares<16>[bit] | RaySquares<-16>[bit];
        const std::uint64_t diagonal =
            RaySquares<15>[bit] | RaySquares<-15>[bit] | RaySquares<17>[bit] | RaySquares<-17>[bit];
        table[Knight][bit] = StepTargets<KnightSteps>[bit];
        table[Bishop][bit] = diagonal;
        table[Rook][bit] = straight;
        table[Queen][bit] = straight | diagonal;
    }
    return table;
}();

// The pieces of both colours, seen from the side to move, and its pawns.
struct Occupancy {
    std::uint64_t own = 0;
    std::uint64_t enemy = 0;
    std::uint64_t ownPawns = 0;
};

// The three sets for the side to move, as the piece sets hold them.
template <Piece Own> [[gnu::always_inline]] inline Occupancy ReadOccupancy() {
    constexpr unsigned own = ColourIndex(Own), enemy = 1 - own;
    return {PieceBits[own][0], PieceBits[enemy][0], PieceBits[own][Pawn]};
}

} // namespace kestrelon::gen_detail
