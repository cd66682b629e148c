// attack: is a square attacked by the other colour? Reads the Board and, for square 255,
// the king square of one PlyStack record; writes nothing. Used by make (legality), the FEN
// reader and the searches (check flags) and the generator (castling squares).
#pragma once

#include "board/board.h"

namespace kestrelon {

// True when a piece of the colour opposite to `side` (0 white, else black) attacks `square`.
// Square 255 stands for the king of `side` as recorded in PlyStack[ply].
bool IsSquareAttacked(std::uint8_t side, std::uint8_t ply, Square square);

} // namespace kestrelon
