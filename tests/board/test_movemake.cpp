#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "board/board.h"
#include "board/fen.h"
#include "board/genmoves.h"
#include "board/movemake.h"
#include "board/zobrist.h"
#include "board_check.h"

using namespace kestrelon;
using boardcheck::BoardAgrees;

namespace {

Square Sq(const char* name) { return Square((name[1] - '1') << 4 | (name[0] - 'a')); }

// The generated move of ply `ply` with this text, or 0.
Move Find(const char* text, std::uint8_t ply = 0) {
    GenerateMoves(ply);
    for (Move m : boardcheck::Moves(ply))
        if (MoveText(m) == text) return m;
    return 0;
}

// Makes the move `text` at `ply` with MakeMove and expects it to be legal.
void Play(const char* text, std::uint8_t ply) {
    const Move m = Find(text, ply);
    ASSERT_NE(m, 0u) << text;
    ASSERT_TRUE(MakeMove(m, ply)) << text;
}

// The board, its piece sets and one record, to compare with after a make and unmake.
struct Snapshot {
    Piece board[256];
    std::uint64_t bits[2][8];
    PlyState record;
    explicit Snapshot(std::uint8_t ply) : record(PlyStack[ply]) {
        std::memcpy(board, Board, sizeof board);
        std::memcpy(bits, PieceBits, sizeof bits);
    }
    bool BoardSame() const {
        return std::memcmp(board, Board, sizeof board) == 0 && std::memcmp(bits, PieceBits, sizeof bits) == 0;
    }
};

} // namespace

TEST(MakeMove, CastlingMovesTheRookAndDropsBothRights) {
    ASSERT_TRUE(SetFen("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1"));
    ASSERT_TRUE(MakeMove(0x0604, 0));
    EXPECT_EQ(Board[Sq("g1")], WhiteKing);
    EXPECT_EQ(Board[Sq("f1")], WhiteRook);
    EXPECT_EQ(Board[Sq("h1")], 0);
    EXPECT_EQ(Board[Sq("e1")], 0);
    EXPECT_EQ(PlyStack[1].castling, 12);
    EXPECT_EQ(PlyStack[1].whiteKingSq, Sq("g1"));
    EXPECT_EQ(PlyStack[1].lastMove, 0x0604u);
    EXPECT_TRUE(BoardAgrees(1));
    UnmakeMove(0x0604, 0);

    ASSERT_TRUE(SetFen("r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1"));
    ASSERT_TRUE(MakeMove(0x7274, 0));
    EXPECT_EQ(Board[Sq("c8")], BlackKing);
    EXPECT_EQ(Board[Sq("d8")], BlackRook);
    EXPECT_EQ(Board[Sq("a8")], 0);
    EXPECT_EQ(PlyStack[1].castling, 3);
    EXPECT_TRUE(BoardAgrees(1));
    UnmakeMove(0x7274, 0);
    EXPECT_EQ(Board[Sq("a8")], BlackRook);
    EXPECT_EQ(Board[Sq("e8")], BlackKing);
    EXPECT_EQ(Board[Sq("d8")], 0);
}

TEST(MakeMove, DoublePushSetsTheEnPassantSquareOnlyBesideAnEnemyPawn) {
    struct Case {
        const char* fen;
        const char* move;
        Square ep;
    };
    const Case cases[] = {
        {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", "e2e4", NoSquare},
        {"4k3/8/8/8/3p4/8/4P3/4K3 w - - 0 1", "e2e4", Sq("e3")},
        {"4k3/8/8/8/5p2/8/4P3/4K3 w - - 0 1", "e2e4", Sq("e3")},
        // The d4 pawn is pinned to its king and could never take: the square is set all the same.
        {"8/k7/8/8/3p4/8/4P3/4K1B1 w - - 0 1", "e2e4", Sq("e3")},
        // A white piece beside, or an enemy pawn beside the start square, does not count.
        {"4k3/8/8/8/3P4/8/4P3/4K3 w - - 0 1", "e2e4", NoSquare},
        {"4k3/8/8/8/8/3p4/4P3/4K3 w - - 0 1", "e2e4", NoSquare},
        // On the edge files the neighbour off the board reads empty.
        {"4k3/8/8/8/1p6/8/P7/4K3 w - - 0 1", "a2a4", Sq("a3")},
        {"4k3/8/8/8/8/8/7P/4K3 w - - 0 1", "h2h4", NoSquare},
        {"4k3/7p/8/6P1/8/8/8/4K3 b - - 0 1", "h7h5", Sq("h6")},
        {"4k3/p7/8/8/8/8/8/4K3 b - - 0 1", "a7a5", NoSquare},
        {"4k3/4p3/8/3P4/8/8/8/4K3 b - - 0 1", "e7e5", Sq("e6")},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(SetFen(c.fen)) << c.fen;
        Play(c.move, 0);
        EXPECT_EQ(PlyStack[1].epSquare, c.ep) << c.fen;
        EXPECT_TRUE(BoardAgrees(1)) << c.fen;
    }
}

TEST(MakeMove, EnPassantCaptureRemovesThePassedPawn) {
    ASSERT_TRUE(SetFen("4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1"));
    const Snapshot before(0);
    ASSERT_TRUE(MakeMove(0x65344, 0));
    EXPECT_EQ(Board[Sq("d6")], WhitePawn);
    EXPECT_EQ(Board[Sq("d5")], 0);
    EXPECT_EQ(Board[Sq("e5")], 0);
    EXPECT_EQ(PlyStack[1].blackMaterial, 0);
    EXPECT_EQ(PlyStack[1].epSquare, NoSquare);
    EXPECT_TRUE(BoardAgrees(1));
    UnmakeMove(0x65344, 0);
    EXPECT_TRUE(before.BoardSame());

    ASSERT_TRUE(SetFen("4k3/8/8/8/3pP3/8/8/4K3 b - e3 0 1"));
    const Move m = Find("d4e3");
    ASSERT_TRUE(MakeMove(m, 0));
    EXPECT_EQ(Board[Sq("e4")], 0);
    EXPECT_EQ(PlyStack[1].whiteMaterial, 0);
    EXPECT_TRUE(BoardAgrees(1));
}

TEST(MakeMove, PromotionsChangeMaterialButNotTheQueenSquare) {
    const struct {
        const char* move;
        std::int32_t material;
    } cases[] = {{"e7e8n", 400}, {"e7e8b", 400}, {"e7e8r", 600}, {"e7e8q", 1200}};
    for (const auto& c : cases) {
        ASSERT_TRUE(SetFen("k7/4P3/8/8/8/8/8/4K3 w - - 0 1"));
        Play(c.move, 0);
        EXPECT_EQ(PlyStack[1].whiteMaterial, c.material) << c.move;
        EXPECT_EQ(PlyStack[1].whiteQueenSq, NoSquare) << c.move;
        EXPECT_TRUE(BoardAgrees(1)) << c.move;
    }
    // A capture-promotion onto the recorded queen's square clears that square.
    ASSERT_TRUE(SetFen("3q3k/4P3/8/8/8/8/8/4K3 w - - 0 1"));
    EXPECT_EQ(PlyStack[0].blackQueenSq, Sq("d8"));
    Play("e7d8q", 0);
    EXPECT_EQ(PlyStack[1].blackQueenSq, NoSquare);
    EXPECT_EQ(PlyStack[1].blackMaterial, 0);
    EXPECT_EQ(PlyStack[1].whiteMaterial, 1200);
    EXPECT_TRUE(BoardAgrees(1));
}

TEST(MakeMove, IllegalMoveLeavesTheBoardAsItWas) {
    // The e2 knight is pinned by the e8 rook; the king may not step into the d-file rook.
    ASSERT_TRUE(SetFen("3rr1k1/8/8/8/8/8/4N3/4K3 w - - 0 1"));
    for (const char* text : {"e2c3", "e1d1", "e1d2"}) {
        const Move m = Find(text);
        ASSERT_NE(m, 0u) << text;
        const Snapshot before(0);
        EXPECT_FALSE(MakeMove(m, 0)) << text;
        EXPECT_TRUE(before.BoardSame()) << text;
        EXPECT_FALSE(MakeMoveQs(m, 0)) << text;
        EXPECT_TRUE(before.BoardSame()) << text;
        EXPECT_FALSE(MakeMoveLeaf(m, 0)) << text;
        EXPECT_TRUE(before.BoardSame()) << text;
        EXPECT_TRUE(before.record == PlyStack[0]) << text;
    }
    // An en-passant capture that uncovers a rank check.
    ASSERT_TRUE(SetFen("8/8/8/K2pP2r/8/8/8/7k w - d6 0 1"));
    const Snapshot before(0);
    EXPECT_FALSE(MakeMove(Find("e5d6"), 0));
    EXPECT_TRUE(before.BoardSame());
}

TEST(MakeMove, CastlingRightsGoWithTheirRooksAndDoNotComeBack) {
    // A rook leaving a8 drops right 8; the same rook coming back does not restore it.
    ASSERT_TRUE(SetFen("r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1"));
    Play("a8a7", 0);
    EXPECT_EQ(PlyStack[1].castling, 7);
    Play("a1a2", 1);
    EXPECT_EQ(PlyStack[2].castling, 5);
    Play("a7a8", 2);
    EXPECT_EQ(PlyStack[3].castling, 5);
    EXPECT_TRUE(BoardAgrees(3));

    // A white capture on h8 takes black's short right (and white's own, its rook left h1).
    ASSERT_TRUE(SetFen("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1"));
    Play("h1h8", 0);
    EXPECT_EQ(PlyStack[1].castling, 15 & ~1 & ~4);
    EXPECT_EQ(PlyStack[1].key, ComputeKey(1));
    EXPECT_TRUE(BoardAgrees(1));
    // The same for a black capture on a1.
    ASSERT_TRUE(SetFen("r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1"));
    Play("a8a1", 0);
    EXPECT_EQ(PlyStack[1].castling, 15 & ~8 & ~2);
    EXPECT_TRUE(BoardAgrees(1));

    // After its h1 rook is taken there, a white rook arriving on h1 gives no right back.
    ASSERT_TRUE(SetFen("4k2r/8/8/8/8/8/8/R3KR1R b KQ - 0 1"));
    Play("h8h1", 0);
    EXPECT_EQ(PlyStack[1].castling, 2);
    Play("f1h1", 1);
    EXPECT_EQ(PlyStack[2].castling, 2);
    EXPECT_EQ(Board[Sq("h1")], WhiteRook);
    EXPECT_TRUE(BoardAgrees(2));

    // Any king move drops both rights of its side, not only castling.
    ASSERT_TRUE(SetFen("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1"));
    Play("e1e2", 0);
    EXPECT_EQ(PlyStack[1].castling, 12);
    EXPECT_TRUE(BoardAgrees(1));
}

// Over random games, every pseudo-legal move of every position is made with each variant and
// taken back: the child records hold what a recount gives, the three variants agree on the
// board and on legality, unmake restores the board exactly and the parent record is untouched.
TEST(MakeMove, AllVariantsAgreeWithRecountsAlongRandomGames) {
    int made = 0;
    boardcheck::RandomWalk(KESTRELON_SANITIZED ? 700 : 3000, 3, [&] {
        ASSERT_TRUE(BoardAgrees(0));
        GenerateMoves(0);
        const PlyState& cur = PlyStack[0];
        for (Move m : boardcheck::Moves(0)) {
            const Snapshot before(0);
            const Square from = MoveFrom(m), to = MoveTo(m);
            const Piece mover = Board[from], victim = Board[to];

            // Full make.
            const bool legal = MakeMove(m, 0);
            Piece afterFull[256];
            std::memcpy(afterFull, Board, sizeof afterFull);
            const PlyState full = PlyStack[1];
            if (legal) {
                ++made;
                ASSERT_TRUE(BoardAgrees(1)) << MoveText(m);
                const Square king = cur.side == 0 ? full.whiteKingSq : full.blackKingSq;
                ASSERT_FALSE(boardcheck::ReferenceAttacked(cur.side, king)) << MoveText(m);
                ASSERT_EQ(full.side, 1 - cur.side);
                ASSERT_EQ(full.lastMove, m);
                // Castling rights: the king's move takes both, a rook leaving its corner or a
                // capture landing on a corner takes that corner's.
                std::uint8_t rights = cur.castling;
                if ((mover & 7) == King) rights &= cur.side == 0 ? 12 : 3;
                if ((mover & 7) == Rook) {
                    if (from == 7 && cur.side == 0) rights &= ~1;
                    if (from == 0 && cur.side == 0) rights &= ~2;
                    if (from == 119 && cur.side == 1) rights &= ~4;
                    if (from == 112 && cur.side == 1) rights &= ~8;
                }
                if (victim) {
                    if (to == 7) rights &= ~1;
                    if (to == 0) rights &= ~2;
                    if (to == 119) rights &= ~4;
                    if (to == 112) rights &= ~8;
                }
                ASSERT_EQ(full.castling, rights) << MoveText(m);
                // The en-passant square: a double push with an enemy pawn beside.
                Square ep = NoSquare;
                const Piece enemyPawn = cur.side == 0 ? BlackPawn : WhitePawn;
                if ((mover & 7) == Pawn && (to - from == 32 || from - to == 32) &&
                    (Board[Square(to + 1)] == enemyPawn || Board[Square(to - 1)] == enemyPawn))
                    ep = Square((from + to) / 2);
                ASSERT_EQ(full.epSquare, ep) << MoveText(m);
                // The followed queens move with their queen and go when taken.
                Square wq = cur.whiteQueenSq, bq = cur.blackQueenSq;
                if (mover == WhiteQueen) wq = to;
                if (mover == BlackQueen) bq = to;
                if (victim && to == wq && cur.side == 1) wq = NoSquare;
                if (victim && to == bq && cur.side == 0) bq = NoSquare;
                ASSERT_EQ(full.whiteQueenSq, wq);
                ASSERT_EQ(full.blackQueenSq, bq);
                UnmakeMove(m, 0);
            }
            ASSERT_TRUE(before.BoardSame()) << MoveText(m);
            ASSERT_TRUE(before.record == PlyStack[0]);

            // Quiescence make: the same board, pawn key and material, no key or rights.
            PlyStack[1] = full;
            PlyStack[1].key = 0x5555;
            PlyStack[1].castling = 0xEE;
            PlyStack[1].lastMove = 0x7777;
            ASSERT_EQ(MakeMoveQs(m, 0), legal) << MoveText(m);
            if (legal) {
                ASSERT_EQ(std::memcmp(afterFull, Board, sizeof afterFull), 0) << MoveText(m);
                ASSERT_TRUE(BoardAgrees(1, boardcheck::KingsOnly | boardcheck::Material)) << MoveText(m);
                // The full make's record, with no en-passant square and the rest left as it was.
                PlyState expected = full;
                expected.key = 0x5555;
                expected.castling = 0xEE;
                expected.lastMove = 0x7777;
                expected.epSquare = NoSquare;
                ASSERT_TRUE(expected == PlyStack[1]) << MoveText(m);
                UnmakeMove(m, 0);
            }
            ASSERT_TRUE(before.BoardSame()) << MoveText(m);

            // Leaf make: the same board, side and kings, nothing else written.
            PlyState poison;
            poison.side = 0x3C;
            poison.castling = 0x3C;
            poison.epSquare = 0x3C;
            poison.key = 0x3C3C3C3C3C3C3C3Cull;
            poison.pawnKey = 0x3C3C3C3Cu;
            poison.whiteMaterial = poison.blackMaterial = 0x3C3C;
            poison.whiteKingSq = poison.blackKingSq = 0x3C;
            poison.whiteQueenSq = poison.blackQueenSq = 0x3C;
            poison.moveCount = 0x3C;
            poison.lastMove = 0x3C3C;
            poison.inCheck = poison.bound = poison.hashDepth = poison.mateThreat = 0x3C;
            poison.hashMove = 0x3C3C;
            poison.hashScore = 0x3C3C;
            PlyStack[1] = poison;
            ASSERT_EQ(MakeMoveLeaf(m, 0), legal) << MoveText(m);
            if (legal) {
                ASSERT_EQ(std::memcmp(afterFull, Board, sizeof afterFull), 0) << MoveText(m);
                ASSERT_TRUE(BoardAgrees(1, 0)) << MoveText(m); // the piece sets follow the board
                PlyState expected = poison;
                expected.side = full.side;
                expected.whiteKingSq = full.whiteKingSq;
                expected.blackKingSq = full.blackKingSq;
                ASSERT_TRUE(expected == PlyStack[1]) << MoveText(m);
                UnmakeMove(m, 0);
            }
            ASSERT_TRUE(before.BoardSame()) << MoveText(m);
            ASSERT_TRUE(before.record == PlyStack[0]);
        }
    });
    EXPECT_GT(made, 10000);
}

// The searches' makes trust the record's inCheck and test legality by the line through the
// from square; the check test after a move looks only at the moved piece and the opened line,
// and the tests before a move (may it check, would it expose the king, also for a side fixed
// in advance) predict both. Over random games all of them agree with the full attack tests on
// every pseudo-legal move (the test before a move also read from the node's CheckSquares), and
// the search makes leave the same board and child record. So does the quiescence
// make for a side in check that is given the prepared evasion.
TEST(MakeMove, SearchMakesAndCheckTestAgreeWithFullTestsAlongRandomGames) {
    int made = 0, checks = 0, inCheck = 0, pinnedEvasions = 0;
    boardcheck::RandomWalk(KESTRELON_SANITIZED ? 700 : 3000, 5, [&] {
        PlyStack[0].inCheck = IsSquareAttacked(PlyStack[0].side, 0, NoSquare);
        CheckEvasion evasion;
        if (PlyStack[0].inCheck) {
            PrepareEvasion(0, evasion);
            ASSERT_GE(evasion.checkers, 1);
            ++inCheck;
        }
        GenerateMoves(0);
        CheckSquares checkSquares;
        PrepareCheckSquares(0, checkSquares);
        for (Move m : boardcheck::Moves(0)) {
            const Snapshot before(0);
            const bool mayEvade = PlyStack[0].inCheck ? MayEvade(m, 0, evasion) : true;
            const Piece mover = Board[MoveFrom(m)];
            const bool special = (mover & 7) == King || ((mover & 7) == Pawn && MoveCaptured(m) &&
                                                         MoveTo(m) == PlyStack[0].epSquare);
            const bool mayCheck = MayGiveCheck(m, 0);
            const bool castling =
                (mover & 7) == King && (MoveTo(m) - MoveFrom(m) == 2 || MoveFrom(m) - MoveTo(m) == 2);
            if (!castling) {
                const PlyState& st = PlyStack[0];
                const bool mayCheckFor = st.side == 0 ? MayGiveCheckFor<0>(m, st.blackKingSq, st.epSquare)
                                                      : MayGiveCheckFor<1>(m, st.whiteKingSq, st.epSquare);
                ASSERT_EQ(mayCheckFor, mayCheck) << MoveText(m);
            }
            ASSERT_EQ(MayGiveCheckBy(checkSquares, m, 0), mayCheck) << MoveText(m);
            const bool exposes = !special && !PlyStack[0].inCheck ? ExposesKing(m, 0) : false;
            if (!special && !PlyStack[0].inCheck) {
                const PlyState& st = PlyStack[0];
                const bool exposesFor = st.side == 0 ? ExposesKingFor<0>(m, st.whiteKingSq)
                                                     : ExposesKingFor<1>(m, st.blackKingSq);
                ASSERT_EQ(exposesFor, exposes) << MoveText(m);
            }
            ASSERT_TRUE(before.BoardSame()) << MoveText(m);
            const bool legal = MakeMove(m, 0);
            Piece afterFull[256];
            std::memcpy(afterFull, Board, sizeof afterFull);
            const PlyState full = PlyStack[1];
            if (!special && !PlyStack[0].inCheck) {
                ASSERT_EQ(exposes, !legal) << MoveText(m);
            }
            // A move judged unable to answer the check must be illegal; the others, but for
            // king moves and pinned pieces, answer it.
            if (!mayEvade) {
                ASSERT_FALSE(legal) << MoveText(m);
            } else if (PlyStack[0].inCheck && !special && !legal) {
                ++pinnedEvasions;
            }
            if (legal) {
                ++made;
                const bool check = IsSquareAttacked(PlyStack[1].side, 1, NoSquare);
                checks += check;
                ASSERT_EQ(GivesCheck(m, 0), check) << MoveText(m);
                if (!castling) {
                    const Square ep = PlyStack[0].epSquare;
                    const bool checkFor = PlyStack[0].side == 0
                                              ? GivesCheckFor<0>(m, 0, PlyStack[1].blackKingSq, ep)
                                              : GivesCheckFor<1>(m, 0, PlyStack[1].whiteKingSq, ep);
                    ASSERT_EQ(checkFor, check) << MoveText(m);
                }
                // Before the move: never a missed check, and exact but for castling and en passant.
                if (check) {
                    ASSERT_TRUE(mayCheck) << MoveText(m);
                }
                if (!castling && !(special && (mover & 7) == Pawn)) {
                    ASSERT_EQ(mayCheck, check) << MoveText(m);
                }
                UnmakeMove(m, 0);
            }
            ASSERT_EQ(MakeSearchMove(m, 0), legal) << MoveText(m);
            if (legal) {
                ASSERT_EQ(std::memcmp(afterFull, Board, sizeof afterFull), 0) << MoveText(m);
                ASSERT_TRUE(full == PlyStack[1]) << MoveText(m);
                UnmakeMove(m, 0);
            }
            ASSERT_TRUE(before.BoardSame()) << MoveText(m);
            ASSERT_EQ(MakeSearchMoveQs(m, 0), legal) << MoveText(m);
            PlyState qs;
            if (legal) {
                ASSERT_EQ(GivesCheck(m, 0), IsSquareAttacked(PlyStack[1].side, 1, NoSquare)) << MoveText(m);
                qs = PlyStack[1];
                UnmakeMove(m, 0);
            }
            ASSERT_TRUE(before.BoardSame()) << MoveText(m);
            if (PlyStack[0].inCheck) {
                ASSERT_EQ(MakeEvasionQs(m, 0, evasion), legal) << MoveText(m);
                if (legal) {
                    ASSERT_EQ(std::memcmp(afterFull, Board, sizeof afterFull), 0) << MoveText(m);
                    ASSERT_TRUE(qs == PlyStack[1]) << MoveText(m);
                    UnmakeMove(m, 0);
                }
                ASSERT_TRUE(before.BoardSame()) << MoveText(m);
            }
        }
    });
    EXPECT_GT(made, 10000);
    EXPECT_GT(checks, 100); // the walk must meet checks, discovered ones among them
    EXPECT_GT(inCheck, 20);
    EXPECT_LT(pinnedEvasions, inCheck * 2); // nearly every move let through really answers
}

// The cases where CheckSquares, read with the from square still occupied, must not decide
// alone: a promotion whose new piece checks along the file its pawn leaves, a pawn that
// uncovers a bishop, pieces that stay on the line they block or leave it for the other side of
// the king, and a slider held back by a piece of the opponent's.
TEST(MakeMove, CheckSquaresAnswerAsTheTestBeforeTheMoveDoes) {
    struct Case {
        const char* fen;
        const char* move;
        bool checks;
    };
    const Case cases[] = {
        {"8/2P5/8/2k5/8/8/8/4K3 w - - 0 1", "c7c8q", true},  // the queen sees through c7
        {"8/2P5/8/2k5/8/8/8/4K3 w - - 0 1", "c7c8n", false}, // a knight there does not check
        {"8/8/8/8/4k3/8/2P5/1B2K3 w - - 0 1", "c2c3", true}, // the pawn leaves the diagonal
        {"8/8/8/8/4k3/8/2P5/1B2K3 w - - 0 1", "c2c4", true},
        {"4k3/8/8/8/8/8/4N3/4R1K1 w - - 0 1", "e2c3", true}, // the knight uncovers the rook
        {"4k3/8/8/8/8/8/4N3/4R1K1 w - - 0 1", "e2d4", true},
        {"4k3/4p3/8/8/4R3/8/8/6K1 w - - 0 1", "e4e1", false}, // the pawn blocks the file
        {"4k3/4p3/8/8/4R3/8/8/6K1 w - - 0 1", "e4e6", false},
        {"4k3/4p3/8/8/4R3/8/8/6K1 w - - 0 1", "e4a4", false},
        {"8/8/3k4/8/8/3P4/8/3R2K1 w - - 0 1", "d3d4", false}, // the pawn stays on the file
        {"8/8/8/3k4/8/8/3B4/3R2K1 w - - 0 1", "d2f4", true},  // the bishop leaves it
        {"8/8/8/3k4/8/8/3B4/3R2K1 w - - 0 1", "d2a5", true},
        {"8/8/8/8/8/3k4/3B4/3R2K1 w - - 0 1", "d2e3", true}, // a step next to the king
        {"8/8/8/8/8/3k4/3B4/3R2K1 w - - 0 1", "d2c1", true},
        {"3k4/8/8/8/8/8/8/R3K3 w Q - 0 1", "e1c1", true}, // castling takes the full test
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fen) + " " + c.move);
        ASSERT_TRUE(SetFen(c.fen));
        ASSERT_FALSE(IsSquareAttacked(1, 0, NoSquare)); // the opponent is not in check
        const Move m = Find(c.move);
        ASSERT_NE(m, 0u);
        CheckSquares squares;
        PrepareCheckSquares(0, squares);
        EXPECT_EQ(MayGiveCheck(m, 0), c.checks);
        EXPECT_EQ(MayGiveCheckBy(squares, m, 0), c.checks);
        ASSERT_TRUE(MakeMove(m, 0));
        EXPECT_EQ(IsSquareAttacked(1, 1, NoSquare), c.checks);
        UnmakeMove(m, 0);
    }
}

// In the positions after every checking move along random games (double checks among them),
// the quiescence make given the prepared evasion agrees with the attack test on every
// pseudo-legal move, and leaves the same board and child record.
TEST(MakeEvasionQs, AgreesWithTheAttackTestInCheckAlongRandomGames) {
    int positions = 0, doubleChecks = 0, legalMoves = 0, illegalMoves = 0;
    boardcheck::RandomWalk(KESTRELON_SANITIZED ? 1500 : 6000, 17, [&] {
        GenerateMoves(0);
        for (Move check : boardcheck::Moves(0)) {
            if (!MakeMove(check, 0)) continue;
            if (IsSquareAttacked(PlyStack[1].side, 1, NoSquare)) {
                ++positions;
                CheckEvasion evasion;
                PrepareEvasion(1, evasion);
                doubleChecks += evasion.checkers == 2;
                GenerateMoves(1);
                for (Move m : boardcheck::Moves(1)) {
                    const Snapshot before(1);
                    const bool legal = MakeMoveQs(m, 1);
                    Piece after[256];
                    std::memcpy(after, Board, sizeof after);
                    const PlyState child = PlyStack[2];
                    if (legal) UnmakeMove(m, 1);
                    legalMoves += legal;
                    illegalMoves += !legal;
                    ASSERT_EQ(MakeEvasionQs(m, 1, evasion), legal) << MoveText(check) << " " << MoveText(m);
                    if (legal) {
                        ASSERT_EQ(std::memcmp(after, Board, sizeof after), 0) << MoveText(m);
                        ASSERT_TRUE(child == PlyStack[2]) << MoveText(m);
                        UnmakeMove(m, 1);
                    }
                    ASSERT_TRUE(before.BoardSame()) << MoveText(check) << " " << MoveText(m);
                }
            }
            UnmakeMove(check, 0);
        }
    });
    EXPECT_GT(positions, 2000);
    EXPECT_GT(doubleChecks, 2);
    EXPECT_GT(legalMoves, 5000);
    EXPECT_GT(illegalMoves, 30000);
}

namespace {

// Every pseudo-legal move of the position at ply 0, made with a guard and without: the same
// answer, the same board and the same child fields, and the same board after unmake.
void ExpectGuardAgrees(const char* what) {
    LeafGuard guard;
    PrepareLeafGuard(0, guard);
    EXPECT_EQ(guard.inCheck, IsSquareAttacked(PlyStack[0].side, 0, NoSquare)) << what;
    GenerateMoves(0);
    for (Move m : boardcheck::Moves(0)) {
        const Snapshot before(0);
        const bool plain = MakeMoveLeaf(m, 0);
        Piece afterPlain[256];
        std::memcpy(afterPlain, Board, sizeof afterPlain);
        const PlyState child = PlyStack[1];
        if (plain) UnmakeMove(m, 0);
        ASSERT_TRUE(before.BoardSame()) << what << " " << MoveText(m);

        ASSERT_EQ(MakeMoveLeafGuarded(m, 0, guard), plain) << what << " " << MoveText(m);
        if (plain) {
            ASSERT_EQ(std::memcmp(afterPlain, Board, sizeof afterPlain), 0) << what << " " << MoveText(m);
            ASSERT_TRUE(BoardAgrees(1, 0)) << what << " " << MoveText(m);
            ASSERT_EQ(PlyStack[1].side, child.side);
            ASSERT_EQ(PlyStack[1].whiteKingSq, child.whiteKingSq);
            ASSERT_EQ(PlyStack[1].blackKingSq, child.blackKingSq);
            UnmakeMove(m, 0);
        }
        ASSERT_TRUE(before.BoardSame()) << what << " " << MoveText(m);
    }
}

} // namespace

TEST(LeafGuard, PinsAndChecks) {
    struct Case {
        const char* what;
        const char* fen;
        int pins;
    };
    const Case cases[] = {
        {"start position", StartFen, 0},
        {"rook pinned on the file, moving along it", "4r1k1/8/8/8/8/4R3/8/4K3 w - - 0 1", 1},
        {"bishop pinned on the diagonal, able to take the pinner", "6k1/8/8/8/q7/8/2B5/3K4 w - - 0 1", 1},
        {"knight pinned by a bishop", "6k1/8/8/8/8/2b5/3N4/4K3 w - - 0 1", 1},
        {"pawn pinned on a diagonal takes the pinner", "6k1/8/8/8/8/5b2/4P3/3K4 w - - 0 1", 1},
        {"pawn pinned on the file pushes", "4r1k1/8/8/8/8/8/4P3/4K3 w - - 0 1", 1},
        {"rook on a diagonal pins nothing", "6k1/8/8/8/8/2r5/3N4/4K3 w - - 0 1", 0},
        {"two own pieces on the line pin nothing", "4r1k1/8/8/8/4N3/4R3/8/4K3 w - - 0 1", 0},
        {"an enemy piece in between pins nothing", "4r1k1/8/8/8/4n3/4R3/8/4K3 w - - 0 1", 0},
        {"pins in all eight directions", "3r3k/b5q1/8/2NBN3/r1QKQ2r/2NRN3/1q3b2/3r4 w - - 0 1", 8},
        {"in check: blocks, captures and king steps", "4r1k1/8/8/8/1B6/8/3N4/4K2R w K - 0 1", 0},
        {"double check", "6k1/8/8/8/1b6/8/4r3/R3K2R w KQ - 0 1", 0},
        {"en passant that uncovers a rank", "8/8/8/K2pP2r/8/8/8/7k w - d6 0 1", 0},
        {"en passant along the pin line", "8/8/1k6/8/3pP3/8/5B2/6K1 b - e3 0 1", 1},
        {"black pins", "3k4/3r4/8/8/3Q4/8/8/6K1 b - - 0 1", 1},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(SetFen(c.fen)) << c.what;
        LeafGuard guard;
        PrepareLeafGuard(0, guard);
        EXPECT_EQ(guard.pinCount, c.pins) << c.what;
        ExpectGuardAgrees(c.what);
    }
}

TEST(LeafGuard, AgreesWithTheFullTestAlongRandomGames) {
    boardcheck::RandomWalk(KESTRELON_SANITIZED ? 700 : 3000, 17, [] { ExpectGuardAgrees("walk"); });
}
