// Move ordering, the root sort, and the killer and history memories.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "board/board.h"
#include "board/fen.h"
#include "board/gencaptures.h"
#include "board/genmoves.h"
#include "search/find_move.h"
#include "search/sortmoves.h"

using namespace kestrelon;
using searchtest::FindMove;

namespace {

// Position in MoveOrder of ply 0 that holds the move `text` after OrderMoves.
int OrderedPosition(const std::string& text) {
    for (int k = MoveBase(0) + 1; k <= MoveBase(0) + PlyStack[0].moveCount; ++k)
        if (MoveText(MoveList[MoveOrder[k]]) == text) return k;
    return 0;
}

struct ScoreCase {
    const char* name;
    const char* fen;
    const char* move;
    std::int32_t score;
};

} // namespace

TEST(OrderMoves, CaptureAndPromotionScoresByVictimAttackerAndPromotion) {
    const ScoreCase cases[] = {
        {"pawn takes queen", "4k3/8/8/3q4/4P3/8/8/4K3 w - - 0 1", "e4d5", 32833},
        {"black pawn takes queen", "4k3/8/8/4p3/3Q4/8/8/4K3 b - - 0 1", "e5d4", 32833},
        {"queen takes pawn", "4k3/8/8/3p4/8/8/8/3QK3 w - - 0 1", "d1d5", 32789},
        {"king takes pawn", "4k3/8/8/8/8/8/4p3/4K3 w - - 0 1", "e1e2", 32788},
        {"knight takes bishop", "4k3/8/8/3b4/8/4N3/8/4K3 w - - 0 1", "e3d5", 32812},
        {"bishop takes knight", "4k3/8/8/3n4/8/5B2/8/4K3 w - - 0 1", "f3d5", 32801},
        {"rook takes rook", "4k3/8/8/3r4/8/8/8/3RK3 w - - 0 1", "d1d5", 32820},
        {"en passant", "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6", 32793},
        {"quiet push to queen", "4k3/P7/8/8/8/8/8/4K3 w - - 0 1", "a7a8q", 32851},
        {"quiet push to rook", "4k3/P7/8/8/8/8/8/4K3 w - - 0 1", "a7a8r", 32850},
        {"quiet push to bishop", "4k3/P7/8/8/8/8/8/4K3 w - - 0 1", "a7a8b", 32849},
        {"quiet push to knight", "4k3/P7/8/8/8/8/8/4K3 w - - 0 1", "a7a8n", 32848},
        {"pawn takes rook promoting to queen", "1r2k3/P7/8/8/8/8/8/4K3 w - - 0 1", "a7b8q", 32821},
        {"black pawn takes rook promoting to knight", "4k3/8/8/8/8/8/6p1/4K2R b - - 0 1", "g2h1n", 32818},
    };
    for (const ScoreCase& c : cases) {
        ASSERT_TRUE(SetFen(c.fen)) << c.name;
        ClearKillersAndHistory();
        PlyStack[0].hashMove = 0;
        GenerateMoves(0);
        OrderMoves(0);
        const int k = OrderedPosition(c.move);
        ASSERT_NE(k, 0) << c.name;
        EXPECT_EQ(MoveScore[k], c.score) << c.name;
    }
}

TEST(OrderMoves, HashMoveThenNoisyThenKillersThenHistoryInStableOrder) {
    // White has captures of queen, rook and pawn, promotions, and plenty of quiet moves.
    ASSERT_TRUE(SetFen("r3k3/1P6/8/3q1p2/4P3/2N5/8/R3K2R w KQ - 0 1"));
    ClearKillersAndHistory();
    CopyPly(0, 1);
    const Move hash = FindMove(1, "e4f5"); // a capture given as the table's move
    const Move killer1 = FindMove(1, "h1h5");
    const Move killer2 = FindMove(1, "a1a5");
    const Move recorded = FindMove(1, "c3b5");
    ASSERT_TRUE(hash && killer1 && killer2 && recorded);
    UpdateKillers(killer2, 1);
    UpdateKillers(killer1, 1);
    // Tried once without cutting off: c3b5 scores 16384 * 1 / 2, below a fresh quiet move.
    RecordTried(recorded);
    PlyStack[1].hashMove = hash;

    GenerateMoves(1);
    const int first = MoveBase(1) + 1, last = MoveBase(1) + PlyStack[1].moveCount;
    MoveScore[last + 1] = 12345;
    OrderMoves(1);

    EXPECT_EQ(MoveScore[last + 1], SentinelScore);
    EXPECT_EQ(MoveList[MoveOrder[first]], hash);
    EXPECT_EQ(MoveScore[first], 49152);
    std::int32_t previous = MoveScore[first];
    for (int k = first + 1; k <= last; ++k) {
        const Move m = MoveList[MoveOrder[k]];
        EXPECT_LE(MoveScore[k], previous) << MoveText(m);
        EXPECT_EQ(MoveScore[k], OrderingScore(m, 1)) << MoveText(m);
        if (MoveScore[k] == previous) { // ties keep the generation order
            EXPECT_GT(MoveOrder[k], MoveOrder[k - 1]) << MoveText(m);
        }
        previous = MoveScore[k];
        if (m == killer1) {
            EXPECT_EQ(MoveScore[k], 16584);
        } else if (m == killer2) {
            EXPECT_EQ(MoveScore[k], 16484);
        } else if (m == recorded) {
            EXPECT_EQ(MoveScore[k], 8192);
        } else if (!IsNoisy(m)) {
            EXPECT_EQ(MoveScore[k], 16384) << MoveText(m);
        } else {
            EXPECT_GT(MoveScore[k], 32768) << MoveText(m);
        }
    }
    // The quiet queen promotion (victim term 70) sorts before pawn takes queen (50).
    int promote = 0, takesQueen = 0;
    for (int k = first; k <= last; ++k) {
        const std::string text = MoveText(MoveList[MoveOrder[k]]);
        if (text == "b7b8q") promote = k;
        if (text == "e4d5") takesQueen = k;
    }
    ASSERT_TRUE(promote && takesQueen);
    EXPECT_LT(promote, takesQueen);

    // A killer that is also the table's move scores as the table's move.
    PlyStack[1].hashMove = killer1;
    EXPECT_EQ(OrderingScore(killer1, 1), 49152);
    PlyStack[1].hashMove = 0;
}

TEST(OrderMoves, ShortListsAreLeftInPlaceWithTheirSentinel) {
    ASSERT_TRUE(SetFen("4k3/8/8/8/8/8/8/4K3 w - - 0 1"));
    ClearKillersAndHistory();
    PlyStack[0].hashMove = 0;
    GenerateMoves(0);
    const int first = MoveBase(0) + 1;
    for (int n : {1, 0}) {
        PlyStack[0].moveCount = n;
        MoveScore[first + n] = 777;
        OrderMoves(0);
        EXPECT_EQ(MoveScore[first + n], SentinelScore) << n;
        if (n == 1) {
            EXPECT_EQ(MoveOrder[first], first);
            EXPECT_EQ(MoveScore[first], 16384);
        }
    }
}

namespace {

// A list of ply 1 put in a fixed, shuffled order, with history scores drawn from a few values
// so that many quiet moves tie, and with the table move and killers where the case puts them.
struct PickerCase {
    const char* name;
    const char* fen;
    bool capturesOnly; // StartCaptures on the capture list, else Start on the full list
    int hashAt;        // list position (1-based) of the table move, 0 for none
    int killerAt[2];   // list positions of the first and second killer, 0 for none
};

// Lays out the first n moves of the case's list (shuffled by `seed`) at ply 1.
void LayOutList(const PickerCase& c, int n, std::uint32_t seed) {
    const int base = MoveBase(1);
    Move moves[MovesPerPly];
    const int count = PlyStack[1].moveCount;
    for (int i = 0; i < count; ++i) moves[i] = MoveList[base + 1 + i];
    for (int i = count - 1; i > 0; --i) {
        seed = seed * 1664525u + 1013904223u;
        const int j = int((seed >> 8) % std::uint32_t(i + 1));
        std::swap(moves[i], moves[j]);
    }
    for (int i = 0; i < n; ++i) MoveList[base + 1 + i] = moves[i];
    PlyStack[1].moveCount = n;
    const std::int32_t historyValues[] = {1, 4096, 8192, 16384};
    for (int i = 0; i < n; ++i) {
        seed = seed * 1664525u + 1013904223u;
        if (!IsNoisy(moves[i])) HistoryScore[HistoryIndex(moves[i])] = historyValues[(seed >> 12) % 4];
    }
    PlyStack[1].hashMove = c.hashAt && c.hashAt <= n ? moves[c.hashAt - 1] : 0;
    Killers[1] = {};
    for (int j = 1; j >= 0; --j)
        if (c.killerAt[j] && c.killerAt[j] <= n) UpdateKillers(moves[c.killerAt[j] - 1], 1);
}

} // namespace

TEST(MovePicker, PlacesExactlyTheOrderAndScoresOfOrderMoves) {
    // Lists of every length from empty to past the eager picks and the short-list sort, then
    // long ones, in several shuffles: each is held to the full sort, slot by slot and score by
    // score, with the sentinel behind it. With both full sorts where the processor has AVX2.
    struct RestoreWideSort {
        bool saved = WideSort;
        ~RestoreWideSort() { WideSort = saved; }
    } restore;
    const char* wide = "R6R/3Q4/1Q4Q1/4Q3/2Q4Q/Q4Q2/pp1Q4/kBNN1KB1 w - - 0 1"; // 218 moves
    const char* kiwipete = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";
    const char* captures = "r1b1k2r/1P1n1ppp/2p1pq2/pB1pP3/Pb1Pn3/2N2N2/2P2PPP/R1BQK2R w KQkq d6 0 1";
    const PickerCase cases[] = {
        {"no table move, no killers", kiwipete, false, 0, {0, 0}},
        {"table move and both killers", kiwipete, false, 5, {2, 9}},
        {"table move last, one killer", kiwipete, false, 48, {1, 0}},
        {"a killer that is the table move", kiwipete, false, 3, {3, 4}},
        {"a long list", wide, false, 100, {7, 150}},
        {"captures and promotions", captures, true, 0, {0, 0}},
    };
    int listsChecked = 0, tiesSeen = 0;
    for (const bool wideSort : {false, true}) {
        if (wideSort && !ProcessorHasAvx2()) continue;
        WideSort = wideSort;
        for (const PickerCase& c : cases) {
            for (std::uint32_t seed = 1; seed <= 4; ++seed) {
                ASSERT_TRUE(SetFen(c.fen)) << c.name;
                ClearKillersAndHistory();
                CopyPly(0, 1);
                if (c.capturesOnly)
                    GenerateCaptures(1);
                else
                    GenerateMoves(1);
                const int full = PlyStack[1].moveCount;
                ASSERT_GE(full, 9) << c.name;
                for (int n = 0; n <= full; n += n < 40 ? 1 : 7) {
                    SCOPED_TRACE(std::string(c.name) + ", seed " + std::to_string(seed) + ", " +
                                 std::to_string(n) + " moves" + (wideSort ? ", AVX2 sort" : ""));
                    // Each round regenerates and reshuffles the same moves, so the list is the same
                    // for the reference and for the picker.
                    if (c.capturesOnly)
                        GenerateCaptures(1);
                    else
                        GenerateMoves(1);
                    LayOutList(c, n, seed);
                    const int first = MoveBase(1) + 1, last = first + n - 1;
                    OrderMoves(1);
                    std::int32_t order[MovesPerPly], score[MovesPerPly];
                    for (int k = first; k <= last; ++k) {
                        order[k - first] = MoveOrder[k];
                        score[k - first] = MoveScore[k];
                        if (k > first && MoveScore[k] == MoveScore[k - 1]) ++tiesSeen;
                    }
                    for (int k = first; k <= last + 1; ++k) MoveOrder[k] = MoveScore[k] = 12345;
                    MovePicker picker;
                    if (c.capturesOnly)
                        picker.StartCaptures(1);
                    else
                        picker.Start(1);
                    ASSERT_EQ(MoveScore[last + 1], SentinelScore);
                    for (int k = first; k <= last; ++k) {
                        picker.Place(k);
                        ASSERT_EQ(MoveOrder[k], order[k - first]) << "position " << k - first;
                        ASSERT_EQ(MoveScore[k], score[k - first]) << "position " << k - first;
                        picker.Place(k); // asked again: nothing moves
                        ASSERT_EQ(MoveOrder[k], order[k - first]) << "position " << k - first;
                    }
                    ++listsChecked;
                }
            }
        }
    }
    EXPECT_GT(listsChecked, 6 * 4 * 10);
    EXPECT_GT(tiesSeen, 1000); // equal scores were common enough to test their order
}

TEST(SortRootMoves, ExchangeSortIsDescendingAndNotStable) {
    // Scores 5, 5, 9: the 9 is exchanged with the first 5, past the second one.
    PlyStack[0].moveCount = 3;
    const std::int32_t scores[] = {5, 5, 9};
    for (int i = 1; i <= 3; ++i) {
        RootOrder[i] = i;
        RootScore[i] = scores[i - 1];
    }
    SortRootMoves();
    EXPECT_EQ(RootOrder[1], 3);
    EXPECT_EQ(RootOrder[2], 2);
    EXPECT_EQ(RootOrder[3], 1);

    // Illegal moves at -1000 end up behind every legal one (0..1000).
    const std::int32_t mixed[] = {-1000, 0, -1000, 1000, 17, -1000};
    PlyStack[0].moveCount = 6;
    for (int i = 1; i <= 6; ++i) {
        RootOrder[i] = i;
        RootScore[i] = mixed[i - 1];
    }
    SortRootMoves();
    const int expectedOrder[] = {4, 5, 2};
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(RootOrder[i], expectedOrder[i - 1]) << i;
    for (int i = 4; i <= 6; ++i) EXPECT_EQ(RootScore[i], -1000) << i;
}

TEST(KillersAndHistory, ClearingGivesFreshScoresAndNoKillers) {
    ASSERT_TRUE(SetFen(StartFen));
    UpdateKillers(FindMove(0, "g1f3"), 3);
    RecordCutoff(FindMove(0, "g1f3"));
    ClearKillersAndHistory();
    for (int ply = 1; ply <= KillerPlies; ++ply) {
        EXPECT_EQ(Killers[ply].first, 0u);
        EXPECT_EQ(Killers[ply].second, 0u);
    }
    for (int h = 1; h <= HistorySize; ++h) {
        ASSERT_EQ(HistoryCuts[h], 1) << h;
        ASSERT_EQ(HistoryTries[h], 1) << h;
    }
    PlyStack[3].hashMove = 0;
    CopyPly(0, 3);
    GenerateMoves(3);
    for (int k = MoveBase(3) + 1; k <= MoveBase(3) + PlyStack[3].moveCount; ++k)
        EXPECT_EQ(OrderingScore(MoveList[k], 3), 16384) << MoveText(MoveList[k]);
}

TEST(KillersAndHistory, KillerPairUpdates) {
    ASSERT_TRUE(SetFen("4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1"));
    ClearKillersAndHistory();
    const Move a = FindMove(0, "e1d2"), b = FindMove(0, "e1f2"), capture = FindMove(0, "e4d5");
    ASSERT_TRUE(a && b && capture);

    UpdateKillers(a, 7);
    EXPECT_EQ(Killers[7].first, a);
    EXPECT_EQ(Killers[7].second, 0u);
    UpdateKillers(a, 7); // the same move again: unchanged
    EXPECT_EQ(Killers[7].first, a);
    EXPECT_EQ(Killers[7].second, 0u);
    UpdateKillers(b, 7);
    EXPECT_EQ(Killers[7].first, b);
    EXPECT_EQ(Killers[7].second, a);
    UpdateKillers(a, 7); // the second killer comes first again
    EXPECT_EQ(Killers[7].first, a);
    EXPECT_EQ(Killers[7].second, b);
    UpdateKillers(capture, 7); // captures are never killers
    EXPECT_EQ(Killers[7].first, a);
    EXPECT_EQ(Killers[7].second, b);
    EXPECT_EQ(Killers[6].first, 0u); // killers belong to their ply only

    // The last ply with a pair takes killers; the root and plies past the table do not.
    UpdateKillers(a, KillerPlies);
    EXPECT_EQ(Killers[KillerPlies].first, a);
    UpdateKillers(a, 0);
    UpdateKillers(a, KillerPlies + 1);
    EXPECT_EQ(Killers[0].first, 0u);
}

TEST(KillersAndHistory, IndexCountsAndHalving) {
    // Knights of both colours that can reach e5 (0x44 = 68).
    ASSERT_TRUE(SetFen("4k3/8/6n1/8/8/5N2/8/4K3 w - - 0 1"));
    const Move white = FindMove(0, "f3e5");
    ASSERT_TRUE(SetFen("4k3/8/6n1/8/8/5N2/8/4K3 b - - 0 1"));
    const Move black = FindMove(0, "g6e5");
    ASSERT_TRUE(white && black);
    EXPECT_EQ(HistoryIndex(black), 827);
    ASSERT_TRUE(SetFen("4k3/8/6n1/8/8/5N2/8/4K3 w - - 0 1"));
    EXPECT_EQ(HistoryIndex(white), 821);

    struct HistoryCase {
        const char* name;
        bool cutoff; // RecordCutoff, else RecordTried
        std::int32_t cuts, tries;
        std::int32_t cutsAfter, triesAfter;
    };
    const HistoryCase cases[] = {
        {"cut-off from fresh", true, 1, 1, 2, 2},
        {"try from fresh", false, 1, 1, 1, 2},
        {"cut-off reaching the limit halves both", true, 16383, 16383, 8192, 8192},
        {"try reaching the limit halves both, rounding up", false, 5, 16383, 3, 8192},
        {"one cut in a full table of tries", false, 1, 16383, 1, 8192},
        {"below the limit nothing is halved", false, 16382, 16382, 16382, 16383},
    };
    const int h = HistoryIndex(white);
    for (const HistoryCase& c : cases) {
        ClearKillersAndHistory();
        HistoryCuts[h] = c.cuts;
        HistoryTries[h] = c.tries;
        if (c.cutoff) {
            RecordCutoff(white);
        } else {
            RecordTried(white);
        }
        EXPECT_EQ(HistoryCuts[h], c.cutsAfter) << c.name;
        EXPECT_EQ(HistoryTries[h], c.triesAfter) << c.name;
        // Only this index moved.
        EXPECT_EQ(HistoryCuts[h - 1] + HistoryTries[h - 1] + HistoryCuts[h + 1] + HistoryTries[h + 1], 4)
            << c.name;
    }
    ClearKillersAndHistory();
    HistoryCuts[h] = HistoryTries[h] = 16383;
    RecordCutoff(white);
    PlyStack[0].hashMove = 0;
    EXPECT_EQ(OrderingScore(white, 0), 16384);

    // Captures and promotions change nothing.
    ASSERT_TRUE(SetFen("1r2k3/P7/8/3pP3/8/8/8/4K3 w - d6 0 1"));
    ClearKillersAndHistory();
    for (const char* text : {"a7b8q", "a7a8n", "e5d6"}) {
        const Move m = FindMove(0, text);
        ASSERT_TRUE(m) << text;
        RecordCutoff(m);
        RecordTried(m);
        UpdateKillers(m, 2);
    }
    EXPECT_EQ(Killers[2].first, 0u);
    for (int i = 1; i <= HistorySize; ++i) {
        ASSERT_EQ(HistoryCuts[i], 1) << i;
        ASSERT_EQ(HistoryTries[i], 1) << i;
    }
}

// Windows of the history journal, nested as the search nests them, over random cut-offs and
// tries (many on a few indices, so that counters halve): each rewind gives back the scores of
// its window's opening, each replay today's, also once the journal has filled up. A window
// asked for while it is full does not open; once all have closed, it opens again.
TEST(HistoryJournal, RewindsEachWindowToItsOpeningAndReplays) {
    std::uint32_t state = 12345;
    auto next = [&] { return state = state * 1664525u + 1013904223u; };
    auto touch = [&](int count) {
        for (int i = 0; i < count; ++i) {
            const Square to = Square((next() >> 8) % 4 + 0x33); // a few squares: many halvings
            const Move m = EncodeMove(G1, to);
            if (next() % 4 == 0)
                RecordCutoff(m);
            else
                RecordTried(m);
        }
    };
    auto scores = [] { return std::vector<std::int32_t>(HistoryScore, HistoryScore + HistorySize + 1); };
    ASSERT_TRUE(SetFen(StartFen)); // a knight on g1: the index reads the moving piece
    for (const int inner : {50, HistoryJournalSize + 100}) {
        SCOPED_TRACE(inner);
        ClearKillersAndHistory();
        touch(300);
        const int outer = OpenHistoryWindow();
        const auto atOuter = scores();
        touch(200);
        const int nested = OpenHistoryWindow();
        ASSERT_GE(nested, 0);
        const auto atNested = scores();
        touch(inner);
        EXPECT_EQ(HistoryJournalFull, inner > HistoryJournalSize);
        EXPECT_EQ(OpenHistoryWindow() < 0, HistoryJournalFull);
        if (!HistoryJournalFull) CloseHistoryWindow();
        const auto now = scores();
        RewindHistory(nested);
        EXPECT_EQ(scores(), atNested);
        ReplayHistory(nested);
        EXPECT_EQ(scores(), now);
        CloseHistoryWindow();
        touch(100);
        const auto later = scores();
        RewindHistory(outer);
        EXPECT_EQ(scores(), atOuter);
        ReplayHistory(outer);
        EXPECT_EQ(scores(), later);
        CloseHistoryWindow();
        EXPECT_EQ(HistoryJournalCount, 0);
        EXPECT_FALSE(HistoryJournalFull);
        EXPECT_EQ(OpenHistoryWindow(), 0);
        CloseHistoryWindow();
    }
}

// A copy of the scores, as a deep node keeps one, with a journal window opened and closed
// below it and more changes than the journal holds: exchanging gives back the scores of the
// copy's moment, exchanging again today's; the journal records nothing for the copy, and a
// copy at another ply is a copy of its own.
TEST(HistoryJournal, CopiesGiveBackTheirMomentWithoutTheJournal) {
    std::uint32_t state = 777;
    auto next = [&] { return state = state * 1664525u + 1013904223u; };
    auto touch = [&](int count) {
        for (int i = 0; i < count; ++i) {
            const Move m = EncodeMove(G1, Square((next() >> 8) % 8 + 0x30));
            if (next() % 3 == 0)
                RecordCutoff(m);
            else
                RecordTried(m);
        }
    };
    auto scores = [] { return std::vector<std::int32_t>(HistoryScore, HistoryScore + HistorySize + 1); };
    ASSERT_TRUE(SetFen(StartFen));
    ClearKillersAndHistory();
    touch(100);
    CopyHistory(3);
    const auto atCopy = scores();
    touch(HistoryJournalSize + 50);
    EXPECT_EQ(HistoryJournalCount, 0); // no journal window was open
    CopyHistory(4);
    const auto atInner = scores();
    const int window = OpenHistoryWindow();
    ASSERT_EQ(window, 0);
    touch(40);
    CloseHistoryWindow();
    const auto now = scores();
    ASSERT_NE(now, atCopy);
    SwapHistoryCopy(3);
    EXPECT_EQ(scores(), atCopy);
    SwapHistoryCopy(3);
    EXPECT_EQ(scores(), now);
    SwapHistoryCopy(4);
    EXPECT_EQ(scores(), atInner);
    SwapHistoryCopy(4);
    EXPECT_EQ(scores(), now);
}
