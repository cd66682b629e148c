// genshared: the pieces the two move generators have in common, inline for their hot loops:
// the scan over the pieces of the side to move and the four promotions of one pawn move.
// Only genmoves.cpp and gencaptures.cpp include it.
#pragma once

#include <bit>
#include <cassert>
#include <cstdint>
#include <cstring>

#include "board/board.h"

namespace kestrelon::gen_detail {

static_assert(std::endian::native == std::endian::little, "the scan takes the lowest byte as the a-file");

// Queen, rook, bishop and knight promotions, each with the same captured type.
[[gnu::always_inline]] inline void Promotions(Move*& out, unsigned from, unsigned to, unsigned captured) {
    const Move base = EncodeMove(from, to, captured);
    out[0] = base | Move(Queen) << 24;
    out[1] = base | Move(Rook) << 24;
    out[2] = base | Move(Bishop) << 24;
    out[3] = base | Move(Knight) << 24;
    out += 4;
}

// Visits the pieces of colour Own from a1 to h8: a rank's eight squares are read at once and
// its pieces of that colour taken from the a-file to the h-file (the lowest byte is the
// a-file square). visit(from, out) adds the moves of the piece on `from`. The scan stops
// taking new pieces once `out` is past `full`, the last point where one more piece still
// fits, so a segment can never overflow.
template <Piece Own, class Visit>
[[gnu::always_inline]] inline Move* ScanPieces(Move* out, const Move* full, Visit&& visit) {
    constexpr std::uint64_t colourBits = std::uint64_t(Own) * 0x0101010101010101ull;
    for (unsigned rank = 0; rank < 128; rank += 16) {
        std::uint64_t row;
        std::memcpy(&row, &Board[rank], sizeof row);
        for (std::uint64_t mine = row & colourBits; mine; mine &= mine - 1) {
            const unsigned file = unsigned(std::countr_zero(mine)) >> 3;
            if (out > full) {
                assert(!"move list segment full");
                return out;
            }
            visit(rank + file, out);
        }
    }
    return out;
}

} // namespace kestrelon::gen_detail
