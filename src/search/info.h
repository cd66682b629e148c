// info: the protocol text the search writes, built in fixed buffers.
// Owns LineBuilder, which composes a line (moves, numbers, scores as "cp"/"mate") without
// allocating, and the writers of every line the search sends: the root's `info` lines, the
// poll's speed line and the bestmove line. Touches no search state: the callers decide when a
// line is due and whether the search reports at all.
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

// "info depth D currmovenumber N currmove M": the root starts its Nth legal move.
void SendCurrentMove(int depth, int number, Move m);
// "info depth D nodes N score S pv M1 M2 ...": the root's new best line (the line holds its
// moves from the last to the first).
void SendBestLine(int depth, std::int64_t nodes, std::int32_t score, const PrincipalVariation& pv);
// "info depth D multipv I score S nodes N pv M1 M2 ...": line I of several best lines.
void SendNumberedLine(int depth, int index, std::int64_t nodes, std::int32_t score,
                      const PrincipalVariation& pv);
// "info nodes N nps S": the poll's speed line.
void SendSpeed(std::int64_t nodes, std::int32_t nodesPerSecond);
// "info depth 0 score mate 0" when mated, "info depth 0 score cp 0" when stalemated: the root
// has no legal move.
void SendNoLegalMove(bool inCheck);
// "bestmove M ponder P", without the ponder part when `ponder` is 0, and "bestmove 0000"
// when `best` is 0.
void SendBestMove(Move best, Move ponder);

} // namespace kestrelon
