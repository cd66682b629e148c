#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "board/attack.h"
#include "board/board.h"
#include "board/fen.h"
#include "board/gencaptures.h"
#include "board/genmoves.h"
#include "board/genshared.h"
#include "board/movemake.h"
#include "board_check.h"

using namespace kestrelon;
using boardcheck::Describe;
using boardcheck::Moves;

namespace {

using Texts = std::vector<std::string>;

// The moves of one position in generation order; `from` limits the list to one piece.
struct OrderCase {
    const char* what;
    const char* fen;
    const char* from; // nullptr for all moves
    Texts moves;
};

const OrderCase OrderCases[] = {
    {"start position", StartFen, nullptr, {"b1a3", "b1c3", "g1f3", "g1h3", "a2a3", "a2a4", "b2b3",
                                           "b2b4", "c2c3", "c2c4", "d2d3", "d2d4", "e2e3", "e2e4",
                                           "f2f3", "f2f4", "g2g3", "g2g4", "h2h3", "h2h4"}},
    {"after 1.e4",
     "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1",
     nullptr,
     {"a7a6", "a7a5", "b7b6", "b7b5", "c7c6", "c7c5", "d7d6", "d7d5", "e7e6", "e7e5",
      "f7f6", "f7f5", "g7g6", "g7g5", "h7h6", "h7h5", "b8c6", "b8a6", "g8h6", "g8f6"}},
    {"promotions on b7",
     "r1n1k3/1P6/8/8/8/8/8/4K3 w - - 0 1",
     nullptr,
     {"e1f1", "e1d1", "e1e2", "e1d2", "e1f2", "b7a8q:r", "b7a8r:r", "b7a8b:r", "b7a8n:r", "b7c8q:n",
      "b7c8r:n", "b7c8b:n", "b7c8n:n", "b7b8q", "b7b8r", "b7b8b", "b7b8n"}},
    {"black promotions on b2",
     "4k3/8/8/8/8/8/1p6/R1N1K3 b - - 0 1",
     "b2",
     {"b2c1q:n", "b2c1r:n", "b2c1b:n", "b2c1n:n", "b2a1q:r", "b2a1r:r", "b2a1b:r", "b2a1n:r", "b2b1q",
      "b2b1r", "b2b1b", "b2b1n"}},
    {"en passant for both pawns, before captures and pushes",
     "4k3/8/5n2/2PpP3/8/8/8/4K3 w - d6 0 1",
     nullptr,
     {"e1f1", "e1d1", "e1e2", "e1d2", "e1f2", "c5d6:p", "c5c6", "e5d6:p", "e5f6:n", "e5e6"}},
    {"black en passant", "4k3/8/8/8/3pP3/8/8/4K3 b - e3 0 1", "d4", {"d4e3:p", "d4d3"}},
    {"pawn blocked at once", "4k3/8/8/8/8/4n3/4P3/4K3 w - - 0 1", "e2", {}},
    {"pawn blocked two ahead", "4k3/8/8/8/4n3/8/4P3/4K3 w - - 0 1", "e2", {"e2e3"}},
    {"pawn captures before pushes",
     "4k3/8/8/8/8/3n1n2/4P3/4K3 w - - 0 1",
     "e2",
     {"e2d3:n", "e2f3:n", "e2e3", "e2e4"}},
    {"rook on an empty file and rank",
     "7k/8/8/8/8/8/7K/R7 w - - 0 1",
     "a1",
     {"a1b1", "a1c1", "a1d1", "a1e1", "a1f1", "a1g1", "a1h1", "a1a2", "a1a3", "a1a4", "a1a5", "a1a6", "a1a7",
      "a1a8"}},
    {"queen rays: own piece, enemy piece, open lines",
     "k7/8/8/3P4/3Qn3/8/8/7K w - - 0 1",
     "d4",
     {"d4e4:n", "d4c4", "d4b4", "d4a4", "d4d3", "d4d2", "d4d1", "d4c5", "d4b6", "d4a7",
      "d4e3",   "d4f2", "d4g1", "d4e5", "d4f6", "d4g7", "d4h8", "d4c3", "d4b2", "d4a1"}},
    {"knight directions",
     "k7/8/8/8/3N4/8/8/7K w - - 0 1",
     "d4",
     {"d4b5", "d4f3", "d4f5", "d4b3", "d4c6", "d4e2", "d4e6", "d4c2"}},
    {"bishop directions",
     "k7/8/8/8/8/8/8/2B4K w - - 0 1",
     "c1",
     {"c1b2", "c1a3", "c1d2", "c1e3", "c1f4", "c1g5", "c1h6"}},
    {"king captures a defended piece",
     "k7/8/8/8/8/3r4/3nK3/8 w - - 0 1",
     "e2",
     {"e2f2", "e2d2:n", "e2e3", "e2e1", "e2d3:r", "e2f1", "e2f3", "e2d1"}},
    // Castling: short before long, both before the king's steps; the a1 rook comes first.
    {"both castlings",
     "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1",
     nullptr,
     {"a1b1",   "a1c1", "a1d1", "a1a2", "a1a3", "a1a4", "a1a5", "a1a6",  "a1a7",
      "a1a8:r", "e1g1", "e1c1", "e1f1", "e1d1", "e1e2", "e1d2", "e1f2",  "h1g1",
      "h1f1",   "h1h2", "h1h3", "h1h4", "h1h5", "h1h6", "h1h7", "h1h8:r"}},
    {"black castlings",
     "r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1",
     nullptr,
     {"a8b8",   "a8c8", "a8d8", "a8a7", "a8a6", "a8a5", "a8a4", "a8a3",  "a8a2",
      "a8a1:r", "e8g8", "e8c8", "e8f8", "e8d8", "e8e7", "e8f7", "e8d7",  "h8g8",
      "h8f8",   "h8h7", "h8h6", "h8h5", "h8h4", "h8h3", "h8h2", "h8h1:r"}},
    {"king in check: no castling",
     "4k3/4r3/8/8/8/8/8/R3K2R w KQ - 0 1",
     "e1",
     {"e1f1", "e1d1", "e1e2", "e1d2", "e1f2"}},
    {"f1 attacked: no short castling",
     "4k3/5r2/8/8/8/8/8/R3K2R w KQ - 0 1",
     "e1",
     {"e1c1", "e1f1", "e1d1", "e1e2", "e1d2", "e1f2"}},
    {"g1 attacked: no short castling",
     "4k3/6r1/8/8/8/8/8/R3K2R w KQ - 0 1",
     "e1",
     {"e1c1", "e1f1", "e1d1", "e1e2", "e1d2", "e1f2"}},
    {"d1 attacked: no long castling",
     "4k3/3r4/8/8/8/8/8/R3K2R w KQ - 0 1",
     "e1",
     {"e1g1", "e1f1", "e1d1", "e1e2", "e1d2", "e1f2"}},
    {"c1 attacked: no long castling",
     "4k3/2r5/8/8/8/8/8/R3K2R w KQ - 0 1",
     "e1",
     {"e1g1", "e1f1", "e1d1", "e1e2", "e1d2", "e1f2"}},
    {"b1 attacked: long castling stands",
     "4k3/1r6/8/8/8/8/8/R3K2R w KQ - 0 1",
     "e1",
     {"e1g1", "e1c1", "e1f1", "e1d1", "e1e2", "e1d2", "e1f2"}},
    {"b1 occupied: no long castling",
     "4k3/8/8/8/8/8/8/RN2K2R w KQ - 0 1",
     "e1",
     {"e1g1", "e1f1", "e1d1", "e1e2", "e1d2", "e1f2"}},
    {"only the short right",
     "4k3/8/8/8/8/8/8/R3K2R w K - 0 1",
     "e1",
     {"e1g1", "e1f1", "e1d1", "e1e2", "e1d2", "e1f2"}},
    {"king not on e1", "4k3/8/8/8/8/8/8/R4K1R w KQ - 0 1", "f1", {"f1g1", "f1e1", "f1f2", "f1e2", "f1g2"}},
    {"bishops on the corners",
     "4k3/8/8/8/8/8/8/B3K2B w KQ - 0 1",
     "e1",
     {"e1f1", "e1d1", "e1e2", "e1d2", "e1f2"}},
    {"black: b8 attacked, d8 attacked",
     "r3k2r/8/8/8/8/8/8/1R1RK3 b kq - 0 1",
     "e8",
     {"e8g8", "e8f8", "e8d8", "e8e7", "e8f7", "e8d7"}},
    {"black: b8 attacked only",
     "r3k2r/8/8/8/8/8/8/1R2K3 b kq - 0 1",
     "e8",
     {"e8g8", "e8c8", "e8f8", "e8d8", "e8e7", "e8f7", "e8d7"}},
};

class GenerationOrder : public testing::TestWithParam<OrderCase> {};

Texts Filtered(const std::vector<Move>& moves, const char* from) {
    Texts texts;
    for (const std::string& text : Describe(moves))
        if (!from || text.compare(0, 2, from) == 0) texts.push_back(text);
    return texts;
}

} // namespace

TEST_P(GenerationOrder, ListsTheMovesInOrder) {
    const OrderCase& c = GetParam();
    ASSERT_TRUE(SetFen(c.fen)) << c.fen;
    GenerateMoves(0);
    EXPECT_EQ(Filtered(Moves(0), c.from), c.moves) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, GenerationOrder, testing::ValuesIn(OrderCases));

TEST(GenerateMoves, EncodesSpecialMoves) {
    ASSERT_TRUE(SetFen("r3k2r/8/8/3pP3/8/8/8/R3K2R w KQkq d6 0 1"));
    GenerateMoves(0);
    std::vector<Move> moves = Moves(0);
    auto has = [&](Move m) { return std::find(moves.begin(), moves.end(), m) != moves.end(); };
    EXPECT_TRUE(has(0x0604));
    EXPECT_TRUE(has(0x0204));
    EXPECT_TRUE(has(0x65344)); // e5xd6 en passant
    ASSERT_TRUE(SetFen("r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1"));
    GenerateMoves(0);
    moves = Moves(0);
    EXPECT_TRUE(has(0x7674));
    EXPECT_TRUE(has(0x7274));
    ASSERT_TRUE(SetFen("r1n1k3/1P6/8/8/8/8/8/4K3 w - - 0 1"));
    GenerateMoves(0);
    moves = Moves(0);
    EXPECT_TRUE(has(EncodeMove(0x61, 0x70, Rook, Knight))); // b7xa8=N
    EXPECT_TRUE(has(EncodeMove(0x61, 0x71, 0, Queen)));
}

// A generator call writes its own segment from the first slot and nothing else: not the
// neighbouring segments, and past its count nothing but the one slot behind the list, which
// may hold the last candidate that was not kept.
TEST(GenerateMoves, WritesOnlyItsOwnSegment) {
    ASSERT_TRUE(SetFen("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1"));
    for (Move& m : MoveList) m = 0xDEADBEEF;
    CopyPly(0, 7);
    GenerateMoves(7);
    const int count = PlyStack[7].moveCount;
    EXPECT_EQ(count, 48);
    for (int slot = 0; slot < MoveListSlots; ++slot) {
        if (slot == MoveBase(7) + count + 1) continue;
        const bool inside = slot > MoveBase(7) && slot <= MoveBase(7) + count;
        EXPECT_EQ(MoveList[slot] == 0xDEADBEEF, !inside) << slot;
    }
    // The same for a capture list whose last candidates (the knight's steps after b3) are not kept.
    ASSERT_TRUE(SetFen("4k3/8/8/8/3N4/1p6/8/2R1K3 w - - 0 1"));
    for (Move& m : MoveList) m = 0xDEADBEEF;
    CopyPly(0, 7);
    GenerateCaptures(7);
    EXPECT_EQ(PlyStack[7].moveCount, 1);
    for (int slot = 0; slot < MoveListSlots; ++slot) {
        if (slot == MoveBase(7) + 2) continue;
        EXPECT_EQ(MoveList[slot] == 0xDEADBEEF, slot != MoveBase(7) + 1) << slot;
    }
    ASSERT_TRUE(SetFen("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1"));
    CopyPly(0, 7);
    GenerateMoves(7);
    // A shorter list later leaves the old tail in place.
    CopyPly(0, 7);
    GenerateCaptures(7);
    EXPECT_EQ(PlyStack[7].moveCount, 8);
    EXPECT_NE(MoveList[MoveBase(7) + count], 0xDEADBEEF);
}

// The FEN reader allows at most 16 pieces and 8 pawns a side. This is the most crowded position
// a long randomised search over such positions found (a king and fifteen queens spread for the
// most moves, the black king shielded): 242 moves, well below the 300 slots of a segment, and
// the last segment (ply 50) holds it without touching the sentinel slot behind it.
TEST(GenerateMoves, MostCrowdedPositionFitsItsSegment) {
    struct Crowded {
        const char* fen;
        int moves;
    };
    const Crowded cases[] = {
        {"rQ4Qr/4Q3/Q1Q4Q/Q4Q1Q/3Q4/KQ4Q1/1p2Q3/kqQ4Q w - - 0 1", 242},
    };
    for (const Crowded& c : cases) {
        ASSERT_TRUE(SetFen(c.fen)) << c.fen;
        for (Move& m : MoveList) m = 0xDEADBEEF;
        CopyPly(0, MoveListPlies - 1);
        GenerateMoves(MoveListPlies - 1);
        EXPECT_EQ(PlyStack[MoveListPlies - 1].moveCount, c.moves);
        EXPECT_LE(PlyStack[MoveListPlies - 1].moveCount, MovesPerPly);
        EXPECT_EQ(MoveList[MoveListSlots - 1], 0xDEADBEEF);
        EXPECT_EQ(MoveList[MoveBase(MoveListPlies - 1)], 0xDEADBEEF);
    }
    SetFen(StartFen);
}

namespace {

// The moves of the full list of a ply in check that MayEvade lets through, in list order.
std::vector<Move> FullListThroughMayEvade(std::uint8_t ply) {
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
    struct Case {
        const char* what;
        const char* fen;
        Texts moves;
    };
    const Case cases[] = {
        {"a checking pawn taken en passant, the push beside it left out",
         "8/8/8/3pP3/4K3/8/8/k7 w - d6 0 1",
         {"e4f4", "e4d4", "e4e3", "e4d5:p", "e4f3", "e4f5", "e4d3", "e5d6:p"}},
        {"double check: king moves only, the rooks left out",
         "4r1k1/8/8/8/1b6/8/8/R3K2R w KQ - 0 1",
         {"e1f1", "e1d1", "e1e2", "e1d2", "e1f2"}},
        {"a double push blocks, the single push does not",
         "4k3/8/8/b7/8/8/1P6/4K3 w - - 0 1",
         {"e1f1", "e1d1", "e1e2", "e1d2", "e1f2", "b2b4"}},
        {"the checker taken with the four promotions, the push to b8 left out",
         "r3k3/1P6/8/8/8/8/8/K7 w - - 0 1",
         {"a1b1", "a1a2", "a1b2", "b7a8q:r", "b7a8r:r", "b7a8b:r", "b7a8n:r"}},
        {"a knight check: the knight taken by the queen, nothing between to block",
         "4k3/8/Q7/8/8/3n4/8/4K3 w - - 0 1",
         {"e1f1", "e1d1", "e1e2", "e1d2", "e1f2", "a6d3:n"}},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(SetFen(c.fen)) << c.fen;
        ASSERT_TRUE(IsSquareAttacked(PlyStack[0].side, 0, NoSquare)) << c.what;
        EXPECT_EQ(Describe(Evasions(0)), c.moves) << c.what;
        EXPECT_EQ(Evasions(0), FullListThroughMayEvade(0)) << c.what;
    }
}

// The defining rule, in the positions after every checking move along random games.
TEST(GenerateEvasions, EqualsTheFullListThroughMayEvadeInOrder) {
    int positions = 0, doubleChecks = 0;
    boardcheck::RandomWalk(KESTRELON_SANITIZED ? 1500 : 6000, 11, [&] {
        GenerateMoves(0);
        for (Move m : Moves(0)) {
            if (!MakeMove(m, 0)) continue;
            if (IsSquareAttacked(PlyStack[1].side, 1, NoSquare)) {
                const std::vector<Move> expected = FullListThroughMayEvade(1);
                ASSERT_EQ(Evasions(1), expected) << "after " << MoveText(m) << ", position " << positions;
                CheckEvasion evasion;
                PrepareEvasion(1, evasion);
                // The checkers it counts are those the geometric reference finds.
                const PlyState& child = PlyStack[1];
                const Square king = child.side == 0 ? child.whiteKingSq : child.blackKingSq;
                const std::vector<Square> checkers = boardcheck::ReferenceCheckers(child.side, king);
                ASSERT_EQ(evasion.checkers, int(checkers.size())) << "after " << MoveText(m);
                if (checkers.size() == 1) {
                    ASSERT_EQ(evasion.checker, checkers[0]) << "after " << MoveText(m);
                }
                doubleChecks += evasion.checkers == 2;
                ++positions;
            }
            UnmakeMove(m, 0);
        }
    });
    // Checks of every kind must have been met for the comparison to mean something.
    EXPECT_GT(positions, 1000);
    EXPECT_GT(doubleChecks, 2);
}

// The quiet listing is the full list less its captures, en passant and promotions, in its
// order (castling included), over the positions of random games, at a ply above 0, and in the
// fixtures where promotions, en passant and castling are to be had.
TEST(GenerateQuietMoves, EqualsTheQuietMovesOfTheFullListInOrder) {
    auto quietOfFullList = [](std::uint8_t ply) {
        GenerateMoves(ply);
        std::vector<Move> quiet;
        for (Move m : Moves(ply))
            if (!IsNoisy(m)) quiet.push_back(m);
        return quiet;
    };
    auto quietMoves = [](std::uint8_t ply) {
        GenerateQuietMoves(ply);
        return Moves(ply);
    };
    const char* const fixtures[] = {
        "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1",
        "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1",
    };
    for (const char* fen : fixtures) {
        ASSERT_TRUE(SetFen(fen)) << fen;
        EXPECT_EQ(quietMoves(0), quietOfFullList(0)) << fen;
    }
    int positions = 0, castlings = 0;
    boardcheck::RandomWalk(KESTRELON_SANITIZED ? 1500 : 6000, 17, [&] {
        CopyPly(0, 3);
        const std::vector<Move> expected = quietOfFullList(3);
        ASSERT_EQ(quietMoves(3), expected) << "position " << positions;
        for (Move m : expected) {
            const int step = MoveTo(m) - MoveFrom(m);
            castlings += (Board[MoveFrom(m)] & 7) == King && (step == 2 || step == -2);
        }
        ++positions;
    });
    // Castling is the one quiet move of two pieces: the walk must have met it.
    EXPECT_GT(castlings, 10);
}

// The checks listing is the quiet list through MayGiveCheckBy, in its order, and the listing
// of a set of pieces the quiet moves of those pieces, in its order: over the positions of random
// games, and in fixtures with checks uncovered by pawns, kings and pinned pieces, checks by
// castling and by a double push, and a pawn on its seventh rank that lists nothing.
TEST(GenerateQuietChecks, EqualsTheQuietListThroughMayGiveCheckByInOrder) {
    auto quietList = [](std::uint8_t ply) {
        GenerateQuietMoves(ply);
        return Moves(ply);
    };
    auto expectPartsOfTheQuietList = [&](std::uint8_t ply, const std::string& what) {
        const std::vector<Move> quiet = quietList(ply);
        CheckSquares squares;
        PrepareCheckSquares(ply, squares);
        std::vector<Move> checks;
        for (Move m : quiet)
            if (MayGiveCheckBy(squares, m, ply)) checks.push_back(m);
        const Move* listed = &MoveList[MoveBase(ply) + 3];
        const int n = GenerateQuietChecks(ply, squares, 2);
        ASSERT_EQ(std::vector<Move>(listed, listed + n), checks) << what;
        Move out[QuietSlotsOfOnePiece * 2];
        // Piece by piece, in the order of the squares, the quiet list again; and two pieces
        // at once give their moves in the same order too.
        std::vector<Move> byPiece;
        const std::uint64_t own = PieceBits[PlyStack[ply].side][0];
        for (std::uint64_t pieces = own; pieces; pieces &= pieces - 1) {
            const int count = GenerateQuietMovesOf(ply, pieces & (0 - pieces), out);
            byPiece.insert(byPiece.end(), out, out + count);
        }
        ASSERT_EQ(byPiece, quiet) << what;
        const std::uint64_t two = own & ~(own & (0 - own));
        const std::uint64_t pair = (own & (0 - own)) | (two & (0 - two));
        const int count = GenerateQuietMovesOf(ply, pair, out);
        std::vector<Move> expected;
        for (Move m : quiet)
            if (pair >> BitOfSquare(MoveFrom(m)) & 1) expected.push_back(m);
        ASSERT_EQ(std::vector<Move>(out, out + count), expected) << what;
    };
    const char* const fixtures[] = {
        "4k3/8/8/8/4P3/8/8/4RK2 w - - 0 1",  // the pawn in front of the rook uncovers no check
        "8/8/8/2k5/8/8/5P2/4K1B1 w - - 0 1", // the pawn on f2 uncovers the bishop
        "k7/8/8/8/8/8/K7/R7 w - - 0 1",      // the king steps off the rook's line
        "4k3/8/8/8/8/8/4N3/4R1K1 w - - 0 1", // the knight uncovers the rook: all its moves
        "5k2/8/8/8/8/8/8/4K2R w K - 0 1",    // castling short checks
        "3k4/8/8/8/8/8/8/R3K3 w Q - 0 1",    // castling long checks
        "8/8/8/3k4/8/8/2P5/4K3 w - - 0 1",   // the double push checks, the single does not
        "3k4/1P6/8/8/8/8/8/4K3 w - - 0 1",   // a pawn on its seventh rank: no quiet move
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R b KQkq - 0 1",
    };
    for (const char* fen : fixtures) {
        ASSERT_TRUE(SetFen(fen)) << fen;
        expectPartsOfTheQuietList(0, fen);
    }
    int positions = 0, withChecks = 0;
    boardcheck::RandomWalk(KESTRELON_SANITIZED ? 1500 : 6000, 23, [&] {
        // The side to move is never in check where the search sweeps; the walk has both.
        if (IsSquareAttacked(PlyStack[0].side, 0, NoSquare)) return;
        CopyPly(0, 3);
        expectPartsOfTheQuietList(3, "position " + std::to_string(positions));
        CheckSquares squares;
        PrepareCheckSquares(3, squares);
        withChecks += GenerateQuietChecks(3, squares, 0) > 0;
        ++positions;
    });
    EXPECT_GT(positions, 1000);
    EXPECT_GT(withChecks, 300);
}

// The generators' bitboards, square by square, from random boards whose piece sets were
// rebuilt: every piece of both colours, pawns among them, and empty squares.
TEST(ReadOccupancy, AgreesWithTheSquaresOnRandomBoards) {
    using namespace gen_detail;
    const Piece pieces[] = {0,          0,           0,           WhiteKing,   WhiteQueen,
                            WhiteRook,  WhiteBishop, WhiteKnight, WhitePawn,   BlackKing,
                            BlackQueen, BlackRook,   BlackBishop, BlackKnight, BlackPawn};
    std::mt19937 random(3);
    for (int round = 0; round < 2000; ++round) {
        Occupancy expected[2];
        for (unsigned bit = 0; bit < 64; ++bit) {
            const Piece p = pieces[random() % std::size(pieces)];
            Board[SquareOfBit(bit)] = p;
            for (int side = 0; side < 2; ++side) {
                const Piece own = side == 0 ? White : Black;
                const std::uint64_t mark = std::uint64_t(1) << bit;
                if (p & own) expected[side].own |= mark;
                if (p && !(p & own)) expected[side].enemy |= mark;
                if (p == (own | Pawn)) expected[side].ownPawns |= mark;
            }
        }
        RebuildPieceBits();
        const auto same = [](const Occupancy& a, const Occupancy& b) {
            return a.own == b.own && a.enemy == b.enemy && a.ownPawns == b.ownPawns;
        };
        ASSERT_TRUE(same(ReadOccupancy<White>(), expected[0])) << round;
        ASSERT_TRUE(same(ReadOccupancy<Black>(), expected[1])) << round;
    }
    SetFen(StartFen);
}
