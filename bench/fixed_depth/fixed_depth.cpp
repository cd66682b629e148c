// Fixed-depth searches of the five positions bench/nps_vs_glaurung.sh times, from the same
// start every run (seed, keys, 32 MB of cleared tables), so that two builds search the same
// nodes and an instruction counter (valgrind --tool=callgrind) can compare them exactly.
// Usage: fixed_depth [position 1-5, 0 for all] [plies added to every depth]
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "base/random.h"
#include "board/board.h"
#include "board/fen.h"
#include "board/zobrist.h"
#include "eval/param.h"
#include "hash/hash.h"
#include "search/clock.h"
#include "search/think.h"

using namespace kestrelon;

int main(int argc, char** argv) {
    struct Position {
        const char* fen;
        int depth;
    };
    const Position positions[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 11},
        {"r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4", 10},
        {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 8},
        {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", 15},
        {"r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10", 10},
    };
    const int only = argc > 1 ? std::atoi(argv[1]) : 0;
    const int extra = argc > 2 ? std::atoi(argv[2]) : 0;
    SeedRandom(20261224);
    InitGeometryTables();
    InitZobrist();
    ResizeHashTables(32);
    SearchReports = false;
    long long total = 0;
    for (int i = 0; i < 5; ++i) {
        if (only && only != i + 1) continue;
        SetFen(positions[i].fen);
        PlyStack[0].lastMove = 0;
        ClearHashTables();
        ResetGoParams();
        GoParams.depth = std::uint8_t(positions[i].depth + extra);
        StopFlag = false;
        const auto start = std::chrono::steady_clock::now();
        SearchThread(GoParams);
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        std::printf("position %d depth %d nodes %lld ms %.0f nps %.0f\n", i + 1, positions[i].depth + extra,
                    static_cast<long long>(NodeCount), ms, ms > 0 ? NodeCount / ms * 1000 : 0.0);
        total += NodeCount;
    }
    std::printf("total %lld nodes\n", total);
}
