// Micro-benchmark of Evaluate over varied positions, with the pawn cache warm and cold, and
// over the nodes of small search trees in the order a depth-first walk meets them.
// Each call first installs its position (board bytes and ply record); BM_InstallOnly measures
// that copy alone so it can be subtracted.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/random.h"
#include "base/util.h"
#include "board/board.h"
#include "board/fen.h"
#include "board/genmoves.h"
#include "board/movemake.h"
#include "board/zobrist.h"
#include "eval/eval.h"
#include "eval/param.h"
#include "hash/hash.h"

using namespace kestrelon;

namespace {

const char* const Fens[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "r1bq1rk1/pp2bppp/2n1pn2/3p4/3P4/2NBPN2/PP3PPP/R2Q1RK1 w - - 0 1",
    "rnbq1rk1/ppp2ppp/3b1n2/3pp3/4P3/2NP1N2/PPP1BPPP/R1BQK2R b KQ - 0 1",
    "2kr3r/pppq1ppp/2n5/3p4/3P4/2N5/PPPQ1PPP/2KR3R w - - 0 1",
    "r4rk1/1R3ppp/8/3q4/3Q4/8/5PPP/5RK1 b - - 0 1",
    "r2q1rk1/pp1nbppp/2p1pn2/3p4/2PP4/2N1PN2/PP2BPPP/R2QKB1R w KQ - 0 1",
    "2rq1rk1/pb1nbppp/1p2pn2/2pp4/3P4/1P2PNP1/PBPN1PBP/R2Q1RK1 w - - 0 1",
    "r1b2rk1/2q1bppp/p2ppn2/1p6/3BPP2/2N2B2/PPP3PP/R2Q1R1K w - - 0 1",
    "4rrk1/pp3ppp/3q4/3p4/3P4/2Q5/PP3PPP/4RRK1 b - - 0 1",
    "6k1/5ppp/8/8/8/8/5PPP/R5K1 w - - 0 1",
    "8/3k4/8/2p5/8/8/3KP3/8 w - - 0 1",
    "8/5k2/8/3K4/8/8/2R5/8 w - - 0 1",
    "8/8/4k3/8/2B5/8/3KN3/8 b - - 0 1",
    "r5k1/8/8/8/8/8/3B4/6K1 b - - 0 1",
    "8/pp3k2/2p5/3p4/3P4/2P2K2/PP6/8 w - - 0 1",
};

struct Snapshot {
    Piece board[128];
    std::uint64_t pieceBits[2][8]; // the board's piece sets, which the generators and the evaluation read
    PlyState ply;
};

std::vector<Snapshot> Snapshots;
// The nodes of a full-width tree of depth TreeDepth below each position of Fens, in the order a
// depth-first walk visits them: neighbours differ by a move or two, as in a search, so the
// branch predictor sees what it sees there rather than a fixed short cycle.
constexpr int TreeDepth = 2;
std::vector<Snapshot> TreeNodes;

// The FEN of the current Board with squares moved by `flip` (0x70 turns the board top to
// bottom, 0x07 left to right) and, when `swapColours`, the colours and the side swapped.
std::string TransformedFen(Square flip, bool swapColours) {
    std::string fen;
    for (int rank = 7; rank >= 0; --rank) {
        int empty = 0;
        for (int file = 0; file < 8; ++file) {
            const Piece p = Board[(rank * 16 + file) ^ flip];
            if (!p) {
                ++empty;
                continue;
            }
            if (empty) fen += char('0' + empty);
            empty = 0;
            const bool black = ((p & Black) != 0) != swapColours;
            fen += PieceLetter[(p & 7) + (black ? 7 : 0)];
        }
        if (empty) fen += char('0' + empty);
        if (rank) fen += '/';
    }
    fen += (PlyStack[0].side == 1) != swapColours ? " b - -" : " w - -";
    return fen;
}

void AddSnapshot(std::vector<Snapshot>& to, std::uint8_t ply) {
    Snapshot s;
    std::memcpy(s.board, Board, sizeof s.board);
    std::memcpy(s.pieceBits, PieceBits, sizeof s.pieceBits);
    s.ply = PlyStack[ply];
    to.push_back(s);
}

void WalkTree(std::uint8_t ply, int depth) {
    AddSnapshot(TreeNodes, ply);
    if (depth == 0) return;
    GenerateMoves(ply);
    const int count = PlyStack[ply].moveCount;
    for (int j = 1; j <= count; ++j) {
        const Move m = MoveList[MoveBase(ply) + j];
        if (!MakeMove(m, ply)) continue;
        WalkTree(std::uint8_t(ply + 1), depth - 1);
        UnmakeMove(m, ply);
    }
}

void SetUpEngine() {
    static bool done = false;
    if (done) return;
    done = true;
    SeedRandom(12345);
    InitGeometryTables();
    InitZobrist();
    ResizeHashTables(DefaultHashMb);
    // Each position four times: as given, colour-mirrored, flipped left to right, and both,
    // so that the branch predictor cannot learn a short cycle of positions.
    for (const char* fen : Fens) {
        for (Square flip : {Square(0x00), Square(0x07)}) {
            for (bool swapColours : {false, true}) {
                if (!SetFen(fen)) std::abort();
                const Square squares = Square(flip | (swapColours ? 0x70 : 0));
                if (!SetFen(TransformedFen(squares, swapColours))) std::abort();
                AddSnapshot(Snapshots, 0);
            }
        }
    }
    for (const char* fen : Fens) {
        if (!SetFen(fen)) std::abort();
        WalkTree(0, TreeDepth);
    }
}

inline const Snapshot& Install(std::size_t& i, const std::vector<Snapshot>& from = Snapshots) {
    const Snapshot& s = from[i];
    if (++i == from.size()) i = 0;
    std::memcpy(Board, s.board, sizeof s.board);
    std::memcpy(PieceBits, s.pieceBits, sizeof s.pieceBits);
    PlyStack[0] = s.ply;
    return s;
}

void BM_InstallOnly(benchmark::State& state) {
    SetUpEngine();
    std::size_t i = 0;
    for (auto _ : state) {
        Install(i);
        benchmark::ClobberMemory();
    }
}

void BM_EvaluateWarm(benchmark::State& state) {
    SetUpEngine();
    std::size_t i = 0;
    for (std::size_t k = 0; k < Snapshots.size(); ++k) {
        Install(i);
        Evaluate(0, -ScoreInfinity, ScoreInfinity);
    }
    for (auto _ : state) {
        Install(i);
        benchmark::DoNotOptimize(Evaluate(0, -ScoreInfinity, ScoreInfinity));
    }
}

void BM_EvaluateCold(benchmark::State& state) {
    SetUpEngine();
    std::size_t i = 0;
    for (auto _ : state) {
        const Snapshot& s = Install(i);
        // Spoil the position's pawn entry so the structure is computed again.
        PawnHashTable[PawnSlot(s.ply.pawnKey)].key = s.ply.pawnKey ^ 0x80000001u;
        benchmark::DoNotOptimize(Evaluate(0, -ScoreInfinity, ScoreInfinity));
    }
}

void BM_EvaluateTreeWalk(benchmark::State& state) {
    SetUpEngine();
    std::size_t i = 0;
    for (auto _ : state) {
        Install(i, TreeNodes);
        benchmark::DoNotOptimize(Evaluate(0, -ScoreInfinity, ScoreInfinity));
    }
    state.counters["nodes"] = double(TreeNodes.size());
}

// The start position evaluated over and over: no copy, everything in cache and predicted.
void BM_EvaluateStartRepeated(benchmark::State& state) {
    SetUpEngine();
    SetFen(StartFen);
    Evaluate(0, -ScoreInfinity, ScoreInfinity);
    for (auto _ : state) benchmark::DoNotOptimize(Evaluate(0, -ScoreInfinity, ScoreInfinity));
}

} // namespace

BENCHMARK(BM_InstallOnly);
BENCHMARK(BM_EvaluateWarm);
BENCHMARK(BM_EvaluateCold);
BENCHMARK(BM_EvaluateTreeWalk);
BENCHMARK(BM_EvaluateStartRepeated);

BENCHMARK_MAIN();
