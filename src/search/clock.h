// clock: the clock, the counters and the limits of the running search.
// Owns HardTimeLimit, NodeCount, NodesPerSecond, NodeLimit and the start time, the poll every
// node passes through (PollSearch: node count, node and time limits, the speed line), the node
// counts the helper threads publish, and the time allocation that turns the clock parameters
// of `go` into soft and hard limits. Each thread counts its own nodes; only the main search
// thread reads the clock and applies the limits. Reads the `go` parameters; writes only
// StopFlag of the shared flags.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <limits>

#include "search/think.h"

namespace kestrelon {

// ---- Limits, counters and the clock of the running search ----

inline std::int32_t HardTimeLimit = -1;                   // ms; 0 or less = none
inline KESTRELON_THREAD_STATE std::int64_t NodeCount = 0; // this thread's nodes
// The speed of the last `info nodes` line; 0 before the first.
inline KESTRELON_THREAD_STATE std::int32_t NodesPerSecond = 0;
inline std::chrono::steady_clock::time_point SearchStart{};

// Records now as the start of the measured span.
void StartClock();
// Whole milliseconds since StartClock, truncated.
std::int32_t ElapsedMs();

// How often the poll reads the clock and writes its speed line, and the `go nodes` limit of
// the running search (the largest value for none).
inline constexpr std::int64_t ClockPollNodes = 1024;
inline constexpr std::int64_t InfoNodes = 100000;
inline KESTRELON_THREAD_STATE std::int64_t NodeLimit = std::numeric_limits<std::int64_t>::max();
// The ponder flag of the running search's `go`: a pondering search is never stopped by its
// limits. The driver points it at its `go` while the search runs, and back at GoParams's.
inline const std::atomic<bool>* PonderFlag = &GoParams.ponder;

} // namespace kestrelon

// ---- The helpers' nodes ----
// A helper thread publishes its node count every ClockPollNodes nodes and when it ends; the
// main search thread adds those of the HelperCount helpers of the running search to its own
// for its `info` lines and the `go nodes` limit, which with helpers it tests against the sum
// every ClockPollNodes nodes (TotalNodeLimit; the largest value for none).
namespace kestrelon_shared {
inline constexpr int MaxSearchThreads = 256;
struct alignas(CacheLine) PublishedNodes {
    std::atomic<std::int64_t> nodes{0};
};
inline PublishedNodes HelperNodes[MaxSearchThreads];
} // namespace kestrelon_shared

namespace kestrelon {

inline int HelperCount = 0;
// The `go depth` of a running search whose helpers may end it (the depth once any thread has
// completed it, see DeepestHelperLine); 0 for none.
inline int HelperDepthGoal = 0;
inline std::int64_t TotalNodeLimit = std::numeric_limits<std::int64_t>::max();
// The index of the calling thread among the threads of a search: 0 for the main search thread
// (and any thread that searches alone), 1 and up for the helpers.
inline KESTRELON_THREAD_STATE int SearchThreadIndex = 0;

// Every thread's nodes of the running search, as far as published: the main thread's own count
// alone when no helper runs.
inline std::int64_t SearchedNodes() {
    std::int64_t nodes = NodeCount;
    for (int i = 1; i <= HelperCount; ++i) nodes += HelperNodes[i].nodes.load(std::memory_order_relaxed);
    return nodes;
}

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

// The soft and hard time limits of one search, in ms. Every search with a clock has a soft
// limit, and one of 0 or less ends it once its minimum of iterations is done; a hard limit of
// 0 or less is none.
struct TimeLimits {
    std::int32_t soft = 0;
    std::int32_t hard = -1;
    bool hasSoft = false; // false without a clock: no soft limit at all
};
// The limits for the side to move (0 white, 1 black) from the clock parameters of `go`, with
// `overhead` ms kept back per move (the Move Overhead option).
TimeLimits AllocateTime(const GoParameters& go, int side, std::int32_t overhead = DefaultMoveOverhead);

} // namespace kestrelon
