#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "harness/engine_process.h"

using harness::EngineProcess;
using harness::Ms;
using harness::Scaled;

namespace {

// Runs the engine with exactly these numeric locale settings in its environment.
class LocaleEnvironment {
  public:
    explicit LocaleEnvironment(const char* lcAll, const char* locPath = nullptr) {
        for (const char* name : {"LC_ALL", "LC_NUMERIC", "LANG", "LOCPATH"}) unsetenv(name);
        if (lcAll) setenv("LC_ALL", lcAll, 1);
        if (locPath) setenv("LOCPATH", locPath, 1);
    }
    ~LocaleEnvironment() {
        for (const char* name : {"LC_ALL", "LOCPATH"}) unsetenv(name);
    }
};

// Reads the six lines of `test` and checks counts, CR LF ends and the number format with
// the given decimal separator. Returns the lines without their CR.
std::vector<std::string> ReadTestLines(EngineProcess& engine, const std::string& separator) {
    const long long nodes[] = {20, 400, 8902, 197281, 4865609, 119060324};
    const std::string number = "(0|[1-9][0-9]*)(" + separator + "[0-9]*[1-9])?";
    std::vector<std::string> lines;
    for (int depth = 1; depth <= 6; ++depth) {
        auto line = engine.ReadLine(Ms(120000));
        EXPECT_TRUE(line) << "no line for depth " << depth;
        if (!line) break;
        EXPECT_FALSE(line->empty());
        EXPECT_EQ(line->back(), '\r') << *line;
        if (!line->empty() && line->back() == '\r') line->pop_back();
        const std::regex format("Depth=" + std::to_string(depth) + " Nodes=" +
                                std::to_string(nodes[depth - 1]) + " Time=" + number + " NPS=" + number);
        EXPECT_TRUE(std::regex_match(*line, format)) << *line;
        lines.push_back(*line);
    }
    return lines;
}

} // namespace

// The full `test` command: depth 6 from the start position takes a few seconds optimised and
// much longer under the sanitizers, whose build checks PerftTest at a smaller depth instead.
TEST(TestCommand, PrintsSixDepthsWithCrLfAndAFullStop) {
    if (KESTRELON_SANITIZED) GTEST_SKIP() << "the full self-test runs in the optimised build";
    LocaleEnvironment locale("C");
    EngineProcess engine;
    ASSERT_TRUE(engine.ReadBanner());
    engine.Send("test extra words are not read");
    const auto lines = ReadTestLines(engine, "\\.");
    ASSERT_EQ(lines.size(), 6u);
    // Depths 5 and 6 take measurable time, so their figures have fractions, unless a depth
    // takes a whole number of seconds (depth 6 in exactly 2 s prints Time=2 NPS=59530162): at
    // least one of the two shows the separator.
    EXPECT_TRUE(lines[4].find('.') != std::string::npos || lines[5].find('.') != std::string::npos)
        << lines[4] << " / " << lines[5];
    engine.Send("isready");
    EXPECT_EQ(engine.ReadLine(Scaled(Ms(3000))), "readyok");
    // The engine's position is the start position afterwards.
    engine.Send("go perft 1");
    EXPECT_TRUE(engine.ReadUntil("Nodes searched: 20", Scaled(Ms(3000))));
}

TEST(TestCommand, UsesTheDecimalSeparatorOfTheNumericLocale) {
    if (KESTRELON_SANITIZED) GTEST_SKIP() << "the full self-test runs in the optimised build";
    // Build a German locale (decimal comma) into a scratch directory.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("kestrelon-locale-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string command =
        "localedef -i de_DE -f UTF-8 '" + (dir / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0 || !std::filesystem::exists(dir / "de_DE.UTF-8")) {
        std::filesystem::remove_all(dir);
        GTEST_SKIP() << "localedef cannot build de_DE here";
    }
    {
        LocaleEnvironment locale("de_DE.UTF-8", dir.c_str());
        EngineProcess engine;
        ASSERT_TRUE(engine.ReadBanner());
        engine.Send("test");
        const auto lines = ReadTestLines(engine, ",");
        ASSERT_EQ(lines.size(), 6u);
        for (const std::string& line : lines) EXPECT_EQ(line.find('.'), std::string::npos) << line;
        EXPECT_TRUE(lines[4].find(',') != std::string::npos || lines[5].find(',') != std::string::npos)
            << lines[4] << " / " << lines[5];
    }
    std::filesystem::remove_all(dir);
}

TEST(GoPerft, DividesTheStartPositionInGenerationOrder) {
    EngineProcess engine;
    ASSERT_TRUE(engine.ReadBanner());
    engine.Send("go perft 3");
    const std::vector<std::string> expected = {
        "b1a3: 400", "b1c3: 440", "g1f3: 440", "g1h3: 400",           "a2a3: 380", "a2a4: 420",
        "b2b3: 420", "b2b4: 421", "c2c3: 420", "c2c4: 441",           "d2d3: 539", "d2d4: 560",
        "e2e3: 599", "e2e4: 600", "f2f3: 380", "f2f4: 401",           "g2g3: 420", "g2g4: 421",
        "h2h3: 380", "h2h4: 420", "",          "Nodes searched: 8902"};
    for (const std::string& line : expected) EXPECT_EQ(engine.ReadLine(Scaled(Ms(5000))), line);

    // Zero or no depth counts nothing; the keywords are matched in any case.
    for (const char* command : {"go perft 0", "go perft", "GO PERFT -1"}) {
        engine.Send(command);
        EXPECT_EQ(engine.ReadLine(Scaled(Ms(3000))), "Nodes searched: 0") << command;
    }
    engine.Send("Go Perft 2");
    std::string skipped;
    EXPECT_EQ(engine.ReadUntil("Nodes searched", Scaled(Ms(5000)), &skipped), "Nodes searched: 400");
    engine.Send("isready");
    EXPECT_EQ(engine.ReadLine(Scaled(Ms(3000))), "readyok");
}

// Published totals through `position fen` and `go perft`.
TEST(GoPerft, PerftSuitePositions) {
    struct Case {
        const char* fen;
        int depth;
        const char* total;
    };
    const Case cases[] = {
        {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", KESTRELON_SANITIZED ? 2 : 3,
         KESTRELON_SANITIZED ? "2039" : "97862"},
        {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", KESTRELON_SANITIZED ? 3 : 5,
         KESTRELON_SANITIZED ? "2812" : "674624"},
        {"r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", 3, "9467"},
        {"rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", 3, "62379"},
        {"r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10", 3, "89890"},
    };
    EngineProcess engine;
    ASSERT_TRUE(engine.ReadBanner());
    // Kiwipete has 48 moves at depth 1; a position command that is ignored leaves the 20 of the
    // start position.
    engine.Send(std::string("position fen ") + cases[0].fen);
    engine.Send("go perft 1");
    ASSERT_EQ(engine.ReadUntil("Nodes searched", Scaled(Ms(5000))), "Nodes searched: 48");

    for (const Case& c : cases) {
        engine.Send(std::string("position fen ") + c.fen);
        engine.Send("go perft " + std::to_string(c.depth));
        EXPECT_EQ(engine.ReadUntil("Nodes searched", Scaled(Ms(20000))),
                  std::string("Nodes searched: ") + c.total)
            << c.fen;
    }
    // `test` replaces the game position with the start position.
    if (!KESTRELON_SANITIZED) {
        engine.Send("test");
        EXPECT_TRUE(engine.ReadUntil("Depth=6", Ms(120000)));
        engine.Send("go perft 1");
        EXPECT_EQ(engine.ReadUntil("Nodes searched", Scaled(Ms(5000))), "Nodes searched: 20");
    }
}
