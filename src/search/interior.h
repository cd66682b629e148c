// interior: the interior alpha-beta search, from the root's children down to the horizon.
// Owns Search and its node (repetition, table probe and cut, null move with verification,
// internal deepening, the move stages, extensions, futility and history pruning, late-move
// reductions, the child searches, the killer and history updates and the store), the speed
// devices that stand beside it (devices.h), and the line of a node, which the root shares. Hands the horizon
// to the quiescence search.
#pragma once

#include <algorithm>
#include <cstdint>

#include "board/board.h"
#include "search/rules.h"
#include "search/think.h"

namespace kestrelon {

// True when the position at ply has occurred twice before in the line or the game.
bool IsRepetition(std::uint8_t ply);

// Interior alpha-beta search of the position at ply to `depth`; fills pv when a move raised alpha.
// `nullFreeLine` is 0 in the subtree of a null move (and of its verification search), where no
// node tries another null move or asks whether its position repeats; the root passes 1.
std::int32_t Search(std::int32_t alpha, std::int32_t beta, std::uint8_t depth, std::uint8_t ply,
                    std::uint8_t nullFreeLine, PrincipalVariation& pv);

// Appends m to a child's line: the result is the line of the node that played m.
inline void ExtendLine(PrincipalVariation& pv, const PrincipalVariation& line, Move m) {
    const std::int32_t count = std::min<std::int32_t>(line.count, MaxSearchPly - 1);
    for (std::int32_t k = 1; k <= count; ++k) pv.moves[k] = line.moves[k + line.count - count];
    pv.count = count + 1;
    pv.moves[pv.count] = m;
}

} // namespace kestrelon
