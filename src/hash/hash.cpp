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

bool ResizeHashTables() {
    if (HashSizeMb < MinHashMb) HashSizeMb = MinHashMb;
    if (HashSizeMb > MaxHashMb) HashSizeMb = MaxHashMb;
    std::int32_t pawnMb = HashSizeMb / 16;
    if (pawnMb == 0) pawnMb = 1;
    std::int32_t mainMb = HashSizeMb - pawnMb;
    auto mainCount = std::int32_t(double(mainMb * (1 << 20)) / 24.0);
    auto pawnCount = std::int32_t(double(pawnMb * (1 << 20)) / 12.0);

    auto* table = new (std::nothrow) HashEntry[std::size_t(mainCount)];
    auto* pawnTable = new (std::nothrow) PawnHashEntry[std::size_t(pawnCount)];
    if (!table || !pawnTable) {
        delete[] table;
        delete[] pawnTable;
        return false;
    }
    ReleaseHashTables();
    HashTable = table;
    HashEntryCount = mainCount;
    PawnHashTable = pawnTable;
    PawnEntryCount = pawnCount;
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
}

// ---- Probe and store ----
// (ProbeHash and StoreHash follow with the transposition-table work.)

} // namespace kestrelon
