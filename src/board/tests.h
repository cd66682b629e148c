// tests: the built-in perft self-test and the perft commands.
// Perft counts the leaves of the legal move tree and cross-checks the capture generator against
// the full one at every node; PerftTest times one perft per depth and prints the `test` lines;
// RunPerftCommand answers `go perft N` with one count per root move.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kestrelon {

// Leaves counted since the last reset (PerftTest resets it before every depth).
inline std::int64_t PerftNodes = 0;

// Adds the number of legal move sequences of length `depth` (at least 1) from the position at
// `ply` to PerftNodes, reporting every node whose capture list disagrees with its full list.
void Perft(std::uint8_t depth, std::uint8_t ply);
// Loads `fen` as the game position and prints one timed perft line per depth 1..maxDepth.
void PerftTest(std::uint8_t maxDepth, std::string_view fen);
// The Board as eight lines of piece letters, rank 8 first.
void PrintBoard();

// The `test` command.
void RunTestCommand();
// `go perft N` on the game position; `rest` is the text after "perft".
void RunPerftCommand(std::string rest);

// A number as the `test` lines print it: 15 significant digits, no exponent, trailing zeros
// and a bare separator dropped, `separator` in place of the decimal point.
std::string FormatTestNumber(double value, std::string_view separator);
// The decimal separator of the user's numeric locale settings, "." when they give none.
const std::string& LocaleDecimalSeparator();

} // namespace kestrelon
