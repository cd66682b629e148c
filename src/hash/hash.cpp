#include "hash/hash.h"

#include <cassert>
#include <cstdlib>
#include <cstring>

#include <sys/mman.h>

#include "base/util.h"

namespace kestrelon {

// ---- Table sizing ----

namespace {
// The Hash size the tables in use were made for (0 before the first sizing).
std::int32_t TablesMb = 0;

// A table on 2 MB boundaries, rounded up to whole 2 MB pages, with the kernel asked to back it
// with huge pages: a probe then rarely misses the address translation cache as well as the
// data cache. Returns nullptr when the memory cannot be had.
void* AllocateTable(std::size_t bytes) {
    constexpr std::size_t page = std::size_t(2) << 20;
    const std::size_t rounded = (bytes + page - 1) / page * page;
    void* memory = std::aligned_alloc(page, rounded);
#ifdef MADV_HUGEPAGE
    if (memory) madvise(memory, rounded, MADV_HUGEPAGE);
#endif
    return memory;
}
} // namespace

std::int32_t ResizeHashTables(std::int32_t mb) {
    assert(mb >= MinHashMb && mb <= MaxHashMb);
    // A sixteenth for the pawn cache (at least 1 MB), the rest for the main table. The counts
    // are computed in 64 bits; within the option's range they fit 32 bits anyway.
    std::int32_t pawnMb = mb / 16;
    if (pawnMb == 0) pawnMb = 1;
    std::int32_t mainMb = mb - pawnMb;
    auto mainCount = std::int32_t(double(std::int64_t(mainMb) << 20) / double(sizeof(HashEntry)));
    auto pawnCount = std::int32_t(double(std::int64_t(pawnMb) << 20) / double(sizeof(PawnHashEntry)));

    if (HashTable && PawnHashTable && mainCount == HashEntryCount && pawnCount == PawnEntryCount) {
        // The size in use again: just empty the tables rather than hold two copies at once.
        TablesMb = mb;
        ClearHashTables();
        return TablesMb;
    }

    // Both new tables are had before the old ones go, so a failure leaves the engine as it was.
    auto* table = static_cast<HashEntry*>(AllocateTable(sizeof(HashEntry) * std::size_t(mainCount)));
    auto* pawnTable =
        static_cast<PawnHashEntry*>(AllocateTable(sizeof(PawnHashEntry) * std::size_t(pawnCount)));
    if (!table || !pawnTable) {
        std::free(table);
        std::free(pawnTable);
        return TablesMb;
    }
    ReleaseHashTables();
    HashTable = table;
    HashEntryCount = mainCount;
    PawnHashTable = pawnTable;
    PawnEntryCount = pawnCount;
    HashSlotMagic = RemainderMagic64(std::uint64_t(mainCount));
    PawnSlotMagic = RemainderMagic32(std::uint32_t(pawnCount));
    TablesMb = mb;
    ClearHashTables();
    return TablesMb;
}

void ClearHashTables() {
    if (HashTable)
        std::memset(static_cast<void*>(HashTable), 0, sizeof(HashEntry) * std::size_t(HashEntryCount));
    if (PawnHashTable)
        std::memset(static_cast<void*>(PawnHashTable), 0,
                    sizeof(PawnHashEntry) * std::size_t(PawnEntryCount));
    HashGeneration = 0;
}

void ReleaseHashTables() {
    std::free(HashTable);
    std::free(PawnHashTable);
    HashTable = nullptr;
    PawnHashTable = nullptr;
    HashEntryCount = 0;
    PawnEntryCount = 0;
    TablesMb = 0;
}

// ---- Probe and store ----

void StoreHash(std::uint8_t depth, std::uint8_t ply, std::int32_t score, Move move) {
    const PlyState& st = PlyStack[ply];
    hash_detail::StoreInSlot(HashTable[HashSlot(st.key)], depth, st, score, move);
}

void StorePrincipalVariationEntry(std::uint64_t key, std::uint8_t depth, std::int32_t score, Move move) {
    if (hash_detail::IsMateScore(score)) return;
    HashEntry& entry = HashTable[HashSlot(key)];
    const HashRecord held = ReadSlot(entry);
    const std::uint8_t mateThreat = held.key == key ? held.mateThreat : 0;
    hash_detail::WriteSlot(entry, key,
                           hash_detail::PackData(score, depth, HashGeneration, BoundExact, mateThreat), move);
}

} // namespace kestrelon
