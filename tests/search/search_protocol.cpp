// The search commands through a real engine process: go with its limits, stop, ponderhit,
// commands that arrive during a search, positions without moves, and the bench.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "harness/engine_process.h"
#include "search/bench_signature.h"

using harness::EngineProcess;
using harness::Ms;
using harness::Scaled;
using Clock = std::chrono::steady_clock;

namespace {

const char* const MateInOne = "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1"; // d1d8 mates

std::vector<std::string> Words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

bool IsMoveText(const std::string& w) {
    static const std::regex move("[a-h][1-8][a-h][1-8][qrbn]?");
    return std::regex_match(w, move);
}

// One `info` line of a search, checked for its form. The forms: the score line with its pv,
// the speed line, the current-move line, and the depth-0 line of a root without moves.
struct Info {
    int depth = -1;     // -1 for the speed line
    bool score = false; // a score line
    std::vector<std::string> pv;
};

std::optional<Info> ParseInfo(const std::string& line) {
    static const std::regex scoreLine(
        "info depth (\\d+) nodes \\d+ score (cp -?\\d+|mate -?\\d+) pv( \\S+)+");
    static const std::regex speedLine("info nodes \\d+ nps \\d+");
    static const std::regex currentLine("info depth \\d+ currmovenumber \\d+ currmove \\S+");
    static const std::regex emptyRoot("info depth 0 score (mate 0|cp 0)");
    std::smatch m;
    Info info;
    if (std::regex_match(line, m, scoreLine)) {
        info.depth = std::stoi(m[1]);
        info.score = true;
        const auto words = Words(line);
        std::size_t k = 0;
        while (words[k] != "pv") ++k;
        for (++k; k < words.size(); ++k) {
            if (!IsMoveText(words[k])) return std::nullopt;
            info.pv.push_back(words[k]);
        }
        return info;
    }
    if (std::regex_match(line, speedLine)) return info;
    if (std::regex_match(line, currentLine)) {
        if (!IsMoveText(Words(line).back())) return std::nullopt;
        info.depth = std::stoi(Words(line)[2]);
        return info;
    }
    if (std::regex_match(line, emptyRoot)) {
        info.depth = 0;
        return info;
    }
    return std::nullopt;
}

// What one search wrote up to and including its bestmove line.
struct SearchOutput {
    std::vector<std::string> lines; // every line before the bestmove
    std::optional<std::string> bestmove;
    std::optional<std::string> ponder;
    int lastDepth = 0;                   // depth of the last score line
    std::vector<std::string> lastPv;     // its pv
    std::vector<std::string> unexpected; // lines that are neither info lines nor bestmove
    Clock::duration took{};
};

// Reads until a bestmove line (or the timeout), checking every info line's form and pv.
SearchOutput ReadSearch(EngineProcess& engine, Ms timeout) {
    SearchOutput out;
    const auto start = Clock::now();
    const auto deadline = start + timeout;
    for (;;) {
        auto left = std::chrono::duration_cast<Ms>(deadline - Clock::now());
        if (left.count() < 0) left = Ms(0);
        auto line = engine.ReadLine(left);
        if (!line) break;
        if (line->rfind("bestmove ", 0) == 0) {
            const auto words = Words(*line);
            EXPECT_TRUE(words.size() == 2 || (words.size() == 4 && words[2] == "ponder")) << *line;
            if (words.size() >= 2) out.bestmove = words[1];
            if (words.size() == 4) out.ponder = words[3];
            EXPECT_TRUE(words.size() < 2 || words[1] == "0000" || IsMoveText(words[1])) << *line;
            if (out.ponder) {
                EXPECT_TRUE(IsMoveText(*out.ponder)) << *line;
            }
            break;
        }
        out.lines.push_back(*line);
        if (auto info = ParseInfo(*line)) {
            if (info->score) {
                out.lastDepth = info->depth;
                out.lastPv = info->pv;
            }
        } else {
            out.unexpected.push_back(*line);
        }
    }
    out.took = Clock::now() - start;
    EXPECT_TRUE(out.unexpected.empty()) << "unexpected line: " << out.unexpected.front();
    return out;
}

// After a search: isready is answered with nothing before it (no second bestmove above all).
void ExpectQuietAndReady(EngineProcess& engine, const std::string& context) {
    engine.Send("isready");
    std::string skipped;
    auto ready = engine.ReadUntil("readyok", Scaled(Ms(5000)), &skipped);
    EXPECT_TRUE(ready) << context;
    EXPECT_EQ(skipped, "") << context;
}

// A bestmove must not come within `span`; the info lines meanwhile are checked.
void ExpectNoBestmoveFor(EngineProcess& engine, Ms span, const std::string& context) {
    const auto deadline = Clock::now() + span;
    for (;;) {
        auto left = std::chrono::duration_cast<Ms>(deadline - Clock::now());
        if (left.count() <= 0) return;
        auto line = engine.ReadLine(left);
        if (!line) return;
        ASSERT_EQ(line->rfind("bestmove", 0), std::string::npos) << context << ": " << *line;
        EXPECT_TRUE(ParseInfo(*line)) << context << ": " << *line;
    }
}

long long Millis(Clock::duration d) { return std::chrono::duration_cast<Ms>(d).count(); }

// The node total of a bench's last line "<nodes> nodes <nps> nps", or -1.
long long BenchNodes(const std::string& line) {
    static const std::regex last("(\\d+) nodes (\\d+) nps");
    std::smatch m;
    if (!std::regex_match(line, m, last)) return -1;
    return std::stoll(m[1]);
}

// Runs a bench command and returns its last line (the lines before are checked for form).
std::string RunBench(EngineProcess& engine, const std::string& command) {
    engine.Send(command);
    static const std::regex perPosition(
        "bench \\d+/\\d+ nodes \\d+ bestmove (0000|[a-h][1-8][a-h][1-8][qrbn]?)");
    for (int i = 0; i < 200; ++i) {
        auto line = engine.ReadLine(Scaled(Ms(60000)));
        if (!line) return "";
        if (BenchNodes(*line) >= 0) return *line;
        EXPECT_TRUE(std::regex_match(*line, perPosition)) << *line;
    }
    return "";
}

std::string StartEval(EngineProcess& engine) {
    engine.Send("position startpos");
    engine.Send("eval");
    return engine.ReadLine(Scaled(Ms(3000))).value_or("no eval");
}

} // namespace

TEST(GoCommand, DepthFiveGivesItsInfoLinesAndOneBestmoveWithPonder) {
    EngineProcess engine;
    ASSERT_TRUE(engine.ReadBanner());
    engine.Send("position startpos moves e2e4");
    engine.Send("go depth 5");
    const SearchOutput out = ReadSearch(engine, Scaled(Ms(20000)));
    ASSERT_TRUE(out.bestmove);
    // A score line for each iteration 1..5, in order, and none deeper.
    int expectDepth = 1;
    for (const std::string& line : out.lines) {
        auto info = ParseInfo(line);
        if (!info || !info->score) continue;
        EXPECT_TRUE(info->depth == expectDepth || info->depth == expectDepth + 1) << line;
        expectDepth = info->depth;
    }
    EXPECT_EQ(expectDepth, 5);
    EXPECT_EQ(out.lastDepth, 5);
    // The bestmove and the ponder move are the start of the last line reported.
    ASSERT_GE(out.lastPv.size(), 2u);
    EXPECT_EQ(*out.bestmove, out.lastPv[0]);
    ASSERT_TRUE(out.ponder) << "Ponder is on by default";
    EXPECT_EQ(*out.ponder, out.lastPv[1]);
    ExpectQuietAndReady(engine, "after go depth 5");
}

TEST(GoCommand, KeywordsInAnyCaseAndOrderWithClampedValues) {
    const struct {
        const char* go;
        int depth; // the last iteration reported
    } cases[] = {
        {"go DEPTH 3", 3},
        {"go Depth 2 depth 4", 4},           // the later value counts
        {"go depth 258 depth 3", 3},         // a clamped value is overwritten like any other
        {"go depth x depth 2", 2},           // a value that is no number is skipped with its keyword
        {"go nodes 99999999999 depth 2", 2}, // too big for 32 bits: clamped, not wrapped
        {"go wtime 99999999999 btime 99999999999 winc 99999999999 depth 2", 2},
        {"go movestogo 0 depth 3 binc 5 mate 2", 3},
    };
    EngineProcess engine;
    ASSERT_TRUE(engine.ReadBanner());
    for (const auto& c : cases) {
        engine.Send(c.go);
        const SearchOutput out = ReadSearch(engine, Scaled(Ms(10000)));
        ASSERT_TRUE(out.bestmove) << c.go;
        EXPECT_EQ(out.lastDepth, c.depth) << c.go;
    }
    ExpectQuietAndReady(engine, "after the keyword cases");
}

TEST(GoCommand, PonderOptionDecidesThePonderMove) {
    EngineProcess engine;
    ASSERT_TRUE(engine.ReadBanner());
    engine.Send("setoption name Ponder value false");
    engine.Send("go depth 4");
    SearchOutput out = ReadSearch(engine, Scaled(Ms(20000)));
    ASSERT_TRUE(out.bestmove);
    EXPECT_FALSE(out.ponder) << *out.ponder;
    EXPECT_GE(out.lastPv.size(), 2u);

    engine.Send("setoption name Ponder value true");
    engine.Send("go depth 4");
    out = ReadSearch(engine, Scaled(Ms(20000)));
    ASSERT_TRUE(out.bestmove);
    EXPECT_TRUE(out.ponder);

    // A line of one move (a mate in one) has nothing to ponder on.
    engine.Send(std::string("position fen ") + MateInOne);
    engine.Send("go depth 4");
    out = ReadSearch(engine, Scaled(Ms(20000)));
    EXPECT_EQ(out.bestmove, "d1d8");
    EXPECT_FALSE(out.ponder);
    EXPECT_EQ(out.lastDepth, 1);
    ExpectQuietAndReady(engine, "after the mate");
}

TEST(GoCommand, InfiniteAnswersIsreadyAndEndsOnStopWithOneBestmove) {
    EngineProcess engine;
    ASSERT_TRUE(engine.ReadBanner());
    engine.Send("go infinite");
    ExpectNoBestmoveFor(engine, Ms(300), "before isready");
    // isready is answered while the search runs: only info lines may come before readyok.
    engine.Send("isready");
    std::string skipped;
    ASSERT_TRUE(engine.ReadUntil("readyok", Scaled(Ms(3000)), &skipped));
    EXPECT_EQ(skipped.find("bestmove"), std::string::npos) << skipped;
    ExpectNoBestmoveFor(engine, Ms(300), "after isready");
    engine.Send("stop");
    const SearchOutput out = ReadSearch(engine, Scaled(Ms(3000)));
    ASSERT_TRUE(out.bestmove);
    EXPECT_NE(*out.bestmove, "0000");
    ExpectQuietAndReady(engine, "after stop");
    // A stop without a search does nothing.
    engine.Send("stop");
    ExpectQuietAndReady(engine, "stop without a search");
}

TEST(GoCommand, StopRightAfterGoIsNeverLost) {
    EngineProcess engine;
    ASSERT_TRUE(engine.ReadBanner());
    const char* starts[] = {"go infinite", "go", "go ponder", "go depth 40"};
    for (int round = 0; round < 20; ++round) {
        const std::string go = starts[round % 4];
        engine.SendRaw(go + "\nstop\n"); // one write: the stop may reach the engine at once
        const SearchOutput out = ReadSearch(engine, Scaled(Ms(5000)));
        ASSERT_TRUE(out.bestmove) << go << ", round " << round;
        EXPECT_NE(*out.bestmove, "0000") << go;
        ExpectQuietAndReady(engine, go);
    }
}

TEST(GoCommand, PonderEndsOnPonderhitWithinItsLimitsOrOnStop) {
    EngineProcess engine;
    ASSERT_TRUE(engine.ReadBanner());
    engine.Send("position startpos moves e2e4 e7e5");
    // A ponder search does not end on its clock...
    engine.Send("go ponder wtime 2000 btime 2000");
    ExpectNoBestmoveFor(engine, Ms(700), "pondering on a short clock");
    // ...but at ponderhit its limits (here already used up) apply.
    engine.Send("ponderhit");
    SearchOutput out = ReadSearch(engine, Scaled(Ms(5000)));
    ASSERT_TRUE(out.bestmove);
    EXPECT_NE(*out.bestmove, "0000");
    ExpectQuietAndReady(engine, "after ponderhit");

    // A longer clock: after ponderhit the search still ends on its own.
    engine.Send("go ponder wtime 20000 btime 20000");
    ExpectNoBestmoveFor(engine, Ms(300), "pondering on a longer clock");
    engine.Send("ponderhit");
    out = ReadSearch(engine, Scaled(Ms(15000)));
    ASSERT_TRUE(out.bestmove);
    ExpectQuietAndReady(engine, "after the second ponderhit");

    // stop ends a ponder search as well.
    engine.Send("go ponder wtime 60000 btime 60000");
    ExpectNoBestmoveFor(engine, Ms(300), "pondering before stop");
    engine.Send("stop");
    out = ReadSearch(engine, Scaled(Ms(3000)));
    ASSERT_TRUE(out.bestmove);
    ExpectQuietAndReady(engine, "after stopping the ponder search");
}

// A node or time limit ends an infinite search, but its bestmove still waits for `stop`; a
// ponder search with such a limit answers at once after ponderhit.
TEST(GoCommand, InfiniteWithALimitWaitsForStop) {
    EngineProcess engine;
    ASSERT_TRUE(engine.ReadBanner());
    for (const char* go : {"go infinite nodes 1000", "go infinite movetime 10", "go infinite movetime 0",
                           "go nodes 1000 infinite"}) {
        engine.Send(go);
        ExpectNoBestmoveFor(engine, Ms(500), go);
        engine.Send("stop");
        const SearchOutput out = ReadSearch(engine, Scaled(Ms(3000)));
        EXPECT_TRUE(out.bestmove && IsMoveText(*out.bestmove)) << go;
        ExpectQuietAndReady(engine, go);
    }
    engine.Send("go ponder nodes 1000");
    ExpectNoBestmoveFor(engine, Ms(300), "go ponder nodes 1000");
    engine.Send("ponderhit");
    const SearchOutput out = ReadSearch(engine, Scaled(Ms(3000)));
    EXPECT_TRUE(out.bestmove && IsMoveText(*out.bestmove));
    ExpectQuietAndReady(engine, "after ponderhit");
}

TEST(GoCommand, InfiniteAndPonderWaitEvenWhenTheSearchIsOver) {
    EngineProcess engine;
    ASSERT_TRUE(engine.ReadBanner());
    engine.Send(std::string("position fen ") + MateInOne);
    engine.Send("go infinite");
    ExpectNoBestmoveFor(engine, Ms(600), "infinite on a mate in one");
    engine.Send("stop");
    SearchOutput out = ReadSearch(engine, Scaled(Ms(3000)));
    EXPECT_EQ(out.bestmove, "d1d8");
    EXPECT_FALSE(out.ponder);

    engine.Send("go ponder wtime 10000 btime 10000");
    ExpectNoBestmoveFor(engine, Ms(600), "pondering on a mate in one");
    engine.Send("ponderhit");
    out = ReadSearch(engine, Scaled(Ms(3000)));
    EXPECT_EQ(out.bestmove, "d1d8");

    // The same for a root without moves.
    engine.Send("position fen rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3");
    engine.Send("go infinite");
    ExpectNoBestmoveFor(engine, Ms(400), "infinite when checkmated");
    engine.Send("stop");
    out = ReadSearch(engine, Scaled(Ms(3000)));
    EXPECT_EQ(out.bestmove, "0000");
    ExpectQuietAndReady(engine, "after the waits");
}

TEST(GoCommand, ClocksOfEverySizeAreKept) {
    const struct {
        const char* position;
        const char* go;
        int boundMs; // a generous bound, far above what the clock allows
    } cases[] = {
        {"startpos", "go wtime 1000 btime 1000", 3000},
        {"startpos moves e2e4", "go wtime 1000 btime 1000 winc 0 binc 0", 3000},
        {"startpos", "go wtime 50 btime 50", 3000},
        {"startpos", "go wtime 0 btime 0", 3000},
        {"startpos", "go btime 5000", 3000}, // white to move with only black's clock
        {"startpos", "go movetime 1", 3000},
        {"startpos", "go movetime 0", 3000},
        {"startpos", "go movetime 500", 3000},
        {"startpos", "go wtime 5000 btime 5000 movestogo 10", 3000},
        {"startpos", "go wtime 60000 btime 60000 winc 1000 binc 1000", 15000},
    };
    EngineProcess engine;
    ASSERT_TRUE(engine.ReadBanner());
    for (const auto& c : cases) {
        engine.Send(std::string("position ") + c.position);
        engine.Send(c.go);
        const SearchOutput out = ReadSearch(engine, Scaled(Ms(c.boundMs)));
        ASSERT_TRUE(out.bestmove) << c.go << " gave no bestmove in " << Scaled(Ms(c.boundMs)).count()
                                  << " ms";
        EXPECT_NE(*out.bestmove, "0000") << c.go;
        EXPECT_LT(Millis(out.took), Scaled(Ms(c.boundMs)).count()) << c.go;
        ExpectQuietAndReady(engine, c.go);
    }
    // A movetime is used, not cut short: no answer long before it is spent.
    engine.Send("position startpos");
    engine.Send("go movetime 1500");
    const SearchOutput out = ReadSearch(engine, Scaled(Ms(10000)));
    ASSERT_TRUE(out.bestmove);
    EXPECT_GE(Millis(out.took), 900);
}

// With the engine's own margin of 500 ms a clock of 5 s leaves a negative soft limit: every
// search ends after depth 6. With Move Overhead 30 the same clock lets it go deeper, and it
// still answers within its hard limit (2020 ms: (29 * 50 + 4700) / 3 - 30).
TEST(GoCommand, MoveOverheadLetsAFastClockSearchPastDepthSix) {
    EngineProcess engine;
    ASSERT_TRUE(engine.ReadBanner());
    const char* go = "go wtime 5000 btime 5000 winc 50 binc 50";
    engine.Send("position fen 8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1");
    engine.Send(go);
    SearchOutput out = ReadSearch(engine, Scaled(Ms(10000)));
    ASSERT_TRUE(out.bestmove);
    EXPECT_EQ(out.lastDepth, 6);

    engine.Send("setoption name Move Overhead value 30");
    engine.Send(go);
    out = ReadSearch(engine, Scaled(Ms(10000)));
    ASSERT_TRUE(out.bestmove);
    EXPECT_GT(out.lastDepth, 6);
    EXPECT_LT(Millis(out.took), 2020);

    engine.Send("setoption name move overhead value soon");
    EXPECT_EQ(engine.ReadLine(Scaled(Ms(3000))), "info string invalid Move Overhead value soon");
    ExpectQuietAndReady(engine, "after the Move Overhead searches");
}

// The strength limit at its weakest: legal moves on a short clock and, pondering or infinite,
// only after `stop`; a check
// value other than true or false is refused, an Elo beyond the range is its nearest bound.
TEST(GoCommand, LimitedStrengthAnswersOnItsClockAndOnStop) {
    EngineProcess engine;
    ASSERT_TRUE(engine.ReadBanner());
    engine.Send("setoption name UCI_LimitStrength value maybe");
    EXPECT_EQ(engine.ReadLine(Scaled(Ms(3000))), "info string invalid UCI_LimitStrength value maybe");
    engine.Send("setoption name UCI_LimitStrength value TRUE");
    engine.Send("setoption name UCI_Elo value 0");
    for (const char* go :
         {"go wtime 1000 btime 1000", "go wtime 300 btime 300 winc 10 binc 10", "go depth 3"}) {
        engine.Send("position startpos moves e2e4 e7e5 g1f3");
        engine.Send(go);
        const SearchOutput out = ReadSearch(engine, Scaled(Ms(5000)));
        ASSERT_TRUE(out.bestmove) << go;
        EXPECT_NE(*out.bestmove, "0000") << go;
        EXPECT_LT(Millis(out.took), Scaled(Ms(1000)).count()) << go;
    }
    // Its node budget is spent at once, but neither a ponder search nor an infinite one
    // answers before `stop`.
    for (const char* go : {"go ponder wtime 1000 btime 1000", "go infinite"}) {
        engine.Send(go);
        ExpectNoBestmoveFor(engine, Ms(300), go);
        engine.Send("stop");
        const SearchOutput out = ReadSearch(engine, Scaled(Ms(5000)));
        ASSERT_TRUE(out.bestmove) << go;
        EXPECT_NE(*out.bestmove, "0000") << go;
    }
    ExpectQuietAndReady(engine, "after the limited searches");
}

TEST(GoCommand, NodesLimitAnswers) {
    EngineProcess engine;
    ASSERT_TRUE(engine.ReadBanner());
    for (const char* go : {"go nodes 1000", "go nodes 1", "go nodes 50000"}) {
        engine.Send(go);
        const SearchOutput out = ReadSearch(engine, Scaled(Ms(10000)));
        ASSERT_TRUE(out.bestmove) << go;
        EXPECT_NE(*out.bestmove, "0000") << go;
    }
    ExpectQuietAndReady(engine, "after go nodes");
}

TEST(GoCommand, SearchmovesKeepsTheRootToTheMovesNamed) {
    EngineProcess engine;
    ASSERT_TRUE(engine.ReadBanner());
    const struct {
        const char* go;
        const char* best; // nullptr: any move
    } cases[] = {
        {"go depth 3 searchmoves a2a3", "a2a3"},
        {"go searchmoves a2a3 xyz e2e5 depth 3", "a2a3"},
        {"go searchmoves e2e5 a1a8 depth 3", nullptr},
        {"go wtime 2000 searchmoves A2A3 btime 2000 depth 3", "a2a3"},
        {"go SEARCHMOVES h2h4 g1h3 winc 10 depth 3 wtime 3000 btime 3000", nullptr},
    };
    for (const auto& c : cases) {
        engine.Send("position startpos");
        engine.Send(c.go);
        const SearchOutput out = ReadSearch(engine, Scaled(Ms(10000)));
        ASSERT_TRUE(out.bestmove) << c.go;
        EXPECT_EQ(out.lastDepth, 3) << c.go;
        if (c.best) {
            EXPECT_EQ(*out.bestmove, c.best) << c.go;
        } else {
            EXPECT_NE(*out.bestmove, "0000") << c.go;
        }
        // Every line starts with an allowed move when the command names legal ones.
        if (std::string(c.go).find("h2h4") != std::string::npos) {
            EXPECT_TRUE(*out.bestmove == "h2h4" || *out.bestmove == "g1h3") << *out.bestmove;
            ASSERT_FALSE(out.lastPv.empty());
            EXPECT_TRUE(out.lastPv[0] == "h2h4" || out.lastPv[0] == "g1h3") << out.lastPv[0];
        }
    }
    // The mate is not among the moves allowed.
    engine.Send(std::string("position fen ") + MateInOne);
    engine.Send("go depth 3 searchmoves h2h3 g2g3");
    const SearchOutput out = ReadSearch(engine, Scaled(Ms(10000)));
    ASSERT_TRUE(out.bestmove);
    EXPECT_TRUE(*out.bestmove == "h2h3" || *out.bestmove == "g2g3") << *out.bestmove;
}

TEST(GoCommand, ASecondGoEndsTheFirstSearchBeforeItStarts) {
    EngineProcess engine;
    ASSERT_TRUE(engine.ReadBanner());
    engine.Send("go infinite");
    ASSERT_TRUE(engine.ReadUntil("info depth", Scaled(Ms(5000))));
    engine.Send("go depth 2");
    const SearchOutput first = ReadSearch(engine, Scaled(Ms(5000)));
    ASSERT_TRUE(first.bestmove) << "the first search's bestmove";
    const SearchOutput second = ReadSearch(engine, Scaled(Ms(10000)));
    ASSERT_TRUE(second.bestmove) << "the second search's bestmove";
    EXPECT_EQ(second.lastDepth, 2);
    for (const std::string& line : second.lines) {
        auto info = ParseInfo(line);
        ASSERT_TRUE(info) << line;
        EXPECT_LE(info->depth, 2) << line;
    }
    ExpectQuietAndReady(engine, "after two searches");
}

TEST(GoCommand, SetupCommandsStopTheSearchFirst) {
    EngineProcess engine;
    ASSERT_TRUE(engine.ReadBanner());
    const std::string expectedEval = StartEval(engine);

    // position during a search: one bestmove, then the new position is the game position.
    engine.Send("go infinite");
    ASSERT_TRUE(engine.ReadUntil("info depth", Scaled(Ms(5000))));
    engine.Send(std::string("position fen ") + MateInOne);
    SearchOutput out = ReadSearch(engine, Scaled(Ms(5000)));
    ASSERT_TRUE(out.bestmove);
    EXPECT_NE(*out.bestmove, "d1d8"); // that search was of the start position
    engine.Send("go depth 3");
    out = ReadSearch(engine, Scaled(Ms(5000)));
    EXPECT_EQ(out.bestmove, "d1d8");

    // ucinewgame during a search: one bestmove, then the start position.
    engine.Send("go infinite");
    ExpectNoBestmoveFor(engine, Ms(200), "searching the mate");
    engine.Send("ucinewgame");
    out = ReadSearch(engine, Scaled(Ms(5000)));
    EXPECT_EQ(out.bestmove, "d1d8");
    engine.Send("eval");
    EXPECT_EQ(engine.ReadLine(Scaled(Ms(3000))), expectedEval);

    // setoption during a search: one bestmove, then the option holds.
    engine.Send("go infinite");
    ASSERT_TRUE(engine.ReadUntil("info depth", Scaled(Ms(5000))));
    engine.Send("setoption name Ponder value false");
    out = ReadSearch(engine, Scaled(Ms(5000)));
    ASSERT_TRUE(out.bestmove);
    engine.Send("go depth 3");
    out = ReadSearch(engine, Scaled(Ms(5000)));
    ASSERT_TRUE(out.bestmove);
    EXPECT_FALSE(out.ponder);
    ExpectQuietAndReady(engine, "after the setup commands");
}

// `go mate N`: the search ends after the iteration that finds the mate, and its last score line
// names it; on a quiet position the other limits decide as if it were not given.
TEST(GoCommand, MateEndsTheSearchOnceTheMateIsFound) {
    EngineProcess engine;
    ASSERT_TRUE(engine.ReadBanner());
    // Two mates in two (checked with another engine): Nf6+ gxf6 Bxf7#, and Ra6 bxa6 b7#.
    for (const char* fen : {"r2qkb1r/pp2nppp/3p4/2pNN1B1/2BnP3/3P4/PPP2PPP/R2bK2R w KQkq - 1 1",
                            "kbK5/pp6/1P6/8/8/8/8/R7 w - - 0 1"}) {
        engine.Send(std::string("position fen ") + fen);
        engine.Send("go mate 2");
        const SearchOutput out = ReadSearch(engine, Scaled(Ms(20000)));
        ASSERT_TRUE(out.bestmove) << fen;
        std::string lastScore;
        for (const std::string& line : out.lines)
            if (line.find(" score ") != std::string::npos) lastScore = line;
        EXPECT_NE(lastScore.find("score mate 2 "), std::string::npos) << lastScore;
        ASSERT_FALSE(out.lastPv.empty());
        EXPECT_EQ(*out.bestmove, out.lastPv[0]);
    }

    engine.Send("position startpos");
    engine.Send("go mate 2 depth 4");
    SearchOutput out = ReadSearch(engine, Scaled(Ms(20000)));
    ASSERT_TRUE(out.bestmove);
    EXPECT_EQ(out.lastDepth, 4);
    engine.Send("go mate 0 depth 3");
    out = ReadSearch(engine, Scaled(Ms(20000)));
    ASSERT_TRUE(out.bestmove);
    EXPECT_EQ(out.lastDepth, 3);
}

TEST(GoCommand, TestPerftEvalAndBenchAreIgnoredDuringASearch) {
    EngineProcess engine;
    ASSERT_TRUE(engine.ReadBanner());
    engine.Send("go infinite");
    ASSERT_TRUE(engine.ReadUntil("info depth", Scaled(Ms(5000))));
    for (const char* command : {"test", "go perft 3", "eval", "bench 2", "d"}) engine.Send(command);
    // Only info lines come before readyok: none of the four wrote anything.
    engine.Send("isready");
    std::string skipped;
    ASSERT_TRUE(engine.ReadUntil("readyok", Scaled(Ms(3000)), &skipped));
    std::istringstream lines(skipped);
    for (std::string line; std::getline(lines, line);) EXPECT_TRUE(ParseInfo(line)) << line;
    engine.Send("stop");
    const SearchOutput out = ReadSearch(engine, Scaled(Ms(3000)));
    ASSERT_TRUE(out.bestmove);
    ExpectQuietAndReady(engine, "after stop");
}

TEST(GoCommand, QuitOrEndOfInputDuringASearchEndsAtOnce) {
    for (bool quit : {true, false}) {
        EngineProcess engine;
        ASSERT_TRUE(engine.ReadBanner());
        engine.Send("go infinite");
        ASSERT_TRUE(engine.ReadUntil("info depth", Scaled(Ms(5000))));
        if (quit) {
            engine.Send("quit");
        } else {
            engine.CloseInput();
        }
        EXPECT_EQ(engine.WaitExit(Scaled(Ms(2000))), 0) << (quit ? "quit" : "end of input");
    }
}

TEST(GoCommand, RootsWithoutMovesAnswerAtOnce) {
    const struct {
        const char* fen;
        const char* info;
    } cases[] = {
        {"rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3", "info depth 0 score mate 0"},
        {"3R2k1/5ppp/8/8/8/8/5PPP/6K1 b - - 1 1", "info depth 0 score mate 0"},
        {"7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", "info depth 0 score cp 0"},
    };
    EngineProcess engine;
    ASSERT_TRUE(engine.ReadBanner());
    for (const auto& c : cases) {
        engine.Send(std::string("position fen ") + c.fen);
        for (const char* go : {"go depth 5", "go wtime 1000 btime 1000"}) {
            engine.Send(go);
            EXPECT_EQ(engine.ReadLine(Scaled(Ms(3000))), c.info) << c.fen;
            EXPECT_EQ(engine.ReadLine(Scaled(Ms(3000))), "bestmove 0000") << c.fen;
        }
    }
    ExpectQuietAndReady(engine, "after the empty roots");
}

TEST(Bench, GivesTheSameSignatureTwiceAndLeavesTheStartPosition) {
    EngineProcess engine;
    ASSERT_TRUE(engine.ReadBanner());
    const std::string expectedEval = StartEval(engine);
    engine.Send("setoption name Hash value 8");
    engine.Send("position fen 8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1 moves b4b1");
    const std::string first = RunBench(engine, "bench 2");
    ASSERT_GE(BenchNodes(first), 1) << first;
    engine.Send("setoption name Hash value 64"); // the bench's own table size does not follow it
    const std::string second = RunBench(engine, "bench 2");
    EXPECT_EQ(BenchNodes(second), BenchNodes(first)) << first << " / " << second;

    engine.Send("eval");
    EXPECT_EQ(engine.ReadLine(Scaled(Ms(3000))), expectedEval) << "not the start position";
    engine.Send("go depth 1");
    const SearchOutput out = ReadSearch(engine, Scaled(Ms(5000)));
    ASSERT_TRUE(out.bestmove);
    ExpectQuietAndReady(engine, "after the bench");

    EXPECT_EQ(BenchNodes(RunBench(engine, "bench 3")), searchtest::Bench3Nodes)
        << "the search changed: update Bench3Nodes on purpose";

    // Neither several lines nor the strength limit are the bench's; they stay set after it.
    engine.Send("setoption name MultiPV value 3");
    engine.Send("setoption name UCI_LimitStrength value true");
    engine.Send("setoption name UCI_Elo value 1350");
    EXPECT_EQ(BenchNodes(RunBench(engine, "bench 3")), searchtest::Bench3Nodes);
    engine.Send("position startpos");
    engine.Send("go depth 2");
    std::string skipped;
    EXPECT_TRUE(engine.ReadUntil("info depth 2 multipv 3 ", Scaled(Ms(5000)), &skipped));
    EXPECT_TRUE(engine.ReadUntil("bestmove ", Scaled(Ms(5000))));
}

TEST(Bench, CommandLineBenchExitsWithTheSignature) {
    EngineProcess uci;
    ASSERT_TRUE(uci.ReadBanner());
    const long long expected = BenchNodes(RunBench(uci, "bench 2"));
    ASSERT_GE(expected, 1);

    EngineProcess engine(harness::EngineBinary(), {"bench", "2"});
    ASSERT_TRUE(engine.ReadBanner());
    std::string last;
    for (int i = 0; i < 200; ++i) {
        auto line = engine.ReadLine(Scaled(Ms(60000)));
        if (!line) break;
        last = *line;
    }
    EXPECT_EQ(BenchNodes(last), expected) << last;
    EXPECT_EQ(engine.WaitExit(Scaled(Ms(5000))), 0);
}
