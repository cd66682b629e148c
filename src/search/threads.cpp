#include "search/threads.h"

#include <condition_variable>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "board/board.h"
#include "hash/hash.h"
#include "search/clock.h"

// The helpers run the helper build of the search (base/threadstate.h), whose state is each
// thread's own: its entry, as think.h declares it there.
namespace kestrelon_helper {
void RunHelper(int helper, const kestrelon_shared::GamePosition& root,
               const kestrelon_shared::PawnTableUse& pawns, const kestrelon_shared::GoParameters& go);
} // namespace kestrelon_helper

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

// What the helpers start from: the main thread's root, and its `go`. (The main search thread
// works on the main build's state, the game position itself, with the command thread's pawn
// table: the command thread waits while it searches.)
GamePosition HelperRoot;
const GoParameters* HelperGo = nullptr;

// Set in the main search thread of the pool: the driver's calls to the helpers act only there.
thread_local bool PoolMainThread = false;

void RunThread(int index, PawnTableUse pawnTable, std::uint64_t mainSeen, std::uint64_t helperSeen) {
    PoolMainThread = index == 0;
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
        if (index == 0)
            SearchThread(GoParams);
        else
            kestrelon_helper::RunHelper(index, HelperRoot, pawnTable, *HelperGo);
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

} // namespace kestrelon
