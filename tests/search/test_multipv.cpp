// Several best lines at the root (the MultiPV option): whole searches run through SearchThread
// with their output off, the lines read from their result.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "base/random.h"
#include "board/board.h"
#include "board/fen.h"
#include "board/genmoves.h"
#include "board/movemake.h"
#include "hash/hash.h"
#include "search/think.h"

using namespace kestrelon;

namespace {

class MultiPVTest : public testing::Test {
  protected:
    void SetUp() override { SearchReports = false; }
    void TearDown() override {
        SearchReports = true;
        MultiPV = 1;
        StopFlag = false;
        ResetGoParams();
        SetFen(StartFen);
        ClearHashTables();
    }

    // A search of fen to depth with `lines` lines, from a clean table and the same first order.
    void Search(const char* fen, int depth, int lines) {
        ASSERT_TRUE(SetFen(fen)) << fen;
        PlyStack[0].lastMove = 0;
        ClearHashTables();
        ResetGoParams();
        StopFlag = false;
        GoParams.depth = std::uint8_t(depth);
        MultiPV = lines;
        SeedRandom(2024);
        result_ = SearchThread(GoParams);
    }

    static Move FirstMove(const RootLine& line) { return line.line.moves[line.line.count]; }

    // The legal moves of the game position, as text.
    static std::set<std::string> LegalMoves() {
        std::set<std::string> moves;
        GenerateMoves(0);
        for (int k = MoveBase(0) + 1; k <= MoveBase(0) + PlyStack[0].moveCount; ++k) {
            if (!MakeMove(MoveList[k], 0)) continue;
            UnmakeMove(MoveList[k], 0);
            moves.insert(MoveText(MoveList[k]));
        }
        return moves;
    }

    // Every line is a legal line of play from the root: each move legal where it stands.
    static bool LinePlays(const PrincipalVariation& pv) {
        int made = 0;
        bool legal = true;
        for (int k = pv.count; k >= 1 && legal; --k) {
            const std::uint8_t ply = std::uint8_t(pv.count - k);
            GenerateMoves(ply);
            bool listed = false;
            for (int j = MoveBase(ply) + 1; j <= MoveBase(ply) + PlyStack[ply].moveCount; ++j)
                listed = listed || MoveList[j] == pv.moves[k];
            legal = listed && MakeMove(pv.moves[k], ply);
            if (legal) ++made;
        }
        for (int k = pv.count - made + 1; k <= pv.count; ++k)
            UnmakeMove(pv.moves[k], std::uint8_t(pv.count - k));
        return legal;
    }

    SearchResult result_; // what the last search found
};

const char* const Positions[] = {
    StartFen,
    "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N2N2/PP2BPPP/R2QKB1R b KQ - 0 8",
};

// Three lines: distinct first moves, each line legal, the scores never rising from line 1 on,
// the move played leading line 1.
TEST_F(MultiPVTest, ThreeLinesAreDistinctLegalAndBestFirst) {
    for (const char* fen : Positions) {
        Search(fen, 6, 3);
        ASSERT_EQ(result_.lineCount, 3) << fen;
        EXPECT_EQ(result_.depth, 6) << fen;
        std::set<Move> firsts;
        for (int i = 0; i < 3; ++i) {
            const RootLine& line = result_.lines[i];
            ASSERT_GE(line.line.count, 1) << fen << " line " << i + 1;
            firsts.insert(FirstMove(line));
            EXPECT_TRUE(LinePlays(line.line)) << fen << " line " << i + 1;
            if (i > 0) {
                EXPECT_LE(line.score, result_.lines[i - 1].score) << fen << " line " << i + 1;
            }
        }
        EXPECT_EQ(firsts.size(), 3u) << fen;
        EXPECT_EQ(result_.bestMove, FirstMove(result_.lines[0])) << fen;
        EXPECT_EQ(result_.score, result_.lines[0].score) << fen;
    }
}

// Line 1 is what the one-line search finds at the same depth. (The later lines share the table
// and the history with it, so in a quiet position line 1 may differ by a few centipawns or
// choose another of two near-equal moves; where the position decides, it may not.)
TEST_F(MultiPVTest, LineOneIsTheSingleLineWhereThePositionDecides) {
    const struct {
        const char* name;
        const char* fen;
        int depth;
        bool mate; // the scores must be equal too
    } cases[] = {
        {"mate in 1", "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", 4, true},
        {"mate in 2", "r2qkb1r/pp2nppp/3p4/2pNN1B1/2BnP3/3P4/PPP2PPP/R2bK2R w KQkq - 1 1", 6, true},
        {"black mates in 3", "2r3k1/p4p2/3Rp2p/1p2P1pK/8/1P4P1/P3Q2P/1q6 b - - 0 1", 8, true},
        {"the queen hangs", "4k3/8/8/3q4/8/4N3/8/4K3 w - - 0 1", 6, false},
        {"a knight forks king and rook", "r3k3/8/8/1N6/8/8/8/4K3 w - - 0 1", 6, false},
    };
    for (const auto& c : cases) {
        Search(c.fen, c.depth, 1);
        const SearchResult single = result_;
        Search(c.fen, c.depth, 3);
        ASSERT_GE(result_.lineCount, 1) << c.name;
        EXPECT_EQ(result_.depth, single.depth) << c.name;
        EXPECT_EQ(MoveText(result_.bestMove), MoveText(single.bestMove)) << c.name;
        if (c.mate) {
            EXPECT_EQ(result_.score, single.score) << c.name;
        }
        EXPECT_EQ(FirstMove(result_.lines[0]), result_.bestMove) << c.name;
    }
}

// As many lines as legal moves, or more: every legal move leads exactly one line.
TEST_F(MultiPVTest, EveryLegalMoveLeadsOneLineWhenTheLinesAreAsMany) {
    const struct {
        const char* fen;
        int lines;
    } cases[] = {
        {"k7/8/8/8/8/8/1r6/K1r5 w - - 0 1", 1},  // one legal move
        {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", 6},  // king and pawn: exactly six moves
        {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", 64}, // more lines asked than moves
        {StartFen, 20},
    };
    for (const auto& c : cases) {
        Search(c.fen, 4, c.lines);
        const std::set<std::string> legal = LegalMoves();
        ASSERT_EQ(result_.lineCount, int(legal.size())) << c.fen << " " << c.lines;
        std::multiset<std::string> firsts;
        for (int i = 0; i < result_.lineCount; ++i) {
            firsts.insert(MoveText(FirstMove(result_.lines[i])));
            if (i > 0) {
                EXPECT_LE(result_.lines[i].score, result_.lines[i - 1].score) << c.fen;
            }
        }
        EXPECT_EQ(std::set<std::string>(firsts.begin(), firsts.end()), legal) << c.fen;
        EXPECT_EQ(firsts.size(), legal.size()) << c.fen << ": a move led two lines";
    }
}

// `searchmoves` narrows the root first: the lines come from the moves named, as many as are legal.
TEST_F(MultiPVTest, SearchMovesBoundTheLines) {
    auto named = [](const char* text) {
        return EncodeMove(unsigned(text[1] - '1') << 4 | unsigned(text[0] - 'a'),
                          unsigned(text[3] - '1') << 4 | unsigned(text[2] - 'a'));
    };
    ASSERT_TRUE(SetFen(StartFen));
    Search(StartFen, 4, 5);
    ASSERT_EQ(result_.lineCount, 5);

    ASSERT_TRUE(SetFen(StartFen));
    ClearHashTables();
    ResetGoParams();
    StopFlag = false;
    GoParams.depth = 4;
    for (const char* text : {"a2a3", "g1f3", "e2e5"})
        GoParams.searchMoves[GoParams.searchMoveCount++] = named(text);
    MultiPV = 3;
    result_ = SearchThread(GoParams);
    ASSERT_EQ(result_.lineCount, 2);
    std::set<std::string> firsts;
    for (int i = 0; i < 2; ++i) firsts.insert(MoveText(FirstMove(result_.lines[i])));
    EXPECT_EQ(firsts, (std::set<std::string>{"a2a3", "g1f3"}));
}

// A node limit ends the search inside an iteration: the lines of the last one completed (or
// fewer) are all legal and distinct, and the move played leads line 1.
TEST_F(MultiPVTest, AStoppedSearchKeepsWholeLines) {
    for (std::int32_t nodes : {500, 5000, 50000}) {
        ASSERT_TRUE(SetFen(Positions[1]));
        ClearHashTables();
        ResetGoParams();
        GoParams.nodes = nodes;
        StopFlag = false; // the node limit of the last search left it set
        MultiPV = 4;
        result_ = SearchThread(GoParams);
        ASSERT_GE(result_.lineCount, 1) << nodes;
        std::set<Move> firsts;
        for (int i = 0; i < result_.lineCount; ++i) {
            firsts.insert(FirstMove(result_.lines[i]));
            EXPECT_TRUE(LinePlays(result_.lines[i].line)) << nodes;
        }
        EXPECT_EQ(int(firsts.size()), result_.lineCount) << nodes;
        EXPECT_EQ(result_.bestMove, FirstMove(result_.lines[0])) << nodes;
    }
}

} // namespace
