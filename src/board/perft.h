// perft: counts the leaves of the legal move tree, cross-checking the capture generator against
// the full one at every node. The commands that drive it (`test`, `go perft`) live in the shell.
#pragma once

#include <cstdint>

#include "board/board.h"

namespace kestrelon {

// The deepest perft the move lists allow: a run to depth d uses the segments of plies 0..d.
inline constexpr int DeepestPerft = MoveListPlies - 1;

// Leaves counted since the last reset (the self-test resets it before every depth).
inline std::int64_t PerftNodes = 0;

// Adds the number of legal move sequences of length `depth` (at least 1) from the position at
// `ply` to PerftNodes, reporting every node whose capture list disagrees with its full list.
void Perft(std::uint8_t depth, std::uint8_t ply);
// The Board as eight lines of piece letters, rank 8 first.
void PrintBoard();

} // namespace kestrelon
