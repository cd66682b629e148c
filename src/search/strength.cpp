#include "search/strength.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace kestrelon {

namespace {

// The plan at measured levels: the node budget, and the temperature of the choice (see
// PickLine; a line this many centipawns worse than the best is e times less likely). Between
// two levels the budget grows geometrically and the temperature falls in a straight line. The
// levels were placed by games against Stockfish 15.1 at the same UCI_Elo at 10+0.1; at the top
// the budget is more than such a game gives a move, so the clock decides: full strength.
struct Level {
    int elo;
    double nodes;
    double temperature;
};
// clang-format off
constexpr Level Levels[] = {
    // elo       nodes   temperature
    {MinElo,     20000,  50},   // a search of four plies or so, often not the best line
    {1625,       43000,  26},
    {MaxElo,   4000000,   0},   // more than a move of a 10+0.1 game takes: full strength
};
// clang-format on
static_assert(Levels[0].elo == MinElo && Levels[std::size(Levels) - 1].elo == MaxElo,
              "the levels span the scale");

// A line worse than the best by more than this many temperatures is never chosen: a level
// misjudges, it does not give material away at random.
constexpr double WindowTemperatures = 3;
// The lines searched while there is a choice to make.
constexpr int ChoiceLines = 4;

} // namespace

StrengthPlan PlanStrength(int elo) {
    elo = std::clamp(elo, MinElo, MaxElo);
    std::size_t k = 1;
    while (k + 1 < std::size(Levels) && elo > Levels[k].elo) ++k;
    const Level& low = Levels[k - 1];
    const Level& high = Levels[k];
    const double t = double(elo - low.elo) / double(high.elo - low.elo);
    StrengthPlan plan;
    plan.nodes = std::int64_t(low.nodes * std::pow(high.nodes / low.nodes, t));
    plan.temperature = std::int32_t(low.temperature + (high.temperature - low.temperature) * t);
    plan.window = std::int32_t(WindowTemperatures * plan.temperature);
    plan.lines = plan.temperature > 0 ? ChoiceLines : 1;
    return plan;
}

int PickLine(const RootLine* lines, int count, const StrengthPlan& plan, std::uint32_t random) {
    if (count <= 1 || plan.temperature <= 0) return 0;
    const std::int32_t best = lines[0].score;
    double weight[MaxMultiPV];
    double total = 0;
    int candidates = 0;
    for (; candidates < count && best - lines[candidates].score <= plan.window; ++candidates) {
        weight[candidates] = std::exp(-double(best - lines[candidates].score) / plan.temperature);
        total += weight[candidates];
    }
    double point = total * double(random & 0xFFFF) / 65536.0;
    for (int i = 0; i < candidates; ++i) {
        if (point < weight[i]) return i;
        point -= weight[i];
    }
    return candidates - 1; // rounding at the very top
}

} // namespace kestrelon
