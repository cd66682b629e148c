// Whatever SetFen accepts, the rest of the board module must handle: random placements,
// positions of real games with pieces dropped, removed, moved or recoloured, random side,
// castling and en-passant fields, and FEN texts with damaged characters. Every accepted
// position, and every position one legal move further on, is checked against recomputations
// and against the geometric reference of board_check.h; the FEN writer must give back a text
// that reads as the same position, and a refused FEN must change nothing.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "board/attack.h"
#include "board/board.h"
#include "board/fen.h"
#include "board/gencaptures.h"
#include "board/genmoves.h"
#include "board/movemake.h"
#include "board_check.h"
#include "hash/hash.h"

using namespace kestrelon;
using boardcheck::BoardAgrees;

namespace {

// A placement as 64 letters (FEN letters, '.' empty), indexed rank * 8 + file, rank 1 first.
using Grid = std::string;

char LetterOf(Piece p) {
    if (!p) return '.';
    return (p & White) ? PieceLetter[p & 7] : PieceLetter[7 + (p & 7)];
}

Grid GridOfBoard() {
    Grid g(64, '.');
    for (int sq = 0; sq < 64; ++sq) g[std::size_t(sq)] = LetterOf(Board[(sq >> 3) << 4 | (sq & 7)]);
    return g;
}

std::string PlacementText(const Grid& g) {
    std::string text;
    for (int r = 7; r >= 0; --r) {
        int empty = 0;
        for (int f = 0; f < 8; ++f) {
            const char c = g[std::size_t(r * 8 + f)];
            if (c == '.') {
                ++empty;
                continue;
            }
            if (empty) text += char('0' + empty);
            empty = 0;
            text += c;
        }
        if (empty) text += char('0' + empty);
        if (r) text += '/';
    }
    return text;
}

std::string SquareText(int file, int rank) { return {char('a' + file), char('1' + rank)}; }

// A position of a real game: its grid and the side, castling and en-passant fields.
struct Source {
    Grid grid;
    int side;
    std::string castling, ep;
};

std::vector<Source> GamePositions() {
    std::vector<Source> sources;
    boardcheck::RandomWalk(400, 29, [&] {
        const PlyState& st = PlyStack[0];
        char letters[4];
        std::size_t count = 0;
        for (int bit = 0; bit < 4; ++bit)
            if (st.castling & (1 << bit)) letters[count++] = "KQkq"[bit];
        const std::string castling = count ? std::string(letters, count) : std::string("-");
        const std::string ep =
            st.epSquare == NoSquare ? std::string("-") : SquareText(st.epSquare & 7, st.epSquare >> 4);
        sources.push_back({GridOfBoard(), st.side, castling, ep});
    });
    return sources;
}

class FenSource {
  public:
    explicit FenSource(unsigned seed) : random_(seed), games_(GamePositions()) {}

    std::string Next() {
        Grid g;
        int side = Pick(2);
        std::string castling = Pick(2) ? "KQkq" : RandomCastling();
        std::string ep = "-";
        if (Pick(3) == 0) {
            g = RandomPlacement();
        } else {
            const Source& s = games_[Pick(int(games_.size()))];
            g = s.grid;
            if (Pick(4)) side = s.side;
            if (Pick(2)) castling = s.castling;
            ep = s.ep;
            const int edits = Pick(4);
            for (int i = 0; i < edits; ++i) Mutate(g);
        }
        if (Pick(3) == 0) ep = EnPassant(g, side);
        std::string fen = PlacementText(g) + (side ? " b " : " w ") + castling + " " + ep + " " +
                          std::to_string(Pick(60)) + " " + std::to_string(1 + Pick(80));
        if (Pick(6) == 0) Damage(fen);
        return fen;
    }

  private:
    int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }

    int EmptySquare(const Grid& g, bool pawnRanks) {
        for (;;) {
            const int sq = pawnRanks ? 8 + Pick(48) : Pick(64);
            if (g[std::size_t(sq)] == '.') return sq;
        }
    }

    // Two kings (half the time on their home squares, with rooks in some corners) and up to
    // 22 other pieces anywhere; pawns keep off ranks 1 and 8 but in one placement of eight, so
    // that most placements can be accepted.
    Grid RandomPlacement() {
        Grid g(64, '.');
        if (Pick(2)) {
            g[4] = 'K';
            g[60] = 'k';
            for (std::size_t corner : {0, 7, 56, 63})
                if (Pick(3)) g[corner] = corner < 8 ? 'R' : 'r';
        } else {
            g[std::size_t(Pick(64))] = 'K';
            g[std::size_t(EmptySquare(g, false))] = 'k';
        }
        const bool edgePawns = Pick(8) == 0;
        const int pieces = Pick(23);
        for (int i = 0; i < pieces; ++i) {
            const char c = "QRBNPPPqrbnppp"[Pick(14)];
            const bool pawn = c == 'P' || c == 'p';
            g[std::size_t(EmptySquare(g, pawn && !edgePawns))] = c;
        }
        return g;
    }

    // Drops a piece (kings included) on a square, empties a square, moves a piece, or gives a
    // piece to the other colour.
    void Mutate(Grid& g) {
        const std::size_t a = std::size_t(Pick(64)), b = std::size_t(Pick(64));
        switch (Pick(4)) {
        case 0: g[a] = "KQRBNPkqrbnp"[Pick(12)]; break;
        case 1: g[a] = '.'; break;
        case 2:
            if (g[a] != '.') {
                g[b] = g[a];
                g[a] = '.';
            }
            break;
        default:
            if (g[a] != '.') g[a] = char(g[a] ^ 0x20);
            break;
        }
    }

    std::string RandomCastling() {
        std::string field;
        for (int i = Pick(5); i > 0; --i) field += "KQkqKQkq-x"[Pick(10)];
        return field.empty() ? "-" : field;
    }

    // An en-passant field for the side to move; half the time the grid is first set up so
    // that the double push could just have happened, with a pawn beside it ready to take.
    std::string EnPassant(Grid& g, int side) {
        const int file = Pick(8);
        const int target = side == 0 ? 5 : 2, pushed = side == 0 ? 4 : 3, start = side == 0 ? 6 : 1;
        if (Pick(2)) {
            g[std::size_t(pushed * 8 + file)] = side == 0 ? 'p' : 'P';
            g[std::size_t(target * 8 + file)] = '.';
            g[std::size_t(start * 8 + file)] = '.';
            const int beside = file == 0 ? 1 : file == 7 ? 6 : file + (Pick(2) ? 1 : -1);
            g[std::size_t(pushed * 8 + beside)] = side == 0 ? 'P' : 'p';
        }
        return SquareText(file, Pick(4) ? target : Pick(8));
    }

    // Replaces, deletes or inserts one character anywhere in the text.
    void Damage(std::string& fen) {
        static const char alphabet[] = "KQRBNPkqrbnp0123456789/ -wbx";
        const std::size_t at = std::size_t(Pick(int(fen.size())));
        const char c = alphabet[Pick(int(sizeof alphabet) - 1)];
        switch (Pick(3)) {
        case 0: fen[at] = c; break;
        case 1: fen.erase(at, 1); break;
        default: fen.insert(at, 1, c); break;
        }
    }

    std::mt19937 random_;
    std::vector<Source> games_;
};

struct Counts {
    int accepted = 0, refused = 0, pawnOnEdgeRank = 0;
    int inCheck = 0, withEp = 0, moves = 0, legal = 0;
    int castlings = 0, promotions = 0, epCaptures = 0, captures = 0;
};

Square KingOf(int side, std::uint8_t ply) {
    return side == 0 ? PlyStack[ply].whiteKingSq : PlyStack[ply].blackKingSq;
}

// Every castling right of the record has its king and rook on their home squares.
testing::AssertionResult RightsHaveTheirPieces(std::uint8_t ply) {
    struct Right {
        std::uint8_t bit;
        Square king, rook;
        Piece colour;
    };
    constexpr Right rights[] = {{WhiteShort, 4, 7, White},
                                {WhiteLong, 4, 0, White},
                                {BlackShort, 116, 119, Black},
                                {BlackLong, 116, 112, Black}};
    for (const Right& r : rights) {
        if (!(PlyStack[ply].castling & r.bit)) continue;
        if (Board[r.king] != (r.colour | King) || Board[r.rook] != (r.colour | Rook))
            return testing::AssertionFailure()
                   << "castling right " << int(r.bit) << " without its king and rook";
    }
    return testing::AssertionSuccess();
}

// The position record of a ply as a whole: the board and everything the record derives from it.
testing::AssertionResult PositionIsOk(std::uint8_t ply) {
    const PlyState& st = PlyStack[ply];
    if (auto ok = BoardAgrees(ply); !ok) return ok;
    if (auto ok = RightsHaveTheirPieces(ply); !ok) return ok;
    if (boardcheck::ReferenceAttacked(1 - st.side, KingOf(1 - st.side, ply)))
        return testing::AssertionFailure() << "the side not to move is in check";
    if (st.epSquare != NoSquare) {
        // An empty square on the third or sixth rank, passed by an enemy pawn now beside it.
        const int forward = st.side == 0 ? 16 : -16;
        const Piece enemyPawn = st.side == 0 ? BlackPawn : WhitePawn;
        if (!OnBoard(st.epSquare) || (st.epSquare >> 4) != (st.side == 0 ? 5 : 2) || Board[st.epSquare] ||
            Board[st.epSquare + forward] || Board[st.epSquare - forward] != enemyPawn)
            return testing::AssertionFailure() << "en-passant square " << int(st.epSquare);
    }
    return testing::AssertionSuccess();
}

// What a generated move may be: both squares on the board, the mover a piece of the side to
// move, the target empty or an enemy piece other than the king with its type in the captured
// field (an en-passant capture names the pawn behind the empty target), a promotion exactly
// when a pawn reaches the last rank, and castling only with the right and both pieces home.
testing::AssertionResult MoveIsSound(Move m, std::uint8_t ply) {
    const PlyState& st = PlyStack[ply];
    const Square from = MoveFrom(m), to = MoveTo(m);
    auto fail = [&] { return testing::AssertionFailure() << boardcheck::Describe(m) << " (" << m << ")"; };
    if (!OnBoard(from) || !OnBoard(to)) return fail() << " leaves the board";
    const Piece own = st.side == 0 ? White : Black, mover = Board[from], target = Board[to];
    if (!(mover & own)) return fail() << " moves no piece of the side to move";
    if (target & own) return fail() << " lands on its own piece";
    if ((target & 7) == King) return fail() << " takes a king";
    const bool enPassant = (mover & 7) == Pawn && to == st.epSquare && !target;
    if (MoveCaptured(m) != (enPassant ? Pawn : (target & 7))) return fail() << " captured field";
    const bool lastRank = (to >> 4) == (st.side == 0 ? 7 : 0);
    const Piece promo = MovePromotion(m);
    if (((mover & 7) == Pawn && lastRank) != (promo != 0)) return fail() << " promotion";
    if (promo && (promo < Queen || promo > Knight)) return fail() << " promotion type";
    const int fileStep = (to & 7) - (from & 7);
    if ((mover & 7) == King && (fileStep == 2 || fileStep == -2)) {
        const bool isShort = fileStep == 2;
        const std::uint8_t right =
            st.side == 0 ? (isShort ? WhiteShort : WhiteLong) : (isShort ? BlackShort : BlackLong);
        const Square rook = Square((from & 0x70) | (isShort ? 7 : 0));
        if (!(st.castling & right) || Board[rook] != (own | Rook))
            return fail() << " castles without its rook";
    }
    return testing::AssertionSuccess();
}

// Legality worked out independently: the move played on the board by hand (castling rook and
// en-passant pawn included), then the geometric attack test on the mover's king.
bool ReferenceLegal(Move m, std::uint8_t ply) {
    const PlyState& st = PlyStack[ply];
    Piece saved[256];
    std::memcpy(saved, Board, sizeof saved);
    const Square from = MoveFrom(m), to = MoveTo(m);
    const Piece mover = Board[from];
    Square king = KingOf(st.side, ply);
    if ((mover & 7) == Pawn && to == st.epSquare && !Board[to]) Board[st.side == 0 ? to - 16 : to + 16] = 0;
    if ((mover & 7) == King) {
        king = to;
        const int fileStep = (to & 7) - (from & 7);
        if (fileStep == 2 || fileStep == -2) {
            // Castling also may not start from or pass through an attacked square.
            if (boardcheck::ReferenceAttacked(st.side, from) ||
                boardcheck::ReferenceAttacked(st.side, Square((from + to) / 2))) {
                std::memcpy(Board, saved, sizeof saved);
                return false;
            }
            const Square rookFrom = Square((from & 0x70) | (fileStep > 0 ? 7 : 0));
            Board[(from + to) / 2] = Board[rookFrom];
            Board[rookFrom] = 0;
        }
    }
    Board[to] = MovePromotion(m) ? Piece((mover & (White | Black)) | MovePromotion(m)) : mover;
    Board[from] = 0;
    const bool legal = !boardcheck::ReferenceAttacked(st.side, king);
    std::memcpy(Board, saved, sizeof saved);
    return legal;
}

bool SamePosition(const PlyState& a, const PlyState& b) {
    return a.side == b.side && a.castling == b.castling && a.epSquare == b.epSquare && a.key == b.key &&
           a.pawnKey == b.pawnKey && a.whiteMaterial == b.whiteMaterial &&
           a.blackMaterial == b.blackMaterial && a.whiteKingSq == b.whiteKingSq &&
           a.blackKingSq == b.blackKingSq && a.whiteQueenSq == b.whiteQueenSq &&
           a.blackQueenSq == b.blackQueenSq && a.lastMove == b.lastMove;
}

// Checks the position at `ply`, its two move lists, and every make and unmake of its moves;
// with depth 2 the same again for every position one legal move further on.
void CheckPly(std::uint8_t ply, int depth, const std::string& fen, Counts& counts) {
    ASSERT_TRUE(PositionIsOk(ply)) << fen << " at ply " << int(ply);
    const PlyState& st = PlyStack[ply];
    const Square king = KingOf(st.side, ply);
    // Only SetFen sets the flag; make leaves it to the search.
    if (ply == 0) {
        ASSERT_EQ(st.inCheck != 0, boardcheck::ReferenceAttacked(st.side, king)) << fen;
    }
    Square checkers[16];
    const int checkerCount = FindCheckers(ply, checkers);
    ASSERT_EQ(std::vector<Square>(checkers, checkers + checkerCount),
              boardcheck::ReferenceCheckers(st.side, king))
        << fen;

    GenerateMoves(ply);
    const std::vector<Move> moves = boardcheck::Moves(ply);
    std::vector<Move> noisy;
    for (Move m : moves) {
        ASSERT_TRUE(MoveIsSound(m, ply)) << fen << " at ply " << int(ply);
        if (IsNoisy(m)) noisy.push_back(m);
    }
    const std::uint8_t next = std::uint8_t(ply + 1);
    CopyPly(ply, next);
    GenerateCaptures(next);
    ASSERT_EQ(boardcheck::Describe(boardcheck::Moves(next)), boardcheck::Describe(noisy)) << fen;

    LeafGuard guard;
    PrepareLeafGuard(ply, guard);
    for (Move m : moves) {
        Piece before[256];
        std::memcpy(before, Board, sizeof before);
        const PlyState parent = PlyStack[ply];
        auto restored = [&] {
            return std::memcmp(before, Board, sizeof before) == 0 && SamePosition(parent, PlyStack[ply]);
        };
        const bool reference = ReferenceLegal(m, ply);
        const bool legal = MakeMove(m, ply);
        ASSERT_EQ(legal, reference) << fen << " " << MoveText(m);
        ++counts.moves;
        if (legal) {
            ++counts.legal;
            ASSERT_EQ(PlyStack[next].side, 1 - parent.side);
            ASSERT_EQ(PlyStack[next].lastMove, m);
            if (depth > 1) {
                CheckPly(next, depth - 1, fen + " " + MoveText(m), counts);
                if (testing::Test::HasFatalFailure()) return;
            } else {
                ASSERT_TRUE(PositionIsOk(next)) << fen << " " << MoveText(m);
            }
            UnmakeMove(m, ply);
        }
        ASSERT_TRUE(restored()) << fen << " " << MoveText(m);
        ASSERT_EQ(MakeMoveQs(m, ply), legal) << fen << " " << MoveText(m);
        if (legal) UnmakeMove(m, ply);
        ASSERT_EQ(MakeMoveLeafGuarded(m, ply, guard), legal) << fen << " " << MoveText(m);
        if (legal) UnmakeMove(m, ply);
        ASSERT_TRUE(restored()) << fen << " " << MoveText(m);
    }
}

} // namespace

TEST(AcceptedFens, GeneratorsAndMakeStayOnTheBoardAndAgreeWithRecounts) {
    FenSource source(13);
    Counts counts;
    const int fens = KESTRELON_SANITIZED ? 1000 : 4000;
    for (int i = 0; i < fens; ++i) {
        const std::string fen = source.Next();
        Piece board[256];
        std::memcpy(board, Board, sizeof board);
        const PlyState record = PlyStack[0];
        std::string reason;
        if (!SetFen(fen, &reason)) {
            ++counts.refused;
            counts.pawnOnEdgeRank += reason == "pawn on the first or last rank";
            ASSERT_FALSE(reason.empty()) << fen;
            ASSERT_EQ(std::memcmp(board, Board, sizeof board), 0) << fen;
            ASSERT_TRUE(SamePosition(record, PlyStack[0])) << fen;
            continue;
        }
        ++counts.accepted;
        // The writer's text reads as the same position and is written the same again.
        const std::string written = GetFen();
        std::memcpy(board, Board, sizeof board);
        const PlyState read = PlyStack[0];
        ASSERT_TRUE(SetFen(written)) << fen << " written as " << written;
        ASSERT_EQ(std::memcmp(board, Board, sizeof board), 0) << fen << " written as " << written;
        ASSERT_TRUE(SamePosition(read, PlyStack[0])) << fen << " written as " << written;
        ASSERT_EQ(GetFen(), written) << fen;
        counts.inCheck += PlyStack[0].inCheck;
        counts.withEp += PlyStack[0].epSquare != NoSquare;
        GenerateMoves(0);
        for (Move m : boardcheck::Moves(0)) {
            const Piece mover = Board[MoveFrom(m)] & 7;
            const int fileStep = (MoveTo(m) & 7) - (MoveFrom(m) & 7);
            counts.castlings += mover == King && (fileStep == 2 || fileStep == -2);
            counts.promotions += MovePromotion(m) != 0;
            counts.epCaptures += mover == Pawn && MoveCaptured(m) && !Board[MoveTo(m)];
            counts.captures += Board[MoveTo(m)] != 0;
        }
        CheckPly(0, 2, fen, counts);
        if (HasFatalFailure()) return;
    }
    // The sources reach every kind of position and move the checks are about.
    EXPECT_GT(counts.accepted, fens / 3);
    EXPECT_GT(counts.pawnOnEdgeRank, fens / 50);
    EXPECT_GT(counts.inCheck, fens / 50);
    EXPECT_GT(counts.withEp, fens / 50);
    EXPECT_GT(counts.castlings, fens / 50);
    EXPECT_GT(counts.promotions, fens / 50);
    EXPECT_GT(counts.epCaptures, fens / 50);
    EXPECT_GT(counts.captures, fens);
    EXPECT_GT(counts.legal, 100 * fens);
    std::printf("accepted %d refused %d (pawn on rank 1 or 8: %d); in check %d, en passant %d; moves %d "
                "(legal %d) at plies 0 and 1; at ply 0: castlings %d, promotions %d, en-passant captures %d, "
                "captures %d\n",
                counts.accepted, counts.refused, counts.pawnOnEdgeRank, counts.inCheck, counts.withEp,
                counts.moves, counts.legal, counts.castlings, counts.promotions, counts.epCaptures,
                counts.captures);
}
