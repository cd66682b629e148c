// quiesce: the quiescence search below the horizon.
// Owns Quiesce: stand pat, then captures and promotions in a null window with delta pruning,
// and every evasion in check. Reads the board and the evaluation; leaves the history, the
// killers and the transposition table alone.
#pragma once

#include <cstdint>

namespace kestrelon {

// Quiescence search: stand pat, then captures and promotions (every move when in check).
std::int32_t Quiesce(std::int32_t alpha, std::int32_t beta, std::uint8_t ply);

} // namespace kestrelon
