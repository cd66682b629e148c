// param: the evaluation's constant tables and the geometry tables built at start-up.
#pragma once

#include <cstdint>

namespace kestrelon {

inline std::uint8_t FileOf[128];
inline std::uint8_t RankOf[128];
inline std::uint8_t Distance[128][128];

// Fills FileOf, RankOf and Distance; run once at start-up.
void InitGeometryTables();

} // namespace kestrelon
