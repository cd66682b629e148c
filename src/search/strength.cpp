#include "search/strength.h"

#include <algorithm>
#include <cmath>

namespace kestrelon {

namespace {

// The curve, from the weakest level (f = 0) to full strength (f = 1), f being the level's place
// in MinElo..MaxElo. The node budget grows geometrically: each step of the scale doubles it the
// same number of times, as each doubling of the search is worth about the same strength.
constexpr double MinNodes = 1500;    // at MinElo: a search of two or three plies
constexpr double MaxNodes = 4000000; // at MaxElo: more than a move of a 10+0.1 game takes
// The temperature of the choice falls from this at MinElo to 0 at MaxElo, with the square
// of the distance to the top: the strong levels choose the best line nearly always.
constexpr double MaxTemperature = 80;
// A line worse than the best by more than this many temperatures is never chosen: a level
// misjudges, it does not give material away at random.
constexpr double WindowTemperatures = 3;
// The lines searched while there is a choice to make.
constexpr int ChoiceLines = 4;

} // namespace

StrengthPlan PlanStrength(int elo) {
    const double f = double(std::clamp(elo, MinElo, MaxElo) - MinElo) / double(MaxElo - MinElo);
    StrengthPlan plan;
    plan.nodes = std::int64_t(MinNodes * std::pow(MaxNodes / MinNodes, f));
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
