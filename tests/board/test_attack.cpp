#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "board/attack.h"
#include "board/board.h"
#include "board/fen.h"
#include "board_check.h"

using namespace kestrelon;
using boardcheck::ReferenceAttacked;

namespace {

Square Sq(const char* name) { return Square((name[1] - '1') << 4 | (name[0] - 'a')); }

// Empties the board and drops `count` pieces drawn from `pieces` on random squares (a later one
// may land on an earlier one).
void ScatterPieces(std::mt19937& random, const Piece (&pieces)[12], int count) {
    for (Piece& p : Board) p = 0;
    for (int i = 0; i < count; ++i) {
        const int sq = int(random() % 64);
        Board[(sq >> 3) << 4 | (sq & 7)] = pieces[random() % 12];
    }
}

// Puts the king of a random side on a random square as the side to move at ply 0, with the
// piece sets rebuilt; returns that side (0 white) and the square in `king`.
int PlaceKingToMove(std::mt19937& random, Square& king) {
    const int side = int(random() % 2);
    const int at = int(random() % 64);
    king = Square((at >> 3) << 4 | (at & 7));
    Board[king] = side == 0 ? WhiteKing : BlackKing;
    RebuildPieceBits();
    PlyStack[0].side = std::uint8_t(side);
    (side == 0 ? PlyStack[0].whiteKingSq : PlyStack[0].blackKingSq) = king;
    return side;
}

} // namespace

TEST(IsSquareAttacked, SmallFixtures) {
    struct Case {
        const char* fen;
        int side;
        const char* square;
        bool attacked;
    };
    const Case cases[] = {
        // A king reaches its eight neighbours and no further.
        {"8/8/8/8/8/4k3/8/K7 w - - 0 1", 0, "e2", true},
        {"8/8/8/8/4k3/8/8/K7 w - - 0 1", 0, "e2", false},
        // Pawns capture diagonally forwards only.
        {"k7/8/8/8/4P3/8/8/K7 w - - 0 1", 1, "d5", true},
        {"k7/8/8/8/4P3/8/8/K7 w - - 0 1", 1, "f5", true},
        {"k7/8/8/8/4P3/8/8/K7 w - - 0 1", 1, "e5", false},
        {"k7/8/8/8/4P3/8/8/K7 w - - 0 1", 1, "d4", false},
        {"k7/8/8/8/4P3/8/8/K7 w - - 0 1", 1, "f3", false},
        {"k7/8/8/4p3/8/8/8/K7 w - - 0 1", 0, "d4", true},
        {"k7/8/8/4p3/8/8/8/K7 w - - 0 1", 0, "f4", true},
        {"k7/8/8/4p3/8/8/8/K7 w - - 0 1", 0, "e4", false},
        {"k7/8/8/4p3/8/8/8/K7 w - - 0 1", 0, "d6", false},
        // A rook sees along an empty file and stops at the first piece of either colour.
        {"1k6/8/8/8/8/8/8/R6K b - - 0 1", 1, "a8", true},
        {"1k6/8/8/8/P7/8/8/R6K b - - 0 1", 1, "a5", false},
        {"1k6/8/8/8/p7/8/8/R6K b - - 0 1", 1, "a8", false},
        {"1k6/8/8/8/p7/8/8/R6K b - - 0 1", 1, "a4", true},
        // A queen behind a bishop of its own colour is hidden; the bishop answers.
        {"k7/8/8/8/8/8/1B6/Q6K b - - 0 1", 1, "h8", true},
        {"k7/8/8/8/8/2N5/8/B6K b - - 0 1", 1, "h8", false},
        // A knight on h2 reaches f1, f3 and g4, never the a- or b-file.
        {"k7/8/8/8/8/8/7N/K7 b - - 0 1", 1, "f1", true},
        {"k7/8/8/8/8/8/7N/K7 b - - 0 1", 1, "f3", true},
        {"k7/8/8/8/8/8/7N/K7 b - - 0 1", 1, "g4", true},
        {"k7/8/8/8/8/8/7N/K7 b - - 0 1", 1, "a1", false},
        {"k7/8/8/8/8/8/7N/K7 b - - 0 1", 1, "b4", false},
        {"k7/8/8/8/8/8/7N/K7 b - - 0 1", 1, "a3", false},
        // Whatever stands on the tested square changes nothing.
        {"k7/1b6/8/8/8/8/8/7K w - - 0 1", 0, "e4", true},
        {"k7/1b6/8/8/4N3/8/8/7K w - - 0 1", 0, "e4", true},
        {"k7/1b6/8/8/4n3/8/8/7K w - - 0 1", 0, "e4", true},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(SetFen(c.fen)) << c.fen;
        EXPECT_EQ(IsSquareAttacked(std::uint8_t(c.side), 0, Sq(c.square)), c.attacked)
            << c.fen << " " << c.square;
    }
}

TEST(IsSquareAttacked, Square255MeansTheKingOfTheSideInTheGivenRecord) {
    // White king e1 attacked by a rook on e8's file; black king h8 not attacked.
    ASSERT_TRUE(SetFen("4r2k/8/8/8/8/8/8/4K3 w - - 0 1"));
    EXPECT_TRUE(IsSquareAttacked(0, 0, NoSquare));
    EXPECT_FALSE(IsSquareAttacked(1, 0, NoSquare));
    // The ply argument picks the record: record 5 names other king squares.
    PlyStack[5].whiteKingSq = Sq("a1");
    PlyStack[5].blackKingSq = Sq("e7");
    EXPECT_FALSE(IsSquareAttacked(0, 5, NoSquare));
    EXPECT_FALSE(IsSquareAttacked(1, 5, NoSquare));
    PlyStack[5].blackKingSq = Sq("a8");
    EXPECT_FALSE(IsSquareAttacked(1, 5, NoSquare));
    PlyStack[5].whiteKingSq = Sq("e4");
    EXPECT_TRUE(IsSquareAttacked(0, 5, NoSquare));
    // With an explicit square the record plays no part.
    EXPECT_TRUE(IsSquareAttacked(0, 5, Sq("e2")));
    EXPECT_TRUE(IsSquareAttacked(0, 0, Sq("e2")));
    EXPECT_FALSE(IsSquareAttacked(0, 5, Sq("d2")));
    // Any side value but 0 means black.
    EXPECT_EQ(IsSquareAttacked(7, 0, NoSquare), IsSquareAttacked(1, 0, NoSquare));
}

// Random boards (any pieces anywhere, kings included or not, from a few to crowded), their
// piece sets rebuilt: the set test, the ray walk and the geometric reference agree on every
// square for both colours.
TEST(IsSquareAttacked, SetsRaysAndReferenceAgreeOnRandomBoards) {
    std::mt19937 random(7);
    const Piece pieces[] = {WhiteKing, WhiteQueen, WhiteRook, WhiteBishop, WhiteKnight, WhitePawn,
                            BlackKing, BlackQueen, BlackRook, BlackBishop, BlackKnight, BlackPawn};
    const int rounds = KESTRELON_SANITIZED ? 1000 : 8000;
    int attacked = 0, free = 0;
    for (int round = 0; round < rounds; ++round) {
        ScatterPieces(random, pieces, 2 + int(random() % (round % 2 ? 8 : 40)));
        RebuildPieceBits();
        for (int sq = 0; sq < 128; ++sq) {
            if (!OnBoard(sq)) continue;
            for (int side = 0; side < 2; ++side) {
                const bool expected = ReferenceAttacked(side, Square(sq));
                ASSERT_EQ(IsSquareAttackedByRays(std::uint8_t(side), 0, Square(sq)), expected)
                    << "rays, round " << round << " square " << SquareName[sq] << " side " << side;
                ASSERT_EQ(IsSquareAttacked(std::uint8_t(side), 0, Square(sq)), expected)
                    << "sets, round " << round << " square " << SquareName[sq] << " side " << side;
                (expected ? attacked : free) += 1;
            }
        }
    }
    // Both answers must have been common for the comparison to mean something.
    EXPECT_GT(attacked, rounds * 30);
    EXPECT_GT(free, rounds * 30);
    for (Piece& p : Board) p = 0;
    SetFen(StartFen);
}

// Positions of real games, their sets kept by make and unmake alone: every square for both
// colours, the king test through square 255 as make uses it, and the same once more in every
// position one legal move further on.
TEST(IsSquareAttacked, SetsAndRaysAgreeAlongRandomGames) {
    const auto compare = [](std::uint8_t ply, const std::string& where) {
        for (int side = 0; side < 2; ++side) {
            ASSERT_EQ(IsSquareAttacked(std::uint8_t(side), ply, NoSquare),
                      IsSquareAttackedByRays(std::uint8_t(side), ply, NoSquare))
                << where << " king of side " << side;
            for (int sq = 0; sq < 128; ++sq) {
                if (!OnBoard(sq)) continue;
                ASSERT_EQ(IsSquareAttacked(std::uint8_t(side), ply, Square(sq)),
                          IsSquareAttackedByRays(std::uint8_t(side), ply, Square(sq)))
                    << where << " square " << SquareName[sq] << " side " << side;
            }
        }
    };
    const int steps = KESTRELON_SANITIZED ? 300 : 2000;
    int children = 0;
    boardcheck::RandomWalk(steps, 11, [&] {
        const PlyState& st = PlyStack[0];
        for (int side = 0; side < 2; ++side) {
            const Square king = side == 0 ? st.whiteKingSq : st.blackKingSq;
            ASSERT_EQ(IsSquareAttacked(std::uint8_t(side), 0, NoSquare), ReferenceAttacked(side, king));
        }
        compare(0, "walk position");
        if (testing::Test::HasFatalFailure()) return;
        GenerateMoves(0);
        for (Move m : boardcheck::Moves(0)) {
            if (!MakeMove(m, 0)) continue;
            compare(1, "after " + MoveText(m));
            UnmakeMove(m, 0);
            if (testing::Test::HasFatalFailure()) return;
            ++children;
        }
    });
    EXPECT_GT(children, steps * 10);
}

namespace {

std::vector<Square> Checkers(std::uint8_t ply) {
    Square squares[16];
    const int count = FindCheckers(ply, squares);
    return std::vector<Square>(squares, squares + count);
}

std::string Names(const std::vector<Square>& squares) {
    std::string text;
    for (Square sq : squares) text += std::string(text.empty() ? "" : " ") + SquareName[sq];
    return text;
}

} // namespace

TEST(FindCheckers, NamesEveryPieceGivingCheckInSquareOrder) {
    struct Case {
        const char* fen;
        const char* checkers;
    };
    const Case cases[] = {
        {StartFen, ""},
        {"4r1k1/8/8/8/8/3n4/8/4K3 w - - 0 1", "d3 e8"},
        // Pawns check forwards only: the white pawn on d7 checks e8, the one on e7 does not.
        {"4k3/3PP3/8/8/8/8/8/4K3 b - - 0 1", "d7"},
        {"4k3/8/8/8/8/8/5p2/4K3 w - - 0 1", "f2"},
        {"4k3/8/8/8/8/8/3p4/4K3 w - - 0 1", "d2"},
        // A slider behind a piece of either colour gives no check; the one in front does.
        {"4k3/4q3/8/8/4r3/8/8/4K3 w - - 0 1", "e4"},
        {"4k3/8/8/8/b7/8/2N5/4K3 w - - 0 1", ""},
        // Six at once around a king in the middle; the h5 rook is blocked by its own knight.
        {"6Q1/4N3/8/R2k1N1R/4P3/8/B7/3RK3 b - - 0 1", "d1 a2 e4 a5 e7 g8"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(SetFen(c.fen)) << c.fen;
        EXPECT_EQ(Names(Checkers(0)), c.checkers) << c.fen;
    }
}

// Random boards with the king of the side to move anywhere, against the geometric reference.
TEST(FindCheckers, AgreesWithTheReferenceOnRandomBoards) {
    std::mt19937 random(23);
    const Piece pieces[] = {WhiteQueen, WhiteRook, WhiteBishop, WhiteKnight, WhitePawn, WhiteKing,
                            BlackQueen, BlackRook, BlackBishop, BlackKnight, BlackPawn, BlackKing};
    int checks = 0;
    for (int round = 0; round < (KESTRELON_SANITIZED ? 1000 : 5000); ++round) {
        ScatterPieces(random, pieces, int(random() % 30));
        Square king;
        const int side = PlaceKingToMove(random, king);
        const std::vector<Square> expected = boardcheck::ReferenceCheckers(side, king);
        checks += !expected.empty();
        ASSERT_EQ(Names(Checkers(0)), Names(expected)) << "round " << round;
    }
    EXPECT_GT(checks, 100);
    for (Piece& p : Board) p = 0;
    SetFen(StartFen);
}

namespace {

// The king steps of the side to move at ply 0 (castling aside) among its generated moves.
std::vector<Move> KingSteps0() {
    std::vector<Move> steps;
    GenerateMoves(0);
    for (Move m : boardcheck::Moves(0)) {
        const int from = MoveFrom(m), to = MoveTo(m);
        if ((Board[from] & 7) == King && from - to != 2 && to - from != 2) steps.push_back(m);
    }
    return steps;
}

// The geometric answer for a king step: the king moved by hand, the reference asked, the board
// put back.
bool ReferenceKingStepAttacked(Move m) {
    const Square from = MoveFrom(m), to = MoveTo(m);
    const Piece king = Board[from], taken = Board[to];
    Board[to] = king;
    Board[from] = 0;
    const bool attacked = ReferenceAttacked(PlyStack[0].side, to);
    Board[from] = king;
    Board[to] = taken;
    return attacked;
}

} // namespace

// Along real games, in and out of check: every king step is judged before the make as the
// make's own attack test judges it after, and as the geometric reference does. Some steps must
// be illegal only because the king, lifted, no longer shields its destination from a slider.
TEST(KingStepAttacked, AgreesWithMakeAndTheReferenceAlongRandomGames) {
    // As long in the sanitized builds: the steps that need the lifted king are rare.
    const int steps = 3000;
    int legal = 0, illegal = 0, behindTheKing = 0;
    boardcheck::RandomWalk(steps, 29, [&] {
        for (Move m : KingSteps0()) {
            const bool attacked = KingStepAttacked(m, 0);
            const bool behind = !IsSquareAttacked(PlyStack[0].side, 0, MoveTo(m)); // king in place
            const bool made = MakeMove(m, 0);
            if (made) UnmakeMove(m, 0);
            ASSERT_EQ(attacked, !made) << boardcheck::Describe(m) << " in " << GetFen();
            ASSERT_EQ(attacked, ReferenceKingStepAttacked(m))
                << boardcheck::Describe(m) << " in " << GetFen();
            (attacked ? illegal : legal) += 1;
            behindTheKing += attacked && behind;
        }
    });
    EXPECT_GT(legal, 2 * steps);
    EXPECT_GT(illegal, steps);
    EXPECT_GT(behindTheKing, 20);
}

// Random boards crowd sliders around the king: quiet steps and captures, against the reference.
TEST(KingStepAttacked, AgreesWithTheReferenceOnRandomBoards) {
    std::mt19937 random(31);
    const Piece pieces[] = {WhiteQueen, WhiteRook, WhiteBishop, WhiteKnight, WhitePawn, WhiteKing,
                            BlackQueen, BlackRook, BlackBishop, BlackKnight, BlackPawn, BlackKing};
    int captures = 0, illegal = 0, behindTheKing = 0;
    for (int round = 0; round < 5000; ++round) {
        ScatterPieces(random, pieces, int(random() % 24));
        Square king;
        const int side = PlaceKingToMove(random, king);
        const Piece own = side == 0 ? White : Black;
        for (int step : KingSteps) {
            const unsigned to = king + unsigned(step);
            if (!OnBoard(to) || (Board[to] & own)) continue;
            const Move m = EncodeMove(king, to, Board[to] & 7);
            const bool attacked = KingStepAttacked(m, 0);
            ASSERT_EQ(attacked, ReferenceKingStepAttacked(m))
                << "round " << round << " " << boardcheck::Describe(m);
            captures += Board[to] != 0;
            illegal += attacked;
            behindTheKing += attacked && !IsSquareAttacked(std::uint8_t(side), 0, Square(to));
        }
    }
    EXPECT_GT(captures, 1000);
    EXPECT_GT(illegal, 5000);
    EXPECT_GT(behindTheKing, 200);
    for (Piece& p : Board) p = 0;
    SetFen(StartFen);
}
