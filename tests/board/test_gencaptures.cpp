/*
 * Tests that GenerateCaptures gives the noisy moves of the full list, captures and promotions
 * alike, in the same order. Both generators leave their moves where Moves(ply) reads them, so each
 * helper returns its own vector, which outlasts the next generation for that ply. Hand-written
 * positions pin exact lists, and a random walk repeats the comparison on many more.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/board.h"
#include "board/fen.h"
#include "board/gencaptures.h"
#include "board/genmoves.h"
#include "board_check.h"

using namespace kestrelon;
using boardcheck::Describe;
using boardcheck::Moves;

namespace {

// The noisy moves of the full list, in its order.
std::vector<Move> NoisyOfFullList(std::uint8_t ply) {
    GenerateMoves(ply);
    std::vector<Move> noisy;
    // Filtering keeps the generator's order, so two lists with the same moves in a different order
    // still compare unequal.
    for (Move m : Moves(ply))
        if (IsNoisy(m)) noisy.push_back(m);
    return noisy;
}

std::vector<Move> Captures(std::uint8_t ply) {
    GenerateCaptures(ply);
    return Moves(ply);
}

} // namespace

TEST(GenerateCaptures, Fixtures) {
    using Texts = std::vector<std::string>;
    struct Case {
        const char* what;
        const char* fen;
        Texts moves;
    };
    // A colon and a letter name the captured piece, also for en passant. Order matters: the white
    // pawn on b7 takes on a8 before c8, the black one on b2 takes on c1 before a1, and both push
    // last.
    const Case cases[] = {
        {"start position, white", StartFen, {}},
        {"start position, black", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1", {}},
        {"promotions on b7",
         "r1n1k3/1P6/8/8/8/8/8/4K3 w - - 0 1",
         {"b7a8q:r", "b7a8r:r", "b7a8b:r", "b7a8n:r", "b7c8q:n", "b7c8r:n", "b7c8b:n", "b7c8n:n", "b7b8q",
          "b7b8r", "b7b8b", "b7b8n"}},
        {"b7 pawn blocked, nothing to take", "1n2k3/1P6/8/8/8/8/8/4K3 w - - 0 1", {}},
        {"en passant onto an empty square", "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", {"e5d6:p"}},
        {"rook takes the first piece on the file", "4k3/8/8/p7/8/8/8/R3K3 w - - 0 1", {"a1a5:p"}},
        {"rook blocked by its own piece", "4k3/8/8/p7/8/N7/8/R3K3 w - - 0 1", {}},
        {"king takes a defended piece", "k7/8/8/8/8/3r4/3nK3/8 w - - 0 1", {"e2d2:n", "e2d3:r"}},
        {"knight takes in the order of its steps, b5 before f3",
         "4k3/8/8/1p6/3N4/5p2/8/4K3 w - - 0 1",
         {"d4b5:p", "d4f3:p"}},
        {"bishop's only enemy on its diagonals stands behind its own knight",
         "4k3/8/8/8/8/4p3/3N4/2B1K3 w - - 0 1",
         {}},
        {"black pawn captures and promotions",
         "4k3/8/8/8/8/8/1p6/R1N1K3 b - - 0 1",
         {"b2c1q:n", "b2c1r:n", "b2c1b:n", "b2c1n:n", "b2a1q:r", "b2a1r:r", "b2a1b:r", "b2a1n:r", "b2b1q",
          "b2b1r", "b2b1b", "b2b1n"}},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(SetFen(c.fen)) << c.fen;
        EXPECT_EQ(Describe(Captures(0)), c.moves) << c.what;
        // The arguments may be evaluated in either order; each call generates afresh and returns
        // its own list.
        EXPECT_EQ(Captures(0), NoisyOfFullList(0)) << c.what;
    }
}

// The defining rule, over the positions of random games and at a ply above 0.
TEST(GenerateCaptures, EqualsTheNoisyMovesOfTheFullListInOrder) {
    int positions = 0, noisy = 0;
    boardcheck::RandomWalk(KESTRELON_SANITIZED ? 1500 : 6000, 5, [&] {
        // Ply 3 needs the side to move, castling rights and en-passant square of ply 0 before
        // generating, or its record would not match the board.
        CopyPly(0, 3);
        const std::vector<Move> expected = NoisyOfFullList(3);
        // A failed assertion leaves the lambda at once, so that position is not counted.
        ASSERT_EQ(Captures(3), expected) << "position " << positions;
        ++positions;
        noisy += int(expected.size());
    });
    // The walk must have met plenty of captures for the comparison to mean something.
    EXPECT_GT(noisy, positions);
}
