#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "base/util.h"
#include "board/board.h"
#include "board/fen.h"
#include "eval/eval.h"
#include "eval/param.h"
#include "hash/hash.h"

using namespace kestrelon;

namespace {

constexpr std::int32_t Low = -ScoreInfinity, High = ScoreInfinity;

// Loads a FEN that must be accepted.
void Load(const std::string& fen) {
    std::string reason;
    ASSERT_TRUE(SetFen(fen, &reason)) << fen << ": " << reason;
}

std::int32_t Eval(const std::string& fen, std::int32_t alpha = Low, std::int32_t beta = High) {
    std::string reason;
    EXPECT_TRUE(SetFen(fen, &reason)) << fen << ": " << reason;
    return Evaluate(0, alpha, beta);
}

// The same position with white to move and with black to move.
std::string WithSide(std::string fen, char side) {
    fen[fen.find(' ') + 1] = side;
    return fen;
}

// The colour-mirrored position: ranks flipped top to bottom, piece colours, side to move and
// castling rights swapped, the en-passant square reflected.
std::string MirrorFen(const std::string& fen) {
    std::vector<std::string> fields;
    for (std::size_t start = 0;;) {
        std::size_t end = fen.find(' ', start);
        fields.push_back(fen.substr(start, end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    auto swapCase = [](char c) {
        const unsigned char u = static_cast<unsigned char>(c);
        return std::isupper(u) ? char(std::tolower(u)) : char(std::toupper(u));
    };
    std::vector<std::string> ranks;
    for (std::size_t start = 0;;) {
        std::size_t end = fields[0].find('/', start);
        ranks.push_back(fields[0].substr(start, end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    std::string placement;
    for (auto it = ranks.rbegin(); it != ranks.rend(); ++it) {
        if (!placement.empty()) placement += '/';
        for (char c : *it) placement += swapCase(c);
    }
    std::string result = placement;
    result += fields.size() > 1 && fields[1] == "b" ? " w" : " b";
    std::string castling = fields.size() > 2 ? fields[2] : "-";
    if (castling != "-") {
        std::string swapped;
        for (const char* order = "KQkq"; *order; ++order)
            if (castling.find(swapCase(*order)) != std::string::npos) swapped += *order;
        castling = swapped;
    }
    result += " " + castling;
    std::string ep = fields.size() > 3 ? fields[3] : "-";
    if (ep.size() == 2) ep[1] = char('1' + ('8' - ep[1]));
    result += " " + ep;
    return result;
}

PawnHashEntry& PawnEntryOfGamePosition() { return PawnHashTable[PawnSlot(PlyStack[0].pawnKey)]; }

// Makes the next evaluation of the loaded position miss the pawn cache.
void SpoilPawnEntry() { PawnEntryOfGamePosition().key = PlyStack[0].pawnKey ^ 0x80000001u; }

} // namespace

TEST(MirrorFen, FlipsRanksColoursSideCastlingAndEnPassant) {
    EXPECT_EQ(MirrorFen("rnbqkbnr/pppp1ppp/8/8/4Pp2/8/PPPP1PPP/RNBQKBNR b Kq e3 0 3"),
              "rnbqkbnr/pppp1ppp/8/4pP2/8/8/PPPP1PPP/RNBQKBNR w Qk e6");
    EXPECT_EQ(MirrorFen("4k3/8/8/8/8/8/8/R3K3 w - -"), "r3k3/8/8/8/8/8/8/4K3 b - -");
}

TEST(Evaluate, StartPositionAndSelfMirroredPositionsAreZeroForEitherSide) {
    const char* fens[] = {
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
        "r3k2r/pppq1ppp/2n1bn2/3pp3/3PP3/2N1BN2/PPPQ1PPP/R3K2R w KQkq - 0 1",
        "6k1/5ppp/8/8/8/8/5PPP/6K1 w - - 0 1",
    };
    for (const char* fen : fens) {
        EXPECT_EQ(Eval(WithSide(fen, 'w')), 0) << fen;
        EXPECT_EQ(Eval(WithSide(fen, 'b')), 0) << fen;
    }
}

// Swapping colours and flipping the board is a no-op for the evaluation, apart from the two
// cases it cannot see (a second queen of one side, and the last of several bishops deciding
// the corner with bishop and knight against a bare king). Checked with a full and a null window.
TEST(Evaluate, ColourMirroredPositionsScoreTheSame) {
    const char* fens[] = {
        // Middlegames: open kings, castled kings, kings walked forward.
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "r1bq1rk1/pp2bppp/2n1pn2/3p4/3P4/2NBPN2/PP3PPP/R2Q1RK1 w - - 0 1",
        "rnbq1rk1/ppp2ppp/3b1n2/3pp3/4P3/2NP1N2/PPP1BPPP/R1BQK2R b KQ - 0 1",
        "2kr3r/pppq1ppp/2n5/3p4/3P4/2N5/PPPQ1PPP/2KR3R w - - 0 1",
        "1k1r4/1pp2q2/p7/8/3Q4/8/PP3PPP/1K1R4 w - - 0 1",
        "r4rk1/1R3ppp/8/3q4/3Q4/8/5PPP/5RK1 b - - 0 1",
        "5rk1/5ppp/8/8/3q4/8/3Q1PPP/5RKR w - - 0 1",
        // A king on the far edge behind its own pawns: nothing in front of it on the board.
        "1q2r3/1pp5/8/8/8/8/R4PPP/2k3KQ w - - 0 1",
        "1K6/7r/8/3q4/3Q4/8/7R/1k6 w - - 0 1",
        // Endgames.
        "8/5k2/8/3K4/8/8/2R5/8 w - - 0 1",
        "8/8/4k3/8/2B5/8/3KN3/8 b - - 0 1",
        "8/8/4k3/8/5b2/8/3KN3/8 w - - 0 1",
        "8/3k4/8/2p5/8/8/3KP3/8 w - - 0 1",
        "6k1/5ppp/8/8/8/8/5PPP/R5K1 w - - 0 1",
        "8/8/8/3k4/8/8/1P6/K7 w - - 0 1",
        "r5k1/8/8/8/8/8/3B4/6K1 b - - 0 1",
        "8/8/2k5/8/3K4/8/8/8 w - - 0 1",
        // Promoted pieces (never a second queen).
        "2b1kb2/8/3b4/8/8/3B4/8/2B1KB2 w - - 0 1",
        "4k3/8/8/8/8/8/8/NNN1K3 b - - 0 1",
        "4k3/8/8/8/8/8/8/RRR1K3 w - - 0 1",
        // Castling rights and an en-passant square.
        "rnb1kbnr/pp1ppppp/8/2pP4/8/8/PPP1PPPP/RNB1KBNR w KQkq c6 0 3",
    };
    for (const char* fen : fens) {
        const std::string mirrored = MirrorFen(fen);
        const std::int32_t full = Eval(fen);
        EXPECT_EQ(Eval(mirrored), full) << fen << " / " << mirrored;
        for (std::int32_t alpha : {-700, -1, 250}) {
            EXPECT_EQ(Eval(mirrored, alpha, alpha + 1), Eval(fen, alpha, alpha + 1)) << fen << " " << alpha;
        }
    }
}

// ---- The lazy exit ----

TEST(LazyExit, ReturnsTheMaterialBalanceOutsideANullWindow) {
    const std::string rookUp = "1nbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQk - 0 1";
    // The missing black rook on a8 scored -2 (table) and had no mobility.
    const std::int32_t full = 600 + 2;
    EXPECT_EQ(Eval(rookUp, 100, 101), 600);                 // 600 - 400 > 101
    EXPECT_EQ(Eval(WithSide(rookUp, 'b'), 100, 101), -600); // -600 + 400 < 100
    EXPECT_EQ(Eval(rookUp, 100, 102), full);                // not a null window
    EXPECT_EQ(Eval(rookUp), full);
    EXPECT_EQ(Eval(WithSide(rookUp, 'b')), -full);
    EXPECT_EQ(Eval(rookUp, 300, 301), full);   // within 400 of the window
    EXPECT_EQ(Eval(rookUp, 1001, 1002), 600);  // 600 + 400 < 1001
    EXPECT_EQ(Eval(rookUp, 1000, 1001), full); // 1000 is not below 1000
}

TEST(LazyExit, NeedsBothSidesAboveNineHundred) {
    struct Case {
        const char* fen;
        bool fires; // in the window (0, 1)
    };
    const Case cases[] = {
        {"3r2k1/7p/8/8/8/8/8/3Q2K1 w - - 0 1", false},    // queen against rook and pawn
        {"3r2k1/5ppp/8/8/8/8/8/R2Q2K1 w - - 0 1", false}, // black has exactly 900
        {"3r2k1/4pppp/8/8/8/8/8/R2Q2K1 w - - 0 1", true}, // black has 1000
        {"6k1/8/8/8/8/8/8/R2Q2K1 w - - 0 1", false},      // bare king
    };
    for (const Case& c : cases) {
        Load(c.fen);
        const std::int32_t balance = PlyStack[0].whiteMaterial - PlyStack[0].blackMaterial;
        const std::int32_t full = Evaluate(0, Low, High);
        ASSERT_NE(full, balance) << c.fen; // the case must tell the two apart
        EXPECT_EQ(Evaluate(0, 0, 1), c.fires ? balance : full) << c.fen;
    }
}

// ---- Hand-computed positions, every term written out ----

TEST(EvaluateTerms, ThreeBishopsEarnThePairBonusTwice) {
    // White Bc1 Ke1 Bf1 Bh1, black Ra8 Ke8; no queens, so both kings use the endgame table.
    const std::int32_t kings = 9 - 9;
    const std::int32_t bishopC1 = -13 + 2 * (2 + 5);      // table, rays b2-a3 and d2-h6
    const std::int32_t bishopF1 = -13 + 20 + 2 * (5 + 2); // second bishop: +20; e2-a6, g2-h3
    const std::int32_t bishopH1 = 0 + 20 + 2 * 6;         // third bishop: +20; g2-b7, a8 is taken
    const std::int32_t rookA8 = -(2 + 2 * 7 + 1 * 3);     // table, a7-a1, b8-d8
    const std::int32_t material = 1200 - 600;
    EXPECT_EQ(Eval("r3k3/8/8/8/8/8/8/2B1KB1B w - - 0 1"),
              kings + bishopC1 + bishopF1 + bishopH1 + rookA8 + material);
}

TEST(EvaluateTerms, SecondQueenIsMaterialOnly) {
    const std::string one = "4k3/3q1ppp/8/8/8/8/5PPP/3QK2R w - - 0 1";
    const std::string two = "4k3/3q1ppp/8/Q7/8/8/5PPP/3QK2R w - - 0 1";
    const std::int32_t base = Eval(one);
    EXPECT_EQ(Eval(two), base + 1200);
    EXPECT_EQ(PlyStack[0].whiteQueenSq, 0x03); // the d1 queen is the one followed
}

TEST(EvaluateTerms, RookOnTheSeventhAndIntactShelters) {
    // Both sides have a queen and more than 1200: middlegame mode for both kings.
    const std::int32_t kings = 30 - 30;         // g1 / g8, shelters intact, no walk
    const std::int32_t whiteQueen = -4 * 7 + 8; // distance d1-g8 is 7; table d1
    const std::int32_t blackQueen = 4 * 7 - 8;
    const std::int32_t rookB7 = 4 + 30 + 2 * (1 + 6) + 1 * (1 + 3); // seventh; b8, b6-b1; a7, c7-e7
    const std::int32_t rookA8 = -(2 + 2 * 7 + 1 * 2);               // a7-a1; b8-c8
    const std::int32_t pawns = 0;                                   // f/g/h pawns on both sides cancel
    EXPECT_EQ(Eval("r2q2k1/1R3ppp/8/8/8/8/5PPP/3Q2K1 w - - 0 1"),
              kings + whiteQueen + blackQueen + rookB7 + rookA8 + pawns);
    EXPECT_EQ(Eval("r2q2k1/1R3ppp/8/8/8/8/5PPP/3Q2K1 b - - 0 1"),
              -(kings + whiteQueen + blackQueen + rookB7 + rookA8 + pawns));
}

TEST(EvaluateTerms, WithoutTheEnemyQueenNoKingSafetyAndNoRookBonuses) {
    // The previous position without black's queen: white's king takes the endgame table and
    // the rook loses its seventh-rank bonus; black's king still minds its safety.
    const std::int32_t whiteKing = 3;
    const std::int32_t blackKing = -30;
    const std::int32_t whiteQueen = -4 * 7 + 8;
    const std::int32_t rookB7 = 4 + 2 * (1 + 6) + 1 * (1 + 3);
    const std::int32_t rookA8 = -(2 + 2 * 7 + 1 * 5); // d8 is free now
    const std::int32_t material = 2100 - 900;
    EXPECT_EQ(Eval("r5k1/1R3ppp/8/8/8/8/5PPP/3Q2K1 w - - 0 1"),
              whiteKing + blackKing + whiteQueen + rookB7 + rookA8 + material);
}

TEST(EvaluateTerms, ShelterWalkShutInRooksAndQueenOnTheKingFile) {
    // White Kf1 Rh1 Qb2 Pf2 Pg3; black Kb8 Ra8 Qf5 Pa7 Pb7.
    const std::int32_t whiteKing = -30                    // middlegame table f1
                                   - (0 + 45 + 10)        // files f (pawn f2), e (none), g (pawn g3)
                                   - 50;                  // rook h1 shut in
    const std::int32_t blackKing = -(30 - 50);            // b8 shelter intact, rook a8 shut in
    const std::int32_t whiteQueen = -4 * 6 + 5 + 10;      // distance b2-b8, table b2, on the king's file
    const std::int32_t blackQueen = 4 * 4 - 5 - 10;       // distance f5-f1, table f5, on the king's file
    const std::int32_t rookH1 = 2 + 2 * 7 + 1 * 1;        // h2-h8, g1
    const std::int32_t rookA8 = -2;                       // boxed in
    const std::int32_t pawns = (6 + 4) - (0 + 3)          // tables
                               - (13 + 13 + 15 + 17)      // white isolation: files a-d
                               + (17 + 17 + 15 + 13 + 13) // black isolation: files d-h
                               + 10 + 20                  // f2 and g3 passed
                               - 10 - 10;                 // a7 and b7 passed
    const std::int32_t total = whiteKing + blackKing + whiteQueen + blackQueen + rookH1 + rookA8 + pawns;
    const std::string fen = "rk6/pp6/8/5q2/8/6P1/1Q3P2/5K1R w - - 0 1";
    EXPECT_EQ(Eval(fen), total);
    EXPECT_EQ(PawnEntryOfGamePosition().score, pawns);
    EXPECT_EQ(EvalCommandText(0), "info string eval " + std::to_string(total) +
                                      " (white view: material 0 pawns " + std::to_string(pawns) + " rest " +
                                      std::to_string(total - pawns) + ")");
}

TEST(EvaluateTerms, RookFileQueenFileAndSixthRankBonuses) {
    // White Kd1 Qd2 Re6; black Ke8 Qe7 Rd3 Rh2. No pawns: every king file is open.
    const std::int32_t whiteKing = -30 - 3 * 45;
    const std::int32_t blackKing = -(-20 - 3 * 45);
    const std::int32_t whiteQueen = -4 * 6 + 10;
    const std::int32_t blackQueen = 4 * 6 - 10;
    // h2: second rank with the king on the first. d3: king file, queen file, third rank.
    const std::int32_t rookH2 = -(2 + 30 + 2 * (6 + 1) + 1 * 3);
    const std::int32_t rookD3 = -(8 + 8 + 10 + 10 + 2 * (5 + 0) + 1 * (3 + 4));
    const std::int32_t rookE6 = 8 + 8 + 10 + 10 + 2 * (0 + 5) + 1 * (4 + 3);
    const std::int32_t material = 1800 - 2400;
    const std::int32_t total =
        whiteKing + blackKing + whiteQueen + blackQueen + rookH2 + rookD3 + rookE6 + material;
    EXPECT_EQ(Eval("4k3/4q3/4R3/8/8/3r4/3Q3r/3K4 w - - 0 1"), total);
    EXPECT_EQ(EvalCommandText(0), "info string eval " + std::to_string(total) +
                                      " (white view: material -600 pawns 0 rest " +
                                      std::to_string(total + 600) + ")");
    EXPECT_EQ(Eval("4k3/4q3/4R3/8/8/3r4/3Q3r/3K4 b - - 0 1"), -total);
}

// ---- Endgame adjustments ----

TEST(Endgame, MaterialThatCannotWinIsZeroForEitherSideAndColour) {
    const char* fens[] = {
        "4k3/8/8/8/8/8/8/4KN2 w - - 0 1",   // knight
        "4k3/8/8/8/8/8/8/4KB2 w - - 0 1",   // bishop
        "4k3/8/8/8/8/8/8/3NKN2 w - - 0 1",  // two knights
        "4kb2/8/8/8/8/8/8/4KN2 w - - 0 1",  // knight against bishop
        "4kn2/8/8/8/8/8/8/1N2K3 w - - 0 1", // knight against knight
        "2b1k3/8/8/8/8/8/8/4KB2 w - - 0 1", // bishop against bishop
        "r3k3/8/8/8/8/8/8/4K2R w - - 0 1",  // rook against rook
    };
    for (const char* fen : fens) {
        for (const std::string& f : {std::string(fen), MirrorFen(fen)}) {
            EXPECT_EQ(Eval(WithSide(f, 'w')), 0) << f;
            EXPECT_EQ(Eval(WithSide(f, 'b')), 0) << f;
        }
    }
}

TEST(Endgame, TwoBareKingsScoreTheirTables) {
    EXPECT_EQ(Eval("k7/8/8/8/3K4/8/8/8 w - - 0 1"), 18 - 0);
    EXPECT_EQ(Eval("k7/8/8/8/3K4/8/8/8 b - - 0 1"), -18);
}

TEST(Endgame, RookAgainstBishopKeepsATenthTruncatedTowardZero) {
    // Kings g1/g8 cancel; Bd2 table 0 and rays c3-a5, e3-h6, e1, c1; Ra8 table and a7-a1, b8-f8.
    const std::int32_t full = 2 * (3 + 4 + 1 + 1) - (2 + 2 * 7 + 1 * 5) + (400 - 600);
    ASSERT_EQ(full, -203);
    EXPECT_EQ(Eval("r5k1/8/8/8/8/8/3B4/6K1 w - - 0 1"), -20); // not -21
    EXPECT_EQ(Eval("r5k1/8/8/8/8/8/3B4/6K1 b - - 0 1"), 20);
}

TEST(Endgame, TwoMinorsAgainstOneAreScaledOnlyWithoutPawns) {
    // Bd3 (rays 3 + 4 + 2 + 2), Nf3 table 2, black Nc6 table 2; kings cancel.
    EXPECT_EQ(Eval("6k1/8/2n5/8/8/3B1N2/8/6K1 w - - 0 1"), (2 * 11 + 2 - 2 + 400) / 10);
    // Bishop and pawn against knight: two pieces against one, but a pawn is on the board.
    // f2 table, white isolation on a-d, f and h, black's 116, f2 passed.
    const std::int32_t pawns = 6 - (13 + 13 + 15 + 17 + 15 + 13) + 116 + 10;
    EXPECT_EQ(Eval("6k1/8/2n5/8/8/3B4/5P2/6K1 w - - 0 1"), 2 * 11 - 2 + pawns + 100);
}

TEST(Endgame, QueenAgainstRookIsNotAdjusted) {
    // Qd1: distance to g8 is 7, table 8; Rd8: table 8, rays d7-d2 and c8-a8, e8-f8.
    EXPECT_EQ(Eval("3r2k1/8/8/8/8/8/8/3Q2K1 w - - 0 1"), (-4 * 7 + 8) - (8 + 2 * 6 + 1 * 5) + 600);
}

TEST(Endgame, KingAndRookAgainstBareKing) {
    const std::int32_t distance = -30 * 5; // e1-b6
    const std::int32_t kings = 9 - 9;      // e1, b6 (mirrored b3)
    const std::int32_t rook = 2 + 2 * 7 + 1 * 3;
    const std::int32_t bareKing = 1000 + 60; // LightCornerTable[b6]
    EXPECT_EQ(Eval("8/8/1k6/8/8/8/8/R3K3 w - - 0 1"), distance + kings + rook + 600 + bareKing);
    EXPECT_EQ(Eval("8/8/1k6/8/8/8/8/R3K3 b - - 0 1"), -(distance + kings + rook + 600 + bareKing));
}

TEST(Endgame, BishopAndKnightDriveTheKingToTheBishopsCorner) {
    // White Kd4 Be3 (dark) Nf3 against Kh8: the king is in a dark corner, worth 5 x 100.
    const std::int32_t distance = -30 * 5; // d4-h8
    const std::int32_t kings = 18 - 0;
    const std::int32_t bishop = 0 + 2 * (0 + 3 + 2 + 2);
    const std::int32_t knight = 2;
    const std::int32_t base = distance + kings + bishop + knight + 800;
    EXPECT_EQ(Eval("7k/8/8/8/3K4/4BN2/8/8 w - - 0 1"), base + 1000 + 5 * 100);
    // The same with the bishop on a light square (f5 instead of e3) rewards the light corners.
    // Bf5: table 5, rays e6-c8, g6-h7, g4-h3, e4-b1.
    const std::int32_t lightBishop = 5 + 2 * (3 + 2 + 2 + 4);
    EXPECT_EQ(Eval("7k/8/8/5B2/3K4/5N2/8/8 w - - 0 1"),
              distance + kings + lightBishop + knight + 800 + 1000 + 5 * 20);
    // Dark bishop, king in the light corner h1 region: a8 scores 20.
    EXPECT_EQ(Eval("k7/8/8/8/3K4/4BN2/8/8 w - - 0 1"),
              -30 * 5 + 18 - 0 + bishop + knight + 800 + 1000 + 5 * 20);
}

TEST(Endgame, APawnAgainstABareKingStillPaysTheKingDistance) {
    const std::int32_t pawns = 0 - (13 + 15 + 17 + 17 + 15 + 13 + 13) + 116 + 10;
    const std::int32_t score = -30 * 9 + (0 - 0) + pawns + 100;
    ASSERT_LT(score, 0);
    EXPECT_EQ(Eval("7k/8/8/8/8/8/P7/K7 w - - 0 1"), score);
}

// ---- Pawn structure ----

TEST(PawnStructure, ScoresAndCountsOfCachedEntries) {
    struct Case {
        const char* fen;
        std::int32_t score;
        int white, black;
    };
    const Case cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 0, 8, 8},
        // No pawns: each side's 116 of isolation cancel.
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", 0, 0, 0},
        // a2 and a3: tables 0 + 1, both doubled (2 x 8), isolation on a and c-h, a3 passed.
        {"4k3/8/8/8/8/P7/P7/4K3 w - - 0 1", 1 - 16 - (13 + 15 + 17 + 17 + 15 + 13 + 13) + 116 + 20, 2, 0},
        // c2 c3 c4: three pawns pay three times; only c4 is passed.
        {"4k3/8/8/8/2P5/2P5/2P5/4K3 w - - 0 1", (6 + 8 + 10) - 18 - (13 + 15 + 17 + 15 + 13 + 13) + 116 + 30,
         3, 0},
        // e5 beside d5: both passed (rank 5 for white, rank 4 for black); isolation cancels.
        {"4k3/8/8/3pP3/8/8/8/4K3 w - - 0 1", 15 - 13 + 50 - 30, 1, 1},
        // e5 with d6 ahead on the next file: neither is passed.
        {"4k3/8/3p4/4P3/8/8/8/4K3 w - - 0 1", 15 - 0, 1, 1},
        // A passer on the seventh earns 100, one on black's seventh costs 100.
        {"4k3/P7/8/8/8/8/8/4K3 w - - 0 1", 15 - 103 + 116 + 100, 1, 0},
        {"4k3/8/8/8/8/8/7p/4K3 w - - 0 1", -15 - 116 + 103 - 100, 0, 1},
        // e2 and e5 around a black e4: both pay as doubled, e5 is passed, e4 is not.
        {"4k3/8/8/4P3/4p3/8/4P3/4K3 w - - 0 1", (15 - 15) - 15 - 2 * 6 + 50, 2, 1},
    };
    for (const Case& c : cases) {
        Load(c.fen);
        SpoilPawnEntry();
        Evaluate(0, Low, High);
        const PawnHashEntry& entry = PawnEntryOfGamePosition();
        EXPECT_EQ(entry.key, PlyStack[0].pawnKey) << c.fen;
        EXPECT_EQ(entry.score, c.score) << c.fen;
        EXPECT_EQ(entry.pawnCounts & 15, c.white) << c.fen;
        EXPECT_EQ(entry.pawnCounts >> 4, c.black) << c.fen;
    }
}

TEST(PawnStructure, CacheHitScoresLikeAMissAndIsReallyRead) {
    const char* fens[] = {
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "6k1/5ppp/8/8/8/8/5PPP/R5K1 b - - 0 1",
        "4k3/8/8/8/8/8/8/R3K3 w - - 0 1",
        "8/3k4/8/2p5/8/8/3KP3/8 w - - 0 1",
    };
    for (const char* fen : fens) {
        Load(fen);
        SpoilPawnEntry();
        const std::int32_t miss = Evaluate(0, Low, High);
        const std::int32_t hit = Evaluate(0, Low, High);
        EXPECT_EQ(hit, miss) << fen;
        // A planted entry under the same key is taken at face value.
        PawnEntryOfGamePosition().score += 1000;
        const std::int32_t planted = Evaluate(0, Low, High);
        EXPECT_EQ(planted, PlyStack[0].side == 0 ? miss + 1000 : miss - 1000) << fen;
        PawnEntryOfGamePosition().score -= 1000;
    }
}

TEST(PawnStructure, SharedByPositionsWithTheSamePawns) {
    Load("4k3/pp6/8/8/8/8/PP6/4K3 w - - 0 1");
    SpoilPawnEntry();
    Evaluate(0, Low, High);
    const PawnHashEntry first = PawnEntryOfGamePosition();
    Load("2r1k3/pp6/8/8/8/8/PP6/1N2K3 w - - 0 1");
    ASSERT_EQ(PlyStack[0].pawnKey, first.key);
    PawnEntryOfGamePosition().score = first.score + 7; // proves the second evaluation hits
    const std::int32_t hit = Evaluate(0, Low, High);
    SpoilPawnEntry();
    EXPECT_EQ(hit, Evaluate(0, Low, High) + 7);
}
