#include "board/gencaptures.h"

#include "board/board.h"
#include "board/genshared.h"

namespace kestrelon {

namespace {

// A pawn's twelve moves are the most one piece can add here (a queen captures at most eight
// times); the segment is therefore never full before the scan ends, see GenerateMoves.
constexpr int MostCapturesOfOnePiece = 12;

using gen_detail::Promotions;

// A capture on one square, when an enemy piece stands there (off the board the entry reads 0).
template <Piece Enemy> [[gnu::always_inline]] inline void Capture(Move*& out, unsigned from, unsigned to) {
    to &= 255;
    const Piece target = Board[to];
    if (target & Enemy) *out++ = EncodeMove(from, to, target & 7);
}

// Walks a ray over empty squares and lists only its end, when an enemy piece stands there.
template <Piece Enemy, int Dir> [[gnu::always_inline]] inline void RayEnd(Move*& out, unsigned from) {
    unsigned to = (from + unsigned(Dir)) & 255;
    Piece target = Board[to];
    while (!(target | (to & 0x88))) {
        to = (to + unsigned(Dir)) & 255;
        target = Board[to];
    }
    if (target & Enemy) *out++ = EncodeMove(from, to, target & 7);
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

template <int Side> [[gnu::always_inline]] inline Move* Generate(const PlyState& st, Move* out, Move* last) {
    constexpr Piece Own = Side == 0 ? White : Black;
    constexpr Piece Enemy = Side == 0 ? Black : White;
    constexpr int Forward = Side == 0 ? 16 : -16;
    // A wrapped capture square can read 255 like "no square"; it is off the board, never a target.
    const unsigned ep = st.epSquare == NoSquare ? 0x88 : st.epSquare;

    // Past this point fewer slots are left than one more piece may need.
    const Move* const full = last - MostCapturesOfOnePiece;
    return gen_detail::ScanPieces<Own>(
        out, full, [&](const unsigned from, Move*& o) __attribute__((always_inline)) {
            const unsigned type = Board[from] & 7u;
            if (type == Pawn) {
                const bool lastRank = Side == 0 ? from >= 96 : from < 32;
                PawnCapture<Enemy>(o, from, from + unsigned(Side == 0 ? 15 : -15), ep, lastRank);
                PawnCapture<Enemy>(o, from, from + unsigned(Side == 0 ? 17 : -17), ep, lastRank);
                const unsigned push = (from + unsigned(Forward)) & 255;
                if (lastRank && !(push & 0x88) && !Board[push]) Promotions(o, from, push, 0);
            } else if (type == Knight) {
                ForEachStep<KnightSteps>([&](int step) { Capture<Enemy>(o, from, from + unsigned(step)); });
            } else if (type == Bishop) {
                RayEnd<Enemy, 15>(o, from);
                RayEnd<Enemy, -15>(o, from);
                RayEnd<Enemy, 17>(o, from);
                RayEnd<Enemy, -17>(o, from);
            } else if (type == Rook) {
                RayEnd<Enemy, 1>(o, from);
                RayEnd<Enemy, -1>(o, from);
                RayEnd<Enemy, 16>(o, from);
                RayEnd<Enemy, -16>(o, from);
            } else if (type == Queen) {
                RayEnd<Enemy, 1>(o, from);
                RayEnd<Enemy, -1>(o, from);
                RayEnd<Enemy, 16>(o, from);
                RayEnd<Enemy, -16>(o, from);
                RayEnd<Enemy, 15>(o, from);
                RayEnd<Enemy, -15>(o, from);
                RayEnd<Enemy, 17>(o, from);
                RayEnd<Enemy, -17>(o, from);
            } else if (type == King) {
                ForEachStep<KingSteps>([&](int step) { Capture<Enemy>(o, from, from + unsigned(step)); });
            }
        });
}

} // namespace

void GenerateCaptures(std::uint8_t ply) {
    const PlyState& st = PlyStack[ply];
    Move* const first = &MoveList[MoveBase(ply) + 1];
    Move* const last = first + MovesPerPly;
    Move* const end = st.side == 0 ? Generate<0>(st, first, last) : Generate<1>(st, first, last);
    PlyStack[ply].moveCount = std::int32_t(end - first);
}

} // namespace kestrelon
