#include "search/strength.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace kestrelon {

namespace {

// The node budget at measured levels; between two of them it grows geometrically (each Elo
// point multiplies it by the same factor). The steps were set by games against Stockfish at
// the same UCI_Elo: a doubling of the budget is worth about 110 points at the bottom of the
// scale and far less at the top, where a 10+0.1 game gives the search more than its budget.
struct BudgetPoint {
    int elo;
    double nodes;
};
// clang-format off
constexpr BudgetPoint Budget[] = {
    {MinElo,    20000},   // a search of four plies or so
    {1625,      90000},
    {MaxElo,  4000000},   // more than a move of a 10+0.1 game takes: full strength
};
// clang-format on
static_assert(Budget[0].elo == MinElo && Budget[std::size(Budget) - 1].elo == MaxElo,
              "the budget spans the scale");

double BudgetNodes(int elo) {
    std::size_t k = 1;
    while (k + 1 < std::size(Budget) && elo > Budget[k].elo) ++k;
    const BudgetPoint& low = Budget[k - 1];
    const BudgetPoint& high = Budget[k];
    const double t = double(elo - low.elo) / double(high.elo - low.elo);
    return low.nodes * std::pow(high.nodes / low.nodes, t);
}

// The temperature of the choice falls from this at MinElo to 0 at MaxElo, with the square of
// the distance to the top (f below is the level's place in MinElo..MaxElo, 0 to 1): the strong
// levels choose the best line nearly always.
constexpr double MaxTemperature = 50;
// A line worse than the best by more than this many temperatures is never chosen: a level
// misjudges, it does not give material away at random.
constexpr double WindowTemperatures = 3;
// The lines searched while there is a choice to make.
constexpr int ChoiceLines = 4;

} // namespace

StrengthPlan PlanStrength(int elo) {
    elo = std::clamp(elo, MinElo, MaxElo);
    const double f = double(elo - MinElo) / double(MaxElo - MinElo);
    StrengthPlan plan;
    plan.nodes = std::int64_t(BudgetNodes(elo));
    plan.temperature = std::int32_t(MaxTemperature * (1 - f) * (1 - f));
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
