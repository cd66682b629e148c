// The search: time allocation, score text, repetition, the principal variation in the table,
// the poll, and whole searches run through SearchThread with their output switched off.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "base/random.h"
#include "board/attack.h"
#include "board/board.h"
#include "board/fen.h"
#include "board/genmoves.h"
#include "board/movemake.h"
#include "board/zobrist.h"
#include "eval/eval.h"
#include "hash/hash.h"
#include "search/bench_signature.h"
#include "search/clock.h"
#include "search/devices.h"
#include "search/find_move.h"
#include "search/info.h"
#include "search/interior.h"
#include "search/quiesce.h"
#include "search/sortmoves.h"
#include "search/think.h"
#include "shell/bench.h"
#include "shell/uci.h"

using namespace kestrelon;
using searchtest::FindMove;

namespace {

// Move text as the search moves of `go` hold it: from | to << 8 | promotion << 24.
Move SearchMove(const std::string& text) {
    const unsigned from = unsigned(text[1] - '1') << 4 | unsigned(text[0] - 'a');
    const unsigned to = unsigned(text[3] - '1') << 4 | unsigned(text[2] - 'a');
    return EncodeMove(from, to);
}

// ---- Time allocation ----

struct ClockCase {
    const char* name;
    int side = 0;
    std::int32_t wtime = 0, btime = 0, winc = 0, binc = 0, movetime = 0;
    std::uint8_t movestogo = 0;
    bool ponder = false;
    bool clock = false;     // the command named wtime or btime
    bool movetime_ = false; // the command named movetime
    std::int32_t overhead = DefaultMoveOverhead;
    std::int32_t soft = 0, hard = 0;
};

// The limits AllocateTime gives for one case's `go` parameters.
void ExpectLimits(const ClockCase& c) {
    GoParameters go;
    go.wtime = c.wtime;
    go.btime = c.btime;
    go.winc = c.winc;
    go.binc = c.binc;
    go.movetime = c.movetime;
    go.movestogo = c.movestogo;
    go.ponder = c.ponder;
    go.clockGiven = c.clock;
    go.movetimeGiven = c.movetime_;
    const TimeLimits limits = AllocateTime(go, c.side, c.overhead);
    EXPECT_EQ(limits.soft, c.soft) << c.name;
    EXPECT_EQ(limits.hard, c.hard) << c.name;
}

TEST(AllocateTime, ClocksIncrementsMovesToGoAndPondering) {
    const ClockCase cases[] = {
        {.name = "60 s", .wtime = 60000, .btime = 60000, .clock = true, .soft = 1490, .hard = 19400},
        {.name = "60 s + 1 s",
         .wtime = 60000,
         .btime = 60000,
         .winc = 1000,
         .binc = 1000,
         .clock = true,
         .soft = 2456,
         .hard = 29066},
        {.name = "60 s, 10 to go",
         .wtime = 60000,
         .movestogo = 10,
         .clock = true,
         .soft = 4927,
         .hard = 4927},
        {.name = "ponder 60 s", .wtime = 60000, .ponder = true, .clock = true, .soft = 1639, .hard = 3605},
        {.name = "ponder 60 s, 10 to go",
         .wtime = 60000,
         .movestogo = 10,
         .ponder = true,
         .clock = true,
         .soft = 5419,
         .hard = 5960},
        {.name = "movetime alone", .movetime = 5000, .movetime_ = true, .soft = 0, .hard = 4700},
        {.name = "clock beats movetime",
         .wtime = 60000,
         .movetime = 5000,
         .clock = true,
         .movetime_ = true,
         .soft = 1490,
         .hard = 19400},
        {.name = "10 s: negative soft limit", .wtime = 10000, .clock = true, .soft = -177, .hard = 2733},
        {.name = "black reads btime and binc",
         .side = 1,
         .wtime = 1000,
         .btime = 60000,
         .winc = 0,
         .binc = 1000,
         .clock = true,
         .soft = 2456,
         .hard = 29066},
        {.name = "soft capped by the time left",
         .wtime = 1300,
         .winc = 10000,
         .clock = true,
         .soft = 1000,
         .hard = 1000},
        {.name = "nothing given: no limit", .soft = 0, .hard = -1},
        {.name = "largest clock and increment do not overflow",
         .wtime = 2147483647,
         .winc = 2147483647,
         .clock = true,
         .soft = 2147483137,
         .hard = 2147483347},
    };
    for (const ClockCase& c : cases) ExpectLimits(c);
}

// Move Overhead comes off the soft limit, and off the hard limit when there is no movestogo; at
// 500 the allocation is the one above. The clock reserve of 300 ms and movetime stay as they are.
TEST(AllocateTime, MoveOverheadComesOffTheSoftAndHardLimits) {
    struct Clock {
        const char* name;
        std::int32_t wtime, winc = 0, movetime = 0;
        std::uint8_t movestogo = 0;
        bool ponder = false;
    };
    const Clock clocks[] = {
        {"60 s", 60000},
        {"60 s + 1 s", 60000, 1000},
        {"60 s, 10 to go", 60000, 0, 0, 10},
        {"ponder 60 s", 60000, 0, 0, 0, true},
        {"10 s", 10000},
        {"5 s + 0.05 s", 5000, 50},
        {"2 s + 0.02 s", 2000, 20},
    };
    // {soft, hard} per clock at Move Overhead 0, 30 and 500.
    const std::int32_t expected[][3][2] = {
        {{1990, 19900}, {1960, 19870}, {1490, 19400}}, {{2956, 29566}, {2926, 29536}, {2456, 29066}},
        {{5427, 5427}, {5397, 5397}, {4927, 4927}},    {{2189, 4815}, {2156, 4743}, {1639, 3605}},
        {{323, 3233}, {293, 3203}, {-177, 2733}},      {{205, 2050}, {175, 2020}, {-295, 1550}},
        {{76, 760}, {46, 730}, {-424, 260}},
    };
    const std::int32_t overheads[] = {0, 30, 500};
    for (std::size_t i = 0; i < std::size(clocks); ++i) {
        for (int k = 0; k < 3; ++k) {
            const Clock& c = clocks[i];
            ExpectLimits({.name = c.name,
                          .wtime = c.wtime,
                          .winc = c.winc,
                          .movestogo = c.movestogo,
                          .ponder = c.ponder,
                          .clock = true,
                          .overhead = overheads[k],
                          .soft = expected[i][k][0],
                          .hard = expected[i][k][1]});
        }
    }
    // Neither the reserve nor a movetime changes with it; the largest overhead leaves a
    // negative soft limit and the hard limit the clock bound.
    ExpectLimits({.name = "movetime, overhead 30",
                  .movetime = 5000,
                  .movetime_ = true,
                  .overhead = 30,
                  .soft = 0,
                  .hard = 4700});
    ExpectLimits({.name = "60 s, overhead 5000",
                  .wtime = 60000,
                  .clock = true,
                  .overhead = 5000,
                  .soft = -3010,
                  .hard = 14900});
}

// Around 15.3 s the share of one move is the overhead itself: the soft limit is 0 there, and a
// limit like any other. Only a search without a clock has none.
TEST(AllocateTime, ASoftLimitOfZeroIsStillALimit) {
    const struct {
        const char* name;
        std::int32_t wtime, winc;
        std::uint8_t movestogo;
        bool clock;
        std::int32_t soft;
        bool hasSoft;
    } cases[] = {
        {"15299 ms", 15299, 0, 0, true, -1, true},
        {"15300 ms", 15300, 0, 0, true, 0, true},
        {"15330 ms", 15330, 0, 0, true, 1, true},
        {"15010 ms + 10 ms", 15010, 10, 0, true, 0, true},
        {"5300 ms, 9 to go", 5300, 0, 9, true, 0, true},
        {"5310 ms, 9 to go", 5310, 0, 9, true, 1, true},
        {"200 ms: nothing to share", 200, 0, 0, true, 0, true},
        {"no clock", 0, 0, 0, false, 0, false},
    };
    for (const auto& c : cases) {
        GoParameters go;
        go.wtime = c.wtime;
        go.winc = c.winc;
        go.movestogo = c.movestogo;
        go.clockGiven = c.clock;
        const TimeLimits limits = AllocateTime(go, 0);
        EXPECT_EQ(limits.soft, c.soft) << c.name;
        EXPECT_EQ(limits.hasSoft, c.hasSoft) << c.name;
        if (c.clock) {
            EXPECT_GT(limits.hard, 0) << c.name;
        }
    }
}

// A clock or a movetime always bounds the search, however little it leaves.
TEST(AllocateTime, TinyClocksStillGiveAPositiveHardLimit) {
    const ClockCase cases[] = {
        {.name = "50 ms left", .wtime = 50, .clock = true, .soft = 0, .hard = 1},     // 50 / 32
        {.name = "300 ms left", .wtime = 300, .clock = true, .soft = 0, .hard = 9},   // 300 / 32
        {.name = "1 s left", .wtime = 1000, .clock = true, .soft = -477, .hard = 31}, // 1000 / 32
        {.name = "2 s left: the formula holds", .wtime = 2000, .clock = true, .soft = -444, .hard = 66},
        {.name = "5 s, 10 to go", .wtime = 5000, .movestogo = 10, .clock = true, .soft = -73, .hard = 384},
        {.name = "negative clock", .wtime = -500, .clock = true, .soft = 0, .hard = 1},
        {.name = "only the opponent's clock",
         .btime = 60000,
         .binc = 1000,
         .clock = true,
         .soft = 0,
         .hard = 1},
        {.name = "black with only white's clock",
         .side = 1,
         .wtime = 60000,
         .clock = true,
         .soft = 0,
         .hard = 1},
        {.name = "movetime 1", .movetime = 1, .movetime_ = true, .soft = 0, .hard = 1},
        {.name = "movetime 0", .movetime = 0, .movetime_ = true, .soft = 0, .hard = 1},
        {.name = "movetime 300", .movetime = 300, .movetime_ = true, .soft = 0, .hard = 150},
        {.name = "movetime 600", .movetime = 600, .movetime_ = true, .soft = 0, .hard = 300},
        {.name = "tiny clock beats movetime",
         .wtime = 1000,
         .movetime = 5000,
         .clock = true,
         .movetime_ = true,
         .soft = -477,
         .hard = 31},
    };
    for (const ClockCase& c : cases) ExpectLimits(c);
}

// ---- Score text ----

TEST(LineBuilder, ScoreTextInCentipawnsOrMoves) {
    const struct {
        std::int32_t score;
        const char* text;
    } cases[] = {
        {0, "cp 0"},           {24, "cp 24"},       {-31, "cp -31"},      {99899, "cp 99899"},
        {-99899, "cp -99899"}, {99900, "mate 50"},  {-99900, "mate -50"}, {99998, "mate 1"},
        {99996, "mate 2"},     {-99997, "mate -1"}, {-99995, "mate -2"},  {99994, "mate 3"},
    };
    for (const auto& c : cases) {
        LineBuilder line;
        line.AddScore(c.score);
        EXPECT_EQ(std::string(line.View()), c.text) << c.score;
    }
    LineBuilder line;
    line.Add("info nodes ").AddNumber(2300000).Add(" nps ").AddNumber(-1254089);
    EXPECT_EQ(std::string(line.View()), "info nodes 2300000 nps -1254089");
}

TEST(LineBuilder, MovesCarryTheirPromotionLetter) {
    ASSERT_TRUE(SetFen("1r2k3/P7/8/8/8/8/8/4K3 w - - 0 1"));
    for (const char* text : {"a7a8q", "a7b8n", "a7a8r", "a7b8b", "e1d2"}) {
        const Move m = FindMove(0, text);
        ASSERT_TRUE(m) << text;
        LineBuilder line;
        line.AddMove(m);
        EXPECT_EQ(std::string(line.View()), text);
    }
}

// ---- Repetition ----

struct RepetitionCase {
    const char* name;
    std::vector<std::uint64_t> line;    // keys of plies 0..ply; the last is the node asked about
    std::vector<std::uint64_t> history; // game history, oldest first
    bool repeated;
};

TEST(IsRepetition, CountsTheLineAndTheGameButNotTheRootItself) {
    const std::uint64_t R = 100; // the root position
    const RepetitionCase cases[] = {
        {"ply 1 scans only the history", {R, 5}, {5, 5}, true},
        {"ply 1 with the root's key is not taken from the line", {5, 5}, {}, false},
        {"once in the game, once in the line", {R, 5, 6, 5}, {5}, true},
        {"once before in the line only", {R, 5, 6, 5}, {}, false},
        {"once before in the game only", {R, 5, 6, 7}, {7}, false},
        {"root at plies 4 and 8 without a move list", {R, 1, 2, 3, R, 4, 5, 6, R}, {}, false},
        {"root at plies 4, 8 and 12 without a move list", {R, 1, 2, 3, R, 4, 5, 6, R, 7, 8, 9, R}, {}, true},
        {"root in the history: second return in the line", {R, 1, 2, 3, R, 4, 5, 6, R}, {9, R}, true},
        {"root in the history: first return in the line", {R, 1, 2, 3, R}, {9, R}, false},
        {"twice in the game", {R, 1, 2, 3, 7}, {7, 8, 7}, true},
        {"every earlier ply counts, no step of two", {R, 5, 5, 5}, {}, true},
    };
    for (const RepetitionCase& c : cases) {
        const int ply = int(c.line.size()) - 1;
        for (int i = 0; i <= ply; ++i) PlyStack[i].key = c.line[std::size_t(i)];
        GameHistoryCount = 0;
        for (std::uint64_t key : c.history) GameHistory[++GameHistoryCount] = key;
        EXPECT_EQ(IsRepetition(std::uint8_t(ply)), c.repeated) << c.name;
    }
    GameHistoryCount = 0;
}

TEST(IsRepetition, KnightsShuffledAfterAPositionCommand) {
    // The game has been back to the start once; the root's own key is the last history entry.
    ASSERT_TRUE(HandleCommand("position startpos moves g1f3 g8f6 f3g1 f6g8"));
    ASSERT_EQ(GameHistoryCount, 4);
    const char* line[] = {"g1f3", "g8f6", "f3g1", "f6g8", "g1f3"};
    const bool expected[] = {false, false, false, false, true};
    Move made[5] = {};
    int count = 0;
    for (int ply = 0; ply < 5; ++ply) {
        const Move m = FindMove(std::uint8_t(ply), line[ply]);
        ASSERT_TRUE(m && MakeMove(m, std::uint8_t(ply))) << line[ply];
        made[count++] = m;
        EXPECT_EQ(IsRepetition(std::uint8_t(ply + 1)), expected[ply]) << "after " << line[ply];
    }
    while (count > 0) {
        --count;
        UnmakeMove(made[count], std::uint8_t(count));
    }
    ASSERT_TRUE(SetFen(StartFen));
}

// ---- The principal variation in the table ----

TEST(StorePrincipalVariation, WritesEachPositionOfTheLineWithAlternatingScores) {
    ASSERT_TRUE(SetFen(StartFen));
    const std::uint64_t rootKey = PlyStack[0].key;
    std::uint8_t savedBoard[256];
    std::memcpy(savedBoard, Board, sizeof Board);

    // The line e2e4 e7e5 g1f3, deepest first, and the keys of the positions it passes.
    PrincipalVariation line;
    line.count = 3;
    std::uint64_t keys[3];
    const char* texts[] = {"e2e4", "e7e5", "g1f3"};
    for (int q = 0; q < 3; ++q) {
        keys[q] = PlyStack[q].key;
        const Move m = FindMove(std::uint8_t(q), texts[q]);
        ASSERT_TRUE(m && MakeMove(m, std::uint8_t(q)));
        line.moves[3 - q] = m;
    }
    for (int q = 2; q >= 0; --q) UnmakeMove(line.moves[3 - q], std::uint8_t(q));
    ASSERT_EQ(PlyStack[0].key, rootKey);

    const struct {
        std::int32_t score;
        std::uint8_t depth;
        bool written;
        std::uint8_t depths[3];
        std::int32_t scores[3];
    } cases[] = {
        {40, 5, true, {5, 4, 3}, {40, -40, 40}},
        {-25, 1, true, {1, 0, 0}, {-25, 25, -25}},
        {99996, 5, false, {}, {}},
        {-99995, 5, false, {}, {}},
    };
    for (const auto& c : cases) {
        ClearHashTables();
        HashGeneration = 7;
        StorePrincipalVariation(c.score, c.depth, line);
        for (int q = 0; q < 3; ++q) {
            const HashRecord e = ReadSlot(HashTable[HashSlot(keys[q])]);
            if (!c.written) {
                EXPECT_EQ(e.key, 0u) << c.score << " ply " << q;
                continue;
            }
            EXPECT_EQ(e.key, keys[q]) << c.score << " ply " << q;
            EXPECT_EQ(e.depth, c.depths[q]) << c.score << " ply " << q;
            EXPECT_EQ(e.score, c.scores[q]) << c.score << " ply " << q;
            EXPECT_EQ(e.move, line.moves[3 - q]) << c.score << " ply " << q;
            EXPECT_EQ(e.bound, BoundExact) << c.score << " ply " << q;
            EXPECT_EQ(e.generation, 7) << c.score << " ply " << q;
        }
        // The moves were taken back.
        EXPECT_EQ(PlyStack[0].key, rootKey);
        EXPECT_EQ(std::memcmp(savedBoard, Board, sizeof Board), 0);
    }
    ClearHashTables();
}

// ---- Whole searches ----

class SearchTest : public testing::Test {
  protected:
    void SetUp() override {
        savedReports_ = SearchReports;
        SearchReports = false;
    }
    void TearDown() override {
        SearchReports = savedReports_;
        StopFlag = false;
        ResetGoParams();
        SetFen(StartFen);
        ClearHashTables();
    }

    // Sets the position and a fresh `go`; the caller adds its parameters to GoParams.
    void Prepare(const char* fen) {
        ASSERT_TRUE(SetFen(fen)) << fen;
        PlyStack[0].lastMove = 0;
        ClearHashTables();
        ResetGoParams();
        StopFlag = false;
    }

    // Runs the search and checks that it left the position as it found it.
    void Run() {
        std::uint8_t board[256];
        std::memcpy(board, Board, sizeof Board);
        const std::uint64_t key = PlyStack[0].key;
        result_ = SearchThread(GoParams);
        EXPECT_EQ(std::memcmp(board, Board, sizeof Board), 0) << "the board changed";
        EXPECT_EQ(PlyStack[0].key, key);
        EXPECT_EQ(ComputeKey(0), key);
    }

    std::string Best() const { return result_.bestMove ? MoveText(result_.bestMove) : "0000"; }

    // Whether m is a legal move of the game position.
    static bool IsLegal(Move m) {
        GenerateMoves(0);
        for (int k = MoveBase(0) + 1; k <= MoveBase(0) + PlyStack[0].moveCount; ++k) {
            if (MoveList[k] != m) continue;
            if (!MakeMove(m, 0)) return false;
            UnmakeMove(m, 0);
            return true;
        }
        return false;
    }

    // Searches fen to depth with `path` off, then on (it stays on): the same nodes, score,
    // line, killers and history, for a switch that must not change one decision.
    void ExpectSameTree(const char* fen, int depth, bool& path) {
        struct Outcome {
            std::int64_t nodes;
            SearchResult result;
            std::vector<std::int32_t> cuts, tries;
            std::vector<Move> killers;
        };
        auto search = [&](bool on) {
            Prepare(fen);
            GoParams.depth = std::uint8_t(depth);
            SeedRandom(12345); // the same first root order both times
            path = on;
            Run();
            path = true;
            Outcome out{NodeCount, result_, {}, {}, {}};
            out.cuts.assign(HistoryCuts, HistoryCuts + HistorySize + 1);
            out.tries.assign(HistoryTries, HistoryTries + HistorySize + 1);
            for (const KillerPair& pair : Killers)
                out.killers.insert(out.killers.end(), {pair.first, pair.second});
            return out;
        };
        const Outcome off = search(false);
        const Outcome on = search(true);
        EXPECT_EQ(on.nodes, off.nodes) << fen;
        EXPECT_EQ(on.result.score, off.result.score) << fen;
        EXPECT_EQ(on.result.depth, off.result.depth) << fen;
        EXPECT_EQ(on.result.bestMove, off.result.bestMove) << fen;
        ASSERT_EQ(on.result.line.count, off.result.line.count) << fen;
        for (int k = 1; k <= off.result.line.count; ++k)
            EXPECT_EQ(on.result.line.moves[k], off.result.line.moves[k]) << fen << " move " << k;
        EXPECT_EQ(on.cuts, off.cuts) << fen;
        EXPECT_EQ(on.tries, off.tries) << fen;
        EXPECT_EQ(on.killers, off.killers) << fen;
    }

    // ExpectSameTree for each position of a table.
    struct TreeCase {
        const char* fen;
        int depth;
    };
    void ExpectSameTrees(std::initializer_list<TreeCase> cases, bool& path) {
        for (const TreeCase& c : cases) ExpectSameTree(c.fen, c.depth, path);
    }

    SearchResult result_; // what the last Run found

  private:
    bool savedReports_ = true;
};

// Depth-1 nodes list their noisy moves first and their quiet ones only when those do not cut
// off. That must not change a single decision: the same nodes, scores, lines, killers and
// history as with one full list per node, in positions full of captures, checks, promotions,
// recaptures and pawns reaching their seventh rank. Deep in the rook ending many noisy moves
// that check teach the history before the quiet moves are scored.
TEST_F(SearchTest, NoisyMovesFirstSearchesTheSameTree) {
    ExpectSameTrees(
        {
            {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 6},
            {"r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10", 6},
            {"r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", 6},
            {"rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", 6},
            {"n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1", 7},
            {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", 11},
            {"6k1/8/1P6/8/8/2r5/5p2/1R1K4 w - - 0 1", 10},
            {"4k3/3q4/8/8/8/8/3Q4/4K3 w - - 0 1", 8},
            {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", 13},
        },
        Devices.noisyMovesFirst);
}

// A depth-1 node whose noisy moves did not cut off tries the killers before it lists the
// quiet moves. The same tree as when the quiet list comes first, in endings and middlegames
// where the killers of a ply often are, or are not, moves of the next position (pieces taken,
// paths blocked, castling rights lost, pawns that have moved) and where they often cut off.
TEST_F(SearchTest, KillersBeforeQuietMovesSearchTheSameTree) {
    ExpectSameTrees(
        {
            {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", 13},
            {"8/k7/3p4/p2P1p2/P2P1P2/8/8/K7 w - - 0 1", 16},
            {"6k1/8/1P6/8/8/2r5/5p2/1R1K4 w - - 0 1", 10},
            {"3r4/8/3k4/8/3K4/8/2B5/8 w - - 0 1", 9},
            {StartFen, 7},
            {"r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4", 7},
            {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 6},
            {"r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10", 7},
            {"rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", 6},
        },
        Devices.killersBeforeQuietMoves);
}

// A king's single step is pruned or found illegal before it is made, as the other pieces'
// moves are. The same tree as when every king move is made first, in endings where most moves
// are king moves, with kings stepping along a slider's line, in and out of check, and in
// middlegames with castling rights.
TEST_F(SearchTest, KingStepsBeforeMakeSearchTheSameTree) {
    ExpectSameTrees(
        {
            {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", 12},
            {"8/k7/3p4/p2P1p2/P2P1P2/8/8/K7 w - - 0 1", 16},
            {"8/8/4k3/8/8/8/4P3/4K3 w - - 0 1", 14},
            {"8/8/8/3k4/8/8/8/R3K3 b - - 0 1", 10},
            {"4k3/3q4/8/8/8/8/3Q4/4K3 w - - 0 1", 8},
            {"6k1/8/1P6/8/8/2r5/5p2/1R1K4 w - - 0 1", 10},
            {"3r4/8/3k4/8/3K4/8/2B5/8 w - - 0 1", 9},
            {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 6},
            {"rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", 6},
        },
        Devices.kingStepsBeforeMake);
}

// A depth-1 move whose child is surely a quiescence node is made without the key and the
// castling rights. The same tree as with the full make: in endings where double pawn pushes
// next to an enemy pawn give the child an en-passant capture, in middlegames with castling
// rights, and in the rook ending of the speed positions.
TEST_F(SearchTest, LightMakeAtDepthOneSearchesTheSameTree) {
    ExpectSameTrees(
        {
            {"4k3/8/8/8/1p1p4/8/P1P1P3/4K3 w - - 0 1", 12},
            {"4k3/p1p1p3/8/1P1P4/8/8/8/4K3 b - - 0 1", 12},
            {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", 12},
            {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 6},
            {"rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3", 7},
        },
        Devices.lightMakeAtDepthOne);
}

// A futile depth-1 node settles the quiet moves that surely give no check in one pass and
// orders only the others. The same tree as when every quiet move is ordered and looped over:
// in endings where checks by rooks, queens and pawns are common and often cut off (the
// history update of the moves pruned before such a cut-off), with a king that may have no
// legal move, and in middlegames with killers and castling.
TEST_F(SearchTest, FutileQuietSweepSearchesTheSameTree) {
    ExpectSameTrees(
        {
            {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", 13},
            {"6k1/8/1P6/8/8/2r5/5p2/1R1K4 w - - 0 1", 10},
            {"4k3/3q4/8/8/8/8/3Q4/4K3 w - - 0 1", 8},
            {"7k/5Q2/6K1/8/8/8/8/8 w - - 0 1", 9},
            {"8/k7/3p4/p2P1p2/P2P1P2/8/8/K7 w - - 0 1", 16},
            {"3r4/8/3k4/8/3K4/8/2B5/8 w - - 0 1", 9},
            {StartFen, 7},
            {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 6},
            {"r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10", 7},
        },
        Devices.futileQuietSweep);
}

// A futile depth-1 node lists only its quiet moves that may give check, and of the others only
// looks for a legal one when that counts. The same tree as when the sweep goes over the whole
// quiet list: in endings where the side to move may have no legal quiet move but checks, where
// checks are uncovered, where castling gives check, and where checks cut off after the sweep
// (their tries read back through the window); and in middlegames.
TEST_F(SearchTest, SweepChecksAloneSearchesTheSameTree) {
    ExpectSameTrees(
        {
            {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", 14},
            {"6k1/8/1P6/8/8/2r5/5p2/1R1K4 w - - 0 1", 11},
            {"4k3/3q4/8/8/8/8/3Q4/4K3 w - - 0 1", 9},
            {"7k/5Q2/6K1/8/8/8/8/8 w - - 0 1", 9},
            {"8/k7/3p4/p2P1p2/P2P1P2/8/8/K7 w - - 0 1", 16},
            {"3r4/8/3k4/8/3K4/8/2B5/8 w - - 0 1", 9},
            {"k7/8/1K6/8/8/8/8/5R2 w - - 0 1", 11},
            {"5k2/8/8/8/8/8/8/R3K2R w KQ - 0 1", 9},
            {"4k3/8/4N3/8/4B3/8/3R4/4K3 w - - 0 1", 8},
            {StartFen, 8},
            {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 6},
            {"r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10", 7},
        },
        Devices.sweepChecksAlone);
}

// A node searches its table move before it lists the rest (at depth 1 a quiet one), and orders
// those by the history as it stood before. The same tree as when the list comes first, in
// positions where table moves are common and often fail to cut off (long endgame searches,
// middlegames with many tries), so that the history read back matters.
TEST_F(SearchTest, HashMoveFirstSearchesTheSameTree) {
    ExpectSameTrees(
        {
            {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", 14},
            {"8/k7/3p4/p2P1p2/P2P1P2/8/8/K7 w - - 0 1", 18},
            {"6k1/8/1P6/8/8/2r5/5p2/1R1K4 w - - 0 1", 11},
            {"4k3/3q4/8/8/8/8/3Q4/4K3 w - - 0 1", 9},
            {StartFen, 8},
            {"r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4", 7},
            {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 6},
            {"r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10", 7},
            {"rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", 6},
        },
        Devices.hashMoveFirst);
}

// A node in check lists only the moves that may answer the check. The same tree as with the
// full list, where the moves left out still count as tried before a quiet cut-off: in endings
// full of checks (by rooks, queens and pawns, double checks, checks answered by a king step, a
// block or a capture, and cut-offs by killers and by history moves), and in middlegames where
// a table move in check is common.
TEST_F(SearchTest, EvasionListsSearchTheSameTree) {
    ExpectSameTrees(
        {
            {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", 14},
            {"4k3/3q4/8/8/8/8/3Q4/4K3 w - - 0 1", 9},
            {"6k1/8/1P6/8/8/2r5/5p2/1R1K4 w - - 0 1", 11},
            {"7k/5Q2/6K1/8/8/8/8/8 w - - 0 1", 9},
            {"3r4/8/3k4/8/3K4/8/2B5/8 w - - 0 1", 9},
            {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 6},
            {"r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10", 7},
            {"rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", 6},
            {"r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4", 7},
        },
        Devices.evasionLists);
}

// A quiet move that gives no check and meets no extension is pruned (or not) and, where it
// counts, found legal before it is made. The same tree as when every such move but a king's is
// made first and pruned after the make (the sweeps, which prune before the make too, then
// stay off): in middlegames with pins, where a pinned piece's move is illegal and a pruned one
// may be the only legal move, in endings where most moves are futile, and at depths where
// history pruning and late-move reductions meet.
TEST_F(SearchTest, PruneBeforeMakeSearchesTheSameTree) {
    ExpectSameTrees(
        {
            {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", 12},
            {"6k1/8/1P6/8/8/2r5/5p2/1R1K4 w - - 0 1", 10},
            {"4k3/3q4/8/8/8/8/3Q4/4K3 w - - 0 1", 8},
            {"3r4/8/3k4/8/3K4/8/2B5/8 w - - 0 1", 9},
            {"4k3/4r3/8/8/8/4B3/4K3/8 w - - 0 1", 9},
            {StartFen, 7},
            {"r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4", 7},
            {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 6},
            {"r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10", 7},
        },
        Devices.pruneBeforeMake);
}

// Every device off at once is the plain search, and it gives the pinned bench signature: the
// devices together change nothing, and the plain path is the search the signature stands for.
TEST(SearchDevices, EverySwitchOffGivesTheBenchSignature) {
    static_assert(sizeof(SearchDevices) == 9 * sizeof(bool), "a new switch is turned off here too");
    const SearchDevices saved = Devices;
    Devices = {.hashMoveFirst = false,
               .noisyMovesFirst = false,
               .killersBeforeQuietMoves = false,
               .futileQuietSweep = false,
               .sweepChecksAlone = false,
               .evasionLists = false,
               .pruneBeforeMake = false,
               .kingStepsBeforeMake = false,
               .lightMakeAtDepthOne = false};
    const std::int64_t nodes = RunBench("3");
    Devices = saved;
    EXPECT_EQ(nodes, searchtest::Bench3Nodes);
}

TEST_F(SearchTest, FindsShortMatesAndStopsAtOnce) {
    const struct {
        const char* name;
        const char* fen;
        const char* move;
        int mateIn;
    } cases[] = {
        {"back rank", "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", "d1d8", 1},
        {"scholar's", "r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4", "h5f7", 1},
        {"Legal's pattern", "r2qkb1r/pp2nppp/3p4/2pNN1B1/2BnP3/3P4/PPP2PPP/R2bK2R w KQkq - 1 1", "d5f6", 2},
        {"queen sacrifice on d8", "r1b2k1r/ppp1bppp/8/1B1Q4/5q2/2P5/PPP2PPP/R3R1K1 w - - 1 1", "d5d8", 2},
        {"black: rook sacrifice on g1", "6k1/pp4p1/2p5/2bp4/8/P5Pb/1P3rrP/2BRRN1K b - - 0 1", "g2g1", 2},
        {"black: queen sacrifice on f1", "5rk1/pp4pp/8/3N4/8/8/PPP2qPP/3Q1R1K b - - 0 1", "f2f1", 2},
        {"rook to a6", "r5rk/5p1p/5R2/4B3/8/8/7P/7K w - - 0 1", "f6a6", 3},
        {"black: queen hunts the king", "2r3k1/p4p2/3Rp2p/1p2P1pK/8/1P4P1/P3Q2P/1q6 b - - 0 1", "b1g6", 3},
        {"black: king drawn out", "r1b1kb1r/pppp1ppp/5q2/4n3/3KP3/2N3PN/PPP4P/R1BQ1B1R b kq - 0 1", "f8c5",
         3},
    };
    const int depthLimit = 10;
    for (const auto& c : cases) {
        Prepare(c.fen);
        GoParams.depth = depthLimit;
        Run();
        EXPECT_EQ(Best(), c.move) << c.name;
        EXPECT_EQ(result_.score, ScoreInfinity - 2 * c.mateIn) << c.name;
        // The mate ends the search after its iteration, well before the depth limit.
        EXPECT_LT(result_.depth, depthLimit) << c.name;
        ASSERT_GE(result_.line.count, 1) << c.name;
        EXPECT_EQ(result_.line.moves[result_.line.count], result_.bestMove) << c.name;
    }
}

TEST_F(SearchTest, RootWithoutLegalMoves) {
    const struct {
        const char* name;
        const char* fen;
        std::int32_t score;
    } cases[] = {
        {"fool's mate", "rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3", -MateScore},
        {"back-rank mate, black", "3R2k1/5ppp/8/8/8/8/5PPP/6K1 b - - 1 1", -MateScore},
        {"stalemate", "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", 0},
    };
    for (const auto& c : cases) {
        Prepare(c.fen);
        Run();
        EXPECT_EQ(result_.bestMove, 0u) << c.name;
        EXPECT_EQ(result_.score, c.score) << c.name;
        EXPECT_EQ(result_.depth, 0) << c.name;
        EXPECT_EQ(result_.line.count, 0) << c.name;
    }
}

TEST_F(SearchTest, OneLegalMoveIsSearchedToDepthSixAndPlayed) {
    // The white king in check from c1 can only take the rook on b2.
    Prepare("k7/8/8/8/8/8/1r6/K1r5 w - - 0 1");
    Run();
    EXPECT_EQ(Best(), "a1b2");
    EXPECT_EQ(result_.depth, 6);
}

TEST_F(SearchTest, PerpetualCheckIsSeenAsADraw) {
    // Black is a rook up and threatens mate; white holds by checking from e8 and h5 for ever.
    Prepare("4Q3/6pk/8/8/8/1q6/r4PPP/6K1 w - - 0 1");
    GoParams.depth = 6;
    Run();
    EXPECT_EQ(result_.score, 0) << Best();
    ASSERT_TRUE(result_.bestMove);
    const Move m = result_.bestMove;
    ASSERT_TRUE(MakeMove(m, 0));
    EXPECT_TRUE(IsSquareAttacked(PlyStack[1].side, 1, NoSquare)) << Best() << " gives no check";
    UnmakeMove(m, 0);

    // The same position in a game that has been through it before: the repetition is nearer.
    ASSERT_TRUE(
        HandleCommand("position fen 4Q3/6pk/8/8/8/1q6/r4PPP/6K1 w - - 0 1 moves e8h5 h7g8 h5e8 g8h7"));
    ASSERT_EQ(GameHistoryCount, 4);
    ClearHashTables();
    ResetGoParams();
    GoParams.depth = 3;
    StopFlag = false;
    Run();
    EXPECT_EQ(result_.score, 0) << Best();
}

// A soft limit of 0 or less ends the search once its minimum of six iterations is done, long
// before the hard limit (4.5 s and 2.7 s here).
TEST_F(SearchTest, ASoftLimitOfZeroOrLessEndsTheSearchAfterSixIterations) {
    for (std::int32_t wtime : {15300, 10000}) {
        Prepare("r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4");
        GoParams.wtime = GoParams.btime = wtime;
        GoParams.clockGiven = true;
        Run();
        EXPECT_EQ(result_.depth, 6) << wtime;
        EXPECT_TRUE(IsLegal(result_.bestMove)) << wtime;
    }
}

TEST_F(SearchTest, DepthLimitEndsAfterThatIteration) {
    for (int depth : {1, 2, 3, 5}) {
        Prepare(StartFen);
        GoParams.depth = std::uint8_t(depth);
        Run();
        EXPECT_EQ(result_.depth, depth);
        EXPECT_TRUE(IsLegal(result_.bestMove)) << depth;
        EXPECT_GE(result_.line.count, 1) << depth;
        EXPECT_LT(result_.score, 200) << depth;
        EXPECT_GT(result_.score, -200) << depth;
    }
}

TEST_F(SearchTest, NodeLimitStopsNearIt) {
    for (std::int32_t nodes : {1, 2000, 30000}) {
        Prepare("r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4");
        GoParams.nodes = nodes;
        Run();
        EXPECT_GE(NodeCount, nodes) << nodes;
        EXPECT_LE(NodeCount, nodes + 64) << nodes;
        EXPECT_TRUE(IsLegal(result_.bestMove)) << nodes;
    }
}

TEST_F(SearchTest, StoppedBeforeTheFirstIterationPlaysALegalMove) {
    Prepare(StartFen);
    StopFlag = true; // a `stop` that came before the search thread looked at anything
    Run();
    EXPECT_TRUE(IsLegal(result_.bestMove)) << Best();
    EXPECT_EQ(result_.depth, 0);
}

TEST_F(SearchTest, SearchMovesRestrictTheRoot) {
    const struct {
        const char* name;
        const char* fen;
        std::vector<const char*> moves;
        const char* best; // nullptr: any legal move
        int rootMoves;
    } cases[] = {
        {"only a2a3", StartFen, {"a2a3"}, "a2a3", 1},
        {"an illegal move is left out", StartFen, {"e2e5", "a2a3", "e1e2"}, "a2a3", 1},
        {"all illegal: every move", StartFen, {"e2e5", "e1e2"}, nullptr, 20},
        {"the mate is not allowed", "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", {"h2h3"}, "h2h3", 1},
        {"two of three", "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", {"h2h3", "d1d8", "g2g3"}, "d1d8", 3},
    };
    for (const auto& c : cases) {
        Prepare(c.fen);
        GoParams.depth = 3;
        for (const char* text : c.moves) GoParams.searchMoves[GoParams.searchMoveCount++] = SearchMove(text);
        Run();
        EXPECT_EQ(PlyStack[0].moveCount, c.rootMoves) << c.name;
        if (c.best) {
            EXPECT_EQ(Best(), c.best) << c.name;
        } else {
            EXPECT_TRUE(IsLegal(result_.bestMove)) << c.name;
        }
    }
    // Without the mate the score is an ordinary one.
    Prepare("6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1");
    GoParams.depth = 3;
    GoParams.searchMoves[GoParams.searchMoveCount++] = SearchMove("h2h3");
    Run();
    EXPECT_LT(result_.score, MateBound);
}

TEST_F(SearchTest, NodesAtTheDeepestPlyOnlyEvaluate) {
    ASSERT_TRUE(SetFen("r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4"));
    const std::uint8_t ply = MaxSearchPly;
    CopyPly(0, ply);
    PlyStack[ply].inCheck = 0;
    PlyStack[ply].moveCount = 0;
    NodeCount = 0;
    HardTimeLimit = -1;
    StopFlag = false;
    ResetGoParams();
    const std::int32_t eval = Evaluate(ply, -ScoreInfinity, ScoreInfinity);
    PrincipalVariation pv;
    EXPECT_EQ(Search(-ScoreInfinity, ScoreInfinity, 4, ply, 1, pv), eval);
    EXPECT_EQ(pv.count, 0);
    EXPECT_EQ(Quiesce(-ScoreInfinity, ScoreInfinity, ply), eval);
    EXPECT_EQ(PlyStack[ply].moveCount, 0) << "moves were generated at the deepest ply";
}

// A null-window node whose legal moves are all quiet and all dropped by history pruning has
// looked at nothing: it fails low at alpha, it does not claim to be mated.
TEST_F(SearchTest, ANodeWhoseMovesAreAllPrunedFailsLowInsteadOfMated) {
    ASSERT_TRUE(SetFen("4k3/8/8/8/8/8/4P3/4K3 w - - 0 1")); // quiet moves only, none gives check
    ClearHashTables();
    ClearKillersAndHistory();
    for (int h = 1; h <= HistorySize; ++h) { // every quiet move rarely cut off: score 1
        HistoryCuts[h] = 1;
        HistoryTries[h] = HistoryLimit - 1;
        HistoryScore[h] = 1;
    }
    const std::uint8_t ply = 1;
    CopyPly(0, ply);
    PlyStack[ply].inCheck = 0;
    PlyStack[ply].lastMove = 0;
    NodeCount = 0;
    HardTimeLimit = -1;
    StopFlag = false;
    ResetGoParams();
    // alpha far below the static score, so futility pruning stays out; no null move.
    const std::int32_t alpha = -5000;
    PrincipalVariation pv;
    const std::int32_t score = Search(alpha, alpha + 1, 3, ply, 0, pv);
    EXPECT_EQ(score, alpha);
    EXPECT_EQ(pv.count, 0);
    EXPECT_EQ(NodeCount, 1) << "every move was pruned: no child was searched";
    ClearKillersAndHistory();
}

// ---- The poll ----

TEST_F(SearchTest, PollReadsTheClockEvery1024NodesAndNeverStopsAPonderSearch) {
    // A search first: every search sets the node limit of the poll afresh (here: none).
    Prepare(StartFen);
    GoParams.depth = 1;
    Run();

    const struct {
        const char* name;
        std::int64_t nodesBefore;
        std::int32_t hardLimit;
        bool ponder;
        bool stops;
    } cases[] = {
        {"limit passed at a clock read", 1023, 1, false, true},
        {"limit passed at the second clock read", 2047, 5, false, true},
        {"limit passed between clock reads", 1000, 1, false, false},
        {"pondering", 1023, 1, true, false},
        {"no limit (0)", 1023, 0, false, false},
        {"no limit (-1)", 1023, -1, false, false},
        {"limit not yet passed", 1023, 1000000, false, false},
        {"speed line node also reads the clock", 99999, 1, false, true},
    };
    for (const auto& c : cases) {
        SearchStart = std::chrono::steady_clock::now() - std::chrono::milliseconds(200);
        NodeCount = c.nodesBefore;
        HardTimeLimit = c.hardLimit;
        GoParams.ponder = c.ponder;
        StopFlag = false;
        EXPECT_EQ(PollSearch(), c.stops) << c.name;
        EXPECT_EQ(StopFlag.load(), c.stops) << c.name;
        EXPECT_EQ(NodeCount, c.nodesBefore + 1) << c.name;
    }
    // The speed of the 100000th node: 100000 nodes in about 200 ms.
    SearchStart = std::chrono::steady_clock::now() - std::chrono::milliseconds(200);
    NodeCount = 99999;
    HardTimeLimit = -1;
    GoParams.ponder = false;
    NodesPerSecond = 0;
    EXPECT_FALSE(PollSearch());
    EXPECT_GT(NodesPerSecond, 0);
    EXPECT_LE(NodesPerSecond, 500000);
    StopFlag = false;
}

} // namespace
