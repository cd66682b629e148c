// attack: is a square attacked by the other colour? Reads the Board and its piece sets and, for
// square 255, the king square of one PlyStack record; writes nothing. Used by make (legality),
// the FEN reader and the searches (check flags), the search (a king's step judged before it is
// made, KingStepAttacked) and the generator (castling squares);
// FindCheckers names the pieces that give check (for the display command). Also owns the
// empty-board geometry of the sets: the squares a step or a ray reaches and those between two.
// The test is inline and reads the piece sets; the older walk along the Board's rays stays as
// IsSquareAttackedByRays, the reference the tests hold it to.
#pragma once

#include <array>
#include <bit>
#include <cstdint>

#include "board/board.h"

namespace kestrelon {

// ---- Empty-board geometry of the piece sets (bit rank * 8 + file) ----

// The squares one step of a 0x88 step table reaches from each square.
template <const auto& Steps>
inline constexpr std::array<std::uint64_t, 64> StepTargets = [] {
    std::array<std::uint64_t, 64> table{};
    for (unsigned bit = 0; bit < 64; ++bit)
        for (int step : Steps) {
            const unsigned to = SquareOfBit(bit) + unsigned(step);
            if (!(to & 0x88)) table[bit] |= SquareBit(to);
        }
    return table;
}();

// The squares of the ray from each square in one 0x88 direction, up to the edge.
template <int Dir>
inline constexpr std::array<std::uint64_t, 64> RaySquares = [] {
    std::array<std::uint64_t, 64> table{};
    for (unsigned bit = 0; bit < 64; ++bit)
        for (unsigned to = SquareOfBit(bit) + unsigned(Dir); !(to & 0x88); to += unsigned(Dir))
            table[bit] |= SquareBit(to);
    return table;
}();

namespace attack_detail {

// A pawn attacks diagonally forwards, so the pawns that attack a square stand one rank below it
// for white and one rank above it for black: the steps lead from the square to them.
inline constexpr std::array<int, 2> WhitePawnPlaces = {-15, -17};
inline constexpr std::array<int, 2> BlackPawnPlaces = {15, 17};

// From each square: where the knights, kings and pawns that attack it stand, and the squares of
// its rank and file (LineReach) and of its diagonals (DiagonalReach) on an empty board.
inline constexpr auto KnightPlaces = StepTargets<KnightSteps>;
inline constexpr auto KingPlaces = StepTargets<KingSteps>;
inline constexpr std::array<std::array<std::uint64_t, 64>, 2> PawnPlaces = {StepTargets<WhitePawnPlaces>,
                                                                            StepTargets<BlackPawnPlaces>};
inline constexpr std::array<std::uint64_t, 64> LineReach = [] {
    std::array<std::uint64_t, 64> table{};
    for (unsigned bit = 0; bit < 64; ++bit)
        table[bit] = RaySquares<1>[bit] | RaySquares<-1>[bit] | RaySquares<16>[bit] | RaySquares<-16>[bit];
    return table;
}();
inline constexpr std::array<std::uint64_t, 64> DiagonalReach = [] {
    std::array<std::uint64_t, 64> table{};
    for (unsigned bit = 0; bit < 64; ++bit)
        table[bit] = RaySquares<15>[bit] | RaySquares<-15>[bit] | RaySquares<17>[bit] | RaySquares<-17>[bit];
    return table;
}();

// Between[a][b]: the squares strictly between a and b when they share a rank, file or diagonal,
// else none.
inline constexpr auto Between = [] {
    std::array<std::array<std::uint64_t, 64>, 64> table{};
    for (int step : {1, -1, 16, -16, 15, -15, 17, -17})
        for (unsigned a = 0; a < 64; ++a) {
            std::uint64_t passed = 0;
            for (unsigned to = SquareOfBit(a) + unsigned(step); !(to & 0x88); to += unsigned(step)) {
                table[a][BitOfSquare(to)] = passed;
                passed |= SquareBit(to);
            }
        }
    return table;
}();

// A few entries worked out by hand.
static_assert(KnightPlaces[0] == (SquareBit(0x12) | SquareBit(0x21)), "a knight reaches a1 from b3 and c2");
static_assert(PawnPlaces[0][BitOfSquare(0x33)] == (SquareBit(0x22) | SquareBit(0x24)), "d4 from c3 and e3");
static_assert(PawnPlaces[1][BitOfSquare(0x30)] == SquareBit(0x41), "a4 from b5 only");
static_assert(Between[0][63] == 0x0040201008040200ull, "a1-h8: b2 .. g7");
static_assert(Between[0][1] == 0 && Between[0][17] == 0, "neighbours and a knight's jump: nothing");

// Is `square` attacked by a piece of colour index C (0 white, 1 black)? Knights, kings and
// pawns by their places; a rook, bishop or queen on one of its lines when nothing stands
// between. The square's own bit is in none of the tables, so what stands there plays no part.
// The squares of `lifted` count as empty: a piece of the other colour taken off the board, as
// a king is when the test asks where it may step.
template <unsigned C>
[[gnu::always_inline]] inline bool AttackedBySets(unsigned square, std::uint64_t lifted = 0) {
    const unsigned bit = BitOfSquare(square);
    const std::uint64_t* pieces = PieceBits[C];
    if ((KnightPlaces[bit] & pieces[Knight]) | (KingPlaces[bit] & pieces[King]) |
        (PawnPlaces[C][bit] & pieces[Pawn]))
        return true;
    std::uint64_t sliders = (LineReach[bit] & (pieces[Rook] | pieces[Queen])) |
                            (DiagonalReach[bit] & (pieces[Bishop] | pieces[Queen]));
    if (!sliders) return false;
    const std::uint64_t occupied = (PieceBits[0][0] | PieceBits[1][0]) & ~lifted;
    for (; sliders; sliders &= sliders - 1)
        if (!(Between[bit][unsigned(std::countr_zero(sliders))] & occupied)) return true;
    return false;
}

// What a piece byte met on a ray from the tested square means for attacker colour C.
inline constexpr std::uint8_t AlongLines = 1;     // queen or rook: attacks along ranks and files
inline constexpr std::uint8_t AlongDiagonals = 2; // queen or bishop
inline constexpr std::uint8_t Adjacent = 4;       // king: attacks on the first step only
inline constexpr std::uint8_t FromAbove = 8;      // black pawn: one rank above, diagonally
inline constexpr std::uint8_t FromBelow = 16;     // white pawn: one rank below, diagonally
inline constexpr std::uint8_t KnightJump = 32;    // knight: a knight's jump away

template <Piece C>
inline constexpr std::array<std::uint8_t, 256> Meaning = [] {
    std::array<std::uint8_t, 256> table{};
    table[C | Queen] = AlongLines | AlongDiagonals;
    table[C | Rook] = AlongLines;
    table[C | Bishop] = AlongDiagonals;
    table[C | King] = Adjacent;
    table[C | Pawn] = C == Black ? FromAbove : FromBelow;
    return table;
}();

// Walks one ray from s. The first occupied square ends it: it attacks when its piece has one
// of the `far` meanings, or one of the `near` ones when it is the very first step. Off-board
// entries of Board read 0, so only the walk itself needs the 0x88 test.
template <Piece C, int Step, std::uint8_t Far, std::uint8_t Near>
[[gnu::always_inline]] inline bool RayAttacks(unsigned s) {
    unsigned t = (s + unsigned(Step)) & 255;
    Piece p = Board[t];
    if (p) return Meaning<C>[p] & (Far | Near);
    if (t & 0x88) return false;
    do {
        t = (t + unsigned(Step)) & 255;
        p = Board[t];
    } while (!(p | (t & 0x88)));
    return Meaning<C>[p] & Far;
}

// Does a piece N stand a knight's step from s? All eight squares are read, without branches.
template <Piece N> [[gnu::always_inline]] inline bool KnightOn(unsigned s) {
    bool found = false;
    ForEachStep<KnightSteps>([&](int step) { found |= Board[(s + unsigned(step)) & 255] == N; });
    return found;
}

template <Piece C> [[gnu::always_inline]] inline bool AttackedBy(unsigned s) {
    if (KnightOn<C | Knight>(s)) return true;
    constexpr std::uint8_t up = C == Black ? FromAbove : 0, down = C == White ? FromBelow : 0;
    return RayAttacks<C, 1, AlongLines, Adjacent>(s) || RayAttacks<C, -1, AlongLines, Adjacent>(s) ||
           RayAttacks<C, 16, AlongLines, Adjacent>(s) || RayAttacks<C, -16, AlongLines, Adjacent>(s) ||
           RayAttacks<C, 15, AlongDiagonals, Adjacent | up>(s) ||
           RayAttacks<C, -15, AlongDiagonals, Adjacent | down>(s) ||
           RayAttacks<C, 17, AlongDiagonals, Adjacent | up>(s) ||
           RayAttacks<C, -17, AlongDiagonals, Adjacent | down>(s);
}

// The unit step from one square to another on the same rank, file or diagonal, 0 when they
// share no line; indexed by the 0x88 difference + 119, which is unique for every offset.
inline constexpr std::array<std::int8_t, 239> LineStep = [] {
    std::array<std::int8_t, 239> table{};
    for (int dr = -7; dr <= 7; ++dr) {
        for (int df = -7; df <= 7; ++df) {
            if ((dr == 0 && df == 0) || (dr != 0 && df != 0 && dr != df && dr != -df)) continue;
            table[std::size_t(dr * 16 + df + 119)] =
                std::int8_t(((dr > 0) - (dr < 0)) * 16 + ((df > 0) - (df < 0)));
        }
    }
    return table;
}();

// How each piece byte attacks, whatever its colour: its Meaning, or a knight's jump.
inline constexpr std::array<std::uint8_t, 256> AttackKinds = [] {
    std::array<std::uint8_t, 256> table{};
    for (std::size_t p = 0; p < 256; ++p) table[p] = Meaning<White>[p] | Meaning<Black>[p];
    table[White | Knight] = table[Black | Knight] = KnightJump;
    return table;
}();

// The kinds of attack that reach from a square to another on an empty board, indexed like
// LineStep by the 0x88 difference (target minus attacker) + 119.
inline constexpr std::array<std::uint8_t, 239> OffsetKinds = [] {
    std::array<std::uint8_t, 239> table{};
    for (int d = -119; d <= 119; ++d) {
        std::uint8_t& kinds = table[std::size_t(d + 119)];
        if (const int step = LineStep[std::size_t(d + 119)]) {
            const bool straight = step == 1 || step == -1 || step == 16 || step == -16;
            kinds |= straight ? AlongLines : AlongDiagonals;
            if (d == step) kinds |= Adjacent;
        }
        if (d == 15 || d == 17) kinds |= FromBelow;
        if (d == -15 || d == -17) kinds |= FromAbove;
        for (int jump : KnightSteps)
            if (d == jump) kinds |= KnightJump;
    }
    return table;
}();

// The kind of line (AlongLines or AlongDiagonals) between two squares on one, else 0.
inline std::uint8_t LineKind(int difference) {
    return OffsetKinds[std::size_t(difference + 119)] & (AlongLines | AlongDiagonals);
}

} // namespace attack_detail

// True when a piece of the colour opposite to `side` (0 white, else black) attacks `square`.
// Square 255 stands for the king of `side` as recorded in PlyStack[ply]. A pseudo-attack
// test: pinned pieces attack, rays stop at the first piece of either colour, and whatever
// stands on `square` itself plays no part.
// Reads the piece sets, which must agree with the Board.
[[gnu::always_inline]] inline bool IsSquareAttacked(std::uint8_t side, std::uint8_t ply, Square square) {
    if (side == 0) {
        if (square == NoSquare) square = PlyStack[ply].whiteKingSq;
        return attack_detail::AttackedBySets<1>(square);
    }
    if (square == NoSquare) square = PlyStack[ply].blackKingSq;
    return attack_detail::AttackedBySets<0>(square);
}

// Whether king move m of the side to move at ply, a single step (not castling), leaves that
// king attacked: the answer the attack test gives on the board after the move, read before it.
// The king is lifted off its square, so a slider behind it on the line of the step still
// reaches the destination; a piece taken there attacks nothing (the test never counts what
// stands on the tested square).
[[gnu::always_inline]] inline bool KingStepAttacked(Move m, std::uint8_t ply) {
    const Square from = MoveFrom(m), to = MoveTo(m);
    if (PlyStack[ply].side == 0) return attack_detail::AttackedBySets<1>(to, SquareBit(from));
    return attack_detail::AttackedBySets<0>(to, SquareBit(from));
}

// The same answer from the Board alone: eight rays walked square by square and the eight
// knight squares. The reference the tests hold the set version to.
inline bool IsSquareAttackedByRays(std::uint8_t side, std::uint8_t ply, Square square) {
    if (side == 0) {
        if (square == NoSquare) square = PlyStack[ply].whiteKingSq;
        return attack_detail::AttackedBy<Black>(square);
    }
    if (square == NoSquare) square = PlyStack[ply].blackKingSq;
    return attack_detail::AttackedBy<White>(square);
}

namespace attack_detail {

// Whether `piece` on `to` attacks `king` on the board as a move leaves it: `from` counts as
// empty (the move has left it, or is about to). A king gives no check.
[[gnu::always_inline]] inline bool AttacksKingFrom(Piece piece, Square to, Square king, Square from) {
    const int toKing = king - to;
    const std::uint8_t kinds = OffsetKinds[std::size_t(toKing + 119)] & AttackKinds[piece] & ~Adjacent;
    if (!(kinds & (AlongLines | AlongDiagonals))) return kinds; // a pawn's or knight's attack, or none
    // A slider on one of its lines: nothing may stand in between.
    const int step = LineStep[std::size_t(toKing + 119)];
    unsigned t = (to + unsigned(step)) & 255;
    while (t != king && (!Board[t] || t == from)) t = (t + unsigned(step)) & 255;
    return t == king;
}

// Whether a move from `from` to `to` opens a line from `king` through `from` to a slider of the
// colour whose pieces `meaning` describes. The moved piece on `to` blocks the line.
[[gnu::always_inline]] inline bool OpensLine(Square from, Square to, Square king,
                                             const std::array<std::uint8_t, 256>& meaning) {
    const int step = LineStep[std::size_t(from - king + 119)];
    if (!step) return false;
    unsigned t = (king + unsigned(step)) & 255;
    bool passed = false;
    for (;; t = (t + unsigned(step)) & 255) {
        if (t == to || (t & 0x88)) return false;
        if (t == from) {
            passed = true;
            continue;
        }
        if (Board[t]) break;
    }
    return passed && (meaning[Board[t]] & LineKind(from - king));
}

} // namespace attack_detail

// GivesCheck (below) for a move of colour index Side that is not castling, with the checked
// king on `king` and the en-passant square of ply `ep` given by the caller (a quiescence node
// reads them once for all its moves).
template <int Side>
[[gnu::always_inline]] inline bool GivesCheckFor(Move m, std::uint8_t ply, Square king, Square ep) {
    using namespace attack_detail;
    const Square from = MoveFrom(m), to = MoveTo(m);
    const Piece piece = Board[to];
    if ((piece & 7) == Pawn && MoveCaptured(m) && to == ep)
        return IsSquareAttacked(std::uint8_t(1 - Side), std::uint8_t(ply + 1), NoSquare);
    return AttacksKingFrom(piece, to, king, from) ||
           OpensLine(from, to, king, Side == 0 ? Meaning<White> : Meaning<Black>);
}

// Whether move m, just made at ply, checks the king of the side to move at ply + 1. Only the
// moved piece (or the promoted one) and a line opened through its from square can give that
// check; castling and en passant, which move or empty a second square, take the full test.
// Exact when that king was not in check before the move, as in every position of a search.
[[gnu::always_inline]] inline bool GivesCheck(Move m, std::uint8_t ply) {
    const PlyState& child = PlyStack[ply + 1];
    const Square from = MoveFrom(m), to = MoveTo(m);
    if ((Board[to] & 7) == King && (from - to == 2 || to - from == 2))
        return IsSquareAttacked(child.side, std::uint8_t(ply + 1), NoSquare);
    const Square ep = PlyStack[ply].epSquare;
    return child.side == 1 ? GivesCheckFor<0>(m, ply, child.blackKingSq, ep)
                           : GivesCheckFor<1>(m, ply, child.whiteKingSq, ep);
}

// MayGiveCheck (below) for a move of colour index Side that is not castling, with the
// opponent's king on `king` and the en-passant square `ep` given by the caller.
template <int Side> [[gnu::always_inline]] inline bool MayGiveCheckFor(Move m, Square king, Square ep) {
    using namespace attack_detail;
    constexpr Piece Own = Side == 0 ? White : Black;
    const Square from = MoveFrom(m), to = MoveTo(m);
    const Piece mover = Board[from];
    if ((mover & 7) == Pawn && MoveCaptured(m) && to == ep) return true;
    const Piece type = MovePromotion(m) ? MovePromotion(m) : Piece(mover & 7);
    return AttacksKingFrom(Piece(Own | type), to, king, from) || OpensLine(from, to, king, Meaning<Own>);
}

// Before move m is made at ply: false only when m surely does not check the opponent's king
// (true for castling and en passant, which it does not try to judge). It sees the board as the
// move leaves it: the from square empty, the to square holding the moved or promoted piece.
// Exact when the opponent's king is not in check now; the searches use it to skip making moves
// whose fate the check alone could change.
[[gnu::always_inline]] inline bool MayGiveCheck(Move m, std::uint8_t ply) {
    const PlyState& st = PlyStack[ply];
    const Square from = MoveFrom(m), to = MoveTo(m);
    if ((Board[from] & 7) == King && (from - to == 2 || to - from == 2)) return true;
    return st.side == 0 ? MayGiveCheckFor<0>(m, st.blackKingSq, st.epSquare)
                        : MayGiveCheckFor<1>(m, st.whiteKingSq, st.epSquare);
}

// What MayGiveCheck asks of the board, prepared once for a node that tests many of its moves:
// for each piece type, the squares from which a piece of the side to move would attack the
// opponent's king on the board as it stands (up to and with the first piece on each line),
// and the pieces of the side to move that alone stand between that king and one of their own
// sliders, which uncover a check when they leave that line. Valid while the board is the one
// it was prepared for (a move made and taken back leaves it so). Left unset until then: a
// search node holds one and prepares it only when it tests moves.
struct CheckSquares {
    std::uint64_t direct[7]; // by type; a king gives no check
    std::uint64_t uncovering;
    Square king; // the opponent's
};

namespace attack_detail {

// One line from the king in direction Dir: its squares up to its first piece are added to
// `reach`, and that piece to `uncovering` when it is one of the side's pieces (`own`) and
// the next piece behind it is one of `sliders`.
template <int Dir>
[[gnu::always_inline]] inline void CheckLine(unsigned king, std::uint64_t occupied, std::uint64_t own,
                                             std::uint64_t sliders, std::uint64_t& reach,
                                             std::uint64_t& uncovering) {
    const std::uint64_t line = RaySquares<Dir>[king];
    const std::uint64_t pieces = line & occupied;
    if (!pieces) {
        reach |= line;
        return;
    }
    // The nearest piece: the lowest bit towards h8, the highest towards a1.
    const auto nearest = [](std::uint64_t set) {
        return Dir > 0 ? unsigned(std::countr_zero(set)) : 63u - unsigned(std::countl_zero(set));
    };
    const unsigned first = nearest(pieces);
    reach |= line & ~RaySquares<Dir>[first];
    if (!(own >> first & 1)) return;
    const std::uint64_t behind = RaySquares<Dir>[first] & occupied;
    if (behind && (sliders >> nearest(behind) & 1)) uncovering |= std::uint64_t(1) << first;
}

} // namespace attack_detail

// CheckSquares for the side to move at ply against the opponent's king.
inline void PrepareCheckSquares(std::uint8_t ply, CheckSquares& squares) {
    using namespace attack_detail;
    const PlyState& st = PlyStack[ply];
    const unsigned side = st.side;
    squares.king = side == 0 ? st.blackKingSq : st.whiteKingSq;
    const unsigned king = BitOfSquare(squares.king);
    const std::uint64_t* own = PieceBits[side];
    const std::uint64_t occupied = PieceBits[0][0] | PieceBits[1][0];
    const std::uint64_t straightSliders = own[Rook] | own[Queen], diagonalSliders = own[Bishop] | own[Queen];
    std::uint64_t straight = 0, diagonal = 0, uncovering = 0;
    CheckLine<1>(king, occupied, own[0], straightSliders, straight, uncovering);
    CheckLine<-1>(king, occupied, own[0], straightSliders, straight, uncovering);
    CheckLine<16>(king, occupied, own[0], straightSliders, straight, uncovering);
    CheckLine<-16>(king, occupied, own[0], straightSliders, straight, uncovering);
    CheckLine<15>(king, occupied, own[0], diagonalSliders, diagonal, uncovering);
    CheckLine<-15>(king, occupied, own[0], diagonalSliders, diagonal, uncovering);
    CheckLine<17>(king, occupied, own[0], diagonalSliders, diagonal, uncovering);
    CheckLine<-17>(king, occupied, own[0], diagonalSliders, diagonal, uncovering);
    squares.direct[King] = 0;
    squares.direct[Queen] = straight | diagonal;
    squares.direct[Rook] = straight;
    squares.direct[Bishop] = diagonal;
    squares.direct[Knight] = KnightPlaces[king];
    squares.direct[Pawn] = PawnPlaces[side][king];
    squares.uncovering = uncovering;
}

// MayGiveCheck's answer read from the node's CheckSquares: the moved piece checks when it lands
// on one of its type's squares, or it uncovers a check when it leaves a line to the king for a
// square off that line. The squares are read with the from square still occupied, which can
// only matter for a piece that moves along a line to the king while being the first piece on it:
// a slider of that line would check already, and a king, knight or pawn does not check along
// lines. A promotion, whose new piece may check along a line through its from square, and
// castling and en passant take MayGiveCheck's own answer.
[[gnu::always_inline]] inline bool MayGiveCheckBy(const CheckSquares& squares, Move m, std::uint8_t ply) {
    using namespace attack_detail;
    const Square from = MoveFrom(m), to = MoveTo(m);
    const Piece type = Board[from] & 7;
    // Of the moves left to the full test a quiet one can only castle, a noisy one promotes or
    // takes en passant.
    if (IsNoisy(m) ? MovePromotion(m) || (type == Pawn && to == PlyStack[ply].epSquare)
                   : type == King && ((from - to + 2) & ~4) == 0)
        return MayGiveCheck(m, ply);
    if (squares.direct[type] >> BitOfSquare(to) & 1) return true;
    const int king = squares.king;
    return (squares.uncovering >> BitOfSquare(from) & 1) &&
           LineStep[std::size_t(to - king + 119)] != LineStep[std::size_t(from - king + 119)];
}

// Whether move m at ply leaves the mover's own king attacked, read before the move is made or
// just after (the from square counts as empty, the to square as blocking). Only for
// a move that is neither a king move nor an en-passant capture, while the side to move is not
// in check: the move can then only expose its king along the line through its from square.
// This form is for a side to move of colour index Side whose king stands on `king`, without
// reading the record (the quiescence search and the makes know both); ExposesKing reads them.
template <int Side> [[gnu::always_inline]] inline bool ExposesKingFor(Move m, Square king) {
    using namespace attack_detail;
    const Square from = MoveFrom(m), to = MoveTo(m);
    const int step = LineStep[std::size_t(from - king + 119)];
    if (!step) return false;
    // No enemy slider of the line's kind on such a line through the king: nothing to walk to.
    const std::uint64_t* enemy = PieceBits[1 - Side];
    const unsigned bit = BitOfSquare(king);
    const std::uint64_t sliders = LineKind(from - king) == AlongLines
                                      ? LineReach[bit] & (enemy[Rook] | enemy[Queen])
                                      : DiagonalReach[bit] & (enemy[Bishop] | enemy[Queen]);
    if (!sliders) return false;
    unsigned t = (king + unsigned(step)) & 255;
    for (;; t = (t + unsigned(step)) & 255) {
        if (t == to || (t & 0x88)) return false;
        if (t != from && Board[t]) break;
    }
    return (Side == 0 ? Meaning<Black> : Meaning<White>)[Board[t]] & LineKind(from - king);
}

[[gnu::always_inline]] inline bool ExposesKing(Move m, std::uint8_t ply) {
    const PlyState& st = PlyStack[ply];
    return st.side == 0 ? ExposesKingFor<0>(m, st.whiteKingSq) : ExposesKingFor<1>(m, st.blackKingSq);
}

// What a move must do to answer a check of the side to move: with one checker, a move other
// than a king move must take it or step between it and the king; with two, only the king can
// move. Prepared once per node in check.
struct CheckEvasion {
    int checkers = 0;
    Square checker = NoSquare; // the only checker, when there is one
    int step = 0;              // from the king towards a checking slider; 0 for a knight or pawn
    Square king = NoSquare;
    // With one checker, the squares a move other than the king's may go to: the checker's and
    // those between it and the king; one bit per square (rank * 8 + file).
    std::uint64_t targets = 0;
};

namespace attack_detail {

// PrepareEvasion for a king of the colour opposite to colour index C: the checkers found as the
// attack test finds attackers, and the squares between a checking slider and the king.
template <unsigned C>
[[gnu::always_inline]] inline void PrepareEvasionBySets(unsigned king, CheckEvasion& evasion) {
    const unsigned bit = BitOfSquare(king);
    const std::uint64_t* pieces = PieceBits[C];
    const std::uint64_t occupied = PieceBits[0][0] | PieceBits[1][0];
    std::uint64_t checkers = (KnightPlaces[bit] & pieces[Knight]) | (PawnPlaces[C][bit] & pieces[Pawn]);
    std::uint64_t sliders = (LineReach[bit] & (pieces[Rook] | pieces[Queen])) |
                            (DiagonalReach[bit] & (pieces[Bishop] | pieces[Queen]));
    for (; sliders; sliders &= sliders - 1) {
        const unsigned slider = unsigned(std::countr_zero(sliders));
        if (!(Between[bit][slider] & occupied)) checkers |= std::uint64_t(1) << slider;
    }
    evasion = {};
    evasion.king = Square(king);
    // One checker nearly always; the count of two or more is rare enough for the bit count,
    // which this build (no -mpopcnt) makes a library call.
    evasion.checkers = (checkers & (checkers - 1)) == 0 ? int(checkers != 0) : std::popcount(checkers);
    if (evasion.checkers != 1) return;
    const unsigned checker = unsigned(std::countr_zero(checkers));
    evasion.checker = Square(SquareOfBit(checker));
    evasion.targets = checkers | Between[bit][checker];
    if ((pieces[Knight] | pieces[Pawn]) & checkers) return;
    evasion.step = LineStep[std::size_t(evasion.checker - int(king) + 119)];
}

} // namespace attack_detail

inline void PrepareEvasion(std::uint8_t ply, CheckEvasion& evasion) {
    const PlyState& st = PlyStack[ply];
    if (st.side == 0)
        attack_detail::PrepareEvasionBySets<1>(st.whiteKingSq, evasion);
    else
        attack_detail::PrepareEvasionBySets<0>(st.blackKingSq, evasion);
}

// False only when move m (not yet made) surely leaves the king in check: a move that is not a
// king move or an en-passant capture and neither takes the single checker nor blocks its line.
[[gnu::always_inline]] inline bool MayEvade(Move m, std::uint8_t ply, const CheckEvasion& evasion) {
    const Square from = MoveFrom(m), to = MoveTo(m);
    const Piece type = Board[from] & 7;
    if (type == King || (type == Pawn && MoveCaptured(m) && to == PlyStack[ply].epSquare)) return true;
    return evasion.targets >> ((to + (to & 7)) >> 1) & 1; // empty with two checkers
}

// The squares of the pieces of the other colour that attack the king of the side to move in
// PlyStack[ply], in square order (a1, b1, ..., h8); returns how many (at most 16). For the
// display command, not for the search: it walks every line from the king to its end.
int FindCheckers(std::uint8_t ply, Square checkers[16]);

} // namespace kestrelon
