// selftest: the drivers of the perft commands. PerftTest times one perft per depth and prints
// the `test` lines in the locale's number format; RunPerftCommand answers `go perft N` with one
// count per root move.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kestrelon {

// Loads `fen` as the game position and prints one timed perft line per depth 1..maxDepth.
void PerftTest(std::uint8_t maxDepth, std::string_view fen);

// The `test` command.
void RunTestCommand();
// `go perft N` on the game position; `rest` is the text after "perft".
void RunPerftCommand(std::string_view rest);

// A number as the `test` lines print it: 15 significant digits, no exponent, trailing zeros
// and a bare separator dropped, `separator` in place of the decimal point.
std::string FormatTestNumber(double value, std::string_view separator);
// The decimal separator of the user's numeric locale settings, "." when they give none.
const std::string& LocaleDecimalSeparator();

} // namespace kestrelon
