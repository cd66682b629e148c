#include "hash/hash.h"

#include <cassert>
#include <cstdint>
#include <cstring>

#include <sys/mman.h>

#include "base/util.h"

namespace kestrelon {

// ---- Table sizing ----

namespace {
// The Hash size the tables in use were made for (0 before the first sizing).
std::int32_t TablesMb = 0;
// The bytes mapped for each table, for the unmapping.
std::size_t TableBytes = 0;
std::size_t PawnTableBytes = 0;

constexpr std::size_t HugePage = std::size_t(2) << 20;

inline std::size_t RoundedToHugePages(std::size_t bytes) {
    return (bytes + HugePage - 1) / HugePage * HugePage;
}

// A table of whole 2 MB pages on a 2 MB boundary, mapped from the system rather than taken from
// the C library's heap: unmapped, its memory goes back at once, where the heap would keep the
// pages of a freed large table for its next requests. The kernel is asked to back the table
// with huge pages, so that a probe rarely misses the address translation cache as well as the
// data cache. Returns nullptr when the memory cannot be had.
void* MapTable(std::size_t bytes) {
    const std::size_t rounded = RoundedToHugePages(bytes);
    // Mapped with a page to spare, then trimmed to the boundary at both ends.
    void* raw = mmap(nullptr, rounded + HugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = (start + HugePage - 1) / HugePage * HugePage;
    if (aligned > start) munmap(raw, aligned - start);
    const std::uintptr_t end = aligned + rounded;
    if (start + rounded + HugePage > end)
        munmap(reinterpret_cast<void*>(end), start + rounded + HugePage - end);
    void* table = reinterpret_cast<void*>(aligned);
#ifdef MADV_HUGEPAGE
    madvise(table, rounded, MADV_HUGEPAGE);
#endif
    return table;
}

void UnmapTable(void* table, std::size_t bytes) {
    if (table) munmap(table, RoundedToHugePages(bytes));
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
    const std::size_t tableBytes = sizeof(HashEntry) * std::size_t(mainCount);
    const std::size_t pawnTableBytes = sizeof(PawnHashEntry) * std::size_t(pawnCount);
    auto* table = static_cast<HashEntry*>(MapTable(tableBytes));
    auto* pawnTable = static_cast<PawnHashEntry*>(MapTable(pawnTableBytes));
    if (!table || !pawnTable) {
        UnmapTable(table, tableBytes);
        UnmapTable(pawnTable, pawnTableBytes);
        return TablesMb;
    }
    ReleaseHashTables();
    TableBytes = tableBytes;
    PawnTableBytes = pawnTableBytes;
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
    UnmapTable(HashTable, TableBytes);
    UnmapTable(PawnHashTable, PawnTableBytes);
    TableBytes = PawnTableBytes = 0;
    HashTable = nullptr;
    PawnHashTable = nullptr;
    HashEntryCount = 0;
    PawnEntryCount = 0;
    TablesMb = 0;
}

PawnTableUse AllocatePawnTable(std::int32_t entries) {
    auto* table = static_cast<PawnHashEntry*>(std::calloc(std::size_t(entries), sizeof(PawnHashEntry)));
    if (!table) return {};
    return {table, entries, RemainderMagic32(std::uint32_t(entries))};
}

void FreePawnTable(const PawnTableUse& use) { std::free(use.table); }

// ---- Probe and store ----

void StoreHash(std::uint8_t depth, std::uint8_t ply, std::int32_t score, Move move) {
    const PlyState& st = PlyStack[ply];
    hash_detail::StoreInSlot(HashTable[HashSlot(st.key)], depth, st, score, move);
}

void StorePrincipalVariationEntry(std::uint64_t key, std::uint8_t depth, std::int32_t score, Move move) {
    if (IsMateScore(score)) return;
    HashEntry& entry = HashTable[HashSlot(key)];
    const HashRecord held = ReadSlot(entry);
    const std::uint8_t mateThreat = held.key == key ? held.mateThreat : 0;
    hash_detail::WriteSlot(entry, key,
                           hash_detail::PackData(score, depth, HashGeneration, BoundExact, mateThreat), move);
}

} // namespace kestrelon
