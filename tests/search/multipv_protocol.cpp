// Several best lines through a real engine process: the MultiPV option, the form and order of
// the `info ... multipv` lines, and the bestmove they lead to.
#include <gtest/gtest.h>

#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "harness/engine_process.h"

using harness::EngineProcess;
using harness::Ms;
using harness::Scaled;

namespace {

struct LineInfo {
    int depth = 0;
    int index = 0; // the multipv number
    int score = 0; // centipawns, or ±(100000 - moves) for a mate, so that order compares
    std::vector<std::string> pv;
};

// "info depth <d> multipv <i> score cp|mate <x> nodes <n> pv <moves>", or nothing.
std::optional<LineInfo> ParseLine(const std::string& line) {
    static const std::regex form("info depth (\\d+) multipv (\\d+) score (cp|mate) (-?\\d+) nodes \\d+ "
                                 "pv((?: [a-h][1-8][a-h][1-8][qrbn]?)+)");
    std::smatch m;
    if (!std::regex_match(line, m, form)) return std::nullopt;
    LineInfo info;
    info.depth = std::stoi(m[1]);
    info.index = std::stoi(m[2]);
    const int x = std::stoi(m[4]);
    info.score = m[3] == "cp" ? x : x > 0 ? 100000 - x : -100000 - x;
    std::istringstream moves(m[5]);
    for (std::string w; moves >> w;) info.pv.push_back(w);
    return info;
}

struct Output {
    std::vector<LineInfo> lines;
    std::vector<std::string> others; // every other line but the speed and current-move lines
    std::string bestmove, ponder;
};

// Reads one search up to its bestmove.
Output ReadSearch(EngineProcess& engine, Ms timeout) {
    static const std::regex quiet(
        "info nodes \\d+ nps \\d+|info depth \\d+ currmovenumber \\d+ currmove \\S+");
    Output out;
    while (auto line = engine.ReadLine(timeout)) {
        if (line->rfind("bestmove ", 0) == 0) {
            std::istringstream words(*line);
            std::string word, ponderWord;
            words >> word >> out.bestmove >> ponderWord >> out.ponder;
            return out;
        }
        if (auto info = ParseLine(*line))
            out.lines.push_back(*info);
        else if (!std::regex_match(*line, quiet))
            out.others.push_back(*line);
    }
    ADD_FAILURE() << "no bestmove";
    return out;
}

// Checks that the lines come as whole iterations of `count` lines each, numbered 1..count,
// best first with distinct first moves; returns how many iterations there were.
int ExpectWholeIterations(const Output& out, int count) {
    EXPECT_EQ(out.lines.size() % std::size_t(count), 0u);
    for (std::size_t start = 0; start + std::size_t(count) <= out.lines.size(); start += std::size_t(count)) {
        std::set<std::string> firsts;
        for (int i = 0; i < count; ++i) {
            const LineInfo& line = out.lines[start + std::size_t(i)];
            EXPECT_EQ(line.index, i + 1) << "depth " << line.depth;
            EXPECT_EQ(line.depth, out.lines[start].depth);
            if (i > 0) {
                EXPECT_LE(line.score, out.lines[start + std::size_t(i) - 1].score) << "depth " << line.depth;
            }
            firsts.insert(line.pv.front());
        }
        EXPECT_EQ(firsts.size(), std::size_t(count)) << "depth " << out.lines[start].depth;
    }
    return int(out.lines.size()) / count;
}

} // namespace

TEST(MultiPV, ThreeLinesPerIterationBestFirstAndTheBestmoveLeadsLineOne) {
    EngineProcess engine;
    ASSERT_TRUE(engine.ReadBanner());
    engine.Send("setoption name MultiPV value 3");
    engine.Send("position startpos moves e2e4");
    engine.Send("go depth 6");
    const Output out = ReadSearch(engine, Scaled(Ms(30000)));
    EXPECT_TRUE(out.others.empty()) << out.others.front();
    ASSERT_EQ(ExpectWholeIterations(out, 3), 6);
    for (int d = 1; d <= 6; ++d) EXPECT_EQ(out.lines[std::size_t(3 * (d - 1))].depth, d);
    const LineInfo& last = out.lines[15];
    ASSERT_GE(last.pv.size(), 2u);
    EXPECT_EQ(out.bestmove, last.pv[0]);
    EXPECT_EQ(out.ponder, last.pv[1]);

    // Back at 1: the single-line output, without the multipv word.
    engine.Send("setoption name multipv value 1");
    engine.Send("go depth 4");
    const Output single = ReadSearch(engine, Scaled(Ms(30000)));
    EXPECT_TRUE(single.lines.empty());
    ASSERT_FALSE(single.others.empty());
    for (const std::string& line : single.others) EXPECT_EQ(line.find("multipv"), std::string::npos) << line;
}

// The value is clamped to 1..64, a word is refused, and a root with fewer moves gives fewer lines.
TEST(MultiPV, ValuesAreClampedAndTheRootBoundsTheLines) {
    EngineProcess engine;
    ASSERT_TRUE(engine.ReadBanner());
    engine.Send("setoption name MultiPV value many");
    EXPECT_EQ(engine.ReadLine(Scaled(Ms(3000))), "info string invalid MultiPV value many");

    engine.Send("setoption name MultiPV value 0"); // 1
    engine.Send("position startpos");
    engine.Send("go depth 2");
    Output out = ReadSearch(engine, Scaled(Ms(10000)));
    EXPECT_TRUE(out.lines.empty());

    // King and pawn against king: six legal moves, all of them lines at 1000 (64).
    engine.Send("setoption name MultiPV value 1000");
    engine.Send("position fen 4k3/8/8/8/8/8/4P3/4K3 w - - 0 1");
    engine.Send("go depth 3");
    out = ReadSearch(engine, Scaled(Ms(10000)));
    EXPECT_EQ(ExpectWholeIterations(out, 6), 3);

    // searchmoves narrows the root before the lines are counted.
    engine.Send("setoption name MultiPV value 4");
    engine.Send("go depth 3 searchmoves e2e4 e1d1");
    out = ReadSearch(engine, Scaled(Ms(10000)));
    EXPECT_EQ(ExpectWholeIterations(out, 2), 3);
    for (const LineInfo& line : out.lines)
        EXPECT_TRUE(line.pv[0] == "e2e4" || line.pv[0] == "e1d1") << line.pv[0];
}

// `stop` ends an infinite analysis: the lines written are whole, and the bestmove leads the last
// line 1 written.
TEST(MultiPV, StoppedAnalysisEndsOnWholeLines) {
    EngineProcess engine;
    ASSERT_TRUE(engine.ReadBanner());
    engine.Send("setoption name MultiPV value 2");
    engine.Send("position fen r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4");
    engine.Send("go infinite");
    std::string before;
    auto reached = engine.ReadUntil("info depth 5 multipv 2", Scaled(Ms(20000)), &before);
    ASSERT_TRUE(reached);
    engine.Send("stop");
    const Output out = ReadSearch(engine, Scaled(Ms(10000)));
    EXPECT_TRUE(out.others.empty()) << out.others.front();
    // The last line 1 written, before the stop or after it.
    std::vector<LineInfo> lines;
    std::istringstream earlier(before + *reached + "\n");
    for (std::string line; std::getline(earlier, line);)
        if (auto info = ParseLine(line)) lines.push_back(*info);
    lines.insert(lines.end(), out.lines.begin(), out.lines.end());
    const LineInfo* lastFirst = nullptr;
    for (const LineInfo& line : lines)
        if (line.index == 1) lastFirst = &line;
    ASSERT_TRUE(lastFirst);
    EXPECT_EQ(out.bestmove, lastFirst->pv[0]);
    // Every line after the ones read first belongs to the iterations after depth 5.
    for (const LineInfo& line : out.lines) EXPECT_GT(line.depth, 5);
}
