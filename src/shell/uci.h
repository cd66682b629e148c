// uci: the command loop and the handlers of the UCI commands.
// Reads one line at a time on the main thread, matches its first word case-insensitively
// against the command table and runs the handler on the rest of the line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "hash/hash.h"

namespace kestrelon {

// The name and version, printed at start-up and answered to `uci`.
inline constexpr const char* EngineName = "Kestrelon v 1.1b";

// The Hash option in megabytes: the size the hash tables are made for.
inline std::int32_t HashSizeMb = DefaultHashMb;

// Runs until `quit` or the end of standard input.
void UciLoop();

// Handles one command line; returns false when the line was `quit`.
bool HandleCommand(std::string_view line);

} // namespace kestrelon
