// threadstate: where the state of a search thread lives, and what all threads share.
// The engine holds its search code twice. The main build, in namespace kestrelon, keeps the
// board, the ply records, the move lists, killers, history, node count and pawn table as plain
// globals: the command thread's position and the main search thread's working state at once
// (the two never touch them at the same time), indexed by the hot code at fixed addresses. The
// helper build, the same sources compiled a second time with KESTRELON_HELPER_BUILD defined and
// the namespace renamed to kestrelon_helper, declares that state thread_local: every helper
// thread of a parallel search has its own copy. Thread-local addressing costs the hot code about
// 4% of its speed; the main build, and so a search with one thread, keeps its fixed addresses.
//
// What every thread of both builds must see as one object (the transposition table, the stop
// flag, the Zobrist keys, the helpers' node counts) and the types handed from the main build to
// a helper (the game position, the `go` parameters, a pawn table) live in namespace
// kestrelon_shared, which the renaming leaves alone; namespace kestrelon sees its names as its
// own. Nothing in it is a function of the per-thread state.
#pragma once

#ifdef KESTRELON_HELPER_BUILD
#define KESTRELON_THREAD_STATE thread_local
#else
#define KESTRELON_THREAD_STATE
#endif

namespace kestrelon_shared {

// The shared data that the threads read all the time (the keys, the geometry tables, the table's
// handle, the stop flag) and the helpers' node counts stand on cache lines of their own, in
// structures aligned and padded to whole lines, named through references: a line that also held
// a variable some thread writes all the time (the main build's board or node count, which lie
// among the shared data as plain globals) would be fetched anew by every other thread after
// each write.
inline constexpr int CacheLine = 64;

} // namespace kestrelon_shared

namespace kestrelon {
using namespace kestrelon_shared;
} // namespace kestrelon
