#include "hash/hash.h"

#include <chrono>
#include <cstring>
#include <new>

#include "shell/util.h"

namespace kestrelon {

namespace {
std::uint32_t Seed = 0;
} // namespace

// ---- Random source and Zobrist keys ----

void SeedRandom(std::uint32_t seed) { Seed = seed; }

void SeedRandomFromClock() {
    auto ticks = std::chrono::high_resolution_clock::now().time_since_epoch().count();
    SeedRandom(std::uint32_t(ticks));
}

std::uint32_t RandomBelow(std::uint32_t n) {
    Seed = Seed * 134775813u + 1u;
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

void InitZobrist() {
    for (auto& piece : ZobristPiece)
        for (auto& entry : piece) entry = Random64();
    for (auto& entry : ZobristCastle) entry = Random64();
    for (auto& entry : ZobristEp) entry = Random64();
    for (auto& colour : ZobristPawn)
        for (auto& entry : colour) entry = Random32();
    ZobristEp[NoSquare] = 0; // no en-passant square needs no special case
    ZobristSide = Random64();
}

std::uint64_t ComputeKey(std::uint8_t ply) {
    std::uint64_t key = 0;
    for (int sq = 0; sq < 128; ++sq) {
        if (!OnBoard(sq)) continue;
        int index = PieceIndex(Square(sq));
        if (index) key ^= ZobristPiece[index - 1][sq];
    }
    const PlyState& st = PlyStack[ply];
    for (int bit = 0; bit < 4; ++bit)
        if (st.castling & (1 << bit)) key ^= ZobristCastle[bit];
    key ^= ZobristEp[st.epSquare];
    if (st.side == 1) key ^= ZobristSide;
    return key;
}

std::uint32_t ComputePawnKey() {
    std::uint32_t key = 0;
    for (int sq = 0; sq < 128; ++sq) {
        if (!OnBoard(sq)) continue;
        if (Board[sq] == WhitePawn) key ^= ZobristPawn[0][sq];
        else if (Board[sq] == BlackPawn) key ^= ZobristPawn[1][sq];
    }
    return key;
}

// ---- Table sizing ----

namespace {
// The Hash size the tables in use were made for (0 before the first sizing).
std::int32_t TablesMb = 0;
} // namespace

bool ResizeHashTables() {
    if (HashSizeMb < MinHashMb) HashSizeMb = MinHashMb;
    if (HashSizeMb > MaxHashMb) HashSizeMb = MaxHashMb;
    // A sixteenth for the pawn cache (at least 1 MB), the rest for the main table. The counts
    // are computed in 64 bits; within the clamped range they fit 32 bits anyway.
    std::int32_t pawnMb = HashSizeMb / 16;
    if (pawnMb == 0) pawnMb = 1;
    std::int32_t mainMb = HashSizeMb - pawnMb;
    auto mainCount = std::int32_t(double(std::int64_t(mainMb) << 20) / 24.0);
    auto pawnCount = std::int32_t(double(std::int64_t(pawnMb) << 20) / 12.0);

    if (HashTable && PawnHashTable && mainCount == HashEntryCount && pawnCount == PawnEntryCount) {
        // The size in use again: just empty the tables rather than hold two copies at once.
        TablesMb = HashSizeMb;
        ClearHashTables();
        return true;
    }

    // Both new tables are had before the old ones go, so a failure leaves the engine as it was.
    auto* table = new (std::nothrow) HashEntry[std::size_t(mainCount)];
    auto* pawnTable = new (std::nothrow) PawnHashEntry[std::size_t(pawnCount)];
    if (!table || !pawnTable) {
        delete[] table;
        delete[] pawnTable;
        if (TablesMb) HashSizeMb = TablesMb;
        return false;
    }
    ReleaseHashTables();
    HashTable = table;
    HashEntryCount = mainCount;
    PawnHashTable = pawnTable;
    PawnEntryCount = pawnCount;
    TablesMb = HashSizeMb;
    ClearHashTables();
    return true;
}

void ClearHashTables() {
    if (HashTable) std::memset(static_cast<void*>(HashTable), 0, sizeof(HashEntry) * std::size_t(HashEntryCount));
    if (PawnHashTable)
        std::memset(static_cast<void*>(PawnHashTable), 0, sizeof(PawnHashEntry) * std::size_t(PawnEntryCount));
    HashGeneration = 0;
}

void ReleaseHashTables() {
    delete[] HashTable;
    delete[] PawnHashTable;
    HashTable = nullptr;
    PawnHashTable = nullptr;
    HashEntryCount = 0;
    PawnEntryCount = 0;
    TablesMb = 0;
}

// ---- Probe and store ----

namespace {
inline bool IsMateScore(std::int32_t score) { return score > MaxStoredScore || score < -MaxStoredScore; }
} // namespace

void ProbeHash(std::uint8_t ply) {
    PlyState& st = PlyStack[ply];
    const HashEntry& entry = HashTable[HashSlot(st.key)];
    st.hashMove = 0;
    st.bound = BoundNone;
    st.mateThreat = 0;
    if (entry.key != st.key) return; // a miss keeps the ply's last hash score and depth
    st.hashMove = entry.move;
    st.bound = entry.bound;
    st.hashScore = entry.score;
    st.hashDepth = entry.depth;
    st.mateThreat = entry.mateThreat;
}

void StoreHash(std::uint8_t depth, std::uint8_t ply, std::int32_t score, Move move) {
    if (IsMateScore(score)) return;
    const PlyState& st = PlyStack[ply];
    HashEntry& entry = HashTable[HashSlot(st.key)];
    // A deeper result of this search stays; older generations and equal depths are replaced.
    if (entry.depth > depth && entry.generation == HashGeneration) return;
    entry.key = st.key;
    entry.depth = depth;
    entry.generation = HashGeneration;
    entry.score = score;
    entry.move = move;
    entry.bound = st.bound;
    entry.mateThreat = st.mateThreat;
}

void StorePrincipalVariationEntry(std::uint64_t key, std::uint8_t depth, std::int32_t score, Move move) {
    if (IsMateScore(score)) return;
    HashEntry& entry = HashTable[HashSlot(key)];
    std::uint8_t mateThreat = entry.key == key ? entry.mateThreat : 0;
    entry.key = key;
    entry.depth = depth;
    entry.generation = HashGeneration;
    entry.score = score;
    entry.move = move;
    entry.bound = BoundExact;
    entry.mateThreat = mateThreat;
}

} // namespace kestrelon
