/*
 * Checks move generation by counting the leaf positions of known FENs, and checks the text form of
 * the board. Each table row becomes one parameterized test, which loads its FEN into the engine's
 * global state, runs Perft from ply 0 and reads the total from PerftNodes. Since that state is
 * shared, a test has to load its own position first.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/fen.h"
#include "board/genmoves.h"
#include "board/movemake.h"
#include "board/perft.h"

using namespace kestrelon;

namespace {

struct PerftCase {
    const char* name;
    const char* fen;
    int depth;
    std::int64_t nodes;
};

// Published counts. The sanitizer build runs one ply less where the full depth takes long.
#if KESTRELON_SANITIZED
constexpr int Less = 1;
#else
constexpr int Less = 0;
#endif

// Depth and count must change together: with Less at 0 the start position runs 5 plies for 4865609
// leaves, with 1 it runs 4 for 197281. Position4Mirrored stays at depth 4 in both builds.
const PerftCase PerftCases[] = {
    {"StartPosition", StartFen, 5 - Less, Less ? 197281 : 4865609},
    {"Kiwipete", "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 4 - Less,
     Less ? 97862 : 4085603},
    {"Position3", "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", 6 - Less, Less ? 674624 : 11030083},
    {"Position4", "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", 5 - Less,
     Less ? 422333 : 15833292},
    {"Position4Mirrored", "r2q1rk1/pP1p2pp/Q4n2/bbp1p3/Np6/1B3NBn/pPPP1PPP/R3K2R b KQ - 0 1", 4, 422333},
    {"Position5", "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", 4 - Less,
     Less ? 62379 : 2103487},
    {"Position6", "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10", 4 - Less,
     Less ? 89890 : 3894594},
};

class PerftTable : public testing::TestWithParam<PerftCase> {};

} // namespace

TEST_P(PerftTable, CountsLeavesAndLeavesTheBoardAsItWas) {
    const PerftCase& c = GetParam();
    ASSERT_TRUE(SetFen(c.fen));
    Piece board[256];
    std::memcpy(board, Board, sizeof board);
    const std::uint64_t key = PlyStack[0].key;

    // The capture ends before the expectations below, so their failure messages still reach the
    // console.
    testing::internal::CaptureStdout();
    PerftNodes = 0;
    Perft(std::uint8_t(c.depth), 0);
    const std::string output = testing::internal::GetCapturedStdout();

    EXPECT_EQ(PerftNodes, c.nodes);
    EXPECT_EQ(output, "") << "the capture generator disagreed somewhere";
    EXPECT_EQ(std::memcmp(board, Board, sizeof board), 0);
    EXPECT_EQ(PlyStack[0].key, key);
}

INSTANTIATE_TEST_SUITE_P(Positions, PerftTable, testing::ValuesIn(PerftCases),
                         [](const testing::TestParamInfo<PerftCase>& param) {
                             // Becomes part of the test name, so names must be unique and use only
                             // letters, digits and underscores.
                             return std::string(param.param.name);
                         });

TEST(PrintBoard, EightRanksFromRankEight) {
    ASSERT_TRUE(SetFen(StartFen));
    testing::internal::CaptureStdout();
    PrintBoard();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "rnbqkbnr\npppppppp\n........\n........\n........\n........\nPPPPPPPP\nRNBQKBNR\n");
    // Loaded over the start position, so squares filled before must now print as dots.
    ASSERT_TRUE(SetFen("4k3/8/8/8/8/8/8/R3K2q w Q - 0 1"));
    testing::internal::CaptureStdout();
    PrintBoard();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "....k...\n........\n........\n........\n........\n........\n........\nR...K..q\n");
}
