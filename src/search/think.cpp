#include "search/think.h"

namespace kestrelon {

void StartClock() { SearchStart = std::chrono::steady_clock::now(); }

std::int32_t ElapsedMs() {
    auto span = std::chrono::steady_clock::now() - SearchStart;
    return std::int32_t(std::chrono::duration_cast<std::chrono::milliseconds>(span).count());
}

} // namespace kestrelon
