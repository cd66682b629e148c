// genmoves: lists every pseudo-legal move of the side to move at one ply, in a fixed order
// (squares a1..h8, per piece in its direction order, castling before king steps), into the
// ply's MoveList segment, and stores the number in the ply's moveCount. The slot behind the
// last move may be overwritten too (with a candidate that was not kept), no other one.
#pragma once

#include <cstdint>

namespace kestrelon {

void GenerateMoves(std::uint8_t ply);

} // namespace kestrelon
