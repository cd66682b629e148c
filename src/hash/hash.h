// hash: the two hash tables, indexed by the position keys of board/zobrist.h.
// The transposition table has one 24-byte slot per key (no buckets), chosen by |key| mod
// HashEntryCount; a store replaces a slot unless the slot holds a deeper entry of the current
// search generation, and mate scores (beyond MateBound) are never stored. Every search thread
// probes and stores it without a lock: a slot is three words, the key XOR the two data words
// first, so a slot that mixes the words of two stores (one thread's store met by another's)
// names no key that any probe asks for and reads as a miss. The pawn table caches the
// pawn-structure score and pawn counts under the 32-bit pawn key, one 12-byte slot per key,
// overwritten on every miss; each helper thread has a pawn table of its own, and the command
// thread and the main search thread share the main build's, sized with the main table (see
// base/threadstate.h for the two builds). Both tables
// are sized together for the size the shell asks for; the shell owns the Hash option's value.
#pragma once

#include <cassert>
#include <cstdint>

#include "base/util.h"
#include "board/board.h"

namespace kestrelon_shared {

// A slot as it lies in the table. Its words are read and written one at a time, each whole
// (relaxed atomic accesses, plain moves on the machine), never as a struct.
struct HashEntry {
    std::uint64_t check; // key ^ data ^ move
    std::uint64_t data;  // score in bits 0-31, depth 32-39, generation 40-47, bound 48-55,
                         // mate-threat flag 56-63
    std::uint64_t move;  // the move in bits 0-31, the rest 0
};
static_assert(sizeof(HashEntry) == 24, "the sizing rule counts 24 bytes per slot");

struct PawnHashEntry {
    std::uint32_t key;
    std::uint8_t pawnCounts; // white count in the low nibble, black in the high one
    std::int32_t score;      // pawn-structure score, white's point of view
};
static_assert(sizeof(PawnHashEntry) == 12, "the sizing rule counts 12 bytes per slot");

// The transposition table, its slot count, the divisor magic of that count (see
// RemainderMagic64; ResizeHashTables sets them together) and the generation of the running
// search: every probe of every thread reads them, on a cache line of their own (see CacheLine
// in base/threadstate.h).
struct alignas(CacheLine) TableHandle {
    HashEntry* table = nullptr;
    std::int32_t entryCount = 0;
    unsigned __int128 slotMagic = 0;
    std::uint8_t generation = 0;
};
inline TableHandle Table;
inline HashEntry*& HashTable = Table.table;
inline std::int32_t& HashEntryCount = Table.entryCount;
inline unsigned __int128& HashSlotMagic = Table.slotMagic;
inline std::uint8_t& HashGeneration = Table.generation;

// A pawn table as a thread uses it: another thread can be handed it with UsePawnTable (the two
// must then never evaluate at the same time).
struct PawnTableUse {
    PawnHashEntry* table = nullptr;
    std::int32_t count = 0;
    std::uint64_t magic = 0;
};

} // namespace kestrelon_shared

namespace kestrelon {

// ---- Transposition table ----

inline constexpr std::uint8_t BoundNone = 0;
inline constexpr std::uint8_t BoundUpper = 1;
inline constexpr std::uint8_t BoundExact = 2;
inline constexpr std::uint8_t BoundLower = 3;

// A slot's contents, decoded.
struct HashRecord {
    std::uint64_t key = 0;
    std::uint8_t depth = 0;
    std::uint8_t generation = 0;
    std::int32_t score = 0;
    Move move = 0;
    std::uint8_t bound = 0;
    std::uint8_t mateThreat = 0;
};

// The calling thread's pawn table.
inline KESTRELON_THREAD_STATE PawnHashEntry* PawnHashTable = nullptr;
inline KESTRELON_THREAD_STATE std::int32_t PawnEntryCount = 0;

// The sizes the tables can be made in, in megabytes for both together, and the start-up size.
// The Hash option offers this range and clamps what it is given into it.
inline constexpr std::int32_t MinHashMb = 4;
inline constexpr std::int32_t MaxHashMb = 512;
inline constexpr std::int32_t DefaultHashMb = 32;

// The remainder of a division by a fixed divisor d, without a divide instruction: with
// magic = floor((2^2N - 1) / d) + 1, the low 2N bits of magic * a, times d, carry a mod d in
// their bits 2N and up. Exact for every N-bit a and every divisor below 2^N.
inline unsigned __int128 RemainderMagic64(std::uint64_t d) { return ~(unsigned __int128)0 / d + 1; }
inline std::uint64_t RemainderMagic32(std::uint32_t d) { return ~std::uint64_t(0) / d + 1; }
inline std::uint64_t FastRemainder64(std::uint64_t a, unsigned __int128 magic, std::uint64_t d) {
    const unsigned __int128 low = magic * a;
    const unsigned __int128 bottom = ((low & ~std::uint64_t(0)) * d) >> 64;
    return std::uint64_t((bottom + (low >> 64) * d) >> 64);
}
inline std::uint32_t FastRemainder32(std::uint32_t a, std::uint64_t magic, std::uint32_t d) {
    return std::uint32_t((unsigned __int128)(magic * a) * d >> 64);
}

// The divisor magic of the pawn table's slot count; ResizeHashTables sets it with the count.
inline KESTRELON_THREAD_STATE std::uint64_t PawnSlotMagic = 0;

// The slot of a key: |key| as a signed number, taken unsigned, modulo the slot count.
inline std::uint64_t HashSlot(std::uint64_t key) {
    std::uint64_t magnitude = std::int64_t(key) < 0 ? 0 - key : key;
    return FastRemainder64(magnitude, HashSlotMagic, std::uint64_t(HashEntryCount));
}
inline std::uint32_t PawnSlot(std::uint32_t key) {
    std::uint32_t magnitude = std::int32_t(key) < 0 ? 0u - key : key;
    return FastRemainder32(magnitude, PawnSlotMagic, std::uint32_t(PawnEntryCount));
}

// Asks the memory for the table slot of a key that will be probed soon, so that the probe
// finds it in the cache. Always inlined: as an ordinary function the compiler finds it free
// of effects and drops every call.
[[gnu::always_inline]] inline void PrefetchHash(std::uint64_t key) {
    __builtin_prefetch(&HashTable[HashSlot(key)]);
}

namespace hash_detail {
inline std::uint64_t LoadWord(const std::uint64_t& word) { return __atomic_load_n(&word, __ATOMIC_RELAXED); }
inline void StoreWord(std::uint64_t& word, std::uint64_t value) {
    __atomic_store_n(&word, value, __ATOMIC_RELAXED);
}
inline std::uint64_t PackData(std::int32_t score, std::uint8_t depth, std::uint8_t generation,
                              std::uint8_t bound, std::uint8_t mateThreat) {
    return std::uint64_t(std::uint32_t(score)) | std::uint64_t(depth) << 32 |
           std::uint64_t(generation) << 40 | std::uint64_t(bound) << 48 | std::uint64_t(mateThreat) << 56;
}
inline std::uint8_t DepthOf(std::uint64_t data) { return std::uint8_t(data >> 32); }
inline std::uint8_t GenerationOf(std::uint64_t data) { return std::uint8_t(data >> 40); }
// Writes a whole slot. The order of the three stores does not matter: a probe that meets half
// of them sees words of two stores, which fail the check.
inline void WriteSlot(HashEntry& entry, std::uint64_t key, std::uint64_t data, Move move) {
    StoreWord(entry.check, key ^ data ^ move);
    StoreWord(entry.data, data);
    StoreWord(entry.move, move);
}
} // namespace hash_detail

// What a slot holds, whatever key it is for (the key its words give).
inline HashRecord ReadSlot(const HashEntry& entry) {
    using namespace hash_detail;
    const std::uint64_t data = LoadWord(entry.data), move = LoadWord(entry.move);
    HashRecord r;
    r.key = LoadWord(entry.check) ^ data ^ move;
    r.score = std::int32_t(std::uint32_t(data));
    r.depth = DepthOf(data);
    r.generation = GenerationOf(data);
    r.bound = std::uint8_t(data >> 48);
    r.mateThreat = std::uint8_t(data >> 56);
    r.move = Move(move);
    return r;
}

// Sizes both tables together for `mb` megabytes (MinHashMb..MaxHashMb) and clears them.
// Returns the size the tables in use are made for: `mb` on success. When the memory cannot be
// had the previous tables stay in use, uncleared, and their size is returned (0 for none).
std::int32_t ResizeHashTables(std::int32_t mb);
// Zeroes both tables and resets the generation.
void ClearHashTables();
// Frees both tables.
void ReleaseHashTables();

inline PawnTableUse CurrentPawnTable() { return {PawnHashTable, PawnEntryCount, PawnSlotMagic}; }
inline void UsePawnTable(const PawnTableUse& use) {
    PawnHashTable = use.table;
    PawnEntryCount = use.count;
    PawnSlotMagic = use.magic;
}
// A cleared pawn table of `entries` slots of its own, for a search thread beside the main one to
// use (UsePawnTable); its table is null when the memory cannot be had.
PawnTableUse AllocatePawnTable(std::int32_t entries);
void FreePawnTable(const PawnTableUse& use);

// Reads the slot of PlyStack[ply].key into the ply's hashMove, bound, hashScore, hashDepth and
// mateThreat, and notes the slot in hashSlot. A miss sets hashMove 0, bound BoundNone and
// mateThreat 0 and leaves hashScore and hashDepth as they were. Inline: every interior node of
// the search probes once.
inline void ProbeHash(std::uint8_t ply) {
    using namespace hash_detail;
    PlyState& st = PlyStack[ply];
    const std::uint32_t slot = std::uint32_t(HashSlot(st.key));
    const HashEntry& entry = HashTable[slot];
    st.hashSlot = slot;
    st.hashMove = 0;
    st.bound = BoundNone;
    st.mateThreat = 0;
    const std::uint64_t data = LoadWord(entry.data), move = LoadWord(entry.move);
    // Another key, or words of two different stores: a miss keeps the ply's last hash score
    // and depth.
    if ((LoadWord(entry.check) ^ data ^ move) != st.key) return;
    st.hashMove = Move(move);
    st.bound = std::uint8_t(data >> 48);
    st.hashScore = std::int32_t(std::uint32_t(data));
    st.hashDepth = DepthOf(data);
    st.mateThreat = std::uint8_t(data >> 56);
}
// Stores a search result for PlyStack[ply] with the ply's bound and mate-threat flag, unless the
// score is a mate score or the slot holds a deeper entry of the current generation.
void StoreHash(std::uint8_t depth, std::uint8_t ply, std::int32_t score, Move move);
namespace hash_detail {
// The store rule of StoreHash, on the slot of the record's key.
inline void StoreInSlot(HashEntry& entry, std::uint8_t depth, const PlyState& st, std::int32_t score,
                        Move move) {
    if (IsMateScore(score)) return;
    // A deeper result of this search stays; older generations and equal depths are replaced.
    // (Read without the check: a mixed slot only changes which store wins.)
    const std::uint64_t held = LoadWord(entry.data);
    if (DepthOf(held) > depth && GenerationOf(held) == HashGeneration) return;
    WriteSlot(entry, st.key, PackData(score, depth, HashGeneration, st.bound, st.mateThreat), move);
}
} // namespace hash_detail

// StoreHash for a ply whose key ProbeHash has read: the slot it noted is the key's. Inline:
// every interior node of the search stores once.
inline void StoreProbedHash(std::uint8_t depth, std::uint8_t ply, std::int32_t score, Move move) {
    const PlyState& st = PlyStack[ply];
    assert(st.hashSlot == HashSlot(st.key));
    hash_detail::StoreInSlot(HashTable[st.hashSlot], depth, st, score, move);
}
// One position of a principal variation: overwrites its slot whatever it held, as an exact
// entry of the current generation (mate scores are not stored). The mate-threat flag is kept
// when the slot already holds this key, else cleared: another position's flag would be wrong.
void StorePrincipalVariationEntry(std::uint64_t key, std::uint8_t depth, std::int32_t score, Move move);

} // namespace kestrelon
