#include "eval/eval.h"

namespace kestrelon {

std::string EvalCommandText(std::uint8_t) { return "info string eval 0"; }

} // namespace kestrelon
