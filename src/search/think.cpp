#include "search/think.h"

#include <algorithm>
#include <atomic>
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
#include "search/strength.h"
#include "search/threads.h"

namespace kestrelon {

namespace {

// Iterations before the single-move and soft-time rules may end the search.
constexpr int MinimumIterations = 6;

} // namespace

// ---- Control ----

void ResetGoParams() {
    GoParams.depth = 0;
    GoParams.movetime = 0;
    GoParams.wtime = GoParams.btime = 0;
    GoParams.winc = GoParams.binc = 0;
    GoParams.infinite = 0;
    GoParams.movestogo = 0;
    GoParams.nodes = 0;
    GoParams.ponder = false;
    GoParams.clockGiven = false;
    GoParams.movetimeGiven = false;
    GoParams.searchMoveCount = 0;
    GoParams.limitElo = 0;
}

// ---- Driver ----

namespace {

// Moves the root move that leads a line just found to `position` of the root list, the moves
// between keeping their order: the next line's search starts behind it.
void BringToPosition(int position, Move m) {
    for (int j = position; j <= PlyStack[0].moveCount; ++j) {
        if (MoveList[MoveBase(0) + RootOrder[j]] != m) continue;
        const std::int32_t order = RootOrder[j], score = RootScore[j];
        for (int k = j; k > position; --k) {
            RootOrder[k] = RootOrder[k - 1];
            RootScore[k] = RootScore[k - 1];
        }
        RootOrder[position] = order;
        RootScore[position] = score;
        return;
    }
}

// One iteration to `depth` that finds the best `lines` lines: line 1 over every root move, line
// i over the moves that lead none of lines 1..i-1, each with a window of its own. Fills found
// with the lines completed, best first, and returns how many; when `stop` ended line 1 after at
// least one move was completed, that interrupted line is returned as the only one.
int SearchIteration(std::uint8_t depth, int lines, RootLine* found) {
    int count = 0;
    for (int p = 1; p <= lines; ++p) {
        PrincipalVariation line;
        const std::int32_t score = RootSearch(depth, 0, line, p);
        if (StopFlag.load()) {
            // An interrupted line 1 counts once its first root move was completed.
            if (p == 1 && score != -ScoreInfinity) found[count++] = {line, score};
            break;
        }
        found[count++] = {line, score};
        if (p < lines) BringToPosition(p, line.moves[line.count]);
    }
    // Each line had its own window, so a later line may have come out above an earlier one:
    // best first (a stable insertion sort; the root list sorts itself by the same scores).
    for (int i = 1; i < count; ++i) {
        const RootLine held = found[i];
        int j = i;
        for (; j > 0 && found[j - 1].score < held.score; --j) found[j] = found[j - 1];
        found[j] = held;
    }
    return count;
}

// The lines of one iteration, best first: numbered when the MultiPV option asks for several,
// else the single line as the root search writes it.
void ReportLines(std::uint8_t depth, const RootLine* found, int count) {
    for (int i = 0; i < count; ++i) {
        if (MultiPV > 1)
            SendNumberedLine(depth, i + 1, SearchedNodes(), found[i].score, found[i].line);
        else
            SendBestLine(depth, SearchedNodes(), found[i].score, found[i].line);
    }
}

// Sleeps until `stop`, or `ponderhit` for a ponder search: a bestmove before that would break
// the protocol of `go infinite` and `go ponder`. A search its own limits ended waits too.
void WaitForRelease(const GoParameters& go) {
    while (!StopCommand.load() && (go.ponder.load() || go.infinite))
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
    const TimeLimits limits = AllocateTime(go, side, MoveOverhead);
    HardTimeLimit = limits.hard;
    const std::int32_t softLimit = limits.soft;
    NodeCount = 0;
    NodesPerSecond = 0;
    NodeLimit = go.nodes > 0 ? go.nodes : std::numeric_limits<std::int64_t>::max();
    SearchResult result;

    // Step 2: the root moves, in a random first order.
    const int rootMoves = PrepareRootMoves(go);

    // The strength limit: a node budget, and lines to choose the move from (more than MultiPV
    // asks for, perhaps, but only those are reported). With fewer root moves than lines, each
    // move is a line.
    const bool limited = go.limitElo > 0;
    const StrengthPlan plan = limited ? PlanStrength(go.limitElo) : StrengthPlan{};
    if (limited) NodeLimit = std::min(NodeLimit, plan.nodes);
    SearchedLines = std::clamp(std::max(MultiPV, plan.lines), 1, std::max(rootMoves, 1));
    const int reportedLines = std::min(MultiPV, SearchedLines);
    // The lines of the last iteration that completed all of them: the strength limit's choice.
    RootLine choice[MaxMultiPV];
    int choiceCount = 0;

    // Step 3: the helper threads, if any, start on the same root (under the strength limit its
    // node budget counts their nodes too).
    MainThreadDepth.store(0, std::memory_order_relaxed);
    DeepestHelperLine.depth.store(0, std::memory_order_relaxed);
    const bool takesHelperLines = !limited && SearchedLines == 1;
    HelperDepthGoal = takesHelperLines ? go.depth : 0;
    if (rootMoves > 0) StartHelpers(go);

    PrincipalVariation best;
    if (rootMoves == 0) {
        // Checkmate or stalemate: nothing to play.
        result.score = PlyStack[0].inCheck ? -MateScore : 0;
        if (SearchReports) SendNoLegalMove(PlyStack[0].inCheck);
    } else {
        // Step 4: iterative deepening: one root search per depth and line, the root moves
        // ordered by the scores of the iteration before.
        RootLine found[MaxMultiPV];
        for (int d = 1; d <= MaxIterations; ++d) {
            SortRootMoves();
            const int count = SearchIteration(std::uint8_t(d), SearchedLines, found);
            // 4.1: the lines found become the result (an interrupted iteration counts once the
            // first root move of line 1 was completed); the first line decides the move to
            // play and the stop rules.
            if (count > 0) {
                best = found[0].line;
                result.score = found[0].score;
                result.depth = d;
                result.lineCount = count;
                std::copy_n(found, count, result.lines);
                if (SearchedLines > 1 && SearchReports)
                    ReportLines(std::uint8_t(d), found, std::min(count, reportedLines));
            }
            if (limited && count == SearchedLines) {
                choiceCount = count;
                std::copy_n(found, count, choice);
            }
            if (StopFlag.load() || count == 0) break;
            // 4.2: a completed iteration: its lines go into the table, line 1 last so that the
            // root's entry is its own.
            for (int i = count - 1; i >= 0; --i)
                StorePrincipalVariation(found[i].score, std::uint8_t(d), found[i].line);
            MainThreadDepth.store(d, std::memory_order_relaxed);
            const std::int32_t ms = ElapsedMs();
            const std::int32_t score = found[0].score;

            // 4.3: the rules that end the search after an iteration.
            if (IsMateScore(score)) break;        // a mate for either side
            if (go.depth && d >= go.depth) break; // the depth limit
            const bool pondering = go.ponder.load();
            if (d >= MinimumIterations && !pondering) {
                if (rootMoves == 1) break; // nothing to choose
                // Half the soft limit used; one of 0 or less always is.
                if (limits.hasSoft && HardTimeLimit > 0 && (softLimit <= 0 || double(ms) > softLimit / 2.0))
                    break;
            }
        }
    }

    // Step 5: no bestmove before `stop` or `ponderhit` where the protocol forbids it.
    WaitForRelease(go);

    // Step 6: the best move and the move to ponder, from the last counted iteration, or a
    // helper's deeper completed one (in a search of one line at full strength, written out as
    // the last line); under the strength limit from the line drawn among the last complete
    // iteration's lines (a worse line less often).
    if (limited && choiceCount > 0)
        best = choice[PickLine(choice, choiceCount, plan, RandomBelow(65536))].line;
    if (takesHelperLines && HelperCount > 0) {
        std::lock_guard guard(DeepestHelperLine.lock);
        const int depth = DeepestHelperLine.depth.load(std::memory_order_relaxed);
        if (depth > MainThreadDepth.load(std::memory_order_relaxed)) {
            best.count = DeepestHelperLine.count;
            std::copy_n(DeepestHelperLine.moves + 1, best.count, best.moves + 1);
            result.score = DeepestHelperLine.score;
            result.depth = depth;
            result.lineCount = 1;
            result.lines[0] = {best, result.score};
            if (SearchReports) SendBestLine(depth, SearchedNodes(), result.score, best);
        }
    }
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
    // The limits and the ponder flag belong to this search only.
    NodeLimit = std::numeric_limits<std::int64_t>::max();
    HelperDepthGoal = 0;
    PonderFlag = &GoParams.ponder;
    if (!PonderOption.load()) ponderMove = 0;
    // Step 7: the helpers are told to stop, and the bestmove line goes out. The search counts
    // as over before it is out: a command the GUI sends once it has read the line must not find
    // the search still running (the command thread waits for this thread, and so for the line
    // to be written and the board to be left alone, and for the helpers to have left the
    // table).
    StopHelpers();
    SearchActive = false;
    if (SearchReports) SendBestMove(bestMove, ponderMove);
    WaitForHelpers();
    return result;
}

} // namespace kestrelon
