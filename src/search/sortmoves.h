// sortmoves: move ordering and the killer and history memories of quiet moves.
// Owns Killers (two per ply 1..50) and the HistoryCuts/HistoryTries counters indexed by
// destination square and moving piece. Both live for one search (or one self-test run).
#pragma once

#include <cstdint>

#include "board/board.h"

namespace kestrelon {

struct KillerPair {
    Move first = 0;
    Move second = 0;
};

inline KillerPair Killers[51];         // plies 1..50
inline std::int32_t HistoryCuts[1537]; // entries 1..1536
inline std::int32_t HistoryTries[1537];

// Empties the killers and sets every history entry to 1.
void ClearKillersAndHistory();

} // namespace kestrelon
