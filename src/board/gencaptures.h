// gencaptures: lists the captures, en-passant captures and promotions of the side to move at one
// ply: exactly the moves of GenerateMoves whose value is above 0xFFFF, in the same order. Like
// GenerateMoves it may also overwrite the slot behind the last move.
#pragma once

#include <cstdint>

namespace kestrelon {

void GenerateCaptures(std::uint8_t ply);

} // namespace kestrelon
