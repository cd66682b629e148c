#include "search/sortmoves.h"

#include <algorithm>
#include <cassert>
#include <utility>
// The score loop compares four moves at a time with SSE2 where the target has it (every
// x86-64 does); elsewhere, or built with KESTRELON_NO_SIMD, one at a time.
#if defined(__SSE2__) && !defined(KESTRELON_NO_SIMD)
#define KESTRELON_SSE2_PICKER 1
#include <emmintrin.h>
#else
#define KESTRELON_SSE2_PICKER 0
#endif
// The full sort and the picks compare eight keys an instruction where the processor has AVX2,
// found out at run time: the build itself asks for no more than SSE2.
#if KESTRELON_SSE2_PICKER && defined(__x86_64__) && defined(__GNUC__)
#define KESTRELON_AVX2_PICKER 1
#include <immintrin.h>
#else
#define KESTRELON_AVX2_PICKER 0
#endif

namespace kestrelon {

namespace {

// The ordering score of an index from its counters.
inline std::int32_t ScoreOfCounters(int h) { return HistoryCuts[h] * HistoryScale / HistoryTries[h]; }

// Writes down the score of index h before it changes, while a window is open.
inline void JournalScore(int h) {
    if (HistoryJournalFull) return;
    if (HistoryJournalCount < HistoryJournalSize) {
        HistoryJournal[HistoryJournalCount++] = {h, HistoryScore[h]};
        return;
    }
    HistoryJournalFull = true;
    std::copy(HistoryScore, HistoryScore + HistorySize + 1, HistoryAtFull);
}

// After a change of an index's counters: halves both once its tries reach the limit, rounding
// up, journals the index's old score while a window is open, and renews the score.
inline void AgeJournalAndRescore(int h) {
    if (HistoryTries[h] >= HistoryLimit) {
        HistoryCuts[h] = (HistoryCuts[h] + 1) / 2;
        HistoryTries[h] = (HistoryTries[h] + 1) / 2;
    }
    if (HistoryWindows) JournalScore(h);
    HistoryScore[h] = ScoreOfCounters(h);
}

} // namespace

void ClearKillersAndHistory() {
    for (auto& pair : Killers) pair = {};
    for (int i = 0; i <= HistorySize; ++i) {
        HistoryCuts[i] = HistoryTries[i] = 1;
        HistoryScore[i] = HistoryScale;
    }
    HistoryJournalCount = 0;
    HistoryWindows = 0;
    HistoryJournalFull = false;
}

int OpenHistoryWindow() {
    if (HistoryJournalFull) return -1;
    ++HistoryWindows;
    return HistoryJournalCount;
}

void CloseHistoryWindow() {
    assert(HistoryWindows > 0);
    if (--HistoryWindows == 0) {
        HistoryJournalCount = 0;
        HistoryJournalFull = false;
    }
}

void RewindHistory(int mark) {
    // Past a full journal, its copy is where the written-down changes lead back from.
    if (HistoryJournalFull) std::copy(HistoryAtFull, HistoryAtFull + HistorySize + 1, HistoryScore);
    for (int i = HistoryJournalCount - 1; i >= mark; --i)
        HistoryScore[HistoryJournal[i].index] = HistoryJournal[i].score;
}

void ReplayHistory(int mark) {
    if (HistoryJournalFull) {
        for (int h = 0; h <= HistorySize; ++h) HistoryScore[h] = ScoreOfCounters(h);
        return;
    }
    for (int i = mark; i < HistoryJournalCount; ++i)
        HistoryScore[HistoryJournal[i].index] = ScoreOfCounters(HistoryJournal[i].index);
}

void CopyHistory(std::uint8_t ply) {
    std::copy(HistoryScore, HistoryScore + HistorySize + 1, HistoryCopy[ply]);
}

void SwapHistoryCopy(std::uint8_t ply) {
    std::swap_ranges(HistoryScore, HistoryScore + HistorySize + 1, HistoryCopy[ply]);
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

void MovePicker::Open(std::uint8_t ply) {
    first = next = MoveBase(ply) + 1;
    last = MoveBase(ply) + PlyStack[ply].moveCount;
}

void MovePicker::Close() {
    MoveScore[last + 1] = SentinelScore;
    if (last - first < SmallList) SortSmall();
}

void MovePicker::Start(std::uint8_t ply) {
    Open(ply);
    // The bounds, the table move and the killers as locals: the key stores could alias them
    // and force a reload of each per move.
    const int begin = first, end = last;
    const Move hashMove = PlyStack[ply].hashMove;
    const KillerPair killers = Killers[ply <= KillerPlies ? ply : 0];
    // Key(score, k - begin) as one add: the two fields do not overlap, and the index field of
    // Key(0, k - begin) counts down as k rises.
    std::uint32_t tie = Key(0, 0);
    std::uint32_t best = 0;
    int k = begin;
#if KESTRELON_SSE2_PICKER
    // Four moves at a time: one compare of the group with each of the table move and the
    // killers says whether it holds any of them. Nearly no group does, and its moves then
    // skip those three tests. Every x86-64 has SSE2; elsewhere the loop below scores the
    // whole list, as it scores the last moves of a list here.
    const __m128i hashWide = _mm_set1_epi32(int(hashMove));
    const __m128i firstWide = _mm_set1_epi32(int(killers.first));
    const __m128i secondWide = _mm_set1_epi32(int(killers.second));
    for (; k + 3 <= end; k += 4) {
        const __m128i moves = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&MoveList[k]));
        const __m128i found =
            _mm_or_si128(_mm_cmpeq_epi32(moves, hashWide),
                         _mm_or_si128(_mm_cmpeq_epi32(moves, firstWide), _mm_cmpeq_epi32(moves, secondWide)));
        const bool special = _mm_movemask_epi8(found) != 0;
        for (int j = k; j < k + 4; ++j, --tie) {
            const Move m = MoveList[j];
            const std::int32_t score = special ? OrderingScore(m, hashMove, killers) : NoisyOrHistoryScore(m);
            const std::uint32_t key = tie + (std::uint32_t(score) << IndexBits);
            MoveKey[j] = key;
            best = std::max(best, key);
        }
    }
#endif
    for (; k <= end; ++k, --tie) {
        const std::uint32_t key =
            tie + (std::uint32_t(OrderingScore(MoveList[k], hashMove, killers)) << IndexBits);
        MoveKey[k] = key;
        best = std::max(best, key);
    }
    top = best;
    Close();
}

void MovePicker::StartCaptures(std::uint8_t ply) {
    Open(ply);
    // Most capture lists hold one move or none, already in order: only the score is written.
    if (last <= first) {
        if (last == first) {
            MoveOrder[first] = first;
            MoveScore[first] = NoisyScore(MoveList[first]);
        }
        MoveScore[last + 1] = SentinelScore;
        next = last + 1;
        top = 0;
        return;
    }
    const int begin = first, end = last;
    std::uint32_t tie = Key(0, 0);
    for (int k = begin; k <= end; ++k, --tie)
        MoveKey[k] = tie + (std::uint32_t(NoisyScore(MoveList[k])) << IndexBits);
    top = 0;
    Close();
}

void MovePicker::Unpack(int k, std::uint32_t key) {
    MoveOrder[k] = first + int(IndexMask - (key & IndexMask));
    MoveScore[k] = std::int32_t(key >> IndexBits) + SentinelScore;
}

[[gnu::always_inline]] inline void MovePicker::UnpackRun(int begin, int from, int end) {
    for (int i = from; i <= end; ++i) {
        MoveOrder[i] = begin + int(IndexMask - (MoveKey[i] & IndexMask));
        MoveScore[i] = std::int32_t(MoveKey[i] >> IndexBits) + SentinelScore;
    }
}

void MovePicker::SortSmall() {
    // Insertion sort from the back, cheaper than selection for a handful of moves: each key
    // sinks past the greater keys behind it, and the 0 behind the list ends the scan. The
    // bounds are locals, which the stores cannot alias.
    const int begin = first, end = last;
    MoveKey[end + 1] = 0;
    for (int i = end - 1; i >= begin; --i) {
        const std::uint32_t key = MoveKey[i];
        std::uint32_t* slot = &MoveKey[i];
        while (key < slot[1]) {
            slot[0] = slot[1];
            ++slot;
        }
        *slot = key;
    }
    UnpackRun(begin, begin, end);
    next = end + 1;
}

void MovePicker::SelectBest(int k) {
    // The greatest key: the highest score, and among equal scores the move generated first.
    const int begin = first, end = last;
    // For the first pick Start has found it already (StartCaptures leaves it to the scan).
    std::uint32_t best = k == begin ? top : 0;
    if (best == 0) {
        // Keys stay below 2^31, so the signed maximum is the same one (and SSE2 has a signed
        // compare, not an unsigned one).
        static_assert(Key(HashMoveScore, 0) < 1u << 31, "keys compare the same signed");
#if KESTRELON_AVX2_PICKER
        if (WideSort) {
            best = GreatestKeyWide(begin, end);
        } else
#endif
        {
            std::int32_t greatest = 0;
            for (int j = begin; j <= end; ++j) greatest = std::max(greatest, std::int32_t(MoveKey[j]));
            best = std::uint32_t(greatest);
        }
    }
    MoveKey[begin + int(IndexMask - (best & IndexMask))] = 0;
    Unpack(k, best);
    next = k + 1;
}

#if KESTRELON_AVX2_PICKER
// SortRest's counting sort with AVX2: sixteen keys a step, in two counts of eight lanes. The
// fifteen slots behind the list read 0 for the last step.
[[gnu::target("avx2")]] void MovePicker::SortRestWide(int begin, int end, int k) {
    for (int j = 1; j <= 15; ++j) MoveKey[end + j] = 0;
    for (int i = begin; i <= end; ++i) {
        const std::uint32_t key = MoveKey[i];
        if (key == 0) continue;
        const __m256i wide = _mm256_set1_epi32(int(key)); // keys stay below 2^31: a signed compare
        __m256i greater = _mm256_setzero_si256(), greaterToo = _mm256_setzero_si256();
        for (int j = begin; j <= end; j += 16) {
            const __m256i keys = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(&MoveKey[j]));
            const __m256i more = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(&MoveKey[j + 8]));
            greater = _mm256_add_epi32(_mm256_cmpgt_epi32(keys, wide), greater);
            greaterToo = _mm256_add_epi32(_mm256_cmpgt_epi32(more, wide), greaterToo);
        }
        greater = _mm256_add_epi32(greater, greaterToo);
        __m128i sum = _mm_add_epi32(_mm256_castsi256_si128(greater), _mm256_extracti128_si256(greater, 1));
        sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, 0x4E));
        sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, 0xB1));
        const int place = k - _mm_cvtsi128_si32(sum);
        MoveOrder[place] = begin + int(IndexMask - (key & IndexMask));
        MoveScore[place] = std::int32_t(key >> IndexBits) + SentinelScore;
    }
}

// SelectBest's scan with AVX2: eight keys a step, the last step loading only the keys that
// are still in the list (the slots behind it hold keys of earlier lists).
[[gnu::target("avx2")]] std::uint32_t MovePicker::GreatestKeyWide(int begin, int end) {
    __m256i greatest = _mm256_setzero_si256();
    int j = begin;
    for (; j + 7 <= end; j += 8)
        greatest =
            _mm256_max_epi32(greatest, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(&MoveKey[j])));
    const __m256i inList =
        _mm256_cmpgt_epi32(_mm256_set1_epi32(end - j + 1), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    greatest =
        _mm256_max_epi32(greatest, _mm256_maskload_epi32(reinterpret_cast<const int*>(&MoveKey[j]), inList));
    __m128i half = _mm_max_epi32(_mm256_castsi256_si128(greatest), _mm256_extracti128_si256(greatest, 1));
    half = _mm_max_epi32(half, _mm_shuffle_epi32(half, 0x4E));
    half = _mm_max_epi32(half, _mm_shuffle_epi32(half, 0xB1));
    return std::uint32_t(_mm_cvtsi128_si32(half));
}

bool ProcessorHasAvx2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}
#else
bool ProcessorHasAvx2() { return false; }
#endif

void MovePicker::SortRest(int k) {
    const int begin = first, end = last;
#if KESTRELON_AVX2_PICKER
    if (WideSort) {
        SortRestWide(begin, end, k);
        next = end + 1;
        return;
    }
#endif
#if KESTRELON_SSE2_PICKER
    // Each key not yet picked goes to position k plus the number of keys greater than it: the
    // keys differ (by their index field), and a picked key is 0, below every other. Counting
    // compares four keys at a time and never branches on them, where an insertion sort
    // mispredicts about once per key. Each step compares eight, into two counts the processor
    // can add to at once; the seven slots behind the list read 0 for the last step.
    for (int j = 1; j <= 7; ++j) MoveKey[end + j] = 0;
    for (int i = begin; i <= end; ++i) {
        const std::uint32_t key = MoveKey[i];
        if (key == 0) continue;
        const __m128i wide = _mm_set1_epi32(int(key)); // keys stay below 2^31: a signed compare
        // Each greater key adds -1 (all bits set) to its lane: the counts come out negated.
        __m128i greater = _mm_setzero_si128(), greaterToo = _mm_setzero_si128();
        for (int j = begin; j <= end; j += 8) {
            const __m128i keys = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&MoveKey[j]));
            const __m128i more = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&MoveKey[j + 4]));
            greater = _mm_add_epi32(_mm_cmpgt_epi32(keys, wide), greater);
            greaterToo = _mm_add_epi32(_mm_cmpgt_epi32(more, wide), greaterToo);
        }
        greater = _mm_add_epi32(greater, greaterToo);
        greater = _mm_add_epi32(greater, _mm_shuffle_epi32(greater, 0x4E));
        greater = _mm_add_epi32(greater, _mm_shuffle_epi32(greater, 0xB1));
        const int place = k - _mm_cvtsi128_si32(greater);
        MoveOrder[place] = begin + int(IndexMask - (key & IndexMask));
        MoveScore[place] = std::int32_t(key >> IndexBits) + SentinelScore;
    }
#else
    // Insertion sort from the back, skipping the picked keys: the sorted run grows down from
    // the end of the list, each key sinking past the greater keys behind it, and the 0 behind
    // the list ends the scan. The run ends at k, one slot per key not yet picked.
    MoveKey[end + 1] = 0;
    int run = end + 1; // the run's first position
    for (int i = end; i >= begin; --i) {
        const std::uint32_t key = MoveKey[i];
        if (key == 0) continue;
        std::uint32_t* slot = &MoveKey[--run];
        while (key < slot[1]) {
            slot[0] = slot[1];
            ++slot;
        }
        *slot = key;
    }
    UnpackRun(begin, k, end);
#endif
    next = end + 1;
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
    AgeJournalAndRescore(h);
}

void RecordTried(Move m) {
    if (IsNoisy(m)) return;
    const int h = HistoryIndex(m);
    ++HistoryTries[h];
    AgeJournalAndRescore(h);
}

} // namespace kestrelon
