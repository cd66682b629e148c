// movemake: plays a move of ply p on the Board and its piece sets, writing the child position
// into record p+1, and takes it back. Illegal moves (own king left attacked) are undone at
// once and reported.
// Also the pin-and-check guard that lets perft's leaf makes skip most attack tests, and the
// exposed-king test for a side fixed in advance. Unmake and the guarded leaf make are inline:
// perft runs them once for every leaf.
#pragma once

#include <array>
#include <cassert>
#include <cstdint>

#include "board/attack.h"
#include "board/board.h"
#include "board/boardcheck.h"

namespace kestrelon {

// Full make: keys, material, king and queen squares, castling rights, en-passant square.
bool MakeMove(Move m, std::uint8_t ply);
// Quiescence make: no position key, castling rights, en-passant square or lastMove. Test-only:
// the reference the tests hold the search's quiescence makes to.
bool MakeMoveQs(Move m, std::uint8_t ply);
// The same two makes for a ply whose record holds a correct inCheck, as the searches keep it:
// out of check, a move other than a king move or an en-passant capture can only expose its king
// along the line through its from square, so one ray walk replaces the attack test.
// Both (and MakeEvasionQs) also judge a king's single step before it changes anything: an
// illegal one is turned down without a make and unmake (the child record is then left as it was).
bool MakeSearchMove(Move m, std::uint8_t ply);
bool MakeSearchMoveQs(Move m, std::uint8_t ply);
// MakeSearchMoveQs for a side in check, with `evasion` as PrepareEvasion gave it for the ply: a
// move other than a king move or an en-passant capture is legal exactly when it takes the only
// checker or steps between it and the king, and opens no line to its king through its from
// square; only king moves and en-passant captures take the attack test. The search calls
// MakeEvasionQsFor; this entry point is test-only.
bool MakeEvasionQs(Move m, std::uint8_t ply, const CheckEvasion& evasion);
// The two for a side to move fixed in advance (Side must be PlyStack[ply].side), so that the
// quiescence search picks the colour once per node.
template <int Side> bool MakeSearchMoveQsFor(Move m, std::uint8_t ply);
template <int Side> bool MakeEvasionQsFor(Move m, std::uint8_t ply, const CheckEvasion& evasion);
// Board-only make for the last ply of perft: board, side and king squares.
bool MakeMoveLeaf(Move m, std::uint8_t ply);
// Takes back a move that one of the make variants made at ply.
inline void UnmakeMove(Move m, std::uint8_t ply);

// What the legality test of a leaf make can know in advance about one position: whether the
// side to move is in check, and which of its pieces are pinned to its king along which line.
// A move that is neither a king move nor an en-passant capture, made while not in check,
// leaves the king attacked exactly when it takes a pinned piece off its line; so with a guard
// most leaf makes need no attack test, and they give the same answer as one would.
struct LeafGuard {
    bool inCheck = false;
    std::uint8_t pinCount = 0;
    Square pinned[8] = {};
    std::int8_t line[8] = {}; // the step from the king towards the pinned piece
};
// Fills `guard` for the board and the record of `ply` as they are now. It stays valid while
// the board is unchanged between makes (each leaf make being taken back before the next).
void PrepareLeafGuard(std::uint8_t ply, LeafGuard& guard);
// MakeMoveLeaf with its legality test shortened by a guard prepared for this position.
inline bool MakeMoveLeafGuarded(Move m, std::uint8_t ply, const LeafGuard& guard);
// MakeMoveLeafGuarded and UnmakeMove for a side to move fixed in advance (Side must be
// PlyStack[ply].side), so that perft's leaf loop picks the colour once per position.
template <int Side> bool MakeMoveLeafGuardedFor(Move m, std::uint8_t ply, const LeafGuard& guard);
template <int Side> void UnmakeMoveFor(Move m, std::uint8_t ply);

namespace make_detail {

// The squares and key entries that differ between the two colours.
template <int Colour> struct Side;

template <> struct Side<0> {
    static constexpr Piece own = White;
    static constexpr Piece enemy = Black;
    static constexpr Piece enemyPawn = BlackPawn;
    static constexpr int forward = 16; // a pawn's step
    static constexpr Square kingHome = E1;
    static constexpr Square shortTo = G1, shortRookFrom = H1, shortRookTo = F1;
    static constexpr Square longTo = C1, longRookFrom = A1, longRookTo = D1;
    static constexpr std::uint8_t shortRight = WhiteShort, longRight = WhiteLong;
    static constexpr int shortCastleKey = 0, longCastleKey = 1;
    static constexpr std::uint8_t keepRights = BlackShort | BlackLong;
    // The opponent's rook corners, whose rights a capture there takes away.
    static constexpr Square enemyShortCorner = H8, enemyLongCorner = A8;
    static constexpr std::uint8_t enemyShortRight = BlackShort, enemyLongRight = BlackLong;
    static constexpr int enemyShortCastleKey = 2, enemyLongCastleKey = 3;
};

template <> struct Side<1> {
    static constexpr Piece own = Black;
    static constexpr Piece enemy = White;
    static constexpr Piece enemyPawn = WhitePawn;
    static constexpr int forward = -16;
    static constexpr Square kingHome = E8;
    static constexpr Square shortTo = G8, shortRookFrom = H8, shortRookTo = F8;
    static constexpr Square longTo = C8, longRookFrom = A8, longRookTo = D8;
    static constexpr std::uint8_t shortRight = BlackShort, longRight = BlackLong;
    static constexpr int shortCastleKey = 2, longCastleKey = 3;
    static constexpr std::uint8_t keepRights = WhiteShort | WhiteLong;
    static constexpr Square enemyShortCorner = H1, enemyLongCorner = A1;
    static constexpr std::uint8_t enemyShortRight = WhiteShort, enemyLongRight = WhiteLong;
    static constexpr int enemyShortCastleKey = 0, enemyLongCastleKey = 1;
};

using attack_detail::LineStep;

// XOR into a pawn's byte to make it the promoted piece (and into the promoted piece's byte to
// make it a pawn again), by promotion type; 0 for no promotion.
inline constexpr std::array<Piece, 256> PromotionFlip = [] {
    std::array<Piece, 256> table{};
    for (Piece promo = Queen; promo <= Knight; ++promo) table[promo] = Piece(Pawn ^ promo);
    return table;
}();

// The piece a capture took from the board, by captured type, for the colour that lost it.
template <Piece Colour>
inline constexpr std::array<Piece, 256> CapturedPiece = [] {
    std::array<Piece, 256> table{};
    for (Piece type = King; type <= Pawn; ++type) table[type] = Piece(Colour | type);
    return table;
}();

// The piece sets follow each change of the Board. Every change is an exclusive or, so the same
// calls take a move back. A piece of type `type` and colour index C leaves or enters `sq`:
template <unsigned C> [[gnu::always_inline]] inline void FlipPieceBit(Piece type, Square sq) {
    const std::uint64_t bit = SquareBit(sq);
    PieceBits[C][type] ^= bit;
    PieceBits[C][0] ^= bit;
}
// A piece of type `type` and colour index C goes from `from` to `to`, or back.
template <unsigned C> [[gnu::always_inline]] inline void MovePieceBits(Piece type, Square from, Square to) {
    const std::uint64_t both = SquareBit(from) | SquareBit(to);
    PieceBits[C][type] ^= both;
    PieceBits[C][0] ^= both;
}
// A pawn of colour index C on `from` becomes a `promo` on `to`, or back.
template <unsigned C>
[[gnu::always_inline]] inline void PromotePieceBits(Piece promo, Square from, Square to) {
    const std::uint64_t fromBit = SquareBit(from), toBit = SquareBit(to);
    PieceBits[C][Pawn] ^= fromBit;
    PieceBits[C][promo] ^= toBit;
    PieceBits[C][0] ^= fromBit | toBit;
}
// The mover's part of a move in the sets: a promotion changes the type on the way.
template <unsigned C>
[[gnu::always_inline]] inline void MoverBits(Piece type, Piece promo, Square from, Square to) {
    if (promo)
        PromotePieceBits<C>(promo, from, to);
    else
        MovePieceBits<C>(type, from, to);
}

// Castling is the king's two-file move from its home square; the corner rook crosses over with
// it. For such a move this puts the rook on its new square and gives both of its squares; for
// any other king move it does nothing and returns false.
template <int Colour>
[[gnu::always_inline]] inline bool ShiftCastlingRook(Square from, Square to, Square& rookFrom,
                                                     Square& rookTo) {
    using S = Side<Colour>;
    if (from != S::kingHome) return false;
    if (to == S::shortTo) {
        rookFrom = S::shortRookFrom;
        rookTo = S::shortRookTo;
    } else if (to == S::longTo) {
        rookFrom = S::longRookFrom;
        rookTo = S::longRookTo;
    } else {
        return false;
    }
    Board[rookTo] = Board[rookFrom];
    Board[rookFrom] = 0;
    MovePieceBits<Colour>(Rook, rookFrom, rookTo);
    return true;
}

template <int Colour> [[gnu::always_inline]] inline void Unmake(Move m, std::uint8_t ply) {
    using S = Side<Colour>;
    const Square from = MoveFrom(m), to = MoveTo(m);
    Piece cap = MoveCaptured(m);
    const Piece promo = MovePromotion(m);
    const Piece piece = Board[to];
    // The rare cases are recognised by their squares first, which almost never match.
    if (from == S::kingHome && (piece & 7) == King) {
        if (to == S::shortTo) {
            Board[S::shortRookFrom] = Board[S::shortRookTo];
            Board[S::shortRookTo] = 0;
            MovePieceBits<Colour>(Rook, S::shortRookFrom, S::shortRookTo);
        } else if (to == S::longTo) {
            Board[S::longRookFrom] = Board[S::longRookTo];
            Board[S::longRookTo] = 0;
            MovePieceBits<Colour>(Rook, S::longRookFrom, S::longRookTo);
        }
    } else if (to == PlyStack[ply].epSquare && cap && (piece & 7) == Pawn) {
        Board[Square(to - S::forward)] = S::enemyPawn;
        FlipPieceBit<1 - Colour>(Pawn, Square(to - S::forward));
        cap = 0;
    }
    Board[from] = piece ^ PromotionFlip[promo];
    Board[to] = CapturedPiece<S::enemy>[cap];
    MoverBits<Colour>(piece & 7, promo, from, to);
    if (cap) FlipPieceBit<1 - Colour>(cap, to);
}

// The leaf make: the board (castling rook and en-passant victim included), side and king
// squares, then the legality test, answered from the guard where it can be.
template <int Colour>
[[gnu::always_inline]] inline bool GuardedLeafMake(Move m, std::uint8_t ply, const LeafGuard& guard) {
    using S = Side<Colour>;
    const PlyState& cur = PlyStack[ply];
    PlyState& nxt = PlyStack[ply + 1];
    const Square from = MoveFrom(m), to = MoveTo(m);
    const Piece promo = MovePromotion(m);
    const Piece mover = Board[from];
    nxt.side = std::uint8_t(1 - Colour);
    nxt.whiteKingSq = cur.whiteKingSq;
    nxt.blackKingSq = cur.blackKingSq;
    if (const Piece taken = Board[to]) FlipPieceBit<1 - Colour>(taken & 7, to);
    Board[to] = mover ^ PromotionFlip[promo];
    Board[from] = 0;
    MoverBits<Colour>(mover & 7, promo, from, to);

    bool attacked;
    if ((mover & 7) == King) {
        Square rookFrom, rookTo;
        ShiftCastlingRook<Colour>(from, to, rookFrom, rookTo);
        if constexpr (Colour == 0)
            nxt.whiteKingSq = to;
        else
            nxt.blackKingSq = to;
        attacked = attack_detail::AttackedBySets<1 - Colour>(to);
    } else if ((mover & 7) == Pawn && to == cur.epSquare && MoveCaptured(m)) {
        Board[Square(to - S::forward)] = 0;
        FlipPieceBit<1 - Colour>(Pawn, Square(to - S::forward));
        attacked = IsSquareAttacked(Colour, std::uint8_t(ply + 1), NoSquare);
    } else if (guard.inCheck) {
        attacked = IsSquareAttacked(Colour, std::uint8_t(ply + 1), NoSquare);
    } else {
        attacked = false;
        for (int i = 0; i < guard.pinCount; ++i) {
            if (guard.pinned[i] == from) {
                const Square king = Colour == 0 ? cur.whiteKingSq : cur.blackKingSq;
                attacked = LineStep[std::size_t(to - king + 119)] != guard.line[i];
                break;
            }
        }
    }
    if (attacked) {
        Unmake<Colour>(m, ply);
        return false;
    }
    NoteRecordFields(ply + 1, FieldsKings);
    return true;
}

} // namespace make_detail

template <int Side>
[[gnu::always_inline]] inline bool MakeMoveLeafGuardedFor(Move m, std::uint8_t ply, const LeafGuard& guard) {
    return make_detail::GuardedLeafMake<Side>(m, ply, guard);
}

template <int Side> [[gnu::always_inline]] inline void UnmakeMoveFor(Move m, std::uint8_t ply) {
    make_detail::Unmake<Side>(m, ply);
    assert(RecordIsOk(ply));
}

[[gnu::always_inline]] inline void UnmakeMove(Move m, std::uint8_t ply) {
    if (PlyStack[ply].side == 0)
        make_detail::Unmake<0>(m, ply);
    else
        make_detail::Unmake<1>(m, ply);
    assert(RecordIsOk(ply));
}

[[gnu::always_inline]] inline bool MakeMoveLeafGuarded(Move m, std::uint8_t ply, const LeafGuard& guard) {
    return PlyStack[ply].side == 0 ? make_detail::GuardedLeafMake<0>(m, ply, guard)
                                   : make_detail::GuardedLeafMake<1>(m, ply, guard);
}

} // namespace kestrelon
