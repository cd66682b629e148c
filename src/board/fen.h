// fen: the FEN reader. Loads a position into the Board and PlyStack record 0 and empties the
// game history. It reads the first four fields leniently (short ranks, missing fields, odd side
// or castling fields are accepted; castling rights without their king and rook at home and an
// en-passant square no double push can have made are dropped) but refuses any position that
// would break the board's invariants or that the search cannot handle; a refused FEN changes
// nothing at all.
#pragma once

#include <string>
#include <string_view>

namespace kestrelon {

inline constexpr const char* StartFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// Loads `fen` as the game position. Returns false, with a short human reason in `reason`
// when given, if the FEN is refused; the previous position and history then stay as they were.
bool SetFen(std::string_view fen, std::string* reason = nullptr);

} // namespace kestrelon
