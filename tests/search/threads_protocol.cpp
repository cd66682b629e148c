// The Threads option through a real engine process: its values, a search with helpers, and
// the commands a GUI sends at any moment while several threads search. These run against the
// thread sanitizer build too, where any race between the threads fails them.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "harness/engine_process.h"
#include "search/bench_signature.h"

using harness::EngineProcess;
using harness::Ms;
using harness::Scaled;

namespace {

bool IsBestmove(const std::string& line) {
    static const std::regex form(
        "bestmove ([a-h][1-8][a-h][1-8][qrbn]?|0000)( ponder [a-h][1-8][a-h][1-8][qrbn]?)?");
    return std::regex_match(line, form);
}

// Sends `isready` and returns everything before its readyok (nothing when none came).
std::optional<std::string> Sync(EngineProcess& engine, Ms timeout = Scaled(Ms(10000))) {
    engine.Send("isready");
    std::string before;
    if (!engine.ReadUntil("readyok", timeout, &before)) return std::nullopt;
    return before;
}

} // namespace

// The option's values: a number outside 1..256 is taken as the nearest bound, anything else is
// refused with a line that says so; either way the engine searches on.
TEST(Threads, ValuesAreClampedAndANonNumberIsRefused) {
    struct Case {
        const char* value;
        const char* answer; // the line before readyok, "" for none
    };
    const Case cases[] = {
        {"2", ""},
        {"0", ""},
        {"-7", ""},
        {"4", ""},
        {"abc", "info string invalid Threads value abc"},
        {"", "info string invalid Threads value "},
        {"3.5", "info string invalid Threads value 3.5"},
    };
    EngineProcess engine;
    ASSERT_TRUE(engine.ReadBanner());
    for (const Case& c : cases) {
        engine.Send(std::string("setoption name Threads value ") + c.value);
        const auto before = Sync(engine);
        ASSERT_TRUE(before) << c.value;
        EXPECT_EQ(*before, std::string(c.answer) + (*c.answer ? "\n" : "")) << c.value;
        engine.Send("position startpos moves e2e4");
        engine.Send("go depth 4");
        const auto best = engine.ReadUntil("bestmove", Scaled(Ms(10000)));
        ASSERT_TRUE(best) << c.value;
        EXPECT_TRUE(IsBestmove(*best)) << *best;
    }
    engine.Send("quit");
    EXPECT_EQ(engine.WaitExit(Scaled(Ms(5000))), 0);
}

#if !KESTRELON_SANITIZED
// The largest count, 256, and a value far beyond it, which is taken as 256: all the threads are
// made and search (the sanitizer builds would need far more memory for them).
TEST(Threads, TheLargestCountIsMadeAndSearches) {
    EngineProcess engine;
    ASSERT_TRUE(engine.ReadBanner());
    for (const char* value : {"256", "100000"}) {
        engine.Send(std::string("setoption name Threads value ") + value);
        EXPECT_EQ(Sync(engine, Ms(30000)), "") << value;
        engine.Send("position startpos");
        engine.Send("go depth 6");
        const auto best = engine.ReadUntil("bestmove", Ms(30000));
        ASSERT_TRUE(best) << value;
        EXPECT_TRUE(IsBestmove(*best)) << *best;
    }
    engine.Send("quit");
    EXPECT_EQ(engine.WaitExit(Ms(10000)), 0);
}
#endif

// The bench stays single-threaded, whatever the option says: its signature is the same with
// four threads, and a search after it has the helpers again.
TEST(Threads, TheBenchSearchesWithOneThread) {
    EngineProcess engine;
    ASSERT_TRUE(engine.ReadBanner());
    engine.Send("setoption name Threads value 4");
    engine.Send("bench 3");
    std::string before;
    const auto total = engine.ReadUntil(" nps", Scaled(Ms(60000)), &before);
    ASSERT_TRUE(total);
    std::smatch m;
    ASSERT_TRUE(std::regex_match(*total, m, std::regex("(\\d+) nodes \\d+ nps"))) << *total;
    EXPECT_EQ(std::stoll(m[1]), searchtest::Bench3Nodes);
    engine.Send("position startpos");
    engine.Send("go depth 6");
    const auto best = engine.ReadUntil("bestmove", Scaled(Ms(10000)));
    ASSERT_TRUE(best);
    EXPECT_TRUE(IsBestmove(*best)) << *best;
    engine.Send("quit");
    EXPECT_EQ(engine.WaitExit(Scaled(Ms(5000))), 0);
}

// The node counts of the info lines add every thread's nodes: the first speed line comes when
// the main thread has searched 100000 nodes, and by then the helpers have searched too. And the
// `go nodes` limit counts them: the search ends near the limit, not about four times past it
// (when the main thread alone would have searched it).
TEST(Threads, InfoLinesCountTheHelpersNodes) {
    EngineProcess engine;
    ASSERT_TRUE(engine.ReadBanner());
    engine.Send("setoption name Threads value 4");
    engine.Send("position startpos");
    engine.Send("go infinite");
    std::string skipped;
    const auto speed = engine.ReadUntil("info nodes ", Scaled(Ms(20000)), &skipped);
    ASSERT_TRUE(speed);
    std::smatch m;
    ASSERT_TRUE(std::regex_match(*speed, m, std::regex("info nodes (\\d+) nps (\\d+)"))) << *speed;
    EXPECT_GT(std::stoll(m[1]), 100000) << *speed;
    engine.Send("stop");
    const auto best = engine.ReadUntil("bestmove", Scaled(Ms(5000)));
    ASSERT_TRUE(best);
    EXPECT_TRUE(IsBestmove(*best)) << *best;
    engine.Send("ucinewgame");
    engine.Send("go nodes 300000");
    std::string lines;
    ASSERT_TRUE(engine.ReadUntil("bestmove", Scaled(Ms(20000)), &lines));
    long long most = 0;
    const std::regex count("nodes (\\d+)");
    for (auto it = std::sregex_iterator(lines.begin(), lines.end(), count); it != std::sregex_iterator();
         ++it)
        most = std::max(most, std::stoll((*it)[1]));
    EXPECT_LT(most, 450000) << lines;
    engine.Send("quit");
    EXPECT_EQ(engine.WaitExit(Scaled(Ms(5000))), 0);
}

// With helpers the move played may come from a helper's deeper iteration: whichever thread's
// line decides, the last line written before the bestmove is the one played (its first move,
// and its second as the ponder move), and a `go depth` search writes no line deeper than its
// depth. Timed searches and fixed depths, in a few positions.
TEST(Threads, TheBestmoveIsTheLastLineWrittenWhicheverThreadFoundIt) {
    EngineProcess engine;
    ASSERT_TRUE(engine.ReadBanner());
    engine.Send("setoption name Threads value 4");
    const char* const positions[] = {
        "startpos",
        "fen r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
        "fen 2rq1rk1/pb2bppp/1pn1pn2/2pp4/3P4/1PPBPN2/PB1N1PPP/R2Q1RK1 w - - 0 11",
        "fen 8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    };
    const std::regex scored("info depth (\\d+) .*score .* pv (\\S+)(?: (\\S+))?.*");
    for (const char* position : positions) {
        for (const char* go : {"go depth 9", "go movetime 300"}) {
            engine.Send(std::string("position ") + position);
            engine.Send(go);
            std::string lines;
            const auto best = engine.ReadUntil("bestmove", Scaled(Ms(30000)), &lines);
            ASSERT_TRUE(best) << position << " " << go;
            std::smatch m;
            std::string expected;
            std::istringstream in(lines);
            for (std::string line; std::getline(in, line);) {
                if (!std::regex_match(line, m, scored)) continue;
                if (std::string(go) == "go depth 9") {
                    EXPECT_LE(std::stoi(m[1]), 9) << line;
                }
                expected = "bestmove " + m[2].str();
                if (m[3].matched) expected += " ponder " + m[3].str();
            }
            ASSERT_FALSE(expected.empty()) << position << " " << go;
            EXPECT_EQ(*best, expected) << position << " " << go << "\n" << lines;
        }
    }
    engine.Send("quit");
    EXPECT_EQ(engine.WaitExit(Scaled(Ms(5000))), 0);
}

// `quit` during a search of eight threads ends the process at once; `setoption name Threads`
// during a search stops it first, as Hash does: its bestmove comes before the readyok.
TEST(Threads, QuitAndSetOptionDuringASearchOfEightThreads) {
    {
        EngineProcess engine;
        ASSERT_TRUE(engine.ReadBanner());
        engine.Send("setoption name Threads value 8");
        engine.Send("position startpos moves d2d4");
        engine.Send("go infinite");
        ASSERT_TRUE(engine.ReadUntil("info depth 3", Scaled(Ms(10000))));
        engine.Send("quit");
        EXPECT_EQ(engine.WaitExit(Scaled(Ms(2000))), 0);
    }
    EngineProcess engine;
    ASSERT_TRUE(engine.ReadBanner());
    engine.Send("setoption name Threads value 8");
    engine.Send("go infinite");
    ASSERT_TRUE(engine.ReadUntil("info depth 3", Scaled(Ms(10000))));
    engine.Send("setoption name Threads value 3");
    const auto before = Sync(engine);
    ASSERT_TRUE(before);
    EXPECT_NE(before->find("bestmove"), std::string::npos) << *before;
    engine.Send("go depth 5");
    const auto best = engine.ReadUntil("bestmove", Scaled(Ms(10000)));
    ASSERT_TRUE(best);
    EXPECT_TRUE(IsBestmove(*best)) << *best;
    engine.Send("quit");
    EXPECT_EQ(engine.WaitExit(Scaled(Ms(5000))), 0);
}

// What a GUI may send while four threads search, at random moments: searches of every kind,
// stop, ponderhit, new positions, other thread counts and table sizes, new games. The engine
// must answer every isready, write only well-formed bestmove lines, one per search, and end
// cleanly; under the thread sanitizer, no race may be reported.
TEST(Threads, CommandsAtRandomMomentsWhileFourThreadsSearch) {
    const std::vector<std::string> positions = {
        "position startpos",
        "position startpos moves e2e4 e7e5 g1f3 b8c6 f1b5",
        "position fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "position fen 8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
        "position fen 6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1",
        "position fen 7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", // stalemate
    };
    const std::vector<std::string> searches = {
        "go infinite",
        "go depth 7",
        "go movetime 40",
        "go nodes 30000",
        "go wtime 300 btime 300",
        "go ponder wtime 2000 btime 2000 winc 20 binc 20",
        "go infinite searchmoves e2e4 d2d4",
    };
    const std::vector<std::string> others = {
        "stop",
        "ponderhit",
        "ucinewgame",
        "setoption name Threads value 4",
        "setoption name Threads value 2",
        "setoption name Threads value 1",
        "setoption name Hash value 8",
        "setoption name Clear Hash",
        "setoption name Ponder value false",
    };
    std::mt19937 rng(31);
    auto pick = [&](const std::vector<std::string>& from) { return from[rng() % from.size()]; };
    EngineProcess engine;
    ASSERT_TRUE(engine.ReadBanner());
    engine.Send("setoption name Threads value 4");
    int gos = 0;
    std::string output;
    const int steps = KESTRELON_SANITIZED ? 150 : 400;
    for (int step = 0; step < steps; ++step) {
        switch (rng() % 4) {
        case 0: engine.Send(pick(positions)); break;
        case 1:
            engine.Send(pick(searches));
            ++gos;
            break;
        default: engine.Send(pick(others)); break;
        }
        std::this_thread::sleep_for(Ms(rng() % 25));
        if (step % 25 == 24) {
            engine.Send("stop");
            const auto before = Sync(engine, Scaled(Ms(20000)));
            ASSERT_TRUE(before) << "step " << step << "\n" << engine.ErrorOutput();
            output += *before;
        }
    }
    engine.Send("stop");
    const auto before = Sync(engine, Scaled(Ms(20000)));
    ASSERT_TRUE(before);
    output += *before;
    int bestmoves = 0;
    std::size_t at = 0;
    while ((at = output.find("bestmove", at)) != std::string::npos) {
        const std::size_t end = output.find('\n', at);
        EXPECT_TRUE(IsBestmove(output.substr(at, end - at))) << output.substr(at, end - at);
        ++bestmoves;
        at = end;
    }
    EXPECT_EQ(bestmoves, gos);
    engine.Send("quit");
    EXPECT_EQ(engine.WaitExit(Scaled(Ms(10000))), 0);
    EXPECT_EQ(engine.ErrorOutput(), "");
}
