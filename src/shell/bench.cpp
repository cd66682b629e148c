/*
 * Replays a fixed list of positions through SearchThread on the calling thread and adds up the
 * nodes. RunBench first pins what could shift that count (generator, keys, table size, line
 * count), then gives each position a fresh setup before its search, and finally puts the line
 * count and table size back. It works on the engine's own globals, not copies, so no other search
 * may be running meanwhile and the game position is lost.
 */
#include "shell/bench.h"

#include <chrono>

#include "base/random.h"
#include "base/util.h"
#include "board/board.h"
#include "board/fen.h"
#include "board/zobrist.h"
#include "hash/hash.h"
#include "search/clock.h"
#include "search/think.h"
#include "shell/uci.h"

namespace kestrelon {

namespace {

// Openings, middlegames with both kinds of castling and open kings, endgames of every kind,
// promotions, checks and positions with few legal moves.
constexpr const char* BenchPositions[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq e6 0 2",
    "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4",
    "rnbqkb1r/pp2pppp/3p1n2/8/3NP3/8/PPP2PPP/RNBQKB1R w KQkq - 1 5",
    "rnbqk2r/ppp1ppbp/3p1np1/8/2PPP3/2N5/PP3PPP/R1BQKBNR w KQkq - 0 5",
    "r1bqk2r/pppp1ppp/2n2n2/2b1p3/2B1P3/3P1N2/PPP2PPP/RNBQK2R w KQkq - 1 5",
    "rnbq1rk1/ppp1bppp/4pn2/3p4/2PP4/2N2N2/PP2PPPP/R1BQKB1R w KQ - 4 6",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
    "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP1B1PPP/R2QKB1R w KQ - 0 8",
    "2rq1rk1/pb2bppp/1pn1pn2/2pp4/3P4/1PPBPN2/PB1N1PPP/R2Q1RK1 w - - 0 11",
    "r2q1rk1/ppp2ppp/2np1n2/2b1p1B1/2B1P1b1/2NP1N2/PPP2PPP/R2Q1RK1 w - - 6 8",
    "r1b2rk1/2q1bppp/p2ppn2/1p6/3BPP2/2N2B2/PPP3PP/R2Q1R1K w - - 0 14",
    "r2qr1k1/1b1nbppp/p2p1n2/1p2p3/3PP3/1BN2N1P/PP3PP1/R1BQR1K1 w - - 0 13",
    "3r1rk1/pp3pp1/2p1bq1p/4p3/4P3/1BP2Q1P/PP3PP1/3RR1K1 w - - 0 20",
    "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3",
    "rnb1kbnr/pppp1ppp/8/4p3/5PPq/8/PPPPP2P/RNBQKBNR w KQkq - 1 3",
    "r1bqkbnr/pppp1Qpp/2n5/4p3/2B1P3/8/PPPP1PPP/RNB1K1NR b KQkq - 0 4",
    "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1",
    "2kr3r/ppp2ppp/2n5/2b1p3/4P1q1/2NP2P1/PPP2P1P/R1BQ1RK1 b - - 0 12",
    "r1bq1rk1/ppppnppp/8/2b1P3/3Q4/8/PPP2PPP/RNB1KB1R w KQ - 1 7",
    "2r2rk1/1bqnbppp/pp1ppn2/8/2PNP3/1PN1B3/P2QBPPP/2RR2K1 w - - 0 15",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "8/8/4k3/8/2p5/8/B2K4/8 w - - 0 1",
    "8/8/8/4k3/8/8/4P3/4K3 w - - 0 1",
    "8/8/1k6/8/8/8/6PP/6K1 w - - 0 1",
    "8/5pk1/6p1/8/8/6P1/5PK1/8 w - - 0 1",
    "8/8/8/8/3k4/8/3KP3/8 b - - 0 1",
    "4k3/8/8/8/8/8/8/R3K3 w Q - 0 1",
    "8/8/8/3k4/8/8/8/2QK4 w - - 0 1",
    "8/8/4k3/3n4/8/8/3B4/4K3 w - - 0 1",
    "6k1/5p2/6p1/8/7P/6P1/5PK1/3r4 w - - 0 40",
    "8/5k2/3p4/1p1Pp2p/pP2Pp1P/P4P1K/8/8 b - - 99 50",
    "8/8/1p1r1k2/p1pPN1p1/P3KnP1/1P6/8/3R4 b - - 0 1",
    "5k2/8/8/8/8/8/3R4/2K5 w - - 0 1",
    "8/1P6/8/8/8/8/6k1/K7 w - - 0 1",
    "8/P7/8/8/8/8/7p/K5k1 w - - 0 1",
    "3q4/4P3/8/8/8/8/5K1k/8 w - - 0 1",
    "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1",
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
    "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
    "4k3/8/8/8/8/8/8/4K2R w K - 0 1",
    "r3k3/8/8/8/8/8/8/4K3 b q - 0 1",
    "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1",
    "k7/8/1K6/8/8/8/8/1Q6 w - - 0 1",
    "3r2k1/p4ppp/8/8/8/8/P4PPP/3R2K1 w - - 0 1",
};

// Part of the signature: the random first order of the root moves is drawn from the engine's
// generator, so another seed can change the node total with the search untouched.
constexpr int BenchSeed = 20261224;

} // namespace

std::int64_t RunBench(std::string_view rest) {
    int depth = DefaultBenchDepth;
    // The first non-empty token decides and the rest is ignored: "12 x" searches to 12, while "x",
    // "0" and "60" leave the default of 8. The upper bound of 50 equals MaxIterations.
    while (!rest.empty()) {
        const std::string_view token = NextToken(rest, ' ');
        if (token.empty()) continue;
        std::int64_t value = 0;
        if (ParseInteger(token, value) && value >= 1 && value <= 50) depth = int(value);
        break;
    }

    // A fixed start: the same generator, keys and table size on every run.
    SeedRandom(BenchSeed);
    InitZobrist();
    // The returned size is not stored in HashSizeMb, which the closing resize needs for the
    // option's own size.
    ResizeHashTables(BenchHashMb);

    // The signature is the single-line search at full strength, whatever the options say
    // (the strength limit stays out, as ResetGoParams leaves the search its full strength).
    const int savedLines = MultiPV;
    MultiPV = 1;

    std::int64_t totalNodes = 0;
    const auto start = std::chrono::steady_clock::now();
    int index = 0;
    const int count = int(sizeof BenchPositions / sizeof BenchPositions[0]);
    // The flag is each thread's own, so clearing it here works only because SearchThread runs on
    // this same thread.
    SearchReports = false;
    for (const char* fen : BenchPositions) {
        ++index;
        SetFen(fen);
        PlyStack[0].lastMove = 0; // the root's recapture rule must not see an earlier game
        ClearHashTables();
        // Comes before the depth is set, since the reset would wipe it and leave the search
        // without a limit.
        ResetGoParams();
        GoParams.depth = std::uint8_t(depth);
        // A stop left over from an earlier search would otherwise end this one early.
        StopFlag = false;
        // Called directly and not through StartSearch: outside the pool's main thread StartHelpers
        // starts none, so NodeCount covers the whole search whatever the number of threads set.
        const SearchResult result = SearchThread(GoParams);
        totalNodes += NodeCount;
        // A root without a legal move gives bestMove 0 and prints "0000", as in the listed
        // stalemate 7k/5Q2/6K1 with Black to move.
        SendLine("bench " + std::to_string(index) + "/" + std::to_string(count) + " nodes " +
                 std::to_string(NodeCount) + " bestmove " +
                 (result.bestMove ? MoveText(result.bestMove) : std::string("0000")));
    }
    SearchReports = true;
    MultiPV = savedLines;
    // The time includes setting up positions and clearing tables, but not the resize before the
    // loop.
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
            .count();
    // 3000000 nodes in 2000 ms give 1500000; a run under 1 ms reports 0 instead of dividing by
    // zero.
    const std::int64_t nps = ms > 0 ? totalNodes * 1000 / ms : 0;

    // Leave the engine as a new game would find it.
    HashSizeMb = ResizeHashTables(HashSizeMb);
    ClearHashTables();
    SetFen(StartFen);
    ResetGoParams();
    SendLine(std::to_string(totalNodes) + " nodes " + std::to_string(nps) + " nps");
    return totalNodes;
}

} // namespace kestrelon
