#include "board/movemake.h"

#include "board/attack.h"
#include "hash/hash.h"

namespace kestrelon {

namespace {

// How much bookkeeping a make does: everything, everything but the position key and the
// castling and en-passant state, or only the board, side and king squares.
enum class Kind { Full, Quiescence, Leaf };

// The squares and key entries that differ between the two colours.
template <int Colour> struct Side;

template <> struct Side<0> {
    static constexpr Piece own = White;
    static constexpr Piece enemyPawn = BlackPawn;
    static constexpr int forward = 16;               // a pawn's step
    static constexpr Square kingHome = 4;            // e1
    static constexpr Square shortTo = 6, shortRookFrom = 7, shortRookTo = 5;
    static constexpr Square longTo = 2, longRookFrom = 0, longRookTo = 3;
    static constexpr std::uint8_t shortRight = WhiteShort, longRight = WhiteLong;
    static constexpr int shortCastleKey = 0, longCastleKey = 1;
    static constexpr std::uint8_t keepRights = BlackShort | BlackLong;
    // The opponent's rook corners, whose rights a capture there takes away.
    static constexpr Square enemyShortCorner = 119, enemyLongCorner = 112;
    static constexpr std::uint8_t enemyShortRight = BlackShort, enemyLongRight = BlackLong;
    static constexpr int enemyShortCastleKey = 2, enemyLongCastleKey = 3;
};

template <> struct Side<1> {
    static constexpr Piece own = Black;
    static constexpr Piece enemyPawn = WhitePawn;
    static constexpr int forward = -16;
    static constexpr Square kingHome = 116;          // e8
    static constexpr Square shortTo = 118, shortRookFrom = 119, shortRookTo = 117;
    static constexpr Square longTo = 114, longRookFrom = 112, longRookTo = 115;
    static constexpr std::uint8_t shortRight = BlackShort, longRight = BlackLong;
    static constexpr int shortCastleKey = 2, longCastleKey = 3;
    static constexpr std::uint8_t keepRights = WhiteShort | WhiteLong;
    static constexpr Square enemyShortCorner = 7, enemyLongCorner = 0;
    static constexpr std::uint8_t enemyShortRight = WhiteShort, enemyLongRight = WhiteLong;
    static constexpr int enemyShortCastleKey = 0, enemyLongCastleKey = 1;
};

[[gnu::always_inline]] inline std::uint64_t PieceKey(Square sq) { return ZobristPiece[PieceIndex(sq) - 1][sq]; }

template <int Colour, Kind K> [[gnu::always_inline]] inline bool Make(Move m, std::uint8_t ply) {
    using S = Side<Colour>;
    constexpr bool keys = K == Kind::Full;
    constexpr bool material = K != Kind::Leaf;
    const PlyState& cur = PlyStack[ply];
    PlyState& nxt = PlyStack[ply + 1];
    const Square from = MoveFrom(m), to = MoveTo(m);
    const Piece cap = MoveCaptured(m), promo = MovePromotion(m);
    const Piece mover = Board[from];
    const Piece type = mover & 7;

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
        if (!promo) k ^= ZobristPiece[PieceIndex(from) - 1][to];
        k ^= ZobristPiece[PieceIndex(from) - 1][from] ^ ZobristEp[cur.epSquare] ^ ZobristSide;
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
    case King:
        if (from == S::kingHome) {
            if (to == S::shortTo) {
                if constexpr (keys) k ^= PieceKey(S::shortRookFrom) ^ ZobristPiece[PieceIndex(S::shortRookFrom) - 1][S::shortRookTo];
                Board[S::shortRookTo] = Board[S::shortRookFrom];
                Board[S::shortRookFrom] = 0;
            } else if (to == S::longTo) {
                if constexpr (keys) k ^= PieceKey(S::longRookFrom) ^ ZobristPiece[PieceIndex(S::longRookFrom) - 1][S::longRookTo];
                Board[S::longRookTo] = Board[S::longRookFrom];
                Board[S::longRookFrom] = 0;
            }
        }
        if constexpr (Colour == 0) nxt.whiteKingSq = to;
        else nxt.blackKingSq = to;
        if constexpr (keys) {
            if (castling & S::shortRight) k ^= ZobristCastle[S::shortCastleKey];
            if (castling & S::longRight) k ^= ZobristCastle[S::longCastleKey];
            castling &= S::keepRights;
        }
        break;
    case Queen:
        if constexpr (material) {
            if constexpr (Colour == 0) nxt.whiteQueenSq = to;
            else nxt.blackQueenSq = to;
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
            if constexpr (Colour == 0) nxt.whiteMaterial += PieceValue[promo] - 100;
            else nxt.blackMaterial += PieceValue[promo] - 100;
        }
    }

    Board[to] = promo ? Piece(S::own | promo) : mover;
    Board[from] = 0;

    if constexpr (keys) {
        if (promo) k ^= PieceKey(to);
        nxt.castling = castling;
        nxt.key = k ^ ZobristEp[newEp];
    }
    if constexpr (K != Kind::Leaf) nxt.epSquare = newEp;
    if constexpr (material) nxt.pawnKey = w;

    if (IsSquareAttacked(Colour, std::uint8_t(ply + 1), NoSquare)) {
        UnmakeMove(m, ply);
        return false;
    }
    return true;
}

template <int Colour> [[gnu::always_inline]] inline void Unmake(Move m, std::uint8_t ply) {
    using S = Side<Colour>;
    const Square from = MoveFrom(m), to = MoveTo(m);
    Piece cap = MoveCaptured(m);
    const Piece promo = MovePromotion(m);
    const Piece piece = Board[to];
    if ((piece & 7) == King && from == S::kingHome) {
        if (to == S::shortTo) {
            Board[S::shortRookFrom] = Board[S::shortRookTo];
            Board[S::shortRookTo] = 0;
        } else if (to == S::longTo) {
            Board[S::longRookFrom] = Board[S::longRookTo];
            Board[S::longRookTo] = 0;
        }
    } else if ((piece & 7) == Pawn && to == PlyStack[ply].epSquare && cap) {
        Board[Square(to - S::forward)] = S::enemyPawn;
        cap = 0;
    }
    Board[from] = promo ? Piece(S::own | Pawn) : piece;
    Board[to] = cap ? Piece((S::own ^ (White | Black)) | cap) : Piece(0);
}

} // namespace

bool MakeMove(Move m, std::uint8_t ply) {
    return PlyStack[ply].side == 0 ? Make<0, Kind::Full>(m, ply) : Make<1, Kind::Full>(m, ply);
}

bool MakeMoveQs(Move m, std::uint8_t ply) {
    return PlyStack[ply].side == 0 ? Make<0, Kind::Quiescence>(m, ply) : Make<1, Kind::Quiescence>(m, ply);
}

bool MakeMoveLeaf(Move m, std::uint8_t ply) {
    return PlyStack[ply].side == 0 ? Make<0, Kind::Leaf>(m, ply) : Make<1, Kind::Leaf>(m, ply);
}

void UnmakeMove(Move m, std::uint8_t ply) {
    if (PlyStack[ply].side == 0) Unmake<0>(m, ply);
    else Unmake<1>(m, ply);
}

} // namespace kestrelon
