// param: the evaluation's numbers. Owns the piece-square tables (white and black twins, 0x88
// layout), the pawn-structure and king-shelter tables, the bare-king corner tables, the named
// weights of the evaluation terms, and the geometry tables FileOf, RankOf and Distance that
// InitGeometryTables fills once at start-up. Everything is read-only after start-up.
#pragma once

#include <array>
#include <cstdint>

#include "base/threadstate.h"

namespace kestrelon {

// A signed byte per 0x88 square; off-board entries are 0.
using SquareTable = std::array<std::int8_t, 128>;
// Rank 8 first, a-file first in each row: the board as white sees it.
using Grid = std::array<std::int8_t, 64>;

namespace param_detail {

// Places a grid written rank 8 on top into 0x88 order (a1 = 0), zeros off the board.
constexpr SquareTable FromGrid(const Grid& grid) {
    SquareTable table{};
    for (int row = 0; row < 8; ++row)
        for (int file = 0; file < 8; ++file) table[(7 - row) * 16 + file] = grid[row * 8 + file];
    return table;
}

// Black's twin of a white table: the same file, the rank seen from the other side.
constexpr SquareTable Mirror(const SquareTable& white) {
    SquareTable black{};
    for (int sq = 0; sq < 128; ++sq)
        if ((sq & 0x88) == 0) black[sq] = white[sq ^ 0x70];
    return black;
}

constexpr int Abs(int x) { return x < 0 ? -x : x; }

// Bare-king corner values by distance from the table's cold diagonal; the last step is 100.
inline constexpr std::int8_t CornerSteps[8] = {20, 30, 40, 50, 60, 70, 80, 100};

// kind 0: cold along a1-h8 (hot in h1 and a8); kind 1: cold along a8-h1 (hot in a1 and h8);
// kind 2: 1 on squares of a1's colour.
constexpr SquareTable BareKingTable(int kind) {
    SquareTable table{};
    for (int r = 0; r < 8; ++r)
        for (int f = 0; f < 8; ++f) {
            std::int8_t value = kind == 0   ? CornerSteps[Abs(f - r)]
                                : kind == 1 ? CornerSteps[Abs(f + r - 7)]
                                            : std::int8_t((f + r) % 2 == 0);
            table[r * 16 + f] = value;
        }
    return table;
}

// clang-format off
inline constexpr Grid KingMiddlegameGrid = {
    -40, -40, -40, -40, -40, -40, -40, -40,
    -40, -40, -40, -40, -40, -40, -40, -40,
    -40, -40, -40, -40, -40, -40, -40, -40,
    -40, -40, -40, -40, -40, -40, -40, -40,
    -40, -40, -40, -40, -40, -40, -40, -40,
    -40, -40, -40, -40, -40, -40, -40, -40,
    -10, -10, -20, -40, -40, -25,   0,  10,
     30,  30,  20, -30, -20, -30,  30,  30,
};

// Centralising; h3 and h6 hold 8 where symmetry would give 6.
inline constexpr Grid KingEndgameGrid = {
      0,   3,   6,   9,   9,   6,   3,   0,
      3,   6,   9,  12,  12,   9,   6,   3,
      6,   9,  12,  15,  15,  12,   9,   8,
      9,  12,  15,  18,  18,  15,  12,   9,
      9,  12,  15,  18,  18,  15,  12,   9,
      6,   9,  12,  15,  15,  12,   9,   8,
      3,   6,   9,  12,  12,   9,   6,   3,
      0,   3,   6,   9,   9,   6,   3,   0,
};

inline constexpr Grid QueenGrid = {
    -15,  -5,   5,   5,   5,   5,  -5, -15,
    -10,  -5,   5,   5,   5,   5,  -5, -10,
     -5,  -5,   5,  15,  15,   5,  -5,  -5,
     -5,  -5,   5,  15,  15,   5,  -5,  -5,
     -2,  -5,   5,  15,  15,   5,  -5,  -2,
      0,   5,  10,  10,  10,  10,   5,   0,
      0,   5,  10,  10,  10,  10,   5,   0,
      0,   5,   8,   8,   8,   8,   5,   0,
};

inline constexpr Grid RookGrid = {
      2,   4,   6,   8,   8,   6,   4,   2,
      2,   4,   6,   8,   8,   6,   4,   2,
      2,   4,   6,   8,   8,   6,   4,   2,
      2,   4,   6,   8,   8,   6,   4,   2,
      2,   4,   6,   8,   8,   6,   4,   2,
      2,   4,   6,   8,   8,   6,   4,   2,
      2,   4,   6,   8,   8,   6,   4,   2,
      2,   4,   6,   8,   8,   6,   4,   2,
};

inline constexpr Grid BishopGrid = {
      0, -10,  -5,  -5,  -5,  -5,  -5,   0,
    -10,   5,   0,   0,   0,   0,   5, -10,
      0,   0,   7,   0,   0,   7,   0,   0,
     -5,   0,   5,  10,  10,   5,   0,  -5,
     -5,   0,   5,  10,  10,   5,   0,  -5,
     -5,   0,   5,   0,   0,   5,   0,  -5,
    -10,   6,   0,   0,   0,   0,   6, -10,
      0, -13, -13,  -5,  -5, -13, -13,   0,
};

inline constexpr Grid KnightGrid = {
    -45,   0,   0,   0,   0,   0,   0, -45,
    -30,   5,   8,   8,   8,   8,   5, -30,
      0,   5,  19,  24,  24,  19,   5,   0,
    -15,   2,  15,  16,  16,  15,   2, -15,
    -15,   0,   7,   7,   7,   7,   0, -15,
    -15,   0,   2,   1,   1,   2,   0, -15,
    -15,   0,   0,   0,   0,   0,   0, -15,
    -45, -14,  -8,  -8,  -8,  -8, -14, -45,
};

// Ranks 1 and 8 never hold a pawn; 99 on rank 8 is a filler.
inline constexpr Grid PawnGrid = {
     99,  99,  99,  99,  99,  99,  99,  99,
     15,  18,  26,  30,  30,  26,  18,  15,
     10,  12,  15,  20,  20,  15,  12,  10,
      3,   6,  12,  15,  15,  12,   6,   3,
      2,   5,  10,  13,  13,  10,   5,   2,
      1,   4,   8,   0,   0,   8,   4,   1,
      0,   3,   6, -15, -15,   6,   3,   0,
      0,   0,   0,   0,   0,   0,   0,   0,
};
// clang-format on

constexpr std::array<SquareTable, 2> Twins(const Grid& white) {
    return {FromGrid(white), Mirror(FromGrid(white))};
}

} // namespace param_detail

// ---- Piece-square tables: [0] white, [1] black (the vertical mirror of white's) ----

// Used while the king's own side is in middlegame mode.
inline constexpr std::array<SquareTable, 2> KingMiddlegameTable =
    param_detail::Twins(param_detail::KingMiddlegameGrid);
inline constexpr std::array<SquareTable, 2> KingEndgameTable =
    param_detail::Twins(param_detail::KingEndgameGrid);
inline constexpr std::array<SquareTable, 2> QueenTable = param_detail::Twins(param_detail::QueenGrid);
inline constexpr std::array<SquareTable, 2> RookTable = param_detail::Twins(param_detail::RookGrid);
inline constexpr std::array<SquareTable, 2> BishopTable = param_detail::Twins(param_detail::BishopGrid);
inline constexpr std::array<SquareTable, 2> KnightTable = param_detail::Twins(param_detail::KnightGrid);
inline constexpr std::array<SquareTable, 2> PawnTable = param_detail::Twins(param_detail::PawnGrid);

// ---- Pawn-structure and king-shelter tables ----

// By the rank of the first own pawn in front of the king, counted from the king's own side.
inline constexpr std::uint8_t KingShieldPenalty[8] = {0, 0, 10, 20, 30, 35, 25, 0};
// By file, charged once per pawn of a file holding two or more.
inline constexpr std::uint8_t DoubledPawnPenalty[8] = {8, 7, 6, 6, 6, 6, 7, 8};
// By file, charged once per file and colour when neither neighbour file has a pawn of it.
inline constexpr std::uint8_t IsolatedPawnPenalty[8] = {13, 13, 15, 17, 17, 15, 13, 13};
// By the rank of a passed pawn counted from its own side.
inline constexpr std::uint8_t PassedPawnBonus[8] = {0, 10, 20, 30, 50, 70, 100, 0};

// ---- Bare-king tables ----

// Where a bare king is driven: 20 on the a1-h8 diagonal up to 100 in h1 and a8.
inline constexpr SquareTable LightCornerTable = param_detail::BareKingTable(0);
// 20 on the a8-h1 diagonal up to 100 in a1 and h8.
inline constexpr SquareTable DarkCornerTable = param_detail::BareKingTable(1);
// 1 on the squares of a1's colour (a1, c1, ..., h8), 0 on the others.
inline constexpr SquareTable SquareColour = param_detail::BareKingTable(2);

// ---- Weights of the evaluation terms ----

// The lazy exit returns the bare material balance when it is this far outside a null window...
inline constexpr std::int32_t LazyMargin = 400;
// ...and both sides still have more than this much material (past it, endgame terms swing more).
inline constexpr std::int32_t LazyMinMaterial = 900;
// King safety matters while the opponent has a queen and more material than this.
inline constexpr std::int32_t MiddlegameMaterial = 1200;

// A king file with no own pawn in front of the king at all.
inline constexpr std::int32_t OpenShelterFilePenalty = 45;
// A castled-side rook blocked in its corner by its own king.
inline constexpr std::int32_t ShutInRookPenalty = 50;

// Per unit of distance between a queen and the enemy king: queens should close in.
inline constexpr std::int32_t QueenDistanceWeight = 4;
// Queen on the enemy king's file.
inline constexpr std::int32_t QueenOnKingFileBonus = 10;

// Rook on the enemy king's file, on the enemy queen's file, on the seventh with the king on the
// eighth, on the sixth with the king on the seventh or eighth.
inline constexpr std::int32_t RookOnKingFileBonus = 8;
inline constexpr std::int32_t RookOnQueenFileBonus = 10;
inline constexpr std::int32_t RookOnSeventhBonus = 30;
inline constexpr std::int32_t RookOnSixthBonus = 10;
// Per empty square a rook sees along its file and along its rank: files weigh double.
inline constexpr std::int32_t RookFileMobilityWeight = 2;
inline constexpr std::int32_t RookRankMobilityWeight = 1;

// Every bishop of a side after its first one.
inline constexpr std::int32_t BishopPairBonus = 20;
// Per empty square a bishop sees along its diagonals.
inline constexpr std::int32_t BishopMobilityWeight = 2;

// Per unit of king distance while one side has a bare king: the attacker's king must help.
inline constexpr std::int32_t BareKingDistanceWeight = 30;
// Mating material against a bare king is a win, whatever the material count says.
inline constexpr std::int32_t BareKingWinBonus = 1000;
// Bishop and knight must drive the king to a corner of the bishop's colour: weigh it heavily.
inline constexpr std::int32_t BishopKnightCornerWeight = 5;
// Endings where the extra piece rarely wins keep a tenth of their score.
inline constexpr std::int32_t DrawishScaleDivisor = 10;

// ---- Geometry tables, filled by InitGeometryTables; 0 at every off-board index ----

} // namespace kestrelon

// One copy for every thread, on cache lines of its own (see CacheLine in base/threadstate.h).
namespace kestrelon_shared {
struct alignas(CacheLine) GeometryTables {
    std::uint8_t fileOf[128];
    std::uint8_t rankOf[128];
    std::uint8_t distance[128][128];
};
inline GeometryTables Geometry;
inline auto& FileOf = Geometry.fileOf;
inline auto& RankOf = Geometry.rankOf;
// Truncated Euclidean distance between two squares (a1-h8 is 9, never rounded up to 10).
inline auto& Distance = Geometry.distance;
} // namespace kestrelon_shared

namespace kestrelon {

// Fills FileOf, RankOf and Distance; run once at start-up, before the first evaluation.
void InitGeometryTables();

} // namespace kestrelon
