/*
 * Fills one ply's move list with the captures, en-passant captures and promotions of the side to
 * move, for both push and capture promotions. The ply record supplies the side and the en-passant
 * square, and the pieces are read from Board. The scan runs from a1 to h8, rank by rank, and each
 * piece appends its moves through a shared output pointer, whose final position gives the move
 * count. No move is tested for leaving the mover's own king attacked.
 */
#include "board/genkills.h"

#include <bit>
#include <cassert>
#include <cstring>

#include "board/board.h"

namespace kestrelon {

static_assert(std::endian::native == std::endian::little, "the scan takes the lowest byte as the a-file");

namespace {

// A pawn's twelve moves are the most one piece can add here (a queen captures at most eight
// times); the segment is therefore never full before the scan ends, see GenerateMoves.
constexpr int MostCapturesOfOnePiece = 12;

[[gnu::always_inline]] inline Move Encode(unsigned from, unsigned to, unsigned captured) {
    // One byte per field: from, to, captured type, and on top the promotion type, which stays 0
    // here. For e4 takes d5 the low bytes are 52 and 67.
    return Move(from) | Move(to) << 8 | Move(captured) << 16;
}

// A capture on one square, when an enemy piece stands there (off the board the entry reads 0).
template <Piece Enemy> [[gnu::always_inline]] inline void Capture(Move*& out, unsigned from, unsigned to) {
    to &= 255;
    const Piece target = Board[to];
    // The slot is written only for a real capture, so nothing behind the last move is touched.
    if (target & Enemy) *out++ = Encode(from, to, target & 7);
}

// Walks a ray over empty squares and lists only its end, when an enemy piece stands there.
template <Piece Enemy, int Dir> [[gnu::always_inline]] inline void RayEnd(Move*& out, unsigned from) {
    unsigned to = (from + unsigned(Dir)) & 255;
    Piece target = Board[to];
    // Off-board entries read 0 like empty squares, so the 0x88 test is what ends the walk at the
    // edge. A rook on a1 going up an open file visits 16 to 112 and stops at 128.
    while (!(target | (to & 0x88))) {
        to = (to + unsigned(Dir)) & 255;
        target = Board[to];
    }
    if (target & Enemy) *out++ = Encode(from, to, target & 7);
}

[[gnu::always_inline]] inline void Promotions(Move*& out, unsigned from, unsigned to, unsigned captured) {
    // With `captured` 0 this is a plain push; the four moves differ only in the top byte.
    const Move base = Encode(from, to, captured);
    out[0] = base | Move(Queen) << 24;
    out[1] = base | Move(Rook) << 24;
    out[2] = base | Move(Bishop) << 24;
    out[3] = base | Move(Knight) << 24;
    out += 4;
}

template <Piece Enemy>
[[gnu::always_inline]] inline void PawnCapture(Move*& out, unsigned from, unsigned to, unsigned ep,
                                               bool lastRank) {
    to &= 255;
    // The taken pawn stands beside `from`, not on `to`, so its type is given outright. `to` itself
    // is empty, and the test below adds no second move.
    if (to == ep) *out++ = Encode(from, to, Pawn);
    const Piece target = Board[to];
    if (target & Enemy) {
        if (lastRank)
            Promotions(out, from, to, target & 7);
        else
            *out++ = Encode(from, to, target & 7);
    }
}

template <int Side> [[gnu::always_inline]] inline Move* Generate(const PlyState& st, Move* out, Move* last) {
    constexpr Piece Own = Side == 0 ? White : Black;
    constexpr Piece Enemy = Side == 0 ? Black : White;
    constexpr int Forward = Side == 0 ? 16 : -16;
    // A wrapped capture square can read 255 like "no square"; it is off the board, never a target.
    const unsigned ep = st.epSquare == NoSquare ? 0x88 : st.epSquare;

    // The colour bit repeated in all eight bytes of a rank, so the mask below leaves one bit for
    // each own piece.
    constexpr std::uint64_t colourBits = std::uint64_t(Own) * 0x0101010101010101ull;
    // Past this point fewer slots are left than one more piece may need.
    Move* const full = last - MostCapturesOfOnePiece;
    for (unsigned rank = 0; rank < 128; rank += 16) {
        std::uint64_t row;
        std::memcpy(&row, &Board[rank], sizeof row);
        for (std::uint64_t mine = row & colourBits; mine; mine &= mine - 1) {
            // The bit index divided by eight is the byte, hence the file: a bit in 16 to 23 gives
            // file 2, the c-file.
            const unsigned file = unsigned(std::countr_zero(mine)) >> 3;
            const unsigned from = rank + file;
            // Exactly twelve free slots still pass, enough for a pawn on b7 that can take on a8
            // and c8 and push to b8, four moves each.
            if (out > full) {
                assert(!"move list segment full");
                return out;
            }
            const unsigned type = Board[from] & 7u;
            if (type == Pawn) {
                // True for a pawn one step before promotion: 96 is a7, and below 32 a black pawn
                // can only be on its second rank.
                const bool lastRank = Side == 0 ? from >= 96 : from < 32;
                PawnCapture<Enemy>(out, from, from + unsigned(Side == 0 ? 15 : -15), ep, lastRank);
                PawnCapture<Enemy>(out, from, from + unsigned(Side == 0 ? 17 : -17), ep, lastRank);
                const unsigned push = (from + unsigned(Forward)) & 255;
                if (lastRank && !(push & 0x88) && !Board[push]) Promotions(out, from, push, 0);
            } else if (type == Knight) {
                // Steps of two files and one rank come first (14 is 16 - 2), then those of one
                // file and two ranks (31 is 32 - 1). The call order is the list order.
                Capture<Enemy>(out, from, from + 14);
                Capture<Enemy>(out, from, from - 14);
                Capture<Enemy>(out, from, from + 18);
                Capture<Enemy>(out, from, from - 18);
                Capture<Enemy>(out, from, from + 31);
                Capture<Enemy>(out, from, from - 31);
                Capture<Enemy>(out, from, from + 33);
                Capture<Enemy>(out, from, from - 33);
            } else if (type == Bishop) {
                RayEnd<Enemy, 15>(out, from);
                RayEnd<Enemy, -15>(out, from);
                RayEnd<Enemy, 17>(out, from);
                RayEnd<Enemy, -17>(out, from);
            } else if (type == Rook) {
                RayEnd<Enemy, 1>(out, from);
                RayEnd<Enemy, -1>(out, from);
                RayEnd<Enemy, 16>(out, from);
                RayEnd<Enemy, -16>(out, from);
            } else if (type == Queen) {
                RayEnd<Enemy, 1>(out, from);
                RayEnd<Enemy, -1>(out, from);
                RayEnd<Enemy, 16>(out, from);
                RayEnd<Enemy, -16>(out, from);
                RayEnd<Enemy, 15>(out, from);
                RayEnd<Enemy, -15>(out, from);
                RayEnd<Enemy, 17>(out, from);
                RayEnd<Enemy, -17>(out, from);
            } else if (type == King) {
                Capture<Enemy>(out, from, from + 1);
                Capture<Enemy>(out, from, from - 1);
                Capture<Enemy>(out, from, from + 16);
                Capture<Enemy>(out, from, from - 16);
                Capture<Enemy>(out, from, from + 15);
                Capture<Enemy>(out, from, from - 15);
                Capture<Enemy>(out, from, from + 17);
                Capture<Enemy>(out, from, from - 17);
            }
        }
    }
    return out;
}

} // namespace

// Board must hold the position of `ply`. Moves start one slot after MoveBase and overwrite what
// the ply listed before; with nothing to take, moveCount becomes 0.
void GenerateCaptures(std::uint8_t ply) {
    const PlyState& st = PlyStack[ply];
    Move* const first = &MoveList[MoveBase(ply) + 1];
    Move* const last = first + MovesPerPly;
    Move* const end = st.side == 0 ? Generate<0>(st, first, last) : Generate<1>(st, first, last);
    PlyStack[ply].moveCount = std::int32_t(end - first);
}

} // namespace kestrelon
