#include "search/sortmoves.h"

namespace kestrelon {

void ClearKillersAndHistory() {
    for (auto& pair : Killers) pair = {};
    for (int i = 0; i <= 1536; ++i) HistoryCuts[i] = HistoryTries[i] = 1;
}

} // namespace kestrelon
