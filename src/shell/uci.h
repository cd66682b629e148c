// uci: the command loop and the handlers of the UCI commands.
// Reads one line at a time on the main thread, matches its first word case-insensitively
// against the command table and runs the handler on the rest of the line.
#pragma once

#include <string>

namespace kestrelon {

// Runs until `quit` or the end of standard input.
void UciLoop();

// Handles one command line; returns false when the line was `quit`.
bool HandleCommand(std::string line);

} // namespace kestrelon
