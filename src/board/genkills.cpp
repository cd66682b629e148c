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

[[gnu::always_inline]] inline Move Encode(Square from, Square to, unsigned captured) {
    return Move(from) | Move(to) << 8 | Move(captured) << 16;
}

[[gnu::always_inline]] inline void Capture(Move*& out, Square from, Square to, Piece enemy) {
    if (!OnBoard(to)) return;
    Piece target = Board[to];
    if (target & enemy) *out++ = Encode(from, to, target & 7);
}

// Walks a ray over empty squares and lists only its end, when an enemy piece stands there.
[[gnu::always_inline]] inline void RayEnd(Move*& out, Square from, std::uint8_t step, Piece enemy) {
    Square to = Square(from + step);
    while (OnBoard(to)) {
        Piece target = Board[to];
        if (target) {
            if (target & enemy) *out++ = Encode(from, to, target & 7);
            return;
        }
        to = Square(to + step);
    }
}

[[gnu::always_inline]] inline void Promotions(Move*& out, Square from, Square to, unsigned captured) {
    const Move base = Encode(from, to, captured);
    out[0] = base | Move(Queen) << 24;
    out[1] = base | Move(Rook) << 24;
    out[2] = base | Move(Bishop) << 24;
    out[3] = base | Move(Knight) << 24;
    out += 4;
}

[[gnu::always_inline]] inline void PawnCapture(Move*& out, Square from, Square to, Square ep, Piece enemy,
                                               bool lastRank) {
    if (!OnBoard(to)) return;
    if (to == ep) *out++ = Encode(from, to, Pawn);
    Piece target = Board[to];
    if (target & enemy) {
        if (lastRank) Promotions(out, from, to, target & 7);
        else *out++ = Encode(from, to, target & 7);
    }
}

} // namespace

void GenerateCaptures(std::uint8_t ply) {
    const PlyState& st = PlyStack[ply];
    Move* const first = &MoveList[MoveBase(ply) + 1];
    Move* const last = first + MovesPerPly;
    Move* out = first;
    const bool white = st.side == 0;
    const Piece own = white ? White : Black;
    const Piece enemy = white ? Black : White;
    const Square ep = st.epSquare;

    // The scan reads a rank's eight squares at once and visits the pieces of the side to move
    // from the a-file to the h-file (the lowest byte is the a-file square).
    const std::uint64_t colourBits = std::uint64_t(own) * 0x0101010101010101ull;
    for (unsigned rank = 0; rank < 128; rank += 16) {
        std::uint64_t row;
        std::memcpy(&row, &Board[rank], sizeof row);
        for (std::uint64_t mine = row & colourBits; mine; mine &= mine - 1) {
        const Square from = Square(rank + (unsigned(std::countr_zero(mine)) >> 3));
        const Piece piece = Board[from];
        if (last - out < MostCapturesOfOnePiece) {
            assert(!"move list segment full");
            rank = 128;
            break;
        }
        switch (piece & 7) {
        case King:
            Capture(out, from, Square(from + 1), enemy);
            Capture(out, from, Square(from - 1), enemy);
            Capture(out, from, Square(from + 16), enemy);
            Capture(out, from, Square(from - 16), enemy);
            Capture(out, from, Square(from + 15), enemy);
            Capture(out, from, Square(from - 15), enemy);
            Capture(out, from, Square(from + 17), enemy);
            Capture(out, from, Square(from - 17), enemy);
            break;
        case Queen:
            RayEnd(out, from, 1, enemy);
            RayEnd(out, from, std::uint8_t(-1), enemy);
            RayEnd(out, from, 16, enemy);
            RayEnd(out, from, std::uint8_t(-16), enemy);
            RayEnd(out, from, 15, enemy);
            RayEnd(out, from, std::uint8_t(-15), enemy);
            RayEnd(out, from, 17, enemy);
            RayEnd(out, from, std::uint8_t(-17), enemy);
            break;
        case Rook:
            RayEnd(out, from, 1, enemy);
            RayEnd(out, from, std::uint8_t(-1), enemy);
            RayEnd(out, from, 16, enemy);
            RayEnd(out, from, std::uint8_t(-16), enemy);
            break;
        case Bishop:
            RayEnd(out, from, 15, enemy);
            RayEnd(out, from, std::uint8_t(-15), enemy);
            RayEnd(out, from, 17, enemy);
            RayEnd(out, from, std::uint8_t(-17), enemy);
            break;
        case Knight:
            Capture(out, from, Square(from + 14), enemy);
            Capture(out, from, Square(from - 14), enemy);
            Capture(out, from, Square(from + 18), enemy);
            Capture(out, from, Square(from - 18), enemy);
            Capture(out, from, Square(from + 31), enemy);
            Capture(out, from, Square(from - 31), enemy);
            Capture(out, from, Square(from + 33), enemy);
            Capture(out, from, Square(from - 33), enemy);
            break;
        case Pawn:
            if (white) {
                const bool lastRank = from >= 96;
                PawnCapture(out, from, Square(from + 15), ep, enemy, lastRank);
                PawnCapture(out, from, Square(from + 17), ep, enemy, lastRank);
                const Square push = Square(from + 16);
                if (lastRank && OnBoard(push) && !Board[push]) Promotions(out, from, push, 0);
            } else {
                const bool lastRank = from < 32;
                PawnCapture(out, from, Square(from - 15), ep, enemy, lastRank);
                PawnCapture(out, from, Square(from - 17), ep, enemy, lastRank);
                const Square push = Square(from - 16);
                if (lastRank && OnBoard(push) && !Board[push]) Promotions(out, from, push, 0);
            }
            break;
        default: break;
        }
        }
    }
    PlyStack[ply].moveCount = std::int32_t(out - first);
}

} // namespace kestrelon
