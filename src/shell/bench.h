// bench: the engine's signature. Searches a fixed set of positions to a fixed depth, each from
// a clean state, and prints one line per position and then "<nodes> nodes <nps> nps". The node
// total is the same on every run and machine for the same code, so a change that alters the
// search shows up as a new number; the speed is what testers compare between builds.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kestrelon {

// Depth of a bench without an argument: about 5 to 15 s on one core.
inline constexpr int DefaultBenchDepth = 8;
// Table size of every bench, whatever the Hash option says, so the signature does not depend on it.
inline constexpr std::int32_t BenchHashMb = 16;

// Runs the bench; `rest` may give the depth. Returns the node total. Afterwards the tables are
// sized to the Hash option and empty, and the game position is the start position.
std::int64_t RunBench(std::string_view rest);

} // namespace kestrelon
