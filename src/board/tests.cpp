#include "board/tests.h"

namespace kestrelon {

void RunTestCommand() {}

void RunPerftCommand(std::string) {}

} // namespace kestrelon
