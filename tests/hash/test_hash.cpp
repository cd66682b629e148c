#include <gtest/gtest.h>

#include "harness/address_limit.h"
#include <cstdio>

#include "base/util.h"
#include "board/board.h"
#include "hash/hash.h"

using namespace kestrelon;

namespace {

// Every test leaves the tables as the test main made them: 32 MB, empty, generation 0.
class HashTest : public testing::Test {
  protected:
    void SetUp() override { ClearHashTables(); }
    void TearDown() override { ASSERT_EQ(ResizeHashTables(DefaultHashMb), DefaultHashMb); }
};

// A ply record to probe and store through, away from the game position at ply 0.
constexpr std::uint8_t TestPly = 7;

void Store(std::uint64_t key, std::uint8_t depth, std::int32_t score, Move move,
           std::uint8_t bound = BoundExact, std::uint8_t mateThreat = 0) {
    PlyState& st = PlyStack[TestPly];
    st.key = key;
    st.bound = bound;
    st.mateThreat = mateThreat;
    StoreHash(depth, TestPly, score, move);
}

// Probes `key` at TestPly with the hash fields first set to marker values.
const PlyState& Probe(std::uint64_t key) {
    PlyState& st = PlyStack[TestPly];
    st.key = key;
    st.hashMove = 0xDEAD;
    st.bound = 77;
    st.hashScore = -12345;
    st.hashDepth = 99;
    st.mateThreat = 5;
    ProbeHash(TestPly);
    return st;
}

} // namespace

// The option clamps its value into MinHashMb..MaxHashMb before it asks (see the setoption test).
TEST_F(HashTest, SizingSplitsTheSizeBetweenTheTwoTables) {
    struct Case {
        std::int32_t mb, entries, pawnEntries;
    };
    const Case cases[] = {
        {4, 131072, 87381},    {16, 655360, 87381},   {31, 1310720, 87381},
        {32, 1310720, 174762}, {64, 2621440, 349525}, {512, 20971520, 2796202},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(ResizeHashTables(c.mb), c.mb);
        EXPECT_EQ(HashEntryCount, c.entries) << c.mb;
        EXPECT_EQ(PawnEntryCount, c.pawnEntries) << c.mb;
    }
}

TEST_F(HashTest, ResizeAndClearEmptyBothTablesAndResetTheGeneration) {
    for (bool resize : {false, true}) {
        HashGeneration = 9;
        Store(0x1234567890ABCDEFull, 4, 50, 0x1C0C);
        PawnHashTable[PawnSlot(0xCAFEu)] = {0xCAFEu, 0x88, 17};
        if (resize) {
            ASSERT_EQ(ResizeHashTables(32), 32); // the size in use: emptied all the same
        } else {
            ClearHashTables();
        }
        EXPECT_EQ(HashGeneration, 0) << resize;
        const PlyState& st = Probe(0x1234567890ABCDEFull);
        EXPECT_EQ(st.bound, BoundNone) << resize;
        EXPECT_EQ(st.hashMove, 0u) << resize;
        EXPECT_EQ(st.mateThreat, 0) << resize;
        EXPECT_EQ(PawnHashTable[PawnSlot(0xCAFEu)].key, 0u) << resize;
        EXPECT_EQ(PawnHashTable[PawnSlot(0xCAFEu)].score, 0) << resize;
    }
}

#if !KESTRELON_SANITIZED
// The sanitizer runtime reserves far more address space than any limit set here would allow.
TEST_F(HashTest, FailedAllocationKeepsTheTablesInUseAndTheirSize) {
    ASSERT_EQ(ResizeHashTables(64), 64);
    Store(0x0F0F0F0F0F0F0F0Full, 6, 321, 0x3424);
    HashEntry* table = HashTable;
    PawnHashEntry* pawnTable = PawnHashTable;

    // Leave room for about 100 MB more address space: 512 MB of tables cannot be had.
    harness::AddressSpaceLimit limit(100);
    ASSERT_TRUE(limit.Active());
    const std::int32_t held = ResizeHashTables(512);
    limit.Lift();

    EXPECT_EQ(held, 64);
    EXPECT_EQ(HashTable, table);
    EXPECT_EQ(PawnHashTable, pawnTable);
    EXPECT_EQ(HashEntryCount, 2621440);
    EXPECT_EQ(PawnEntryCount, 349525);
    const PlyState& st = Probe(0x0F0F0F0F0F0F0F0Full); // the tables were left as they were
    EXPECT_EQ(st.bound, BoundExact);
    EXPECT_EQ(st.hashScore, 321);
}
#endif

// The resident memory of this process in kB, as the kernel counts it.
long ResidentKb() {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (!status) return -1;
    char line[256];
    long kb = -1;
    while (std::fgets(line, sizeof line, status))
        if (std::sscanf(line, "VmRSS: %ld kB", &kb) == 1) break;
    std::fclose(status);
    return kb;
}

// Tables given up go back to the system: changing the size back and forth does not pile up
// memory (a heap would keep the pages of each freed table for its next requests).
TEST_F(HashTest, ResizingBackAndForthKeepsNoMemory) {
    ASSERT_EQ(ResizeHashTables(32), 32);
    const long before = ResidentKb();
    ASSERT_GT(before, 0);
    for (int i = 0; i < 10; ++i) {
        ASSERT_EQ(ResizeHashTables(16), 16);
        ASSERT_EQ(ResizeHashTables(32), 32);
    }
    EXPECT_LT(ResidentKb(), before + 8 * 1024); // ten cycles of a kept heap would hold 150 MB more
    ASSERT_EQ(ResizeHashTables(4), 4);
    EXPECT_LT(ResidentKb(), before - 16 * 1024); // and a smaller table holds less
}

TEST_F(HashTest, ProbeHitCopiesTheEntryIntoThePly) {
    Store(0xABCDEF0123456789ull, 9, -250, 0x05030201u, BoundLower, 1);
    const PlyState& st = Probe(0xABCDEF0123456789ull);
    EXPECT_EQ(st.hashMove, 0x05030201u);
    EXPECT_EQ(st.bound, BoundLower);
    EXPECT_EQ(st.hashScore, -250);
    EXPECT_EQ(st.hashDepth, 9);
    EXPECT_EQ(st.mateThreat, 1);
}

TEST_F(HashTest, ProbeMissClearsMoveBoundAndThreatButKeepsScoreAndDepth) {
    // An empty slot, and a slot taken by another key of the same slot.
    const std::uint64_t key = 0x1111222233334444ull;
    for (bool occupied : {false, true}) {
        if (occupied) Store(key + std::uint64_t(HashEntryCount), 3, 77, 0x1C0C, BoundUpper, 1);
        ASSERT_EQ(HashSlot(key), HashSlot(key + std::uint64_t(HashEntryCount)));
        const PlyState& st = Probe(key);
        EXPECT_EQ(st.hashMove, 0u) << occupied;
        EXPECT_EQ(st.bound, BoundNone) << occupied;
        EXPECT_EQ(st.mateThreat, 0) << occupied;
        EXPECT_EQ(st.hashScore, -12345) << occupied;
        EXPECT_EQ(st.hashDepth, 99) << occupied;
    }
}

// Threads store without a lock: a probe may meet a slot whose words come from two stores of two
// keys of the slot. Each such mix reads as a miss for both keys (and for the key the mix's own
// words would give, which no position of the slot has).
TEST_F(HashTest, ASlotMixingTheWordsOfTwoStoresIsAMissForBothKeys) {
    const std::uint64_t a = 0x5A5A00001234ABCDull, b = a + std::uint64_t(HashEntryCount);
    ASSERT_EQ(HashSlot(a), HashSlot(b));
    HashEntry& slot = HashTable[HashSlot(a)];
    Store(a, 6, 120, 0x3414, BoundLower, 0);
    const HashEntry first = slot;
    Store(b, 7, -35, 0x2212, BoundUpper, 1);
    const HashEntry second = slot;
    // Each of the six mixes: which store each of the words check, data and move came from.
    for (int mix = 1; mix < 7; ++mix) {
        slot.check = (mix & 1 ? second : first).check;
        slot.data = (mix & 2 ? second : first).data;
        slot.move = (mix & 4 ? second : first).move;
        for (std::uint64_t key : {a, b}) {
            const PlyState& st = Probe(key);
            EXPECT_EQ(st.bound, BoundNone) << mix << " " << key;
            EXPECT_EQ(st.hashMove, 0u) << mix << " " << key;
        }
    }
    // Whole, each store reads back.
    slot = first;
    EXPECT_EQ(Probe(a).hashMove, 0x3414u);
    slot = second;
    EXPECT_EQ(Probe(b).hashMove, 0x2212u);
}

TEST_F(HashTest, MateScoresAreNeverStored) {
    struct Case {
        std::int32_t score;
        bool stored;
    };
    const Case cases[] = {{99950, false},
                          {-99950, false},
                          {MateBound + 1, false},
                          {-MateBound - 1, false},
                          {MateBound, true},
                          {-MateBound, true},
                          {0, true}};
    std::uint64_t key = 0x5555000000000001ull;
    for (const Case& c : cases) {
        ++key;
        Store(key, 2, c.score, 0x1C0C);
        StorePrincipalVariationEntry(key + 1000, 2, c.score, 0x1C0C);
        for (std::uint64_t k : {key, key + 1000}) {
            const PlyState& st = Probe(k);
            EXPECT_EQ(st.bound != BoundNone, c.stored) << c.score;
            if (c.stored) {
                EXPECT_EQ(st.hashScore, c.score);
            }
        }
    }
}

TEST_F(HashTest, ReplacementKeepsDeeperEntriesOfTheCurrentSearchOnly) {
    const std::uint64_t key = 0x7777000011112222ull;
    struct Step {
        std::uint8_t generation, depth;
        std::int32_t score;
        std::int32_t expectScore; // what the slot holds afterwards
        std::uint8_t expectDepth;
    };
    const Step steps[] = {
        {0, 5, 10, 10, 5}, // empty slot
        {0, 3, 20, 10, 5}, // shallower, same search: dropped
        {0, 5, 30, 30, 5}, // equal depth replaces
        {0, 8, 40, 40, 8}, // deeper replaces
        {1, 1, 50, 50, 1}, // next search: any depth replaces
        {1, 0, 60, 50, 1}, // shallower again within that search: dropped
        {0, 0, 70, 70, 0}, // any other generation (255 wrapping to 0 too): replaces
    };
    for (const Step& s : steps) {
        HashGeneration = s.generation;
        Store(key, s.depth, s.score, 0x1C0C);
        const PlyState& st = Probe(key);
        EXPECT_EQ(st.hashScore, s.expectScore) << int(s.generation) << "/" << int(s.depth);
        EXPECT_EQ(st.hashDepth, s.expectDepth) << int(s.generation) << "/" << int(s.depth);
    }
}

TEST_F(HashTest, AStoredEntryTakesTheGenerationBoundAndThreatOfTheStore) {
    HashGeneration = 200;
    Store(0x4242424242424242ull, 4, 15, 0x2314, BoundUpper, 1);
    const HashRecord e = ReadSlot(HashTable[HashSlot(0x4242424242424242ull)]);
    EXPECT_EQ(e.key, 0x4242424242424242ull);
    EXPECT_EQ(e.generation, 200);
    EXPECT_EQ(e.bound, BoundUpper);
    EXPECT_EQ(e.mateThreat, 1);
    EXPECT_EQ(e.move, 0x2314u);
}

TEST_F(HashTest, KeysOfOppositeSignShareASlotAndReplaceEachOther) {
    const std::uint64_t key = 0x0123456789ABCDEFull;
    const std::uint64_t negated = 0 - key;
    EXPECT_EQ(HashSlot(key), HashSlot(negated));
    // The most negative key has no positive twin: it maps to 2^63.
    EXPECT_EQ(HashSlot(0x8000000000000000ull), (1ull << 63) % std::uint64_t(HashEntryCount));
    EXPECT_EQ(PawnSlot(0x80000000u), (1u << 31) % std::uint32_t(PawnEntryCount));
    EXPECT_EQ(PawnSlot(0x12345678u), PawnSlot(0u - 0x12345678u));

    Store(key, 4, 11, 0x1C0C);
    Store(negated, 4, 22, 0x1C0C);
    EXPECT_EQ(Probe(key).bound, BoundNone);
    EXPECT_EQ(Probe(negated).hashScore, 22);
    Store(key, 4, 33, 0x1C0C);
    EXPECT_EQ(Probe(negated).bound, BoundNone);
    EXPECT_EQ(Probe(key).hashScore, 33);
}

// The search stores through the slot its probe noted; that store must do what StoreHash does
// with the key, for keys of both signs and for every outcome of the store rule.
TEST_F(HashTest, AStoreAtTheProbedSlotActsAsAStoreOfTheKey) {
    struct Step {
        std::uint64_t key;
        std::uint8_t generation, depth;
        std::int32_t score;
        int holds; // the step whose store the slot holds afterwards
    };
    const std::uint64_t key = 0x0FEDCBA987654321ull;
    const Step steps[] = {
        {key, 0, 5, 10, 0},                   // empty slot
        {0 - key, 0, 3, 20, 0},               // the same slot, shallower: kept out
        {0 - key, 0, 6, 30, 2},               // deeper: replaces
        {key, 0, 6, 99950, 2},                // a mate score: not stored
        {key, 1, 1, 40, 4},                   // the next search replaces
        {0x8000000000000000ull, 1, 2, -5, 5}, // the key without a positive twin
    };
    for (const bool probed : {false, true}) {
        ClearHashTables();
        for (const Step& s : steps) {
            HashGeneration = s.generation;
            if (probed) {
                const PlyState& st = Probe(s.key);
                ASSERT_EQ(st.hashSlot, HashSlot(s.key));
                PlyStack[TestPly].bound = BoundLower;
                PlyStack[TestPly].mateThreat = 1;
                StoreProbedHash(s.depth, TestPly, s.score, 0x1C0C);
            } else {
                Store(s.key, s.depth, s.score, 0x1C0C, BoundLower, 1);
            }
            const HashRecord e = ReadSlot(HashTable[HashSlot(s.key)]);
            const Step& held = steps[s.holds];
            SCOPED_TRACE(testing::Message() << probed << " " << s.key << " " << int(s.depth));
            EXPECT_EQ(e.key, held.key);
            EXPECT_EQ(e.score, held.score);
            EXPECT_EQ(e.depth, held.depth);
            EXPECT_EQ(e.bound, BoundLower);
            EXPECT_EQ(e.mateThreat, 1);
        }
    }
}

TEST_F(HashTest, PrincipalVariationEntryOverwritesAndKeepsOnlyItsOwnThreatFlag) {
    const std::uint64_t key = 0x3C3C3C3C00000001ull;
    const std::uint64_t other = key + std::uint64_t(HashEntryCount); // same slot, other position
    HashGeneration = 3;

    // Over a deeper entry of the same search, with the same key: replaced, threat flag kept.
    Store(key, 10, 5, 0x1C0C, BoundLower, 1);
    StorePrincipalVariationEntry(key, 2, -40, 0x3414);
    HashRecord e = ReadSlot(HashTable[HashSlot(key)]);
    EXPECT_EQ(e.key, key);
    EXPECT_EQ(e.depth, 2);
    EXPECT_EQ(e.score, -40);
    EXPECT_EQ(e.move, 0x3414u);
    EXPECT_EQ(e.bound, BoundExact);
    EXPECT_EQ(e.generation, 3);
    EXPECT_EQ(e.mateThreat, 1);

    // Over another position's entry that carries a threat flag: the flag is cleared.
    Store(other, 10, 5, 0x1C0C, BoundLower, 1);
    StorePrincipalVariationEntry(key, 2, 40, 0x3414);
    e = ReadSlot(HashTable[HashSlot(key)]);
    EXPECT_EQ(e.key, key);
    EXPECT_EQ(e.score, 40);
    EXPECT_EQ(e.mateThreat, 0);
}

// The slot functions divide by multiplying; they must agree with the divide instruction for
// every table size the option can give and for keys of every magnitude, edges included.
TEST_F(HashTest, SlotRemaindersMatchTheDivideInstructionAtEverySize) {
    std::uint64_t x = 0x9E3779B97F4A7C15ull;
    auto next = [&x] { // xorshift64: keys spread over all 64 bits
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        return x;
    };
    const std::uint64_t edges[] = {0, 1, 2, 0x7FFFFFFFFFFFFFFFull, 0x8000000000000000ull, ~0ull};
    for (std::int32_t mb = MinHashMb; mb <= MaxHashMb; mb += mb < 64 ? 1 : 37) {
        ASSERT_EQ(ResizeHashTables(mb), mb);
        const auto d = std::uint64_t(HashEntryCount);
        const auto p = std::uint32_t(PawnEntryCount);
        for (int i = 0; i < 2000 + 6; ++i) {
            const std::uint64_t key = i < 6 ? edges[i] : next();
            const std::uint64_t magnitude = std::int64_t(key) < 0 ? 0 - key : key;
            ASSERT_EQ(HashSlot(key), magnitude % d) << mb << " " << key;
            const auto pawnKey = std::uint32_t(key >> (i & 31));
            const std::uint32_t pawnMagnitude = std::int32_t(pawnKey) < 0 ? 0u - pawnKey : pawnKey;
            ASSERT_EQ(PawnSlot(pawnKey), pawnMagnitude % p) << mb << " " << pawnKey;
        }
    }
    // Divisors of every width, beyond the table sizes.
    for (std::uint64_t d : {1ull, 3ull, 7ull, 1000003ull, 0xFFFFFFFFull, 0x123456789ABull, ~0ull >> 1}) {
        const auto magic = RemainderMagic64(d);
        for (int i = 0; i < 1000; ++i) {
            const std::uint64_t a = next() >> 1;
            ASSERT_EQ(FastRemainder64(a, magic, d), a % d) << d << " " << a;
        }
    }
}
