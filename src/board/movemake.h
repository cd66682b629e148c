// movemake: plays a move of ply p on the Board, writing the child position into record p+1,
// and takes it back. Illegal moves (own king left attacked) are undone at once and reported.
#pragma once

#include <cstdint>

#include "board/board.h"

namespace kestrelon {

// Full make: keys, material, king and queen squares, castling rights, en-passant square.
bool MakeMove(Move m, std::uint8_t ply);
// Quiescence make: no position key, castling rights, en-passant square or lastMove.
bool MakeMoveQs(Move m, std::uint8_t ply);
// Board-only make for the last ply of perft: board, side and king squares.
bool MakeMoveLeaf(Move m, std::uint8_t ply);
// Takes back a move that one of the make variants made at ply.
void UnmakeMove(Move m, std::uint8_t ply);

} // namespace kestrelon
