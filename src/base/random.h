// random: the engine's own linear congruential generator. One global seed; the Zobrist keys
// are drawn from it at start-up in a fixed order, so a fixed seed gives fixed keys.
#pragma once

#include <cstdint>

namespace kestrelon {

// Re-seeds the generator (start-up seeds it from a high-resolution clock).
void SeedRandom(std::uint32_t seed);
// Seeds from the high-resolution clock.
void SeedRandomFromClock();
// A draw below n: advances the seed, returns (n * seed) >> 32.
std::uint32_t RandomBelow(std::uint32_t n);
// 32 and 64 random bits, assembled from draws below 65536.
std::uint32_t Random32();
std::uint64_t Random64();

} // namespace kestrelon
