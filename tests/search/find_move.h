// The search tests name moves by their text: the generated move of a ply that has it.
#pragma once

#include <string>

#include "board/board.h"
#include "board/genmoves.h"

namespace searchtest {

// The generated move of `ply` whose text is `text`, or 0.
inline kestrelon::Move FindMove(std::uint8_t ply, const std::string& text) {
    using namespace kestrelon;
    GenerateMoves(ply);
    for (int k = MoveBase(ply) + 1; k <= MoveBase(ply) + PlyStack[ply].moveCount; ++k)
        if (MoveText(MoveList[k]) == text) return MoveList[k];
    return 0;
}

} // namespace searchtest
