// think: the search, and the state through which the command thread steers it.
// Owns GoParams (the last `go`), the flags shared with the command thread (StopFlag, ponder,
// SearchActive), the limits and counters of the running search (HardTimeLimit, NodeCount,
// NodesPerSecond, the clock) and the search itself: the driver with its time allocation and
// iterative deepening, the root search with its `info` lines, the interior alpha-beta search
// (table, null move with verification, internal deepening, extensions, futility and history
// pruning, late-move reductions), the quiescence search and the repetition test.
// While a search runs it alone touches the Board, the PlyStack, the move lists, the killers and
// history and both hash tables; the command thread only sets the atomic flags. The search
// allocates nothing and takes no lock.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <limits>
#include <string_view>

#include "base/util.h"
#include "board/board.h"

namespace kestrelon {

// ---- The `go` command and the shared flags ----

inline constexpr int MaxSearchMoves = 256;

struct GoParameters {
    std::uint8_t depth = 0;    // last iteration; 0 = none
    std::int32_t movetime = 0; // ms for this move; 0 = none
    std::int32_t wtime = 0;    // remaining clock times and increments, ms
    std::int32_t btime = 0;
    std::int32_t winc = 0;
    std::int32_t binc = 0;
    std::uint8_t mate = 0;      // stop once a mate in this many moves is found; 0 = none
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
};

inline GoParameters GoParams;

// Asks the running search to end. Set by `stop`, by the time and node limits; cleared by `go`.
inline std::atomic<bool> StopFlag{false};
// True from `go` until the search thread has written its bestmove.
inline std::atomic<bool> SearchActive{false};
// The Ponder option: read once, for the bestmove line.
inline std::atomic<bool> PonderOption{true};
// False while the bench runs: the search then writes no info or bestmove lines.
inline bool SearchReports = true;
// Whether depth-1 nodes list their captures and promotions first and their quiet moves only
// when needed. Either way the search makes the same decisions; the tests turn it off to hold
// the staged lists to the single list.
inline bool NoisyMovesFirst = true;
// Whether such a node, once its noisy moves have not cut off, searches the killers its quiet
// list would hold before it lists that list (the killers come first in its order). The same
// decisions either way; the tests turn it off to hold the killer stage to the quiet list.
inline bool KillersBeforeQuietMoves = true;
// Whether the interior search decides the pruning of a quiet king move before making it (and,
// where it counts, its legality), as it does for the other pieces, rather than after the
// make. The same decisions either way; the tests turn it off to hold the two paths to the
// same tree.
inline bool KingStepsBeforeMake = true;
// Whether a depth-1 node whose quiet moves are futile settles those that surely give no check
// in one pass over the list, and orders only the others, rather than ordering them all. The
// same decisions either way; the tests turn it off to hold the sweep to the ordered loop.
inline bool FutileQuietSweep = true;
// Whether that sweep lists only the quiet moves that may give check (and looks for one legal
// move among the others only when it still counts), rather than listing every quiet move. The
// same decisions either way; the tests turn it off to hold the short list to the full one.
inline bool SweepChecksAlone = true;
// Whether a node searches its table move before it lists its other moves, and orders those by
// the history as it stood before (a depth-1 node in its noisy stage aside). The same decisions
// either way; the tests turn it off to hold the early search to the list made first.
inline bool HashMoveFirst = true;
// Whether a node in check lists only the moves that may answer the check, rather than every
// move with the others skipped unmade. The same decisions either way; the tests turn it off to
// hold the evasion list to the full one.
inline bool EvasionLists = true;
// Whether a depth-1 move whose child is surely a quiescence node is made without the position
// key and castling rights, which that child never reads. The same decisions either way; the
// tests turn it off to hold the lighter make to the full one.
inline bool LightMakeAtDepthOne = true;

// Sets every field of GoParams to its empty value.
void ResetGoParams();

// ---- Limits, counters and the clock of the running search ----

inline std::int32_t HardTimeLimit = -1; // ms; 0 or less = none
inline std::int64_t NodeCount = 0;
inline std::int32_t NodesPerSecond = 0; // of the last `info nodes` line; 0 before the first
inline std::chrono::steady_clock::time_point SearchStart{};

// Records now as the start of the measured span.
void StartClock();
// Whole milliseconds since StartClock, truncated.
std::int32_t ElapsedMs();

// How often the poll reads the clock and writes its speed line, and the `go nodes` limit of
// the running search (the largest value for none).
inline constexpr std::int64_t ClockPollNodes = 1024;
inline constexpr std::int64_t InfoNodes = 100000;
inline std::int64_t NodeLimit = std::numeric_limits<std::int64_t>::max();

// The poll's work once a node count calls for any: PollSearch's slow path.
bool PollSearchSlow();

// Counts a node. Every 1024 nodes it reads the clock and asks the search to end once the hard
// limit has passed (not while pondering); every 100000 nodes it writes `info nodes ... nps ...`.
// It also ends the search at the `go nodes` limit. True tells the node to return at once.
// Inline: every node passes here, and almost always leaves at once.
inline bool PollSearch() {
    ++NodeCount;
    // Both periods are multiples of 32, so a count that is not asks only for the limit test:
    // one bit test for 31 nodes in 32 instead of the division test by 100000.
    static_assert(ClockPollNodes % 32 == 0 && InfoNodes % 32 == 0, "the cheap test must see every period");
    if ((NodeCount & 31) != 0 && NodeCount < NodeLimit) return false;
    if (NodeCount < NodeLimit && NodeCount % ClockPollNodes != 0 && NodeCount % InfoNodes != 0) return false;
    return PollSearchSlow();
}

// The soft and hard time limits of one search, in ms (0 or less = none).
struct TimeLimits {
    std::int32_t soft = 0;
    std::int32_t hard = -1;
};
// The limits for the side to move (0 white, 1 black) from the clock parameters of `go`.
TimeLimits AllocateTime(const GoParameters& go, int side);

// ---- The search ----

// Deepest ply a node may search from: a node at this ply or deeper returns its evaluation.
inline constexpr int MaxSearchPly = 50;

// True when the position at ply has occurred twice before in the line or the game.
bool IsRepetition(std::uint8_t ply);

// Quiescence search: stand pat, then captures and promotions (every move when in check).
std::int32_t Quiesce(std::int32_t alpha, std::int32_t beta, std::uint8_t ply);

// Interior alpha-beta search of the position at ply to `depth`; fills pv when a move raised alpha.
std::int32_t Search(std::int32_t alpha, std::int32_t beta, std::uint8_t depth, std::uint8_t ply,
                    std::uint8_t allowNull, PrincipalVariation& pv);

// One iteration over the root moves to `depth`; pv receives the best line.
std::int32_t RootSearch(std::uint8_t depth, std::uint8_t ply, PrincipalVariation& pv);

// Writes the positions along a line into the transposition table as exact entries.
void StorePrincipalVariation(std::int32_t score, std::uint8_t depth, const PrincipalVariation& line);

// A protocol line built in a fixed buffer, so that the search allocates nothing for its output.
struct LineBuilder {
    char text[1024];
    std::size_t length = 0;
    LineBuilder& Add(std::string_view part);
    LineBuilder& AddNumber(std::int64_t value);
    LineBuilder& AddMove(Move m);
    // The score part of an info line: "cp 24", "mate 2", "mate -1".
    LineBuilder& AddScore(std::int32_t score);
    std::string_view View() const { return {text, length}; }
};

// The whole search of the game position, ending with its bestmove line; the body of the search
// thread. Clears SearchActive when done.
void SearchThread();

// What the last search found, for the bench and the tests.
struct SearchResult {
    PrincipalVariation line; // the reported line (empty when the root had no legal move)
    Move bestMove = 0;       // the bestmove written, 0 for none
    std::int32_t score = 0;  // score of the last completed iteration
    std::int32_t depth = 0;  // last completed iteration
};
inline SearchResult LastSearch;

} // namespace kestrelon
