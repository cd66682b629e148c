#include "search/think.h"

#include <algorithm>
#include <limits>
#include <thread>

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

namespace {

// Iterations before the single-move and soft-time rules may end the search.
constexpr int MinimumIterations = 6;
constexpr int MaxIterations = 50;

inline bool IsMate(std::int32_t score) { return score > MateBound || score < -MateBound; }

} // namespace

// ---- Control ----

void ResetGoParams() {
    GoParams.depth = 0;
    GoParams.movetime = 0;
    GoParams.wtime = GoParams.btime = 0;
    GoParams.winc = GoParams.binc = 0;
    GoParams.mate = 0;
    GoParams.infinite = 0;
    GoParams.movestogo = 0;
    GoParams.nodes = 0;
    GoParams.ponder = false;
    GoParams.clockGiven = false;
    GoParams.movetimeGiven = false;
    GoParams.searchMoveCount = 0;
}

// ---- Root search ----

std::int32_t RootSearch(std::uint8_t depth, std::uint8_t ply, PrincipalVariation& pv) {
    ++NodeCount; // the root runs no poll
    PlyState& st = PlyStack[ply];
    std::int32_t alpha = -ScoreInfinity;
    int legal = 0;
    Move bestMove = 0;
    st.bound = BoundUpper;
    const std::uint8_t child = std::uint8_t(ply + 1);
    PrincipalVariation line;

    const int n = st.moveCount;
    for (int i = 1; i <= n; ++i) {
        const Move m = MoveList[MoveBase(ply) + RootOrder[i]];
        if (!MakeSearchMove(m, ply)) {
            RootScore[i] = -ScoreInfinity;
            continue;
        }
        ++legal;
        if (NodesPerSecond != 0 && SearchReports) SendCurrentMove(depth, legal, m);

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
            if (SearchReports) SendBestLine(depth, NodeCount, score, pv);
        }
    }
    if (legal == 0) alpha = st.inCheck ? ply - MateScore : 0;
    StoreHash(depth, ply, alpha, bestMove);
    return alpha;
}

void StorePrincipalVariation(std::int32_t score, std::uint8_t depth, const PrincipalVariation& line) {
    if (IsMate(score)) return;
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

// ---- Driver ----

namespace {

// Lists the legal root moves (those `searchmoves` allows, when it names any) in a random first
// order and reduces ply 0's count to them. Returns how many there are.
int PrepareRootMoves(const GoParameters& go) {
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
            RootScore[i] = std::int32_t(RandomBelow(1001));
            ++count;
        }
    }
    SortRootMoves();
    ClearKillersAndHistory();
    PlyStack[0].moveCount = count;
    return count;
}

// Sleeps until `stop`, or `ponderhit` for a ponder search: a bestmove before that would break
// the protocol of `go infinite` and `go ponder`.
void WaitForRelease(const GoParameters& go) {
    while (!StopFlag.load() && (go.ponder.load() || go.infinite))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

} // namespace

SearchResult SearchThread(const GoParameters& go) {
    // Step 1: the clock, the time and node limits, the counters.
    StartClock();
    HardTimeLimit = -1;
    PonderFlag = &go.ponder;
    ++HashGeneration;
    const int side = PlyStack[0].side;
    const TimeLimits limits = AllocateTime(go, side);
    HardTimeLimit = limits.hard;
    const std::int32_t softLimit = limits.soft;
    NodeCount = 0;
    NodesPerSecond = 0;
    NodeLimit = go.nodes > 0 ? go.nodes : std::numeric_limits<std::int64_t>::max();
    SearchResult result;

    // Step 2: the root moves, in a random first order.
    const int rootMoves = PrepareRootMoves(go);
    PlyStack[0].inCheck = IsSquareAttacked(PlyStack[0].side, 0, NoSquare);

    PrincipalVariation best;
    if (rootMoves == 0) {
        // Step 3: checkmate or stalemate: nothing to play.
        result.score = PlyStack[0].inCheck ? -MateScore : 0;
        if (SearchReports) SendNoLegalMove(PlyStack[0].inCheck);
    } else {
        // Step 4: iterative deepening: one root search per depth, the root moves ordered by
        // the scores of the iteration before.
        PrincipalVariation line;
        for (int d = 1; d <= MaxIterations; ++d) {
            SortRootMoves();
            line.count = 0;
            const std::int32_t score = RootSearch(std::uint8_t(d), 0, line);
            if (StopFlag.load()) {
                // 4.1: an interrupted iteration counts once its first root move was completed.
                if (score != -ScoreInfinity) {
                    best = line;
                    result.score = score;
                    result.depth = d;
                }
                break;
            }
            // 4.2: a completed iteration: its line goes into the table and becomes the result.
            StorePrincipalVariation(score, std::uint8_t(d), line);
            const std::int32_t ms = ElapsedMs();
            best = line;
            result.score = score;
            result.depth = d;

            // 4.3: the rules that end the search after an iteration.
            if (IsMate(score)) break;             // a mate for either side
            if (go.depth && d >= go.depth) break; // the depth limit
            const bool pondering = go.ponder.load();
            if (d >= MinimumIterations && !pondering) {
                if (rootMoves == 1) break; // nothing to choose
                if (double(ms) > softLimit / 2.0 && HardTimeLimit > 0 && softLimit != 0) break;
            }
        }
    }

    // Step 5: no bestmove before `stop` or `ponderhit` where the protocol forbids it.
    WaitForRelease(go);

    // Step 6: the best move and the move to ponder, from the last counted iteration.
    Move bestMove = 0;
    Move ponderMove = 0;
    if (best.count > 0) {
        bestMove = best.moves[best.count];
        if (best.count >= 2) ponderMove = best.moves[best.count - 1];
    } else if (rootMoves > 0) {
        bestMove = MoveList[MoveBase(0) + RootOrder[1]]; // stopped before any move was searched
    }
    result.line = best;
    result.bestMove = bestMove;
    // The limit and the ponder flag belong to this search only.
    NodeLimit = std::numeric_limits<std::int64_t>::max();
    PonderFlag = &GoParams.ponder;
    if (!PonderOption.load()) ponderMove = 0;
    // Step 7: the bestmove line. The search counts as over before it is out: a command the GUI
    // sends once it has read the line must not find the search still running (the command
    // thread joins this thread, so it waits for the line to be written and the board to be
    // left alone).
    SearchActive = false;
    if (SearchReports) SendBestMove(bestMove, ponderMove);
    return result;
}

} // namespace kestrelon
