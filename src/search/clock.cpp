#include "search/clock.h"

#include <algorithm>

#include "base/util.h"
#include "search/info.h"

namespace kestrelon {

namespace {

// The clock reserve the time allocation keeps back (the overhead per move is an option).
constexpr std::int32_t ClockReserve = 300;

} // namespace

void StartClock() { SearchStart = std::chrono::steady_clock::now(); }

std::int32_t ElapsedMs() {
    auto span = std::chrono::steady_clock::now() - SearchStart;
    return std::int32_t(std::chrono::duration_cast<std::chrono::milliseconds>(span).count());
}

bool PollSearchSlow() {
    // A helper only publishes its count: the clock and the limits are the main thread's.
    if (SearchThreadIndex != 0) {
        if (NodeCount % ClockPollNodes == 0)
            HelperNodes[SearchThreadIndex].nodes.store(NodeCount, std::memory_order_relaxed);
        return false;
    }
    if (NodeCount >= NodeLimit && !PonderFlag->load(std::memory_order_relaxed)) {
        StopFlag = true;
        return true;
    }
    const bool readClock = NodeCount % ClockPollNodes == 0;
    const bool writeInfo = NodeCount % InfoNodes == 0;
    if (!readClock && !writeInfo) return false;

    const std::int32_t ms = ElapsedMs();
    if (ms > HardTimeLimit && HardTimeLimit > 0 && !PonderFlag->load(std::memory_order_relaxed)) {
        StopFlag = true;
        return true;
    }
    // With helpers a `go depth` search is over once any of them has completed the depth.
    if (HelperCount > 0 && readClock && HelperDepthGoal > 0 &&
        DeepestHelperLine.depth.load(std::memory_order_relaxed) >= HelperDepthGoal &&
        !PonderFlag->load(std::memory_order_relaxed)) {
        StopFlag = true;
        return true;
    }
    // With helpers the node limit counts every thread's nodes.
    if (HelperCount > 0 && readClock && SearchedNodes() >= TotalNodeLimit &&
        !PonderFlag->load(std::memory_order_relaxed)) {
        StopFlag = true;
        return true;
    }
    if (writeInfo && ms != 0) {
        const std::int64_t nodes = SearchedNodes();
        NodesPerSecond = std::int32_t(double(nodes) / ms * 1000);
        if (SearchReports) SendSpeed(nodes, NodesPerSecond);
    }
    return false;
}

TimeLimits AllocateTime(const GoParameters& go, int side, std::int32_t overhead) {
    auto clamp32 = [](std::int64_t v) {
        return std::int32_t(std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
                                                     std::numeric_limits<std::int32_t>::max()));
    };
    const bool pondering = go.ponder.load(std::memory_order_relaxed);
    const std::int64_t mtg = go.movestogo ? go.movestogo + 1 : 30;
    const std::int64_t clock = side == 0 ? go.wtime : go.btime;
    const std::int64_t inc = side == 0 ? go.winc : go.binc;
    const std::int64_t time = std::max<std::int64_t>(clock - ClockReserve, 0);

    TimeLimits limits;
    std::int64_t hard = -1;
    if (go.movetime != 0) hard = std::int64_t(go.movetime) - ClockReserve;
    if (time > 0) {
        // The share of the remaining time and increments for one move, less the overhead.
        const std::int64_t share = ((mtg - 1) * inc + time);
        std::int64_t soft = share / mtg - overhead;
        if (pondering) soft = std::int64_t(double(soft) * 1.1);
        if (soft > time) soft = time;
        if (go.movestogo == 0)
            hard = pondering ? soft * 2 : share / 3 - overhead;
        else
            hard = soft;
        if (pondering) hard = std::int64_t(double(hard) * 1.1);
        if (hard < soft) hard = soft;
        if (hard > time) hard = time;
        limits.soft = clamp32(soft);
    }
    // With a clock that leaves nothing to share, the soft limit is 0: it still is one.
    limits.hasSoft = time > 0 || go.clockGiven;
    // A clock or a movetime always bounds the search, however little time it leaves.
    if (hard <= 0) {
        if (go.clockGiven)
            hard = std::max<std::int64_t>(1, clock / (mtg + 2));
        else if (go.movetimeGiven)
            hard = std::max<std::int64_t>(1, go.movetime / 2);
    }
    limits.hard = clamp32(hard);
    return limits;
}

} // namespace kestrelon
