#include "board/genmoves.h"

#include "board/attack.h"
#include "board/board.h"
#include "board/genshared.h"

namespace kestrelon {

namespace {

using gen_detail::Promotions;

// The most slots one piece can fill: a queen in the middle of an empty board has 27 moves (a
// king with both castlings 10, a pawn 12), and one more slot takes the candidate written last
// and not kept. Generation stops taking new pieces once fewer slots than that are left, so a
// segment can never overflow. With at most 16 pieces a side (the FEN reader refuses more) no
// reachable position comes near that point; see the crowded-position test of the generator.
constexpr int MostSlotsOfOnePiece = 27 + 1;

// One step of a king or knight: usable unless off the board or holding an own piece. The move
// is written in any case and kept by advancing `out` only when usable, so that no branch
// depends on what the square holds.
template <Piece Own> [[gnu::always_inline]] inline void Step(Move*& out, unsigned from, unsigned to) {
    to &= 255;
    const Piece target = Board[to];
    *out = EncodeMove(from, to, target & 7);
    out += ((to & 0x88) | (target & Own)) == 0;
}

// A slider's ray: quiet moves outwards, ending with a capture of the first enemy piece.
template <Piece Own, int Dir> [[gnu::always_inline]] inline void Ray(Move*& out, unsigned from) {
    unsigned to = (from + unsigned(Dir)) & 255;
    Piece target = Board[to]; // off the board the entry reads 0
    while (!((to & 0x88) | target)) {
        *out++ = EncodeMove(from, to);
        to = (to + unsigned(Dir)) & 255;
        target = Board[to];
    }
    *out = EncodeMove(from, to, target & 7);
    out += (target & (Own ^ (White | Black))) != 0;
}

// One diagonal capture square of a pawn: the en-passant capture when it is the target, then a
// capture (or four capture-promotions on the last rank) of an enemy piece standing there.
template <Piece Own>
[[gnu::always_inline]] inline void PawnCapture(Move*& out, unsigned from, unsigned to, unsigned ep,
                                               bool lastRank) {
    constexpr Piece Enemy = Own ^ (White | Black);
    to &= 255;
    if (to == ep) *out++ = EncodeMove(from, to, Pawn); // ep is never an off-board value but 255
    const Piece target = Board[to];                    // off the board: 0, no enemy
    if (lastRank) {
        if (target & Enemy) Promotions(out, from, to, target & 7);
    } else {
        *out = EncodeMove(from, to, target & 7);
        out += (target & Enemy) != 0;
    }
}

template <int Side> [[gnu::always_inline]] inline Move* Generate(const PlyState& st, Move* out, Move* last) {
    constexpr Piece Own = Side == 0 ? White : Black;
    constexpr int Forward = Side == 0 ? 16 : -16;
    // 255 (no square) can equal a wrapped capture square of a black pawn on a2 or a white pawn
    // beyond h8; such values are off the board, so the target is only compared when it is real.
    const unsigned ep = st.epSquare == NoSquare ? 0x88 : st.epSquare;
    const std::uint8_t castling = st.castling;

    // Past this point fewer slots are left than one more piece may need.
    const Move* const full = last - MostSlotsOfOnePiece;
    const gen_detail::Occupancy occ = gen_detail::ReadOccupancy<Own>();
    return gen_detail::ScanPieces(
        occ.own, out, full, [&](const unsigned from, unsigned, Move*& o) __attribute__((always_inline)) {
            // Pawns first: they are the most common pieces, and runs of them share a branch.
            const unsigned type = Board[from] & 7u;
            if (type == Pawn) {
                // A white pawn on rank 7 or a black one on rank 2 captures and pushes onto the
                // last rank; from rank 8 (or 1) nothing it reaches is on the board.
                const bool lastRank = Side == 0 ? from >= 96 : from < 32;
                // First the capture towards the a-file side for white (+15), the h-file side for black (-15).
                PawnCapture<Own>(o, from, from + unsigned(Side == 0 ? 15 : -15), ep, lastRank);
                PawnCapture<Own>(o, from, from + unsigned(Side == 0 ? 17 : -17), ep, lastRank);
                const unsigned push = (from + unsigned(Forward)) & 255;
                const bool open = !(push & 0x88) && !Board[push];
                if (lastRank) {
                    if (open) Promotions(o, from, push, 0);
                } else {
                    *o = EncodeMove(from, push);
                    o += open;
                    const unsigned twice = (push + unsigned(Forward)) & 255;
                    *o = EncodeMove(from, twice);
                    o += open && (push >> 4) == (Side == 0 ? 2u : 5u) && !Board[twice];
                }
            } else if (type == Knight) {
                ForEachStep<KnightSteps>([&](int step) { Step<Own>(o, from, from + unsigned(step)); });
            } else if (type == Bishop) {
                Ray<Own, 15>(o, from);
                Ray<Own, -15>(o, from);
                Ray<Own, 17>(o, from);
                Ray<Own, -17>(o, from);
            } else if (type == Rook) {
                Ray<Own, 1>(o, from);
                Ray<Own, -1>(o, from);
                Ray<Own, 16>(o, from);
                Ray<Own, -16>(o, from);
            } else if (type == Queen) {
                Ray<Own, 1>(o, from);
                Ray<Own, -1>(o, from);
                Ray<Own, 16>(o, from);
                Ray<Own, -16>(o, from);
                Ray<Own, 15>(o, from);
                Ray<Own, -15>(o, from);
                Ray<Own, 17>(o, from);
                Ray<Own, -17>(o, from);
            } else if (type == King) {
                if constexpr (Side == 0) {
                    if (from == E1) {
                        if ((castling & WhiteShort) && !Board[F1] && !Board[G1] && (Board[H1] & 7) == Rook &&
                            !IsSquareAttacked(0, 0, E1) && !IsSquareAttacked(0, 0, F1) &&
                            !IsSquareAttacked(0, 0, G1))
                            *o++ = EncodeMove(E1, G1);
                        if ((castling & WhiteLong) && !Board[D1] && !Board[C1] && !Board[B1] &&
                            (Board[A1] & 7) == Rook && !IsSquareAttacked(0, 0, E1) &&
                            !IsSquareAttacked(0, 0, D1) && !IsSquareAttacked(0, 0, C1))
                            *o++ = EncodeMove(E1, C1);
                    }
                } else {
                    if (from == E8) {
                        if ((castling & BlackShort) && !Board[F8] && !Board[G8] && (Board[H8] & 7) == Rook &&
                            !IsSquareAttacked(1, 0, E8) && !IsSquareAttacked(1, 0, F8) &&
                            !IsSquareAttacked(1, 0, G8))
                            *o++ = EncodeMove(E8, G8);
                        if ((castling & BlackLong) && !Board[D8] && !Board[C8] && !Board[B8] &&
                            (Board[A8] & 7) == Rook && !IsSquareAttacked(1, 0, E8) &&
                            !IsSquareAttacked(1, 0, D8) && !IsSquareAttacked(1, 0, C8))
                            *o++ = EncodeMove(E8, C8);
                    }
                }
                ForEachStep<KingSteps>([&](int step) { Step<Own>(o, from, from + unsigned(step)); });
            }
        });
}

} // namespace

void GenerateMoves(std::uint8_t ply) {
    const PlyState& st = PlyStack[ply];
    Move* const first = &MoveList[MoveBase(ply) + 1];
    Move* const last = first + MovesPerPly; // one past the segment
    Move* const end = st.side == 0 ? Generate<0>(st, first, last) : Generate<1>(st, first, last);
    PlyStack[ply].moveCount = std::int32_t(end - first);
}

} // namespace kestrelon
