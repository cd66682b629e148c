#include "board/perft.h"

#include "base/util.h"
#include "board/board.h"
#include "board/gencaptures.h"
#include "board/genmoves.h"
#include "board/movemake.h"

namespace kestrelon {

namespace {

// The last ply of a perft for one side to move: every move made and taken back, the legal
// ones counted. Returns the number of noisy moves in the list.
template <int Side>
std::int32_t Leaves(const Move* moves, std::int32_t count, std::uint8_t ply, const LeafGuard& guard) {
    std::int32_t noisy = 0;
    std::int64_t leaves = 0;
    for (std::int32_t j = 1; j <= count; ++j) {
        const Move m = moves[j];
        noisy += IsNoisy(m);
        if (MakeMoveLeafGuardedFor<Side>(m, ply, guard)) {
            ++leaves;
            UnmakeMoveFor<Side>(m, ply);
        }
    }
    PerftNodes += leaves;
    return noisy;
}

} // namespace

void Perft(std::uint8_t depth, std::uint8_t ply) {
    const std::uint8_t next = std::uint8_t(ply + 1);
    CopyPly(ply, next);
    GenerateMoves(ply);
    GenerateCaptures(next);
    const std::int32_t captures = PlyStack[next].moveCount;

    std::int32_t noisy = 0;
    const Move* moves = &MoveList[MoveBase(ply)];
    const std::int32_t count = PlyStack[ply].moveCount;
    if (depth == 1) {
        // Every leaf is made and taken back; the guard answers most legality tests at once.
        LeafGuard guard;
        PrepareLeafGuard(ply, guard);
        if (PlyStack[ply].side == 0)
            noisy = Leaves<0>(moves, count, ply, guard);
        else
            noisy = Leaves<1>(moves, count, ply, guard);
    } else {
        for (std::int32_t j = 1; j <= count; ++j) {
            const Move m = moves[j];
            if (IsNoisy(m)) ++noisy;
            if (MakeMove(m, ply)) {
                Perft(std::uint8_t(depth - 1), next);
                UnmakeMove(m, ply);
            }
        }
    }
    if (noisy != captures) {
        PrintBoard();
        PrintTextLine(std::to_string(ply) + ": " + std::to_string(noisy) + "/" + std::to_string(captures));
    }
}

void PrintBoard() {
    std::string line;
    for (int sq = 119; sq >= 0; --sq) {
        if (!OnBoard(unsigned(sq))) continue;
        const Piece p = Board[sq];
        const char letter = (p & White) ? PieceLetter[p & 7] : PieceLetter[7 + (p & 7)];
        line.insert(line.begin(), letter);
        if (line.size() == 8) {
            SendLine(line);
            line.clear();
        }
    }
}

} // namespace kestrelon
