#include "board/genmoves.h"

#include <bit>
#include <cassert>
#include <cstring>

#include "board/attack.h"
#include "board/board.h"

namespace kestrelon {

static_assert(std::endian::native == std::endian::little, "the scan takes the lowest byte as the a-file");

namespace {

// The most moves one piece can add: a queen in the middle of an empty board has 27 (a king
// with both castlings 10, a pawn 12). Generation stops taking new pieces once fewer slots than
// that are left, so a segment can never overflow. With at most 16 pieces a side (the FEN reader
// refuses more) no reachable position comes near that point; see the crowded-position test of
// the generator.
constexpr int MostMovesOfOnePiece = 27;

[[gnu::always_inline]] inline Move Encode(unsigned from, unsigned to, unsigned captured) {
    return Move(from) | Move(to) << 8 | Move(captured) << 16;
}

// One step of a king or knight: usable unless off the board or holding an own piece.
template <Piece Own> [[gnu::always_inline]] inline void Step(Move*& out, unsigned from, unsigned to) {
    to &= 255;
    const Piece target = Board[to];
    if (!((to & 0x88) | (target & Own))) *out++ = Encode(from, to, target & 7);
}

// A slider's ray: quiet moves outwards, ending with a capture of the first enemy piece.
template <Piece Own, int Dir> [[gnu::always_inline]] inline void Ray(Move*& out, unsigned from) {
    unsigned to = (from + unsigned(Dir)) & 255;
    Piece target = Board[to]; // off the board the entry reads 0
    while (!((to & 0x88) | target)) {
        *out++ = Encode(from, to, 0);
        to = (to + unsigned(Dir)) & 255;
        target = Board[to];
    }
    if (target & (Own ^ (White | Black))) *out++ = Encode(from, to, target & 7);
}

// Queen, rook, bishop and knight promotions, each with the same captured type.
[[gnu::always_inline]] inline void Promotions(Move*& out, unsigned from, unsigned to, unsigned captured) {
    const Move base = Encode(from, to, captured);
    out[0] = base | Move(Queen) << 24;
    out[1] = base | Move(Rook) << 24;
    out[2] = base | Move(Bishop) << 24;
    out[3] = base | Move(Knight) << 24;
    out += 4;
}

// One diagonal capture square of a pawn: the en-passant capture when it is the target, then a
// capture (or four capture-promotions on the last rank) of an enemy piece standing there.
template <Piece Own>
[[gnu::always_inline]] inline void PawnCapture(Move*& out, unsigned from, unsigned to, unsigned ep,
                                               bool lastRank) {
    constexpr Piece Enemy = Own ^ (White | Black);
    to &= 255;
    if (to == ep) *out++ = Encode(from, to, Pawn); // ep is never an off-board value but 255
    const Piece target = Board[to];                // off the board: 0, no enemy
    if (lastRank) {
        if (target & Enemy) Promotions(out, from, to, target & 7);
    } else {
        if (target & Enemy) *out++ = Encode(from, to, target & 7);
    }
}

template <int Side> [[gnu::always_inline]] inline Move* Generate(const PlyState& st, Move* out, Move* last) {
    constexpr Piece Own = Side == 0 ? White : Black;
    constexpr int Forward = Side == 0 ? 16 : -16;
    // 255 (no square) can equal a wrapped capture square of a black pawn on a2 or a white pawn
    // beyond h8; such values are off the board, so the target is only compared when it is real.
    const unsigned ep = st.epSquare == NoSquare ? 0x88 : st.epSquare;
    const std::uint8_t castling = st.castling;

    // The scan reads a rank's eight squares at once and visits the pieces of the side to move
    // from the a-file to the h-file (the lowest byte is the a-file square).
    constexpr std::uint64_t colourBits = std::uint64_t(Own) * 0x0101010101010101ull;
    // Past this point fewer slots are left than one more piece may need.
    Move* const full = last - MostMovesOfOnePiece;
    for (unsigned rank = 0; rank < 128; rank += 16) {
        std::uint64_t row;
        std::memcpy(&row, &Board[rank], sizeof row);
        for (std::uint64_t mine = row & colourBits; mine; mine &= mine - 1) {
            const unsigned file = unsigned(std::countr_zero(mine)) >> 3;
            const unsigned from = rank + file;
            if (out > full) {
                assert(!"move list segment full");
                return out;
            }
            // Pawns first: they are the most common pieces, and runs of them share a branch.
            const unsigned type = Board[from] & 7u;
            if (type == Pawn) {
                // A white pawn on rank 7 or a black one on rank 2 captures and pushes onto the
                // last rank; from rank 8 (or 1) nothing it reaches is on the board.
                const bool lastRank = Side == 0 ? from >= 96 : from < 32;
                // First the capture towards the a-file side for white (+15), the h-file side for black (-15).
                PawnCapture<Own>(out, from, from + unsigned(Side == 0 ? 15 : -15), ep, lastRank);
                PawnCapture<Own>(out, from, from + unsigned(Side == 0 ? 17 : -17), ep, lastRank);
                const unsigned push = (from + unsigned(Forward)) & 255;
                if (!(push & 0x88) && !Board[push]) {
                    if (lastRank) {
                        Promotions(out, from, push, 0);
                    } else {
                        *out++ = Encode(from, push, 0);
                        const unsigned twice = (push + unsigned(Forward)) & 255;
                        if ((push >> 4) == (Side == 0 ? 2u : 5u) && !Board[twice])
                            *out++ = Encode(from, twice, 0);
                    }
                }
            } else if (type == Knight) {
                Step<Own>(out, from, from + 14);
                Step<Own>(out, from, from - 14);
                Step<Own>(out, from, from + 18);
                Step<Own>(out, from, from - 18);
                Step<Own>(out, from, from + 31);
                Step<Own>(out, from, from - 31);
                Step<Own>(out, from, from + 33);
                Step<Own>(out, from, from - 33);
            } else if (type == Bishop) {
                Ray<Own, 15>(out, from);
                Ray<Own, -15>(out, from);
                Ray<Own, 17>(out, from);
                Ray<Own, -17>(out, from);
            } else if (type == Rook) {
                Ray<Own, 1>(out, from);
                Ray<Own, -1>(out, from);
                Ray<Own, 16>(out, from);
                Ray<Own, -16>(out, from);
            } else if (type == Queen) {
                Ray<Own, 1>(out, from);
                Ray<Own, -1>(out, from);
                Ray<Own, 16>(out, from);
                Ray<Own, -16>(out, from);
                Ray<Own, 15>(out, from);
                Ray<Own, -15>(out, from);
                Ray<Own, 17>(out, from);
                Ray<Own, -17>(out, from);
            } else if (type == King) {
                if constexpr (Side == 0) {
                    if (from == 4) {
                        if ((castling & WhiteShort) && !Board[5] && !Board[6] && (Board[7] & 7) == Rook &&
                            !IsSquareAttacked(0, 0, 4) && !IsSquareAttacked(0, 0, 5) &&
                            !IsSquareAttacked(0, 0, 6))
                            *out++ = 0x0604;
                        if ((castling & WhiteLong) && !Board[3] && !Board[2] && !Board[1] &&
                            (Board[0] & 7) == Rook && !IsSquareAttacked(0, 0, 4) &&
                            !IsSquareAttacked(0, 0, 3) && !IsSquareAttacked(0, 0, 2))
                            *out++ = 0x0204;
                    }
                } else {
                    if (from == 116) {
                        if ((castling & BlackShort) && !Board[117] && !Board[118] &&
                            (Board[119] & 7) == Rook && !IsSquareAttacked(1, 0, 116) &&
                            !IsSquareAttacked(1, 0, 117) && !IsSquareAttacked(1, 0, 118))
                            *out++ = 0x7674;
                        if ((castling & BlackLong) && !Board[115] && !Board[114] && !Board[113] &&
                            (Board[112] & 7) == Rook && !IsSquareAttacked(1, 0, 116) &&
                            !IsSquareAttacked(1, 0, 115) && !IsSquareAttacked(1, 0, 114))
                            *out++ = 0x7274;
                    }
                }
                Step<Own>(out, from, from + 1);
                Step<Own>(out, from, from - 1);
                Step<Own>(out, from, from + 16);
                Step<Own>(out, from, from - 16);
                Step<Own>(out, from, from + 15);
                Step<Own>(out, from, from - 15);
                Step<Own>(out, from, from + 17);
                Step<Own>(out, from, from - 17);
            }
        }
    }
    return out;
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
