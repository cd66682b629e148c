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

// The last iteration the main thread has completed, for its helpers.
std::atomic<int> MainThreadDepth{0};

// Iterations before the single-move and soft-time rules may end the search.
constexpr int MinimumIterations = 6;

inline bool IsMate(std::int32_t score) { return score > MateBound || score < -MateBound; }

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

// ---- Root search ----

namespace {
// How many lines the running search finds per iteration (MultiPV, at most the root moves).
thread_local int SearchedLines = 1;
} // namespace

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
// order and reduces ply 0's count to them. Returns how many there are. The order is drawn from
// the engine's generator, or for a helper from a generator of its own (`helperSeed`), which
// leaves the main thread's draws as they would be without helpers.
int PrepareRootMoves(const GoParameters& go, std::uint32_t* helperSeed = nullptr) {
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
    return count;
}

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
    PlyStack[0].inCheck = IsSquareAttacked(PlyStack[0].side, 0, NoSquare);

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
            if (IsMate(score)) break;             // a mate for either side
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

    // Step 6: the best move and the move to ponder, from the last counted iteration; under the
    // strength limit from the line drawn among the last complete iteration's lines (a worse
    // line less often).
    if (limited && choiceCount > 0)
        best = choice[PickLine(choice, choiceCount, plan, RandomBelow(65536))].line;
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

void HelperSearch(int helper, const GoParameters& go) {
    // As the main thread's driver, without the clock, the limits and the lines: the helper's
    // own root order, and its own pattern of iterations. StopFlag ends it.
    NodeCount = 0;
    NodesPerSecond = 0;
    NodeLimit = std::numeric_limits<std::int64_t>::max();
    std::uint32_t seed = 0x9E3779B9u * std::uint32_t(helper);
    const int rootMoves = PrepareRootMoves(go, &seed);
    PlyStack[0].inCheck = IsSquareAttacked(PlyStack[0].side, 0, NoSquare);
    for (int d = 1; d <= MaxIterations && rootMoves > 0; ++d) {
        // An iteration the main thread has completed already is not searched again. The line
        // found stays out of the table: its exact entries would overwrite whatever deeper
        // entries the main thread holds along its own line.
        d = std::max(d, MainThreadDepth.load(std::memory_order_relaxed) + 1);
        if (d > MaxIterations) break;
        if (!HelperSearchesDepth(helper, d)) continue;
        SortRootMoves();
        PrincipalVariation line;
        const std::int32_t score = RootSearch(std::uint8_t(d), 0, line, 1);
        if (StopFlag.load() || IsMate(score)) break;
    }
}

} // namespace kestrelon
