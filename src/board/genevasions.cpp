#include "board/genevasions.h"

#include <array>

#include "board/board.h"
#include "board/genshared.h"

namespace kestrelon {

namespace {

using gen_detail::Promotions;

// A pawn's twelve moves are the most one piece adds here: a slider meets the answering squares
// at most once per line, and a king has eight steps.
constexpr int MostEvasionsOfOnePiece = 12;

// The bit (rank * 8 + file) of a square in the targets set.
inline std::uint64_t Bit(unsigned sq) { return std::uint64_t(1) << ((sq + (sq & 7)) >> 1); }

// The squares of each line from a square to the edge of the board, the square itself left
// out, by the index of the line's step in KingSteps: a slider need only walk the lines that
// reach an answering square.
constexpr std::array<std::array<std::uint64_t, 128>, 8> LineSquares = [] {
    std::array<std::array<std::uint64_t, 128>, 8> table{};
    for (std::size_t d = 0; d < KingSteps.size(); ++d)
        for (unsigned sq = 0; sq < 128; ++sq) {
            if (sq & 0x88) continue;
            for (unsigned t = (sq + unsigned(KingSteps[d])) & 255; !(t & 0x88);
                 t = (t + unsigned(KingSteps[d])) & 255)
                table[d][sq] |= std::uint64_t(1) << ((t + (t & 7)) >> 1);
        }
    return table;
}();

// A slider's line, only when it reaches an answering square: the walk lists the one answering
// square it meets before the first piece, or the piece itself when it is the checker. A
// target square never holds an own piece, and off the board no bit is set.
template <int D> [[gnu::always_inline]] inline void Line(Move*& out, unsigned from, std::uint64_t targets) {
    if (!(LineSquares[D][from] & targets)) return;
    constexpr unsigned step = unsigned(KingSteps[D]);
    unsigned to = (from + step) & 255;
    Piece target = Board[to];
    while (!((to & 0x88) | target)) {
        if (targets & Bit(to)) {
            *out++ = EncodeMove(from, to);
            return;
        }
        to = (to + step) & 255;
        target = Board[to];
    }
    if (!(to & 0x88) && (targets & Bit(to))) *out++ = EncodeMove(from, to, target & 7);
}

// A knight or king step onto an answering square (never off the board, never an own piece).
[[gnu::always_inline]] inline void TargetStep(Move*& out, unsigned from, unsigned to, std::uint64_t targets) {
    to &= 255;
    if (!(to & 0x88) && (targets & Bit(to))) *out++ = EncodeMove(from, to, Board[to] & 7);
}

// One diagonal capture square of a pawn: the en-passant capture whatever the check, then a
// capture of the checker (four capture-promotions on the last rank).
template <Piece Own>
[[gnu::always_inline]] inline void PawnCapture(Move*& out, unsigned from, unsigned to, unsigned ep,
                                               bool lastRank, std::uint64_t targets) {
    to &= 255;
    if (to == ep) *out++ = EncodeMove(from, to, Pawn);
    if ((to & 0x88) || !(targets & Bit(to))) return;
    const Piece target = Board[to];
    if (!(target & (Own ^ (White | Black)))) return;
    if (lastRank)
        Promotions(out, from, to, target & 7);
    else
        *out++ = EncodeMove(from, to, target & 7);
}

template <int Side>
[[gnu::always_inline]] inline Move* Generate(const PlyState& st, const CheckEvasion& evasion, Move* out,
                                             Move* last) {
    constexpr Piece Own = Side == 0 ? White : Black;
    constexpr int Forward = Side == 0 ? 16 : -16;
    const unsigned ep = st.epSquare == NoSquare ? 0x88 : st.epSquare;
    const std::uint64_t targets = evasion.targets; // empty in double check

    const Move* const full = last - MostEvasionsOfOnePiece;
    return gen_detail::ScanPieces<Own>(
        out, full, [&](const unsigned from, Move*& o) __attribute__((always_inline)) {
            const unsigned type = Board[from] & 7u;
            if (type == Pawn) {
                const bool lastRank = Side == 0 ? from >= 96 : from < 32;
                PawnCapture<Own>(o, from, from + unsigned(Side == 0 ? 15 : -15), ep, lastRank, targets);
                PawnCapture<Own>(o, from, from + unsigned(Side == 0 ? 17 : -17), ep, lastRank, targets);
                const unsigned push = (from + unsigned(Forward)) & 255;
                if (!(push & 0x88) && !Board[push]) {
                    if (lastRank) {
                        if (targets & Bit(push)) Promotions(o, from, push, 0);
                    } else {
                        if (targets & Bit(push)) *o++ = EncodeMove(from, push);
                        const unsigned twice = (push + unsigned(Forward)) & 255;
                        if ((push >> 4) == (Side == 0 ? 2u : 5u) && !Board[twice] && (targets & Bit(twice)))
                            *o++ = EncodeMove(from, twice);
                    }
                }
            } else if (type == King) {
                // Every step of the king; castling never answers a check.
                ForEachStep<KingSteps>([&](int step) {
                    const unsigned to = (from + unsigned(step)) & 255;
                    const Piece target = Board[to];
                    if (!((to & 0x88) | (target & Own))) *o++ = EncodeMove(from, to, target & 7);
                });
            } else if (!targets) {
                // Double check: only the king (and an en-passant capture) may answer it.
            } else if (type == Knight) {
                ForEachStep<KnightSteps>(
                    [&](int step) { TargetStep(o, from, from + unsigned(step), targets); });
            } else if (type == Bishop) {
                Line<4>(o, from, targets);
                Line<5>(o, from, targets);
                Line<6>(o, from, targets);
                Line<7>(o, from, targets);
            } else if (type == Rook) {
                Line<0>(o, from, targets);
                Line<1>(o, from, targets);
                Line<2>(o, from, targets);
                Line<3>(o, from, targets);
            } else if (type == Queen) {
                Line<0>(o, from, targets);
                Line<1>(o, from, targets);
                Line<2>(o, from, targets);
                Line<3>(o, from, targets);
                Line<4>(o, from, targets);
                Line<5>(o, from, targets);
                Line<6>(o, from, targets);
                Line<7>(o, from, targets);
            }
        });
}

} // namespace

void GenerateEvasions(std::uint8_t ply, const CheckEvasion& evasion) {
    const PlyState& st = PlyStack[ply];
    Move* const first = &MoveList[MoveBase(ply) + 1];
    Move* const last = first + MovesPerPly;
    Move* const end =
        st.side == 0 ? Generate<0>(st, evasion, first, last) : Generate<1>(st, evasion, first, last);
    PlyStack[ply].moveCount = std::int32_t(end - first);
}

} // namespace kestrelon
