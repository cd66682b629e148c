#include "board/movemake.h"

#include <cassert>

#include "board/attack.h"
#include "board/boardcheck.h"
#include "board/zobrist.h"

namespace kestrelon {

namespace {

// How much bookkeeping a make does: everything, everything but the position key and the
// castling and en-passant state, or only the board, side and king squares.
enum class Kind { Full, Quiescence, Leaf };

[[gnu::always_inline]] inline std::uint64_t PieceKey(Square sq) {
    return ZobristPiece[PieceIndex(sq) - 1][sq];
}

// How a make tells an illegal move: by the attack test on its king (Attack); out of check by the
// line through the from square, as the record's inCheck is trusted (Trusted); in check, with
// the evasion prepared for the position, by the checker taken or blocked and that line
// (Evasion). King moves and en-passant captures always take the attack test (the Trusted and
// Evasion makes give a king's single step that test before the move instead of after it).
enum class Rule { Attack, Trusted, Evasion };

template <int Colour, Kind K, Rule R = Rule::Attack>
[[gnu::always_inline]] inline bool Make(Move m, std::uint8_t ply, const CheckEvasion* evasion = nullptr) {
    using S = make_detail::Side<Colour>;
    constexpr bool keys = K == Kind::Full;
    constexpr bool material = K == Kind::Full || K == Kind::Quiescence;
    const PlyState& cur = PlyStack[ply];
    PlyState& nxt = PlyStack[ply + 1];
    const Square from = MoveFrom(m), to = MoveTo(m);
    const Piece cap = MoveCaptured(m), promo = MovePromotion(m);
    const Piece mover = Board[from];
    const Piece type = mover & 7;

    // The search's makes judge a king's single step before they touch the board, as
    // KingStepAttacked does: the destination tested with the king lifted off its square. An
    // illegal step then costs no make and unmake, and a legal one no test after the make.
    constexpr bool stepFirst = R != Rule::Attack && K != Kind::Leaf;
    const bool kingStep = stepFirst && type == King && ((from - to + 2) & ~4) != 0; // not castling
    if (kingStep && attack_detail::AttackedBySets<1 - Colour>(to, SquareBit(from))) return false;

    nxt.side = std::uint8_t(1 - Colour);
    nxt.whiteKingSq = cur.whiteKingSq;
    nxt.blackKingSq = cur.blackKingSq;
    std::uint64_t k = 0;
    std::uint32_t w = 0;
    std::uint8_t castling = 0;
    Square newEp = NoSquare;
    if constexpr (material) {
        nxt.whiteMaterial = cur.whiteMaterial;
        nxt.blackMaterial = cur.blackMaterial;
        nxt.whiteQueenSq = cur.whiteQueenSq;
        nxt.blackQueenSq = cur.blackQueenSq;
        w = cur.pawnKey;
    }
    if constexpr (keys) {
        castling = cur.castling;
        nxt.lastMove = m;
        k = cur.key;
        // The mover's keys, by the piece already read (PieceIndex would read the board again).
        const auto& moverKeys = ZobristPiece[type + (Colour == 0 ? 0 : 6) - 1];
        if (!promo) k ^= moverKeys[to];
        k ^= moverKeys[from] ^ ZobristEp[cur.epSquare] ^ ZobristSide;
    }

    // The captured piece leaves the key, the pawn key and the castling rights of its corner.
    if constexpr (material) {
        if (cap) {
            if (!Board[to]) {
                if constexpr (keys) k ^= PieceKey(Square(cur.epSquare - S::forward));
            } else {
                if constexpr (keys) k ^= PieceKey(to);
                if (Board[to] == S::enemyPawn) w ^= ZobristPawn[1 - Colour][to];
                if constexpr (keys) {
                    if (to == S::enemyShortCorner && (castling & S::enemyShortRight)) {
                        k ^= ZobristCastle[S::enemyShortCastleKey];
                        castling &= std::uint8_t(~S::enemyShortRight);
                    } else if (to == S::enemyLongCorner && (castling & S::enemyLongRight)) {
                        k ^= ZobristCastle[S::enemyLongCastleKey];
                        castling &= std::uint8_t(~S::enemyLongRight);
                    }
                }
            }
        }
    }

    switch (type) {
    case King: {
        Square rookFrom, rookTo;
        if (make_detail::ShiftCastlingRook<Colour>(from, to, rookFrom, rookTo)) {
            if constexpr (keys) {
                const auto& rookKeys = ZobristPiece[PieceIndex(rookTo) - 1];
                k ^= rookKeys[rookFrom] ^ rookKeys[rookTo];
            }
        }
        if constexpr (Colour == 0)
            nxt.whiteKingSq = to;
        else
            nxt.blackKingSq = to;
        if constexpr (keys) {
            if (castling & S::shortRight) k ^= ZobristCastle[S::shortCastleKey];
            if (castling & S::longRight) k ^= ZobristCastle[S::longCastleKey];
            castling &= S::keepRights;
        }
        break;
    }
    case Queen:
        if constexpr (material) {
            if constexpr (Colour == 0)
                nxt.whiteQueenSq = to;
            else
                nxt.blackQueenSq = to;
        }
        break;
    case Rook:
        if constexpr (keys) {
            if (from == S::shortRookFrom && (castling & S::shortRight)) {
                k ^= ZobristCastle[S::shortCastleKey];
                castling &= std::uint8_t(~S::shortRight);
            } else if (from == S::longRookFrom && (castling & S::longRight)) {
                k ^= ZobristCastle[S::longCastleKey];
                castling &= std::uint8_t(~S::longRight);
            }
        }
        break;
    case Pawn:
        if constexpr (material) {
            w ^= ZobristPawn[Colour][from];
            if (!promo) w ^= ZobristPawn[Colour][to];
        }
        if constexpr (keys) {
            if (to == Square(from + 2 * S::forward) &&
                (Board[Square(to + 1)] == S::enemyPawn || Board[Square(to - 1)] == S::enemyPawn))
                newEp = Square(from + S::forward);
        }
        if (to == cur.epSquare && cap) {
            const Square victim = Square(to - S::forward);
            Board[victim] = 0;
            make_detail::FlipPieceBit<1 - Colour>(Pawn, victim);
            if constexpr (material) w ^= ZobristPawn[1 - Colour][victim];
        }
        break;
    default: break;
    }

    if constexpr (material) {
        if (cap) {
            if constexpr (Colour == 0) {
                nxt.blackMaterial -= PieceValue[cap];
                if (nxt.blackQueenSq == to) nxt.blackQueenSq = NoSquare;
            } else {
                nxt.whiteMaterial -= PieceValue[cap];
                if (nxt.whiteQueenSq == to) nxt.whiteQueenSq = NoSquare;
            }
        }
        if (promo) {
            if constexpr (Colour == 0)
                nxt.whiteMaterial += PieceValue[promo] - 100;
            else
                nxt.blackMaterial += PieceValue[promo] - 100;
        }
    }

    if (const Piece taken = Board[to]) make_detail::FlipPieceBit<1 - Colour>(taken & 7, to);
    make_detail::MoverBits<Colour>(type, promo, from, to);
    Board[to] = promo ? Piece(S::own | promo) : mover;
    Board[from] = 0;

    if constexpr (keys) {
        if (promo) k ^= PieceKey(to);
        nxt.castling = castling;
        nxt.key = k ^ ZobristEp[newEp];
    }
    if constexpr (material) {
        nxt.epSquare = newEp;
        nxt.pawnKey = w;
    }

    // Illegal when the own king is left attacked. Out of check, only a king move, an en-passant
    // capture (two squares empty at once) or a piece leaving a line to the king can do that.
    // In check, a move other than the king's must also take the single checker or step between
    // it and the king (the targets are empty with two checkers).
    bool exposed;
    const bool simple = type != King && !(type == Pawn && cap && to == cur.epSquare);
    const Square king = Colour == 0 ? cur.whiteKingSq : cur.blackKingSq;
    if (kingStep)
        exposed = false;
    else if (R == Rule::Trusted && !cur.inCheck && simple)
        exposed = ExposesKingFor<Colour>(m, king); // the board as the move leaves it reads the same
    else if (R == Rule::Evasion && simple)
        exposed = !(evasion->targets >> ((to + (to & 7)) >> 1) & 1) || ExposesKingFor<Colour>(m, king);
    else
        exposed = IsSquareAttacked(Colour, std::uint8_t(ply + 1), NoSquare);
    if (exposed) {
        UnmakeMove(m, ply);
        return false;
    }
    return true;
}

} // namespace

// Each make notes which fields it wrote into the child record (in builds with asserts), and the
// full make checks the record it leaves: the child's, or its own after an illegal move.
bool MakeMove(Move m, std::uint8_t ply) {
    const bool legal = PlyStack[ply].side == 0 ? Make<0, Kind::Full>(m, ply) : Make<1, Kind::Full>(m, ply);
    if (legal) NoteRecordFields(ply + 1, FieldsAll);
    assert(RecordIsOk(legal ? std::uint8_t(ply + 1) : ply));
    return legal;
}

bool MakeMoveQs(Move m, std::uint8_t ply) {
    const bool legal =
        PlyStack[ply].side == 0 ? Make<0, Kind::Quiescence>(m, ply) : Make<1, Kind::Quiescence>(m, ply);
    if (legal) NoteRecordFields(ply + 1, FieldsKings | FieldsMaterial);
    return legal;
}

bool MakeSearchMove(Move m, std::uint8_t ply) {
    const bool legal = PlyStack[ply].side == 0 ? Make<0, Kind::Full, Rule::Trusted>(m, ply)
                                               : Make<1, Kind::Full, Rule::Trusted>(m, ply);
    if (legal) NoteRecordFields(ply + 1, FieldsAll);
    assert(RecordIsOk(legal ? std::uint8_t(ply + 1) : ply));
    return legal;
}

template <int Side> bool MakeSearchMoveQsFor(Move m, std::uint8_t ply) {
    assert(PlyStack[ply].side == Side);
    const bool legal = Make<Side, Kind::Quiescence, Rule::Trusted>(m, ply);
    if (legal) NoteRecordFields(ply + 1, FieldsKings | FieldsMaterial);
    return legal;
}
template bool MakeSearchMoveQsFor<0>(Move m, std::uint8_t ply);
template bool MakeSearchMoveQsFor<1>(Move m, std::uint8_t ply);

template <int Side> bool MakeEvasionQsFor(Move m, std::uint8_t ply, const CheckEvasion& evasion) {
    assert(PlyStack[ply].side == Side);
    const bool legal = Make<Side, Kind::Quiescence, Rule::Evasion>(m, ply, &evasion);
    if (legal) NoteRecordFields(ply + 1, FieldsKings | FieldsMaterial);
    return legal;
}
template bool MakeEvasionQsFor<0>(Move m, std::uint8_t ply, const CheckEvasion& evasion);
template bool MakeEvasionQsFor<1>(Move m, std::uint8_t ply, const CheckEvasion& evasion);

bool MakeSearchMoveQs(Move m, std::uint8_t ply) {
    return PlyStack[ply].side == 0 ? MakeSearchMoveQsFor<0>(m, ply) : MakeSearchMoveQsFor<1>(m, ply);
}

bool MakeEvasionQs(Move m, std::uint8_t ply, const CheckEvasion& evasion) {
    return PlyStack[ply].side == 0 ? MakeEvasionQsFor<0>(m, ply, evasion)
                                   : MakeEvasionQsFor<1>(m, ply, evasion);
}

bool MakeMoveLeaf(Move m, std::uint8_t ply) {
    const bool legal = PlyStack[ply].side == 0 ? Make<0, Kind::Leaf>(m, ply) : Make<1, Kind::Leaf>(m, ply);
    if (legal) NoteRecordFields(ply + 1, FieldsKings);
    return legal;
}

namespace {

// The king of colour index Side is in check when the attack test says so; a piece of its own is
// pinned when it is the only piece between the king and an enemy rook, bishop or queen on one of
// the slider's lines.
template <unsigned Side> [[gnu::always_inline]] inline void Guard(unsigned king, LeafGuard& guard) {
    using namespace attack_detail;
    constexpr unsigned Enemy = 1 - Side;
    const unsigned bit = BitOfSquare(king);
    const std::uint64_t* enemy = PieceBits[Enemy];
    const std::uint64_t occupied = PieceBits[0][0] | PieceBits[1][0];
    guard.inCheck = AttackedBySets<Enemy>(king);
    guard.pinCount = 0;
    std::uint64_t sliders = (LineReach[bit] & (enemy[Rook] | enemy[Queen])) |
                            (DiagonalReach[bit] & (enemy[Bishop] | enemy[Queen]));
    for (; sliders; sliders &= sliders - 1) {
        const std::uint64_t between = Between[bit][unsigned(std::countr_zero(sliders))] & occupied;
        if (!between || (between & (between - 1)) || !(between & PieceBits[Side][0])) continue;
        const Square shield = Square(SquareOfBit(unsigned(std::countr_zero(between))));
        guard.pinned[guard.pinCount] = shield;
        guard.line[guard.pinCount] = LineStep[std::size_t(shield - int(king) + 119)];
        ++guard.pinCount;
    }
}

} // namespace

// The check test is IsSquareAttacked's, so `inCheck` is its answer for the king of the side to
// move.
void PrepareLeafGuard(std::uint8_t ply, LeafGuard& guard) {
    const PlyState& st = PlyStack[ply];
    if (st.side == 0)
        Guard<0>(st.whiteKingSq, guard);
    else
        Guard<1>(st.blackKingSq, guard);
}

} // namespace kestrelon
