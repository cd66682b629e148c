// eval: the static evaluation of a position.
// Evaluate scores the Board with one PlyStack record, from the side to move's point of view:
// material, piece-square tables, king safety, rook and bishop mobility and placement, a bishop
// pair bonus, the pawn structure (cached in PawnHashTable) and endgame knowledge for bare kings
// and drawish material. EvalCommandText renders it for the `eval` command.
#pragma once

#include <cstdint>
#include <string>

namespace kestrelon {

// The score of the position at `ply` for the side to move. alpha and beta are the caller's
// window; they only serve the lazy exit, which returns the bare material balance for a null
// window that the balance misses by more than LazyMargin. Reads and fills PawnHashTable.
std::int32_t Evaluate(std::uint8_t ply, std::int32_t alpha, std::int32_t beta);

// The `eval` command's answer line for the position at ply: the full-window evaluation for the
// side to move, then material, pawn structure and the rest from white's point of view.
std::string EvalCommandText(std::uint8_t ply);

} // namespace kestrelon
