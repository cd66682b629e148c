// The strength limit: the plan of each level, the draw among the best lines, and whole limited
// searches run through SearchThread with their output off.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "base/random.h"
#include "board/board.h"
#include "board/fen.h"
#include "hash/hash.h"
#include "search/clock.h"
#include "search/strength.h"
#include "search/think.h"

using namespace kestrelon;

namespace {

RootLine Line(std::int32_t score) {
    RootLine line;
    line.score = score;
    return line;
}

// How often each line is drawn over every value the random draw can take.
std::vector<int> Draws(const std::vector<RootLine>& lines, const StrengthPlan& plan) {
    std::vector<int> counts(lines.size());
    for (std::uint32_t r = 0; r < 65536; ++r)
        ++counts[std::size_t(PickLine(lines.data(), int(lines.size()), plan, r))];
    return counts;
}

TEST(PickLine, WorseLinesAreDrawnLessOftenAndNeverBeyondTheWindow) {
    StrengthPlan plan;
    plan.temperature = 40;
    plan.window = 120;
    const std::vector<RootLine> lines = {Line(100), Line(90), Line(40), Line(-200)};
    const std::vector<int> counts = Draws(lines, plan);
    // Weights 1, e^(-10/40), e^(-60/40); the line 300 worse is out of the window.
    const double weights[] = {1.0, 0.7788, 0.2231};
    const double total = weights[0] + weights[1] + weights[2];
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(counts[std::size_t(i)] / 65536.0, weights[i] / total, 0.001) << i;
    EXPECT_EQ(counts[3], 0);

    // Equal lines are equally likely; a mate is never given up for a line far below it.
    EXPECT_EQ(Draws({Line(5), Line(5)}, plan), (std::vector<int>{32768, 32768}));
    EXPECT_EQ(Draws({Line(99997), Line(300), Line(280)}, plan), (std::vector<int>{65536, 0, 0}));
}

TEST(PickLine, NoChoiceWithOneLineOrAtFullStrength) {
    const std::vector<RootLine> lines = {Line(10), Line(10), Line(9)};
    StrengthPlan full = PlanStrength(MaxElo);
    EXPECT_EQ(Draws(lines, full), (std::vector<int>{65536, 0, 0}));
    StrengthPlan weak = PlanStrength(MinElo);
    EXPECT_EQ(Draws({Line(10)}, weak), (std::vector<int>{65536}));
}

// Going up the scale the budget grows and the choice narrows; beyond the range a level is
// the nearest bound.
TEST(PlanStrength, StrongerLevelsSearchMoreAndChooseLess) {
    StrengthPlan previous = PlanStrength(MinElo);
    EXPECT_GT(previous.temperature, 0);
    EXPECT_GT(previous.lines, 1);
    for (int elo = MinElo + 50; elo <= MaxElo; elo += 50) {
        const StrengthPlan plan = PlanStrength(elo);
        EXPECT_GT(plan.nodes, previous.nodes) << elo;
        EXPECT_LE(plan.temperature, previous.temperature) << elo;
        EXPECT_GE(plan.window, plan.temperature) << elo;
        previous = plan;
    }
    const StrengthPlan top = PlanStrength(MaxElo);
    EXPECT_GT(top.nodes, previous.nodes);
    EXPECT_EQ(top.temperature, 0);
    EXPECT_EQ(top.lines, 1);
    EXPECT_EQ(PlanStrength(0).nodes, PlanStrength(MinElo).nodes);
    EXPECT_EQ(PlanStrength(100000).nodes, PlanStrength(MaxElo).nodes);
}

class LimitedSearchTest : public testing::Test {
  protected:
    void SetUp() override { SearchReports = false; }
    void TearDown() override {
        SearchReports = true;
        StopFlag = false;
        ResetGoParams();
        SetFen(StartFen);
        ClearHashTables();
    }
    // One search of fen at `elo` under the random seed `seed`.
    static std::string Play(const char* fen, int elo, std::uint32_t seed) {
        EXPECT_TRUE(SetFen(fen)) << fen;
        PlyStack[0].lastMove = 0;
        ClearHashTables();
        ResetGoParams();
        StopFlag = false;
        GoParams.limitElo = elo;
        SeedRandom(seed);
        const SearchResult result = SearchThread(GoParams);
        EXPECT_LE(NodeCount, PlanStrength(elo).nodes + 32) << fen;
        return MoveText(result.bestMove);
    }
};

// The weakest level varies its quiet moves but takes what is given away and mates when it can:
// its weakness is judgement, not material thrown away at random.
TEST_F(LimitedSearchTest, TheWeakestLevelVariesItsMovesButKeepsTheMaterial) {
    std::set<std::string> opening;
    for (std::uint32_t seed = 1; seed <= 24; ++seed) {
        opening.insert(Play(StartFen, MinElo, seed));
        EXPECT_EQ(Play("4k3/8/8/3q4/8/4N3/8/4K3 w - - 0 1", MinElo, seed), "e3d5") << seed;
        EXPECT_EQ(Play("6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", MinElo, seed), "d1d8") << seed;
        // The knight fork of king and rook wins the rook.
        EXPECT_EQ(Play("r3k3/pp4p1/8/1N6/8/8/PP4P1/4K3 w - - 0 1", MinElo, seed), "b5c7") << seed;
    }
    EXPECT_GE(opening.size(), 3u);
}

} // namespace
