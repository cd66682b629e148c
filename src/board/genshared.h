// genshared: the pieces the two move generators have in common, inline for their hot loops:
// the bitboards read from the Board (the pieces of each colour, the own pawns), the scan over
// the pieces of the side to move and the four promotions of one pawn move. The bitboards let
// the capture generator skip the pieces and rays with nothing to take.
// Only the generators (and their tests) include it.
#pragma once

#include <array>
#include <bit>
#include <cassert>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) && !defined(KESTRELON_NO_SIMD)
#include <emmintrin.h>
#endif

#include "board/attack.h"
#include "board/board.h"

namespace kestrelon::gen_detail {

static_assert(std::endian::native == std::endian::little, "a rank read as one word has the a-file lowest");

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

// The board read one rank at a time: its eight bytes as one word (the lowest byte is the a-file
// square). Per byte, bit 6 is the white colour bit and bit 7 the black one, and a pawn's type
// bits are 110; a multiply gathers the low bit of each byte into one byte of the result.
template <Piece Own> [[gnu::always_inline]] inline Occupancy ReadOccupancyByWords() {
    constexpr std::uint64_t gather = 0x0102040810204080ull;
    constexpr int ownShift = Own == White ? 6 : 7, enemyShift = Own == White ? 7 : 6;
    Occupancy occ;
    for (unsigned rank = 0; rank < 8; ++rank) {
        std::uint64_t row;
        std::memcpy(&row, &Board[rank * 16], sizeof row);
        const std::uint64_t own = row >> ownShift & FileA;
        const std::uint64_t enemy = row >> enemyShift & FileA;
        const std::uint64_t pawns = own & row >> 2 & row >> 1 & ~row;
        occ.own |= (own * gather >> 56) << (8 * rank);
        occ.enemy |= (enemy * gather >> 56) << (8 * rank);
        occ.ownPawns |= (pawns * gather >> 56) << (8 * rank);
    }
    return occ;
}

#if defined(__SSE2__) && !defined(KESTRELON_NO_SIMD)
// The same, two ranks at a time: their sixteen squares side by side in one vector, from which
// one instruction takes the top bit of every byte (the black colour bit). Doubling each byte
// first brings the white colour bit there; comparing each byte with the own pawn marks the
// pawns. Every x86-64 processor has these instructions.
template <Piece Own> [[gnu::always_inline]] inline Occupancy ReadOccupancyByVectors() {
    const __m128i pawn = _mm_set1_epi8(char(Own | Pawn));
    Occupancy occ;
    for (unsigned rank = 0; rank < 8; rank += 2) {
        const __m128i lower = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&Board[rank * 16]));
        const __m128i upper = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&Board[rank * 16 + 16]));
        const __m128i squares = _mm_unpacklo_epi64(lower, upper);
        const std::uint64_t black = unsigned(_mm_movemask_epi8(squares));
        const std::uint64_t white = unsigned(_mm_movemask_epi8(_mm_add_epi8(squares, squares)));
        const std::uint64_t pawns = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(squares, pawn)));
        occ.own |= (Own == White ? white : black) << (8 * rank);
        occ.enemy |= (Own == White ? black : white) << (8 * rank);
        occ.ownPawns |= pawns << (8 * rank);
    }
    return occ;
}
#endif

template <Piece Own> [[gnu::always_inline]] inline Occupancy ReadOccupancy() {
#if defined(__SSE2__) && !defined(KESTRELON_NO_SIMD)
    return ReadOccupancyByVectors<Own>();
#else
    return ReadOccupancyByWords<Own>();
#endif
}

// Visits the pieces on the squares of `pieces` from a1 to h8. visit(from, bit, out) adds the
// moves of the piece on `from` (bitboard square `bit`). The scan stops taking new pieces once
// `out` is past `full`, the last point where one more piece still fits, so a segment can never
// overflow.
template <class Visit>
[[gnu::always_inline]] inline Move* ScanPieces(std::uint64_t pieces, Move* out, const Move* full,
                                               Visit&& visit) {
    for (; pieces; pieces &= pieces - 1) {
        if (out > full) {
            assert(!"move list segment full");
            return out;
        }
        const unsigned bit = unsigned(std::countr_zero(pieces));
        visit(SquareOfBit(bit), bit, out);
    }
    return out;
}

} // namespace kestrelon::gen_detail
