/*
 * Checks the evaluation's square-indexed tables by mirror rules, hand-picked values and sweeps
 * over the 128 indices of a 0x88 board. An index holds the rank in its high four bits and the file
 * in the low three, so half of the indices lie off the board. The tests only read the tables and
 * share no changing state, so their order does not matter.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "board/board.h"
#include "eval/param.h"

using namespace kestrelon;

namespace {

// 0x88 square from a name like "e4".
constexpr Square Sq(const char* name) { return Square((name[1] - '1') * 16 + (name[0] - 'a')); }

// Pairs a table with its name so that a failure in the shared loop says which table broke. `twins`
// refers to the real table: index 0 is white's half, index 1 black's.
struct NamedTable {
    const char* name;
    const std::array<SquareTable, 2>& twins;
};

// clang-format off
const NamedTable PieceSquareTables[] = {
    {"KingMiddlegameTable", KingMiddlegameTable}, {"KingEndgameTable", KingEndgameTable},
    {"QueenTable", QueenTable},                   {"RookTable", RookTable},
    {"BishopTable", BishopTable},                 {"KnightTable", KnightTable},
    {"PawnTable", PawnTable},
};
// clang-format on

} // namespace

TEST(PieceSquareTables, BlackIsTheVerticalMirrorOfWhiteAndOffBoardIsZero) {
    for (const NamedTable& t : PieceSquareTables) {
        for (int sq = 0; sq < 128; ++sq) {
            if (!OnBoard(sq)) {
                EXPECT_EQ(t.twins[0][sq], 0) << t.name << " white " << sq;
                EXPECT_EQ(t.twins[1][sq], 0) << t.name << " black " << sq;
            } else {
                // XOR with 0x70 flips the three rank bits and leaves the file alone: e2 is 0x14
                // and becomes 0x64, which is e7. White's value on e2 must therefore equal black's
                // on e7.
                EXPECT_EQ(t.twins[1][sq], t.twins[0][sq ^ 0x70]) << t.name << " " << SquareName[sq];
            }
        }
    }
}

// Entries that pin down the orientation (rank 8 on top, a-file left) and the odd values.
TEST(PieceSquareTables, WhiteEntriesSitOnTheRightSquares) {
    struct Case {
        const SquareTable& table;
        const char* square;
        int value;
    };
    // clang-format off
    const Case cases[] = {
        {KingMiddlegameTable[0], "g1", 30},  {KingMiddlegameTable[0], "h2", 10},
        {KingMiddlegameTable[0], "e1", -20}, {KingMiddlegameTable[0], "f2", -25},
        {KingMiddlegameTable[0], "e8", -40}, {KingEndgameTable[0], "h3", 8},
        {KingEndgameTable[0], "h6", 8},      {KingEndgameTable[0], "a3", 6},
        {KingEndgameTable[0], "a6", 6},      {KingEndgameTable[0], "d4", 18},
        {QueenTable[0], "a4", -2},           {QueenTable[0], "h4", -2},
        {QueenTable[0], "a8", -15},          {QueenTable[0], "c1", 8},
        {RookTable[0], "a5", 2},             {RookTable[0], "d7", 8},
        {BishopTable[0], "b1", -13},         {BishopTable[0], "b2", 6},
        {BishopTable[0], "b7", 5},           {BishopTable[0], "c6", 7},
        {BishopTable[0], "b8", -10},         {BishopTable[0], "h8", 0},
        {KnightTable[0], "a1", -45},         {KnightTable[0], "b1", -14},
        {KnightTable[0], "a6", 0},           {KnightTable[0], "d6", 24},
        {PawnTable[0], "d2", -15},           {PawnTable[0], "d3", 0},
        {PawnTable[0], "c3", 8},             {PawnTable[0], "d7", 30},
        {PawnTable[0], "a8", 99},            {PawnTable[0], "h1", 0},
        // Black twins: the knight's first rank lands on rank 8.
        {KnightTable[1], "a8", -45},         {KnightTable[1], "h8", -45},
        {KnightTable[1], "b8", -14},         {KnightTable[1], "g8", -14},
        {KnightTable[1], "a3", 0},           {KingEndgameTable[1], "h3", 8},
        {PawnTable[1], "e7", -15},           {PawnTable[1], "e2", 30},
        {KingMiddlegameTable[1], "g8", 30},  {KingMiddlegameTable[1], "h7", 10},
    };
    // clang-format on
    for (const Case& c : cases) EXPECT_EQ(c.table[Sq(c.square)], c.value) << c.square;
}

TEST(KingEndgameTable, IsNotLeftRightSymmetricOnlyOnH3AndH6) {
    for (int sq = 0; sq < 128; ++sq) {
        if (!OnBoard(sq)) continue;
        const int mirrored = sq ^ 7; // same rank, file h..a
        // The loop meets each pair from both ends, so the a-file partners of h3 and h6 have to be
        // listed too.
        const bool odd = sq == Sq("h3") || sq == Sq("h6") || sq == Sq("a3") || sq == Sq("a6");
        // The h-file square holds 8 and its a-file partner 6, so the difference is 2 seen from h3
        // (0x27 & 7 is 7) and -2 seen from a3 (0x20 & 7 is 0).
        if (odd)
            EXPECT_EQ(KingEndgameTable[0][sq] - KingEndgameTable[0][mirrored], sq & 7 ? 2 : -2);
        else
            EXPECT_EQ(KingEndgameTable[0][sq], KingEndgameTable[0][mirrored]) << SquareName[sq];
    }
}

// The light table holds 100 on h1 and a8, the dark one on a1 and h8. The colour is 1 on dark
// squares such as a1 and 0 on light ones such as h1.
TEST(BareKingTables, CornerValuesAndColours) {
    struct Case {
        const char* square;
        int light, dark, colour;
    };
    // clang-format off
    const Case cases[] = {
        {"a1", 20, 100, 1}, {"h8", 20, 100, 1}, {"h1", 100, 20, 0}, {"a8", 100, 20, 0},
        {"g1", 80, 30, 1},  {"b1", 30, 80, 0},  {"d4", 20, 30, 1},  {"e4", 30, 20, 0},
        {"b8", 80, 30, 1},  {"h7", 30, 80, 0},
    };
    // clang-format on
    for (const Case& c : cases) {
        EXPECT_EQ(LightCornerTable[Sq(c.square)], c.light) << c.square;
        EXPECT_EQ(DarkCornerTable[Sq(c.square)], c.dark) << c.square;
        EXPECT_EQ(SquareColour[Sq(c.square)], c.colour) << c.square;
    }
    for (int sq = 0; sq < 128; ++sq) {
        // A rank flip also changes the square's colour: a1 becomes a8, so the dark table's 100 on
        // a1 has to match the light table's 100 on a8.
        if (OnBoard(sq)) {
            // The dark table is the light one seen from black's side.
            EXPECT_EQ(DarkCornerTable[sq], LightCornerTable[sq ^ 0x70]) << SquareName[sq];
            continue;
        }
        EXPECT_EQ(LightCornerTable[sq], 0);
        EXPECT_EQ(DarkCornerTable[sq], 0);
        EXPECT_EQ(SquareColour[sq], 0);
    }
}

TEST(GeometryTables, FileAndRankOnBoardZeroOffBoard) {
    for (int sq = 0; sq < 128; ++sq) {
        // Off the board the plain remainder need not be zero: index 24 gives 24 % 16 = 8, yet the
        // table must hold 0 there.
        EXPECT_EQ(FileOf[sq], OnBoard(sq) ? sq % 16 : 0) << sq;
        EXPECT_EQ(RankOf[sq], OnBoard(sq) ? sq / 16 : 0) << sq;
    }
}

TEST(GeometryTables, DistanceIsTheTruncatedEuclideanTable) {
    // By absolute rank difference (rows) and file difference (columns).
    // clang-format off
    const int expected[8][8] = {
        {0, 1, 2, 3, 4, 5, 6, 7},
        {1, 1, 2, 3, 4, 5, 6, 7},
        {2, 2, 2, 3, 4, 5, 6, 7},
        {3, 3, 3, 4, 5, 5, 6, 7},
        {4, 4, 4, 5, 5, 6, 7, 8},
        {5, 5, 5, 5, 6, 7, 7, 8},
        {6, 6, 6, 6, 7, 7, 8, 9},
        {7, 7, 7, 7, 8, 8, 9, 9},
    };
    // clang-format on
    for (int a = 0; a < 128; ++a) {
        for (int b = 0; b < 128; ++b) {
            if (!OnBoard(a) || !OnBoard(b)) {
                EXPECT_EQ(Distance[a][b], 0) << a << " " << b;
                continue;
            }
            // For g1 (0x06) and f3 (0x25) dr is 2 and df is 1, and row 2, column 1 holds 2, the
            // whole part of sqrt(5) = 2.24.
            const int dr = std::abs((a >> 4) - (b >> 4)), df = std::abs((a & 7) - (b & 7));
            // ASSERT ends the test at the first wrong pair instead of reporting up to 4096 of
            // them; the single checks below then do not run.
            ASSERT_EQ(Distance[a][b], expected[dr][df]) << SquareName[a] << "-" << SquareName[b];
        }
    }
    EXPECT_EQ(Distance[Sq("a1")][Sq("h8")], 9); // sqrt(98) = 9.899, never rounded to 10
    EXPECT_EQ(Distance[Sq("h8")][Sq("a1")], 9);
    EXPECT_EQ(Distance[Sq("c3")][Sq("f6")], 4); // three files and three ranks: sqrt(18) = 4.24
    EXPECT_EQ(Distance[Sq("e4")][Sq("f5")], 1);
    EXPECT_EQ(Distance[Sq("g1")][Sq("f3")], 2);
    EXPECT_EQ(Distance[Sq("e4")][Sq("e4")], 0);
}
