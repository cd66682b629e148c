#include "board/genmoves.h"

#include <cassert>

#include "board/attack.h"
#include "board/board.h"

namespace kestrelon {

namespace {

// The most moves one piece can add: a queen in the middle of an empty board has 27 (a king
// with both castlings 10, a pawn 12). Generation stops taking new pieces once fewer slots than
// that are left, so a segment can never overflow. With at most 16 pieces a side (the FEN
// reader refuses more) no reachable position comes near that point; see the crowded-position
// test of the generator.
constexpr int MostMovesOfOnePiece = 27;

[[gnu::always_inline]] inline Move Encode(Square from, Square to, unsigned captured) {
    return Move(from) | Move(to) << 8 | Move(captured) << 16;
}

// One step of a king or knight: usable unless off the board or holding an own piece.
[[gnu::always_inline]] inline void Step(Move*& out, Square from, Square to, Piece own) {
    if (!OnBoard(to)) return;
    Piece target = Board[to];
    if (target & own) return;
    *out++ = Encode(from, to, target & 7);
}

// A slider's ray: quiet moves outwards, ending with a capture of the first enemy piece.
[[gnu::always_inline]] inline void Ray(Move*& out, Square from, std::uint8_t step, Piece own) {
    Square to = Square(from + step);
    while (OnBoard(to)) {
        Piece target = Board[to];
        if (target) {
            if (!(target & own)) *out++ = Encode(from, to, target & 7);
            return;
        }
        *out++ = Encode(from, to, 0);
        to = Square(to + step);
    }
}

// Queen, rook, bishop and knight promotions, each with the same captured type.
[[gnu::always_inline]] inline void Promotions(Move*& out, Square from, Square to, unsigned captured) {
    const Move base = Encode(from, to, captured);
    out[0] = base | Move(Queen) << 24;
    out[1] = base | Move(Rook) << 24;
    out[2] = base | Move(Bishop) << 24;
    out[3] = base | Move(Knight) << 24;
    out += 4;
}

// One diagonal capture square of a pawn: the en-passant capture when it is the target, then a
// capture (or four capture-promotions on the last rank) of an enemy piece standing there.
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

void GenerateMoves(std::uint8_t ply) {
    const PlyState& st = PlyStack[ply];
    Move* const first = &MoveList[MoveBase(ply) + 1];
    Move* const last = first + MovesPerPly; // one past the segment
    Move* out = first;
    const bool white = st.side == 0;
    const Piece own = white ? White : Black;
    const Piece enemy = white ? Black : White;
    const Square ep = st.epSquare;
    const std::uint8_t castling = st.castling;

    for (unsigned s = 0; s < 120; ++s) {
        if (s & 8) {
            s += 7;
            continue;
        }
        const Square from = Square(s);
        const Piece piece = Board[from];
        if (!(piece & own)) continue;
        if (last - out < MostMovesOfOnePiece) {
            assert(!"move list segment full");
            break;
        }
        switch (piece & 7) {
        case King:
            if (white) {
                if (from == 4) {
                    if ((castling & WhiteShort) && !Board[5] && !Board[6] && (Board[7] & 7) == Rook &&
                        !IsSquareAttacked(0, 0, 4) && !IsSquareAttacked(0, 0, 5) && !IsSquareAttacked(0, 0, 6))
                        *out++ = 0x0604;
                    if ((castling & WhiteLong) && !Board[3] && !Board[2] && !Board[1] && (Board[0] & 7) == Rook &&
                        !IsSquareAttacked(0, 0, 4) && !IsSquareAttacked(0, 0, 3) && !IsSquareAttacked(0, 0, 2))
                        *out++ = 0x0204;
                }
            } else if (from == 116) {
                if ((castling & BlackShort) && !Board[117] && !Board[118] && (Board[119] & 7) == Rook &&
                    !IsSquareAttacked(1, 0, 116) && !IsSquareAttacked(1, 0, 117) && !IsSquareAttacked(1, 0, 118))
                    *out++ = 0x7674;
                if ((castling & BlackLong) && !Board[115] && !Board[114] && !Board[113] &&
                    (Board[112] & 7) == Rook && !IsSquareAttacked(1, 0, 116) && !IsSquareAttacked(1, 0, 115) &&
                    !IsSquareAttacked(1, 0, 114))
                    *out++ = 0x7274;
            }
            Step(out, from, Square(from + 1), own);
            Step(out, from, Square(from - 1), own);
            Step(out, from, Square(from + 16), own);
            Step(out, from, Square(from - 16), own);
            Step(out, from, Square(from + 15), own);
            Step(out, from, Square(from - 15), own);
            Step(out, from, Square(from + 17), own);
            Step(out, from, Square(from - 17), own);
            break;
        case Queen:
            Ray(out, from, 1, own);
            Ray(out, from, std::uint8_t(-1), own);
            Ray(out, from, 16, own);
            Ray(out, from, std::uint8_t(-16), own);
            Ray(out, from, 15, own);
            Ray(out, from, std::uint8_t(-15), own);
            Ray(out, from, 17, own);
            Ray(out, from, std::uint8_t(-17), own);
            break;
        case Rook:
            Ray(out, from, 1, own);
            Ray(out, from, std::uint8_t(-1), own);
            Ray(out, from, 16, own);
            Ray(out, from, std::uint8_t(-16), own);
            break;
        case Bishop:
            Ray(out, from, 15, own);
            Ray(out, from, std::uint8_t(-15), own);
            Ray(out, from, 17, own);
            Ray(out, from, std::uint8_t(-17), own);
            break;
        case Knight:
            Step(out, from, Square(from + 14), own);
            Step(out, from, Square(from - 14), own);
            Step(out, from, Square(from + 18), own);
            Step(out, from, Square(from - 18), own);
            Step(out, from, Square(from + 31), own);
            Step(out, from, Square(from - 31), own);
            Step(out, from, Square(from + 33), own);
            Step(out, from, Square(from - 33), own);
            break;
        case Pawn:
            if (white) {
                const bool lastRank = from >= 96; // the pawn stands on rank 7
                PawnCapture(out, from, Square(from + 15), ep, enemy, lastRank);
                PawnCapture(out, from, Square(from + 17), ep, enemy, lastRank);
                const Square push = Square(from + 16);
                if (OnBoard(push) && !Board[push]) {
                    if (lastRank) {
                        Promotions(out, from, push, 0);
                    } else {
                        *out++ = Encode(from, push, 0);
                        if ((push >> 4) == 2 && !Board[Square(push + 16)]) *out++ = Encode(from, Square(push + 16), 0);
                    }
                }
            } else {
                const bool lastRank = from < 32; // the pawn stands on rank 2
                PawnCapture(out, from, Square(from - 15), ep, enemy, lastRank);
                PawnCapture(out, from, Square(from - 17), ep, enemy, lastRank);
                const Square push = Square(from - 16);
                if (OnBoard(push) && !Board[push]) {
                    if (lastRank) {
                        Promotions(out, from, push, 0);
                    } else {
                        *out++ = Encode(from, push, 0);
                        if ((push >> 4) == 5 && !Board[Square(push - 16)]) *out++ = Encode(from, Square(push - 16), 0);
                    }
                }
            }
            break;
        default: break;
        }
    }
    PlyStack[ply].moveCount = std::int32_t(out - first);
}

} // namespace kestrelon
