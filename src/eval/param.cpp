#include "eval/param.h"

namespace kestrelon {

void InitGeometryTables() {}

} // namespace kestrelon
