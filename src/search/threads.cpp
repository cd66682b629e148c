#include "search/threads.h"

#include <array>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "board/board.h"
#include "hash/hash.h"
#include "search/clock.h"

namespace kestrelon {

namespace {

// Each helper's pawn table: pawn structures repeat so much within one search that a small
// table serves as well as the main one.
constexpr std::int32_t HelperPawnTableBytes = 1 << 20;
constexpr std::int32_t HelperPawnEntries = std::int32_t(HelperPawnTableBytes / sizeof(PawnHashEntry));

// The pool. The mutex guards the counters; each thread waits on `wake` for a job number it has
// not seen yet, and the threads that wait for jobs to end wait on `done`.
struct Pool {
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable done;
    std::vector<std::thread> threads; // [0] the main search thread, then the helpers
    int size = 0;                     // threads.size(), for the main search thread to read
    std::uint64_t mainJob = 0;        // one more for every search started
    std::uint64_t helperJob = 0;      // one more for every start of the helpers
    bool mainBusy = false;            // from StartSearch until the main thread's search is over
    int helpersBusy = 0;              // helpers still searching
    bool quit = false;
    // A program that returns from main (the tests do; the engine ends by _Exit) ends the threads
    // first: a thread object still running would end the program with std::terminate.
    ~Pool() { End(); }
    void End();
};
Pool Threads;

// What the main search thread starts from: the game position and pawn table of the thread that
// started the search; and what the helpers start from: the main thread's root, and its `go`.
GamePosition SearchRoot;
PawnTableUse SearchRootPawnTable;
GamePosition HelperRoot;
const GoParameters* HelperGo = nullptr;

// Set in the main search thread of the pool: the driver's calls to the helpers act only there.
thread_local bool PoolMainThread = false;

void RunThread(int index, PawnTableUse pawnTable, std::uint64_t mainSeen, std::uint64_t helperSeen) {
    SearchThreadIndex = index;
    PoolMainThread = index == 0;
    SearchReports = index == 0;
    if (index > 0) UsePawnTable(pawnTable);
    std::unique_lock lock(Threads.mutex);
    for (;;) {
        Threads.wake.wait(lock, [&] {
            return Threads.quit ||
                   (index == 0 ? Threads.mainJob != mainSeen : Threads.helperJob != helperSeen);
        });
        if (Threads.quit) break;
        mainSeen = Threads.mainJob;
        helperSeen = Threads.helperJob;
        lock.unlock();
        if (index == 0) {
            LoadGamePosition(SearchRoot);
            UsePawnTable(SearchRootPawnTable);
            SearchThread(GoParams);
            UsePawnTable({}); // the table stays its owner's
        } else {
            LoadGamePosition(HelperRoot);
            HelperSearch(index, *HelperGo);
            HelperNodes[index].nodes.store(NodeCount, std::memory_order_relaxed);
        }
        lock.lock();
        if (index == 0)
            Threads.mainBusy = false;
        else
            --Threads.helpersBusy;
        Threads.done.notify_all();
    }
    lock.unlock();
    if (index > 0) FreePawnTable(pawnTable);
}

void Pool::End() {
    {
        std::lock_guard lock(mutex);
        quit = true;
    }
    wake.notify_all();
    for (std::thread& t : threads) t.join();
    std::lock_guard lock(mutex);
    threads.clear();
    size = 0;
    quit = false;
}

} // namespace

int SetSearchThreads(int count) {
    Threads.End();
    std::lock_guard lock(Threads.mutex);
    for (int i = 0; i < count && i < MaxSearchThreads; ++i) {
        PawnTableUse table;
        if (i > 0) {
            table = AllocatePawnTable(HelperPawnEntries);
            if (!table.table) break;
        }
        try {
            Threads.threads.emplace_back(RunThread, i, table, Threads.mainJob, Threads.helperJob);
        } catch (const std::system_error&) {
            FreePawnTable(table);
            break;
        }
    }
    Threads.size = int(Threads.threads.size());
    return Threads.size;
}

int SearchThreads() {
    std::lock_guard lock(Threads.mutex);
    return Threads.size;
}

bool StartSearch() {
    if (SearchThreads() == 0) SetSearchThreads(1);
    std::lock_guard lock(Threads.mutex);
    if (Threads.size == 0) return false;
    SaveGamePosition(SearchRoot);
    SearchRootPawnTable = CurrentPawnTable();
    Threads.mainBusy = true;
    ++Threads.mainJob;
    Threads.wake.notify_all();
    return true;
}

bool SearchStarted() {
    std::lock_guard lock(Threads.mutex);
    return Threads.mainBusy;
}

void WaitForSearch() {
    std::unique_lock lock(Threads.mutex);
    Threads.done.wait(lock, [] { return !Threads.mainBusy; });
}

void StartHelpers(const GoParameters& go) {
    HelperCount = 0;
    if (!PoolMainThread) return;
    std::lock_guard lock(Threads.mutex);
    if (Threads.size < 2) return;
    SaveGamePosition(HelperRoot);
    HelperGo = &go;
    for (int i = 1; i < Threads.size; ++i) HelperNodes[i].nodes.store(0, std::memory_order_relaxed);
    // The `go nodes` limit now counts every thread's nodes.
    TotalNodeLimit = NodeLimit;
    NodeLimit = std::numeric_limits<std::int64_t>::max();
    HelperCount = Threads.size - 1;
    Threads.helpersBusy = HelperCount;
    ++Threads.helperJob;
    Threads.wake.notify_all();
}

void StopHelpers() {
    if (HelperCount > 0) StopFlag = true;
}

void WaitForHelpers() {
    if (HelperCount == 0) return;
    std::unique_lock lock(Threads.mutex);
    Threads.done.wait(lock, [] { return Threads.helpersBusy == 0; });
    HelperCount = 0;
    TotalNodeLimit = std::numeric_limits<std::int64_t>::max();
}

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

} // namespace kestrelon
