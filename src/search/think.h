// think: the search as the command thread sees it, its root search and its driver (the root
// search, the root list and the helpers' search in root.cpp, the driver in think.cpp).
// Owns GoParams (the last `go`), the flags shared with the command thread (StopFlag, ponder,
// SearchActive), and the walk from `go` to `bestmove`: the driver (time limits, root move
// list, iterative deepening, the bestmove line) and the root search with its `info` lines, and
// the helpers' driver. The interior search (interior.h) with its rules (rules.h) and speed
// devices (devices.h), the quiescence search (quiesce.h), the clock and poll (clock.h) and the
// protocol text (info.h) stand below it; the threads that run it are threads.h's. Each search
// thread works on a board, records, lists, killers, history and pawn table of its own (the main
// thread on the main build's, each helper on its thread-local copy in the helper build, see
// base/threadstate.h), and all of them on the shared transposition table; the command thread
// only sets the atomic flags while a search runs. The search allocates nothing; its one lock is
// taken once per iteration a helper completes, to offer its line (DeepestHelperLine).
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "base/util.h"
#include "board/board.h"
#include "hash/hash.h"

namespace kestrelon_shared {

// ---- What the threads of a search share ----

inline constexpr int MaxSearchMoves = 256;

struct GoParameters {
    std::uint8_t depth = 0;    // last iteration; 0 = none
    std::int32_t movetime = 0; // ms for this move; 0 = none
    std::int32_t wtime = 0;    // remaining clock times and increments, ms
    std::int32_t btime = 0;
    std::int32_t winc = 0;
    std::int32_t binc = 0;
    std::uint8_t infinite = 0;  // no bestmove before `stop`
    std::uint8_t movestogo = 0; // moves to the next time control; 0 = not given
    std::int32_t nodes = 0;     // node limit; 0 = none
    // Set by `go ponder`, cleared by `ponderhit` while the search runs.
    std::atomic<bool> ponder{false};
    // Whether the command named a clock (for either side) or a movetime, even one of 0.
    bool clockGiven = false;
    bool movetimeGiven = false;
    // `searchmoves`: the moves the root may play, as from | to << 8 | promotion << 24.
    std::int32_t searchMoveCount = 0;
    Move searchMoves[MaxSearchMoves] = {};
    // The level of the strength limit (UCI_Elo while UCI_LimitStrength is on); 0 = full strength.
    std::int32_t limitElo = 0;
};

// Asks the running search to end, and with it every helper. Set by `stop`, by the time and node
// limits; cleared by `go`. And the deepest iteration the main search thread has completed in the
// running search: the helpers search none that is not deeper. Every node of every thread reads
// the flag: the two have a cache line of their own (see CacheLine in base/threadstate.h).
struct alignas(CacheLine) SearchSignals {
    std::atomic<bool> stop{false};
    std::atomic<int> mainDepth{0};
};
inline SearchSignals Signals;

// The deepest iteration a helper has completed in the running search, with its line (deepest
// move first, as PrincipalVariation holds one) and score. A search of one line at full
// strength plays it when it is deeper than the main thread's own last completed iteration, and
// a `go depth` search ends as soon as any thread has completed its depth. `depth` is read
// without the lock; the rest is written and read under it.
struct alignas(CacheLine) HelperLine {
    std::mutex lock;
    std::atomic<int> depth{0};
    std::int32_t score = 0;
    std::int32_t count = 0;
    Move moves[MoveListPlies];
};
inline HelperLine DeepestHelperLine;
inline std::atomic<bool>& StopFlag = Signals.stop;
inline std::atomic<int>& MainThreadDepth = Signals.mainDepth;

} // namespace kestrelon_shared

namespace kestrelon {

// ---- The `go` command and the flags of the command thread ----

// The deepest iteration the driver runs: a deeper `go depth` is taken as this.
inline constexpr int MaxIterations = 50;

inline GoParameters GoParams;

// Set with StopFlag by `stop` and by the commands that end a search before they go on; cleared
// by `go`. It alone releases the bestmove that infinite and ponder mode hold back: a search that
// ends at its node or time limit in infinite mode still waits for it.
inline std::atomic<bool> StopCommand{false};
// What `stop` does: ends the running search and releases its bestmove.
inline void RequestStop() {
    StopCommand = true;
    StopFlag = true;
}
// True from `go` until the search thread has written its bestmove.
inline std::atomic<bool> SearchActive{false};
// The Ponder option: read once, for the bestmove line.
inline std::atomic<bool> PonderOption{true};
// False while the bench runs, and in the helper threads: the search then writes no info or
// bestmove lines. Each thread's own.
inline KESTRELON_THREAD_STATE bool SearchReports = true;

// Sets every field of GoParams to its empty value.
void ResetGoParams();

// ---- Options the search reads (set by `setoption`, never while a search runs) ----

// MultiPV: how many of the best root lines every iteration finds and reports. At 1 the root
// search is the single-line search and its output carries no `multipv` word.
inline constexpr int MaxMultiPV = 64;
inline int MultiPV = 1;
// Move Overhead: the ms the time allocation keeps back per move for what the GUI or the
// network takes (off the soft limit, and off the hard limit without movestogo). The default is
// the engine's own margin; testers at fast time controls set 20 to 50.
inline constexpr std::int32_t DefaultMoveOverhead = 500;
inline constexpr std::int32_t MaxMoveOverhead = 5000;
inline std::int32_t MoveOverhead = DefaultMoveOverhead;

// ---- The search ----

// Deepest ply a node may search from: a node at this ply or deeper returns its evaluation.
inline constexpr int MaxSearchPly = 50;

// How many lines the running search finds per iteration (MultiPV, at most the root moves): the
// driver sets it, the root search reads it.
inline KESTRELON_THREAD_STATE int SearchedLines = 1;

// Lists the legal root moves (those `searchmoves` allows, when it names any) in a random first
// order, reduces ply 0's count to them and sets its check flag. Returns how many there are. The order is
// drawn from the engine's generator, or for a helper from a generator of its own (`helperSeed`), which leaves
// the main thread's draws as they would be without helpers.
int PrepareRootMoves(const GoParameters& go, std::uint32_t* helperSeed = nullptr);

// One iteration over the root moves to `depth`; pv receives the best line. `first` is the
// position in the root list where it starts: the moves before it lead the lines that this
// iteration has already found (several lines only). Such a later line stores nothing for the
// root. Only a single-line search writes a score line whenever a move becomes best.
std::int32_t RootSearch(std::uint8_t depth, std::uint8_t ply, PrincipalVariation& pv, int first = 1);

// Writes the positions along a line into the transposition table as exact entries.
void StorePrincipalVariation(std::int32_t score, std::uint8_t depth, const PrincipalVariation& line);

// One of the best lines of the root and its score.
struct RootLine {
    PrincipalVariation line;
    std::int32_t score = 0;
};

// What a search found.
struct SearchResult {
    PrincipalVariation line; // the reported line (empty when the root had no legal move)
    Move bestMove = 0;       // the bestmove written, 0 for none
    std::int32_t score = 0;  // score of the last completed iteration
    std::int32_t depth = 0;  // last completed iteration
    // The lines of the last iteration that gave any, best first: lines[0] is `line` and `score`.
    int lineCount = 0;
    RootLine lines[MaxMultiPV];
};

// A helper's search of the game position, as the main search thread's driver has started it
// (threads.h): iterations of its own over the root that `go` allows, with no output, until
// StopFlag; `helper` counts from 1.
void HelperSearch(int helper, const GoParameters& go);
// Whether a helper searches the iteration to `depth`: helpers skip iterations in patterns of
// their own, so that at any moment about half of them search one ply deeper than the others.
bool HelperSearchesDepth(int helper, int depth);
// A helper thread's part in one search, on the helper build's state of that thread (see
// base/threadstate.h): takes over the root position and its pawn table, runs HelperSearch, and
// publishes its last node count.
void RunHelper(int helper, const GamePosition& root, const PawnTableUse& pawns, const GoParameters& go);
// Test-only: iterations 1..depth over the root of `root` in a fixed first order, on this build's
// state of the calling thread, without output; returns their nodes and sets `best` to the last
// iteration's first move. The tests hold the helper build's trees to the main build's with it.
std::int64_t SearchIterationsForTest(const GamePosition& root, const PawnTableUse& pawns, int depth,
                                     Move& best);

// The whole search of the game position under the limits of `go`, ending with its bestmove
// line; the body of the search thread. `go` must stay as it is until the search returns, but
// for its ponder flag, which `ponderhit` clears. Clears SearchActive before the bestmove line.
SearchResult SearchThread(const GoParameters& go);

} // namespace kestrelon
