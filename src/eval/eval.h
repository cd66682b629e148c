// eval: the static evaluation of a position.
#pragma once

#include <cstdint>
#include <string>

namespace kestrelon {

// The `eval` command's answer line for the position at ply.
std::string EvalCommandText(std::uint8_t ply);

} // namespace kestrelon
