// tests: the built-in perft self-test and the perft commands.
#pragma once

#include <string>

namespace kestrelon {

// The `test` command.
void RunTestCommand();
// `go perft N` on the game position; `rest` is the text after "perft".
void RunPerftCommand(std::string rest);

} // namespace kestrelon
