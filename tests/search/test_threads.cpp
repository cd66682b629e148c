// The parallel search's parts that a test can hold still: the helpers' iteration patterns, the
// helper build's search on other threads from a handed-over game position, and table moves that the search
// must not trust (a slot holds a move of whatever position last wrote it).
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "base/random.h"
#include "board/boardcheck.h"
#include "board/fen.h"
#include "board/genmoves.h"
#include "board/movecheck.h"
#include "board/movemake.h"
#include "board/zobrist.h"
#include "hash/hash.h"
#include "search/clock.h"
#include "search/think.h"
#include "search/threads.h"

using namespace kestrelon;

// The helper build's test entry (search/think.h, compiled into namespace kestrelon_helper).
namespace kestrelon_helper {
std::int64_t SearchIterationsForTest(const kestrelon_shared::GamePosition& root,
                                     const kestrelon_shared::PawnTableUse& pawns, int depth,
                                     std::uint32_t& best);
} // namespace kestrelon_helper

namespace {

const char* const Middlegame = "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10";

// A fixed-depth search of the calling thread's game position, without output.
SearchResult SearchToDepth(int depth) {
    SearchReports = false;
    ResetGoParams();
    GoParams.depth = std::uint8_t(depth);
    StopFlag = false;
    SeedRandom(777); // the same first root order wherever it runs
    return SearchThread(GoParams);
}

} // namespace

// At every depth half the helpers of each pattern search and half skip, so whatever iteration
// the main thread is in, half of twenty helpers are a span ahead; and no helper goes more than
// eight iterations without one.
TEST(HelperPatterns, HalfTheHelpersSearchEveryDepthAndNoneStarves) {
    for (int depth = 1; depth <= 50; ++depth) {
        int searching = 0;
        for (int helper = 1; helper <= 20; ++helper) searching += HelperSearchesDepth(helper, depth);
        EXPECT_EQ(searching, 10) << depth;
    }
    for (int helper = 1; helper <= 40; ++helper) {
        int idle = 0;
        for (int depth = 1; depth <= 50; ++depth) {
            idle = HelperSearchesDepth(helper, depth) ? 0 : idle + 1;
            EXPECT_LE(idle, 8) << helper << " " << depth;
            // Helper 21 follows helper 1's pattern, and so on.
            if (helper > 20) {
                EXPECT_EQ(HelperSearchesDepth(helper, depth), HelperSearchesDepth(helper - 20, depth));
            }
        }
    }
}

// The helpers run the helper build of the search, whose state is each thread's own: on another
// thread, from the position this thread hands over, it searches the tree the main build
// searches here, node for node (the same keys, tables and rules), and leaves this thread's
// position alone; two helper-build threads at once do not disturb each other either.
TEST(ThreadState, TheHelperBuildOnOtherThreadsSearchesTheMainBuildsTree) {
    for (const char* fen : {Middlegame, "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1"}) {
        ASSERT_TRUE(SetFen(fen));
        GamePosition handed;
        SaveGamePosition(handed);
        const PawnTableUse pawns = CurrentPawnTable();
        ClearHashTables();
        Move here = 0;
        const std::int64_t nodesHere = SearchIterationsForTest(handed, pawns, 6, here);
        ASSERT_GT(nodesHere, 1000);
        ASSERT_NE(here, 0u);
        Piece board[256];
        std::memcpy(board, Board, sizeof board);

        Move there[2] = {};
        std::int64_t nodesThere[2] = {};
        PawnTableUse own[2] = {AllocatePawnTable(1 << 14), AllocatePawnTable(1 << 14)};
        ClearHashTables();
        std::thread first(
            [&] { nodesThere[0] = kestrelon_helper::SearchIterationsForTest(handed, own[0], 6, there[0]); });
        first.join();
        EXPECT_EQ(nodesThere[0], nodesHere) << fen;
        EXPECT_EQ(there[0], here) << fen;
        EXPECT_EQ(std::memcmp(board, Board, sizeof board), 0) << "the helper build has a board of its own";
        EXPECT_EQ(NodeCount, nodesHere) << "and a node count of its own";

        // Two at once share the table, so their trees may differ; each must stay sound.
        std::thread a(
            [&] { nodesThere[0] = kestrelon_helper::SearchIterationsForTest(handed, own[0], 6, there[0]); });
        std::thread b(
            [&] { nodesThere[1] = kestrelon_helper::SearchIterationsForTest(handed, own[1], 6, there[1]); });
        a.join();
        b.join();
        for (int i = 0; i < 2; ++i) {
            EXPECT_GT(nodesThere[i], 0) << fen;
            EXPECT_TRUE(IsListedMove(there[i], 0)) << fen << " " << MoveText(there[i]);
        }
        EXPECT_TRUE(BoardIsOk(0));
        FreePawnTable(own[0]);
        FreePawnTable(own[1]);
    }
}

// The table hands the search moves of other positions: a slot is shared by many keys, and a key
// may name two positions. Every position within two plies of the root gets a table entry whose
// move does not belong to it (another position's move, a capture of a piece that is not there,
// a move of an empty square, arbitrary bits); the search must try none of them. Had it made
// one, the board would be broken (the checker sees it in the builds with asserts) or differ.
TEST(TableMoves, MovesThatDoNotBelongToThePositionAreNeverMade) {
    const Move strangers[] = {
        EncodeMove(0x14, 0x34),               // e2e4, usually from an empty square here
        EncodeMove(0x06, 0x25, 0, 0),         // g1f3
        EncodeMove(0x33, 0x44, Queen, 0),     // d4xe5 "taking a queen"
        EncodeMove(0x64, 0x74, 0, Queen),     // e7e8=Q
        EncodeMove(0x04, 0x06),               // e1g1 without the right
        0xA5C3F00Fu & 0x07770777u,            // arbitrary bits on the board
        EncodeMove(0x77, 0x00, Pawn, Knight), // h8a1, nonsense
    };
    ASSERT_TRUE(SetFen(Middlegame));
    Piece board[256];
    std::memcpy(board, Board, sizeof board);
    const std::uint64_t rootKey = PlyStack[0].key;
    for (const Move stranger : strangers) {
        ClearHashTables();
        HashGeneration = 1;
        // The root, its children and grandchildren: an entry at depth 0 (so it never cuts),
        // holding the stranger, each only when the stranger is not a move of that position.
        int planted = 0;
        const auto plant = [&](std::uint8_t ply) {
            GenerateMoves(ply);
            for (int i = 1; i <= PlyStack[ply].moveCount; ++i)
                if (MoveList[MoveBase(ply) + i] == stranger) return;
            PlyStack[ply].bound = BoundLower;
            PlyStack[ply].mateThreat = 0;
            StoreHash(0, ply, 0, stranger);
            ++planted;
        };
        plant(0);
        GenerateMoves(0);
        for (int i = 1; i <= PlyStack[0].moveCount; ++i) {
            const Move m = MoveList[MoveBase(0) + i];
            if (!MakeMove(m, 0)) continue;
            plant(1);
            GenerateMoves(1);
            for (int j = 1; j <= PlyStack[1].moveCount; ++j) {
                const Move r = MoveList[MoveBase(1) + j];
                if (!MakeMove(r, 1)) continue;
                plant(2);
                UnmakeMove(r, 1);
            }
            UnmakeMove(m, 0);
        }
        ASSERT_GT(planted, 1000) << std::hex << stranger;
        const SearchResult r = SearchToDepth(5);
        EXPECT_NE(r.bestMove, 0u);
        EXPECT_NE(r.bestMove, stranger);
        EXPECT_EQ(std::memcmp(board, Board, sizeof board), 0) << std::hex << stranger;
        EXPECT_EQ(PlyStack[0].key, rootKey);
        EXPECT_TRUE(BoardIsOk(0));
    }
}
