/*
 * Checks that GenerateEvasions yields the same moves, in the same order, as generating the full
 * list and dropping what MayEvade rejects. Two helpers build these lists, each preparing its own
 * CheckEvasion for the ply. Both overwrite that ply's move segment, so results are handed back as
 * vectors before being compared. Hand-written fixtures pin the exact order, then random games
 * widen the comparison to many checking positions.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/attack.h"
#include "board/board.h"
#include "board/fen.h"
#include "board/genevasions.h"
#include "board/genmoves.h"
#include "board/movemake.h"
#include "board_check.h"

using namespace kestrelon;
using boardcheck::Describe;
using boardcheck::Moves;

namespace {

// The defining rule: the full list with the moves MayEvade rejects left out, in its order.
std::vector<Move> FilteredFullList(std::uint8_t ply) {
    CheckEvasion evasion;
    PrepareEvasion(ply, evasion);
    GenerateMoves(ply);
    std::vector<Move> kept;
    for (Move m : Moves(ply))
        if (MayEvade(m, ply, evasion)) kept.push_back(m);
    return kept;
}

std::vector<Move> Evasions(std::uint8_t ply) {
    CheckEvasion evasion;
    PrepareEvasion(ply, evasion);
    GenerateEvasions(ply, evasion);
    return Moves(ply);
}

} // namespace

TEST(GenerateEvasions, Fixtures) {
    using Texts = std::vector<std::string>;
    struct Case {
        const char* what;
        const char* fen;
        Texts moves;
    };
    // Lists are pseudo-legal and run by ascending from square. In the first case e1e2 is listed
    // although the king stays on the e8 rook's file. In the texts, a7b8q:r is a promotion to queen
    // that takes a rook.
    const Case cases[] = {
        {"rook check: blocks by knight and bishop, king steps (the pawn and rooks cannot help)",
         "4r1k1/8/8/8/1B6/2N5/3P4/R3K2R w KQ - 0 1",
         {"e1f1", "e1d1", "e1e2", "e1f2", "c3e2", "c3e4", "b4e7"}},
        {"double check: the king alone",
         "4r1k1/8/8/8/7b/8/8/4K3 w - - 0 1",
         {"e1f1", "e1d1", "e1e2", "e1d2", "e1f2"}},
        {"knight check: only its capture and king steps",
         "6k1/8/8/8/8/3n4/2B5/4K3 w - - 0 1",
         {"e1f1", "e1d1", "e1e2", "e1d2", "e1f2", "c2d3:n"}},
        {"pawn check answered en passant, listed before the king",
         "8/8/8/2k5/3Pp3/8/8/4K3 b - d3 0 1",
         {"e4d3:p", "c5d5", "c5b5", "c5c6", "c5c4", "c5b6", "c5d4:p", "c5d6", "c5b4"}},
        {"capture-promotions take the checker, the push does not answer",
         "1r2k3/P7/8/8/8/8/8/1K6 w - - 0 1",
         {"b1c1", "b1a1", "b1b2", "b1a2", "b1c2", "a7b8q:r", "a7b8r:r", "a7b8b:r", "a7b8n:r"}},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(SetFen(c.fen)) << c.what;
        // Guards the fixture itself: without a check the comparison below would not test evasions.
        ASSERT_TRUE(PlyStack[0].inCheck) << c.what;
        EXPECT_EQ(Evasions(0), FilteredFullList(0)) << c.what;
        EXPECT_EQ(Describe(Evasions(0)), c.moves) << c.what;
    }
}

// Over random games: every move that gives check leads to a position whose evasions must equal
// the filtered full list, at a ply above 0.
TEST(GenerateEvasions, EqualsTheFilteredFullListAfterEveryCheck) {
    int checks = 0, doubleChecks = 0;
    boardcheck::RandomWalk(KESTRELON_SANITIZED ? 1500 : 6000, 23, [&] {
        // Working from ply 2 puts the replies at ply 3 and leaves ply 0's record to the walk.
        CopyPly(0, 2);
        GenerateMoves(2);
        for (Move m : Moves(2)) {
            // A refused move has already been taken back, so skipping UnmakeMove is right here.
            if (!MakeMove(m, 2)) continue;
            if (GivesCheck(m, 2)) {
                PlyStack[3].inCheck = 1;
                CheckEvasion evasion;
                PrepareEvasion(3, evasion);
                doubleChecks += evasion.checkers == 2;
                ++checks;
                // Saved first, because Evasions(3) writes over the same segment.
                const std::vector<Move> expected = FilteredFullList(3);
                ASSERT_EQ(Evasions(3), expected) << Describe(Moves(3)).size() << " after a check";
            }
            UnmakeMove(m, 2);
        }
        GenerateMoves(0); // the walk reads ply 0's list afresh; nothing here depends on it
    });
    // These floors stop the test passing on a walk that met too few checks.
    EXPECT_GT(checks, 1000);
    EXPECT_GT(doubleChecks, 10);
}
