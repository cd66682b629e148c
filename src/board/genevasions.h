// genevasions: the moves of a side in check that may answer the check, for the quiescence
// search: exactly the moves of GenerateMoves that MayEvade keeps, in the same order (king
// steps, en-passant captures, and moves onto the squares that take the single checker or
// block its line), written into the ply's MoveList segment with the ply's moveCount.
#pragma once

#include <cstdint>

#include "board/attack.h"

namespace kestrelon {

// `evasion` is the ply's check as PrepareEvasion describes it.
void GenerateEvasions(std::uint8_t ply, const CheckEvasion& evasion);

} // namespace kestrelon
