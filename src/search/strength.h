// strength: the strength limit (UCI_LimitStrength with UCI_Elo), as a plan for one search and
// the choice of the move to play among the best lines found.
// Owns the Elo range and the curve that turns a level into a node budget, a number of lines to
// search and a temperature; and PickLine, which draws one of the lines with a probability that
// falls with how much worse than the best it scores. Pure functions of their inputs (the draw
// takes its random number from the caller); the driver applies them.
#pragma once

#include <cstdint>

#include "search/think.h"

namespace kestrelon {

// The range of UCI_Elo, on the scale of Stockfish 15.1's own UCI_Elo (measured in games
// against it at 10+0.1, see the README): MinElo is the bottom of that scale, where this engine
// still plays natural chess; MaxElo is the engine's own full strength.
inline constexpr int MinElo = 1350;
inline constexpr int MaxElo = 1990;

// What a limited search does at one level.
struct StrengthPlan {
    std::int64_t nodes = 0;       // the node budget of the search
    int lines = 1;                // the best lines it finds, the candidates of the choice
    std::int32_t temperature = 0; // centipawns: a line this much worse is e times less likely
    std::int32_t window = 0;      // centipawns: a line worse than this is never chosen
};

// The plan for `elo` (clamped to MinElo..MaxElo).
StrengthPlan PlanStrength(int elo);

// Draws the line to play from lines[0..count-1] (best first): line i with a weight of
// exp(-(best - score_i) / temperature), lines beyond the window left out; `random` is a uniform
// draw in 0..65535. Returns the index; 0 when count is 1 or the temperature is 0.
int PickLine(const RootLine* lines, int count, const StrengthPlan& plan, std::uint32_t random);

} // namespace kestrelon
