/*
 * Checks the self-test's number format, its table of perft timings and the `go perft` listing by
 * calling them in this process and capturing standard output. Board, PlyStack, MoveList and
 * PerftNodes are globals that the calls share, so a test whose result depends on the position sets
 * it with SetFen first and copies what it needs before a later call can overwrite it. Node counts
 * are held against fixed numbers, and the listing also against text rebuilt from GenerateMoves,
 * MakeMove and Perft.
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
#include "shell/selftest.h"

using namespace kestrelon;

TEST(FormatTestNumber, FifteenSignificantDigitsNoExponent) {
    struct Case {
        double value;
        const char* separator;
        const char* text;
    };
    // Leading zeros do not count as digits, so a third prints fifteen 3s. Larger numbers are
    // rounded at the fifteenth digit and filled with zeros: 123456789012345678 becomes
    // 123456789012346000. The value 0.00001234 is small enough that printf's %g would switch to an
    // exponent.
    const Case cases[] = {
        {0, ".", "0"},
        {0.047, ".", "0.047"},
        {197281.0 / 47 * 1000, ".", "4197468.08510638"},
        {8.407, ".", "8.407"},
        {20000, ".", "20000"},
        {1.0 / 3, ".", "0.333333333333333"},
        {2.0 / 3, ".", "0.666666666666667"},
        {9.9999999999999999, ".", "10"},
        {123456789012345678.0, ".", "123456789012346000"},
        {0.0001, ".", "0.0001"},
        {0.00001234, ".", "0.00001234"},
        {0.047, ",", "0,047"},
        {4197468.08510638, ",", "4197468,08510638"},
        {119060324, ",", "119060324"},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatTestNumber(c.value, c.separator), c.text) << c.text;
}

// The lines of the self-test: counts, CR LF ends, and a Time and NPS that agree with each other.
TEST(PerftTest, PrintsOneLinePerDepth) {
    const int depth = KESTRELON_SANITIZED ? 4 : 5;
    const std::int64_t nodes[] = {20, 400, 8902, 197281, 4865609};
    // A different position on purpose: the board check at the end then proves that PerftTest set
    // up StartFen itself.
    ASSERT_TRUE(SetFen("4k3/8/8/8/8/8/8/4K3 w - - 0 1"));
    testing::internal::CaptureStdout();
    PerftTest(std::uint8_t(depth), StartFen);
    const std::string output = testing::internal::GetCapturedStdout();

    const std::string& sep = LocaleDecimalSeparator();
    // What the first line must show as NPS if its depth took 0 ms.
    std::string previousNps = "0";
    std::size_t start = 0;
    for (int d = 1; d <= depth; ++d) {
        const std::size_t end = output.find("\r\n", start);
        ASSERT_NE(end, std::string::npos) << output;
        const std::string line = output.substr(start, end - start);
        start = end + 2;

        const std::string head =
            "Depth=" + std::to_string(d) + " Nodes=" + std::to_string(nodes[d - 1]) + " Time=";
        // The prefix is checked before the rest is cut out, because the Time text is taken from
        // right behind it.
        ASSERT_EQ(line.compare(0, head.size(), head), 0) << line;
        const std::size_t npsAt = line.find(" NPS=");
        ASSERT_NE(npsAt, std::string::npos) << line;
        const std::string time = line.substr(head.size(), npsAt - head.size());
        const std::string nps = line.substr(npsAt + 5);

        // Time is whole milliseconds over 1000: find the count that prints this way.
        int ms = -1;
        // Searches for the count instead of parsing the text, which may use the locale's
        // separator: `0.047` gives 47. The limit is ten minutes.
        for (int candidate = 0; candidate < 600000 && ms < 0; ++candidate)
            if (FormatTestNumber(candidate / 1000.0, sep) == time) ms = candidate;
        ASSERT_GE(ms, 0) << line;
        // With 197281 nodes in 47 ms the line must say 4197468.08510638. At 0 ms there is no rate
        // to compute, so the line before it is repeated.
        const std::string expectedNps =
            ms > 0 ? FormatTestNumber(double(nodes[d - 1]) / ms * 1000, sep) : previousNps;
        EXPECT_EQ(nps, expectedNps) << line;
        previousNps = nps;
    }
    EXPECT_EQ(start, output.size()) << "nothing after the last depth line";

    // The test's position stays the game position.
    Piece afterTest[256];
    std::memcpy(afterTest, Board, sizeof afterTest);
    ASSERT_TRUE(SetFen(StartFen));
    EXPECT_EQ(std::memcmp(afterTest, Board, sizeof afterTest), 0);
    // Holds the last depth's nodes alone, so the counter starts again for each depth.
    EXPECT_EQ(PerftNodes, nodes[depth - 1]);
}

TEST(PerftTest, DepthZeroPrintsNothing) {
    testing::internal::CaptureStdout();
    PerftTest(0, StartFen);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

// `go perft N`: one line per legal root move in generation order, its own count from Perft,
// then an empty line and the total; the position is left as it was.
TEST(RunPerftCommand, DividesByRootMoveInGenerationOrder) {
    const char* fen = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";
    for (int depth = 1; depth <= 3; ++depth) {
        ASSERT_TRUE(SetFen(fen));
        Piece board[256];
        std::memcpy(board, Board, sizeof board);

        // The expected lines, from the generator and Perft directly.
        GenerateMoves(0);
        std::string expected;
        std::int64_t total = 0;
        // The list starts at index 1. It is copied so that the loop does not depend on MoveList
        // while Perft runs.
        const std::vector<Move> moves(&MoveList[1], &MoveList[1] + PlyStack[0].moveCount);
        for (Move m : moves) {
            // Generated moves need not be legal. A refused one gets no line, and no UnmakeMove
            // either.
            if (!MakeMove(m, 0)) continue;
            std::int64_t count = 1;
            if (depth > 1) {
                // The counter is cleared to get this move's own count. Perft starts at ply 1
                // because the root move was made at ply 0.
                PerftNodes = 0;
                Perft(std::uint8_t(depth - 1), 1);
                count = PerftNodes;
            }
            UnmakeMove(m, 0);
            total += count;
            expected += MoveText(m) + ": " + std::to_string(count) + "\n";
        }
        expected += "\nNodes searched: " + std::to_string(total) + "\n";

        testing::internal::CaptureStdout();
        RunPerftCommand(std::to_string(depth));
        EXPECT_EQ(testing::internal::GetCapturedStdout(), expected) << depth;
        // Fixed totals are needed as well, since the expected text comes from the same generator
        // as the command's output and would share its mistakes.
        const std::int64_t published[] = {48, 2039, 97862};
        EXPECT_EQ(total, published[depth - 1]);
        EXPECT_EQ(std::memcmp(board, Board, sizeof board), 0);
    }
}

TEST(RunPerftCommand, ZeroOrMissingDepthCountsNothing) {
    ASSERT_TRUE(SetFen(StartFen));
    // With nothing to list, the empty line before the total is left out too.
    for (const char* rest : {"", "0", " 0", "-3", "x", "  "}) {
        testing::internal::CaptureStdout();
        RunPerftCommand(rest);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "Nodes searched: 0\n") << "'" << rest << "'";
    }
    testing::internal::CaptureStdout();
    // Leading spaces are skipped and the word after the number is ignored.
    RunPerftCommand("  1 extra");
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.substr(0, 10), "b1a3: 1\nb1");
    EXPECT_NE(out.find("\n\nNodes searched: 20\n"), std::string::npos);
}
