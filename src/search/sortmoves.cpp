#include "search/sortmoves.h"

#include <algorithm>
#include <utility>

namespace kestrelon {

namespace {

// Halves both counters of an index once its tries reach the limit, rounding up.
inline void AgeHistory(int h) {
    if (HistoryTries[h] >= HistoryLimit) {
        HistoryCuts[h] = (HistoryCuts[h] + 1) / 2;
        HistoryTries[h] = (HistoryTries[h] + 1) / 2;
    }
}

} // namespace

void ClearKillersAndHistory() {
    for (auto& pair : Killers) pair = {};
    for (int i = 0; i <= HistorySize; ++i) HistoryCuts[i] = HistoryTries[i] = 1;
}

void OrderMoves(std::uint8_t ply) {
    const int first = MoveBase(ply) + 1;
    const int last = MoveBase(ply) + PlyStack[ply].moveCount;
    for (int k = first; k <= last; ++k) {
        MoveOrder[k] = k;
        MoveScore[k] = OrderingScore(MoveList[k], ply);
    }
    MoveScore[last + 1] = SentinelScore;
    // Insertion sort from the back: each key sinks past the higher scores behind it. Strictly
    // lower keys move, so equal scores keep their generation order; the sentinel ends the scan.
    for (int i = last - 1; i >= first; --i) {
        const std::int32_t order = MoveOrder[i];
        const std::int32_t score = MoveScore[i];
        int j = i;
        while (score < MoveScore[j + 1]) {
            MoveOrder[j] = MoveOrder[j + 1];
            MoveScore[j] = MoveScore[j + 1];
            ++j;
        }
        MoveOrder[j] = order;
        MoveScore[j] = score;
    }
}

void MovePicker::Start(std::uint8_t ply) {
    first = next = MoveBase(ply) + 1;
    last = MoveBase(ply) + PlyStack[ply].moveCount;
    sorted = false;
    for (int k = first; k <= last; ++k) {
        MoveOrder[k] = k;
        MoveScore[k] = OrderingScore(MoveList[k], ply);
    }
    MoveScore[last + 1] = SentinelScore;
}

void MovePicker::SelectBest(int k) {
    // The highest score, the lowest slot among equals: swaps cannot disturb the outcome.
    int best = k;
    for (int j = k + 1; j <= last; ++j) {
        if (MoveScore[j] > MoveScore[best] ||
            (MoveScore[j] == MoveScore[best] && MoveOrder[j] < MoveOrder[best]))
            best = j;
    }
    std::swap(MoveOrder[k], MoveOrder[best]);
    std::swap(MoveScore[k], MoveScore[best]);
    next = k + 1;
}

void MovePicker::SortRest(int k) {
    // One 64-bit key per move: the score above, the complement of the slot below, so that one
    // descending sort gives score order with equal scores in slot order.
    std::uint64_t keys[MovesPerPly];
    const int n = last - k + 1;
    for (int i = 0; i < n; ++i)
        keys[i] = std::uint64_t(std::uint32_t(MoveScore[k + i] - SentinelScore)) << 32 |
                  std::uint32_t(~std::uint32_t(MoveOrder[k + i]));
    std::sort(keys, keys + n, [](std::uint64_t a, std::uint64_t b) { return a > b; });
    for (int i = 0; i < n; ++i) {
        MoveScore[k + i] = std::int32_t(keys[i] >> 32) + SentinelScore;
        MoveOrder[k + i] = std::int32_t(~std::uint32_t(keys[i]));
    }
    sorted = true;
    next = last + 1;
}

void SortRootMoves() {
    const int n = PlyStack[0].moveCount;
    for (int i = 1; i < n; ++i) {
        for (int j = i + 1; j <= n; ++j) {
            if (RootScore[i] < RootScore[j]) {
                std::swap(RootOrder[i], RootOrder[j]);
                std::swap(RootScore[i], RootScore[j]);
            }
        }
    }
}

void UpdateKillers(Move m, std::uint8_t ply) {
    if (IsNoisy(m) || ply == 0 || ply > KillerPlies) return;
    KillerPair& killers = Killers[ply];
    if (m == killers.first) return;
    killers.second = killers.first;
    killers.first = m;
}

void RecordCutoff(Move m) {
    if (IsNoisy(m)) return;
    const int h = HistoryIndex(m);
    ++HistoryCuts[h];
    ++HistoryTries[h];
    AgeHistory(h);
}

void RecordTried(Move m) {
    if (IsNoisy(m)) return;
    const int h = HistoryIndex(m);
    ++HistoryTries[h];
    AgeHistory(h);
}

} // namespace kestrelon
