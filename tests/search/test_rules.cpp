// The rules of the interior search over every depth a node may have: the shallower searches
// they ask for keep depth left, and the reach of pruning is where a rule prunes.
#include <gtest/gtest.h>

#include "search/rules.h"
#include "search/think.h"

using namespace kestrelon;

namespace {

constexpr int DeepestDepth = 255; // a node's depth is a byte

// A verified null-move cut-off and the internal deepening search with depth left (never the
// quiescence search, nor a byte wrapped round); the null move's own search never below 0.
TEST(Rules, ShallowerSearchesKeepDepthWhereTheirRuleApplies) {
    int verified = 0, deepened = 0;
    for (int depth = 1; depth <= DeepestDepth; ++depth) {
        if (VerifiesNullMove(depth, 0, 0)) {
            ++verified;
            EXPECT_GE(VerificationDepth(depth), 1) << depth;
        }
        if (DeepensInternally(depth, 0, false)) {
            ++deepened;
            EXPECT_GE(DeepeningSearchDepth(depth), 1) << depth;
        }
        EXPECT_GE(NullMoveSearchDepth(depth), 0) << depth;
        EXPECT_LT(NullMoveSearchDepth(depth), depth) << depth;
    }
    EXPECT_GT(verified, 0);
    EXPECT_GT(deepened, 0);
    // Material enough on either side: the cut-off is taken at any depth.
    EXPECT_FALSE(VerifiesNullMove(DeepestDepth, VerifyMaterial, 0));
    EXPECT_FALSE(VerifiesNullMove(DeepestDepth, 0, VerifyMaterial));
}

// The move loop decides pruning before the make only within InPruningReach: every depth where
// futility or history pruning can drop a move lies within it, and no other.
TEST(Rules, PruningReachIsWhereEitherRulePrunes) {
    for (int depth = 1; depth <= MaxSearchPly; ++depth) {
        const bool futile = IsFutile(depth, -ScoreInfinity, 0);
        const bool byHistory = PrunedByHistory(depth, 0);
        EXPECT_EQ(InPruningReach(depth), futile || byHistory) << depth;
        EXPECT_EQ(futile, InFutilityReach(depth)) << depth;
        // A move with the best history score is never dropped for its history.
        EXPECT_FALSE(PrunedByHistory(depth, HistoryScale)) << depth;
    }
}

} // namespace
