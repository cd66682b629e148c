#include "board/gencaptures.h"

#include <bit>
#include <cassert>

#include "board/board.h"
#include "board/genshared.h"

namespace kestrelon {

namespace {

// A pawn's twelve moves fill the most slots one piece can here (a queen captures at most eight
// times, and a candidate not kept takes one slot more).
constexpr int MostSlotsOfOnePiece = 12;

using attack_detail::Between;
using gen_detail::Occupancy;
using gen_detail::Promotions;
using gen_detail::RaySquares;
using gen_detail::SquareOfBit;
using gen_detail::StepTargets;

// A capture on one square, when an enemy piece stands there (off the board the entry reads 0).
// The move is written in any case and kept by advancing `out` only for a capture, so that no
// branch depends on what the square holds.
template <Piece Enemy> [[gnu::always_inline]] inline void Capture(Move*& out, unsigned from, unsigned to) {
    to &= 255;
    const Piece target = Board[to];
    *out = EncodeMove(from, to, target & 7);
    out += (target & Enemy) != 0;
}

// The captures of a knight or king, in the order of its steps. Most often one enemy piece at
// most stands a step away: a single one is written straight from the set, and only two or
// more need the steps walked for their order.
template <const auto& Steps, Piece Enemy>
[[gnu::always_inline]] inline void StepCaptures(Move*& out, unsigned from, unsigned bit,
                                                std::uint64_t enemy) {
    const std::uint64_t hits = StepTargets<Steps>[bit] & enemy;
    if (!hits) return;
    if (!(hits & (hits - 1))) {
        const unsigned to = SquareOfBit(unsigned(std::countr_zero(hits)));
        *out++ = EncodeMove(from, to, Board[to] & 7);
        return;
    }
    ForEachStep<Steps>([&](int step) { Capture<Enemy>(out, from, from + unsigned(step)); });
}

// The capture at the end of a slider's ray: the first piece on it, when that is an enemy. The
// first piece is the lowest bit of the ray's occupied squares for a step towards h8, the
// highest for a step towards a1. A ray without an enemy piece is not looked at further.
template <int Dir>
[[gnu::always_inline]] inline void RayEnd(Move*& out, unsigned from, unsigned bit, const Occupancy& occ) {
    if (!(RaySquares<Dir>[bit] & occ.enemy)) return;
    const std::uint64_t pieces = RaySquares<Dir>[bit] & (occ.own | occ.enemy);
    const unsigned first =
        Dir > 0 ? unsigned(std::countr_zero(pieces)) : 63u - unsigned(std::countl_zero(pieces));
    const unsigned to = SquareOfBit(first);
    *out = EncodeMove(from, to, Board[to] & 7);
    out += occ.enemy >> first & 1;
}

// The captures of a bishop, rook or queen, ray by ray in the order of `Dirs`. `reach` holds the
// squares of its lines on an empty board. With no enemy piece on them there is nothing to take;
// with one, it is taken when nothing stands between (on one ray at most, so the order is
// kept); only with two or more are the rays looked at one by one.
template <int... Dirs>
[[gnu::always_inline]] inline void SliderCaptures(Move*& out, unsigned from, unsigned bit,
                                                  std::uint64_t reach, const Occupancy& occ) {
    const std::uint64_t hits = reach & occ.enemy;
    if (!hits) return;
    if (!(hits & (hits - 1))) {
        const unsigned target = unsigned(std::countr_zero(hits));
        const unsigned to = SquareOfBit(target);
        *out = EncodeMove(from, to, Board[to] & 7);
        out += (Between[bit][target] & (occ.own | occ.enemy)) == 0;
        return;
    }
    (RayEnd<Dirs>(out, from, bit, occ), ...);
}

template <Piece Enemy>
[[gnu::always_inline]] inline void PawnCapture(Move*& out, unsigned from, unsigned to, unsigned ep,
                                               bool lastRank) {
    to &= 255;
    if (to == ep) *out++ = EncodeMove(from, to, Pawn);
    const Piece target = Board[to];
    if (target & Enemy) {
        if (lastRank)
            Promotions(out, from, to, target & 7);
        else
            *out++ = EncodeMove(from, to, target & 7);
    }
}

template <int Side> [[gnu::always_inline]] inline Move* Generate(const PlyState& st, Move* out) {
    using gen_detail::FileA;
    using gen_detail::FileH;
    constexpr Piece Own = Side == 0 ? White : Black;
    constexpr Piece Enemy = Side == 0 ? Black : White;
    constexpr int Forward = Side == 0 ? 16 : -16;
    // A wrapped capture square can read 255 like "no square"; it is off the board, never a target.
    const unsigned ep = st.epSquare == NoSquare ? 0x88 : st.epSquare;
    const Occupancy occ = gen_detail::ReadOccupancy<Own>();

    // Only pawns with something to take (or en passant), and those one step from the last rank,
    // add moves here; the others are left out of the scan.
    const std::uint64_t targets =
        occ.enemy | (ep == 0x88 ? 0 : std::uint64_t(1) << gen_detail::BitOfSquare(ep));
    const std::uint64_t busyPawns =
        Side == 0 ? (targets >> 7 & ~FileA) | (targets >> 9 & ~FileH) | 0x00FF000000000000ull
                  : (targets << 7 & ~FileH) | (targets << 9 & ~FileA) | 0x000000000000FF00ull;

    std::uint64_t scanned = occ.own & ~(occ.ownPawns & ~busyPawns);
    // The king seldom has anything next to it to take: then it is left out too.
    const std::uint64_t king = PieceBits[ColourIndex(Own)][King];
    if (king && !(StepTargets<KingSteps>[unsigned(std::countr_zero(king))] & occ.enemy)) scanned ^= king;

    // No segment can fill up: at most 16 pieces a side (the FEN reader refuses more) write at
    // most MostSlotsOfOnePiece slots each, so the scan needs no check for room.
    static_assert(16 * MostSlotsOfOnePiece <= MovesPerPly);
    assert(std::popcount(occ.own) <= 16);
    for (; scanned; scanned &= scanned - 1) {
        const unsigned bit = unsigned(std::countr_zero(scanned));
        const unsigned from = SquareOfBit(bit);
        switch (Board[from] & 7u) {
        case Pawn: {
            const bool lastRank = Side == 0 ? from >= 96 : from < 32;
            PawnCapture<Enemy>(out, from, from + unsigned(Side == 0 ? 15 : -15), ep, lastRank);
            PawnCapture<Enemy>(out, from, from + unsigned(Side == 0 ? 17 : -17), ep, lastRank);
            const unsigned push = (from + unsigned(Forward)) & 255;
            if (lastRank && !(push & 0x88) && !Board[push]) Promotions(out, from, push, 0);
            break;
        }
        case Knight: StepCaptures<KnightSteps, Enemy>(out, from, bit, occ.enemy); break;
        case King: StepCaptures<KingSteps, Enemy>(out, from, bit, occ.enemy); break;
        case Bishop:
            SliderCaptures<15, -15, 17, -17>(out, from, bit, gen_detail::Reach[Bishop][bit], occ);
            break;
        case Rook: SliderCaptures<1, -1, 16, -16>(out, from, bit, gen_detail::Reach[Rook][bit], occ); break;
        default:
            SliderCaptures<1, -1, 16, -16, 15, -15, 17, -17>(out, from, bit, gen_detail::Reach[Queen][bit],
                                                             occ);
        }
    }
    return out;
}

} // namespace

void GenerateCaptures(std::uint8_t ply) {
    const PlyState& st = PlyStack[ply];
    Move* const first = &MoveList[MoveBase(ply) + 1];
    Move* const end = st.side == 0 ? Generate<0>(st, first) : Generate<1>(st, first);
    PlyStack[ply].moveCount = std::int32_t(end - first);
}

} // namespace kestrelon
