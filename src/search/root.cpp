#include "search/think.h"

#include <algorithm>
#include <array>
#include <limits>

#include "base/random.h"
#include "base/util.h"
#include "board/attack.h"
#include "board/genmoves.h"
#include "board/movemake.h"
#include "hash/hash.h"
#include "search/clock.h"
#include "search/info.h"
#include "search/interior.h"
#include "search/sortmoves.h"

namespace kestrelon {

// ---- Root search ----

std::int32_t RootSearch(std::uint8_t depth, std::uint8_t ply, PrincipalVariation& pv, int first) {
    ++NodeCount; // the root runs no poll
    PlyState& st = PlyStack[ply];
    std::int32_t alpha = -ScoreInfinity;
    int legal = 0;
    Move bestMove = 0;
    st.bound = BoundUpper;
    const std::uint8_t child = std::uint8_t(ply + 1);
    PrincipalVariation line;

    // A later line of a several-line search: the root's table entry is line 1's, and the lines
    // report themselves at the end of the iteration.
    const bool laterLine = first > 1;
    const bool reportBest = SearchReports && SearchedLines == 1;
    const int n = st.moveCount;
    for (int i = first; i <= n; ++i) {
        const Move m = MoveList[MoveBase(ply) + RootOrder[i]];
        if (!MakeSearchMove(m, ply)) {
            RootScore[i] = -ScoreInfinity;
            continue;
        }
        ++legal;
        if (NodesPerSecond != 0 && SearchReports) SendCurrentMove(depth, first - 1 + legal, m);

        // Extensions add up at the root: a recapture of the game's last capture, a promotion, a
        // check.
        const bool childInCheck = GivesCheck(m, ply);
        PlyStack[child].inCheck = childInCheck;
        int newDepth = depth - 1;
        if (IsRecapture(PlyStack[0].lastMove, m)) ++newDepth;
        if (MovePromotion(m)) ++newDepth;
        if (childInCheck) ++newDepth;

        std::int32_t score;
        line.count = 0;
        if (legal == 1) {
            score = -Search(-ScoreInfinity, -alpha, std::uint8_t(newDepth), child, 1, line);
        } else {
            score = -Search(-alpha - 1, -alpha, std::uint8_t(newDepth), child, 1, line);
            if (score > alpha) {
                line.count = 0;
                score = -Search(-ScoreInfinity, -alpha, std::uint8_t(newDepth), child, 1, line);
            }
        }
        UnmakeMove(m, ply);
        if (StopFlag.load(std::memory_order_relaxed)) return alpha;

        RootScore[i] = score;
        if (score > alpha) {
            st.bound = BoundExact;
            bestMove = m;
            alpha = score;
            ExtendLine(pv, line, m);
            if (reportBest) SendBestLine(depth, SearchedNodes(), score, pv);
        }
    }
    if (legal == 0) alpha = st.inCheck ? ply - MateScore : 0;
    if (!laterLine) StoreHash(depth, ply, alpha, bestMove);
    return alpha;
}

void StorePrincipalVariation(std::int32_t score, std::uint8_t depth, const PrincipalVariation& line) {
    if (IsMateScore(score)) return;
    std::int32_t d = depth, s = score;
    int made = 0;
    for (std::int32_t k = line.count; k >= 1; --k) {
        const std::uint8_t q = std::uint8_t(line.count - k);
        StorePrincipalVariationEntry(PlyStack[q].key, std::uint8_t(d), s, line.moves[k]);
        if (d > 0) --d;
        s = -s;
        if (!MakeMove(line.moves[k], q)) break;
        ++made;
    }
    // Take the moves back, deepest first.
    for (int k = line.count - made + 1; k <= line.count; ++k)
        UnmakeMove(line.moves[k], std::uint8_t(line.count - k));
}

// ---- The root list ----

int PrepareRootMoves(const GoParameters& go, std::uint32_t* helperSeed) {
    GenerateMoves(0);
    const int generated = PlyStack[0].moveCount;
    bool legal[MovesPerPly + 1] = {};
    bool allowed[MovesPerPly + 1] = {};
    int legalCount = 0, allowedCount = 0;
    for (int i = 1; i <= generated; ++i) {
        const Move m = MoveList[MoveBase(0) + i];
        if (!MakeMove(m, 0)) continue;
        UnmakeMove(m, 0);
        legal[i] = true;
        ++legalCount;
        for (int j = 0; j < go.searchMoveCount; ++j) {
            if ((m & 0xFF00FFFFu) == go.searchMoves[j]) {
                allowed[i] = true;
                ++allowedCount;
                break;
            }
        }
    }
    const bool restrict = allowedCount > 0;
    int count = 0;
    for (int i = 1; i <= generated; ++i) {
        RootOrder[i] = i;
        RootScore[i] = -1000;
        if (restrict ? allowed[i] : legal[i]) {
            if (helperSeed) {
                *helperSeed = *helperSeed * 1664525u + 1013904223u;
                RootScore[i] = std::int32_t((std::uint64_t(*helperSeed) * 1001) >> 32);
            } else {
                RootScore[i] = std::int32_t(RandomBelow(1001));
            }
            ++count;
        }
    }
    SortRootMoves();
    ClearKillersAndHistory();
    PlyStack[0].moveCount = count;
    PlyStack[0].inCheck = IsSquareAttacked(PlyStack[0].side, 0, NoSquare);
    return count;
}

// ---- The helpers ----

bool HelperSearchesDepth(int helper, int depth) {
    // Helper h follows pattern (h - 1) mod 20: it searches `span` iterations in a row and skips
    // the next `span`, shifted by `phase`. Within each span size the phases cover every shift,
    // so whatever the depth, half the helpers of a size are one span ahead of the other half.
    // clang-format off
    static constexpr std::array<int, 20> Span  = {1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4};
    static constexpr std::array<int, 20> Phase = {0, 1, 0, 1, 2, 3, 0, 1, 2, 3, 4, 5, 0, 1, 2, 3, 4, 5, 6, 7};
    // clang-format on
    const int pattern = (helper - 1) % 20;
    return (depth + Phase[pattern]) / Span[pattern] % 2 == 0;
}

namespace {

// Offers a helper's completed iteration as the deepest one.
void PublishHelperLine(int depth, std::int32_t score, const PrincipalVariation& line) {
    if (line.count == 0) return;
    std::lock_guard guard(DeepestHelperLine.lock);
    if (depth <= DeepestHelperLine.depth.load(std::memory_order_relaxed)) return;
    DeepestHelperLine.score = score;
    DeepestHelperLine.count = line.count;
    std::copy_n(line.moves + 1, line.count, DeepestHelperLine.moves + 1);
    DeepestHelperLine.depth.store(depth, std::memory_order_relaxed);
}

} // namespace

void HelperSearch(int helper, const GoParameters& go) {
    // As the main thread's driver, without the clock, the limits and the lines: the helper's
    // own root order, and its own pattern of iterations up to the depth of `go`, each completed
    // one offered as the deepest. StopFlag ends it.
    NodeCount = 0;
    NodesPerSecond = 0;
    NodeLimit = std::numeric_limits<std::int64_t>::max();
    std::uint32_t seed = 0x9E3779B9u * std::uint32_t(helper);
    const int rootMoves = PrepareRootMoves(go, &seed);
    const int last = go.depth > 0 ? std::min<int>(go.depth, MaxIterations) : MaxIterations;
    for (int d = 1; d <= last && rootMoves > 0; ++d) {
        // An iteration the main thread has completed already is not searched again. The line
        // found stays out of the table: its exact entries would overwrite whatever deeper
        // entries the main thread holds along its own line.
        d = std::max(d, MainThreadDepth.load(std::memory_order_relaxed) + 1);
        if (d > last) break;
        // The last depth of `go depth` is every helper's: one that skipped it would sit idle.
        if (d < last && !HelperSearchesDepth(helper, d)) continue;
        SortRootMoves();
        PrincipalVariation line;
        const std::int32_t score = RootSearch(std::uint8_t(d), 0, line, 1);
        if (StopFlag.load()) break;
        PublishHelperLine(d, score, line);
        if (IsMateScore(score)) break;
    }
}

void RunHelper(int helper, const GamePosition& root, const PawnTableUse& pawns, const GoParameters& go) {
    SearchThreadIndex = helper;
    SearchReports = false;
    UsePawnTable(pawns);
    LoadGamePosition(root);
    HelperSearch(helper, go);
    HelperNodes[helper].nodes.store(NodeCount, std::memory_order_relaxed);
}

std::int64_t SearchIterationsForTest(const GamePosition& root, const PawnTableUse& pawns, int depth,
                                     Move& best) {
    const bool reports = SearchReports;
    SearchReports = false;
    UsePawnTable(pawns);
    LoadGamePosition(root);
    NodeCount = 0;
    NodeLimit = std::numeric_limits<std::int64_t>::max();
    std::uint32_t seed = 1;
    GoParameters go;
    const int rootMoves = PrepareRootMoves(go, &seed);
    best = 0;
    for (int d = 1; d <= depth && rootMoves > 0; ++d) {
        SortRootMoves();
        PrincipalVariation line;
        RootSearch(std::uint8_t(d), 0, line, 1);
        best = line.count > 0 ? line.moves[line.count] : 0;
    }
    SearchReports = reports;
    return NodeCount;
}

} // namespace kestrelon
