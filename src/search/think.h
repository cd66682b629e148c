// think: the search and the state through which the command thread steers it.
// Owns GoParams, StopFlag, the search clock and the node counters. (The searches themselves
// come with the search work; the clock is already used by the perft self-test.)
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

namespace kestrelon {

// The Ponder option (the shell writes it); read by the search thread for its bestmove line.
inline std::atomic<bool> PonderOption{true};

// Set to ask a running search to end.
inline std::atomic<bool> StopFlag{false};

// The moment StartClock was last called.
inline std::chrono::steady_clock::time_point SearchStart{};

// Records now as the start of the measured span.
void StartClock();
// Whole milliseconds since StartClock, truncated.
std::int32_t ElapsedMs();

} // namespace kestrelon
