// fen: the FEN reader and writer. SetFen loads a position into the Board and PlyStack record 0,
// with the half-move clock and move number, and empties the game history. It reads the fields
// leniently (short ranks, missing fields, odd side or castling fields are accepted; castling
// rights without their king and rook at home, an en-passant square no double push can have
// made and counters that are not numbers are dropped) but refuses any position that would
// break the board's invariants or that the search cannot handle; a refused FEN changes nothing
// at all. GetFen writes the game position back as FEN text.
#pragma once

#include <string>
#include <string_view>

namespace kestrelon {

inline constexpr const char* StartFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// Loads `fen` as the game position. Returns false, with a short human reason in `reason`
// when given, if the FEN is refused; the previous position and history then stay as they were.
bool SetFen(std::string_view fen, std::string* reason = nullptr);

// The game position (Board, record 0, HalfMoveClock and MoveNumber) as a six-field FEN. The
// castling and en-passant fields are what record 0 holds: SetFen may have dropped some of a
// FEN's, and make sets an en-passant square only when an enemy pawn stands beside the pawn.
std::string GetFen();

} // namespace kestrelon
