/*
 * Steps one shared 32-bit state by multiply-and-add and scales it into a range; wider draws chain
 * several steps, so call order decides the values.
 */
#include "base/random.h"

#include <chrono>

namespace kestrelon {

namespace {
std::uint32_t Seed = 0;
} // namespace

void SeedRandom(std::uint32_t seed) { Seed = seed; }

void SeedRandomFromClock() {
    auto ticks = std::chrono::high_resolution_clock::now().time_since_epoch().count();
    SeedRandom(std::uint32_t(ticks));
}

std::uint32_t RandomBelow(std::uint32_t n) {
    Seed = Seed * 134775813u + 1u;
    // The top half of the 64-bit product rests on the seed's high bits: n = 65536 gives Seed >>
    // 16.
    return std::uint32_t((std::uint64_t(n) * Seed) >> 32);
}

std::uint32_t Random32() {
    std::uint32_t a = RandomBelow(65536);
    std::uint32_t b = RandomBelow(65536);
    return a << 16 | b;
}

std::uint64_t Random64() {
    std::uint64_t r1 = RandomBelow(65536);
    std::uint64_t r2 = RandomBelow(65536);
    std::uint64_t r3 = RandomBelow(65536);
    std::uint64_t r4 = RandomBelow(65536);
    return (r1 << 16 | r4) << 32 | (r3 << 16 | r2);
}

} // namespace kestrelon
