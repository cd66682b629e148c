// threads: the threads that search, kept in a pool from one change of their number to the next.
// Owns the main search thread, which runs the driver (SearchThread) for every `go`, and its
// helpers, which search the same root at the same time (lazy SMP): each with its own board,
// records, lists, killers, history and pawn table (the helper build's thread-local state, see
// base/threadstate.h), all sharing the transposition table, on which they run ahead of the main thread. Only
// the main thread reads the clock, applies the stop rules and writes lines; when it stops, the helpers stop.
// Between searches the threads sleep on a condition variable.
#pragma once

#include <cstdint>

#include "search/think.h"

namespace kestrelon {

// Makes the pool `count` threads (1..MaxSearchThreads): the main search thread and count - 1
// helpers. No search may be running. Returns how many threads were had: fewer when the system
// would not make more (0 when not even the main one, and searches then run on the caller).
int SetSearchThreads(int count);
// The threads the pool holds (0 before the first SetSearchThreads or StartSearch).
int SearchThreads();

// Starts a search of the game position under GoParams on the main search thread, which works
// on the main build's state, the caller's own: the caller must leave the board, the records and
// the pawn table alone until the search is over. Makes a pool of one thread first when there is none. False
// when the pool has no thread: the caller then searches itself.
bool StartSearch();
// True from StartSearch until the search has been waited for.
bool SearchStarted();
// Waits until the started search has ended, its helpers too.
void WaitForSearch();

// For the driver, on the main search thread of the pool (elsewhere they do nothing): starts the
// helpers on the root it stands at, and stops them (by StopFlag) and waits for them. The main
// thread's own node limit then counts every thread's nodes instead.
void StartHelpers(const GoParameters& go);
void StopHelpers();
// Waits until the helpers have ended, once StopHelpers has asked them to.
void WaitForHelpers();

} // namespace kestrelon
