// info: the protocol text the search writes, built in fixed buffers.
// Owns LineBuilder, which composes a line (moves, numbers, scores as "cp"/"mate") without
// allocating; the search's lines are written through it. Touches no search state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "board/board.h"

namespace kestrelon {

// A protocol line built in a fixed buffer, so that the search allocates nothing for its output.
struct LineBuilder {
    char text[1024];
    std::size_t length = 0;
    LineBuilder& Add(std::string_view part);
    LineBuilder& AddNumber(std::int64_t value);
    LineBuilder& AddMove(Move m);
    // The score part of an info line: "cp 24", "mate 2", "mate -1".
    LineBuilder& AddScore(std::int32_t score);
    std::string_view View() const { return {text, length}; }
};

} // namespace kestrelon
