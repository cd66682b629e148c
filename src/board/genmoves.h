// genmoves: lists every pseudo-legal move of the side to move at one ply, in a fixed order
// (squares a1..h8, per piece in its direction order, castling before king steps), into the
// ply's MoveList segment, and stores the number in the ply's moveCount.
#pragma once

#include <cstdint>

namespace kestrelon {

void GenerateMoves(std::uint8_t ply);

} // namespace kestrelon
