// rules: when the interior search prunes a move, reduces it, tries the null move and its
// verification and deepens internally, and the tests of its extensions (the root extends
// recaptures too). Owns the tuned numbers of those rules, each with its reason, and one inline
// predicate per rule: every place in the search that applies a rule calls its predicate, so
// that a rule changes in one place. Functions of their arguments (the seventh-rank test reads
// the board).
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

#include "base/util.h"
#include "board/board.h"
#include "search/sortmoves.h"

namespace kestrelon {

// ---- Tuned numbers ----

// Futility pruning works up to this far from the horizon, with margins by remaining depth 1..3:
// how far a quiet move may lift the static score.
inline constexpr int FutilityDepth = 3;
inline constexpr std::int32_t FutilityMargin[FutilityDepth + 1] = {0, 100, 400, 1200};
// History pruning works one ply further: it drops the quiet moves that rarely cut off, those
// whose ordering score is below 20 % of the best history score at depths 1 to 3 and below
// 15 % at depth 4.
inline constexpr int HistoryPruneDepth = 4;
inline constexpr int HistoryPruneShallowDepth = 3;
inline constexpr std::int32_t HistoryPruneShallow = HistoryScale * 20 / 100;
inline constexpr std::int32_t HistoryPruneDeep = HistoryScale * 15 / 100;
// Late-move reductions, from depth 3 on and from the third legal move on: one ply below 60 % of
// the best history score, a second one below 30 % from depth 8 on.
inline constexpr int ReduceDepth = 3;
inline constexpr int ReduceFromMove = 3;
inline constexpr std::int32_t ReduceOnceBelow = HistoryScale * 60 / 100;
inline constexpr int ReduceTwiceDepth = 8;
inline constexpr std::int32_t ReduceTwiceBelow = HistoryScale * 30 / 100;
// The null move is tried from depth 2 on, beyond depth 4 only where the static score already
// reaches beta (elsewhere a free move rarely fails high), and searched this much shallower.
inline constexpr int NullMoveDepth = 2;
inline constexpr int NullMoveWithoutScoreDepth = 4;
inline constexpr int NullReduction = 4;
// Below this much material on both sides a null-move cut-off is verified (zugzwang danger), by
// a search this much shallower, where that search has depth left.
inline constexpr std::int32_t VerifyMaterial = 1000;
inline constexpr int VerifyReduction = 5;
// A wide-window node without a table move from this depth on finds one with a search this
// much shallower.
inline constexpr int DeepeningDepth = 4;
inline constexpr int DeepeningReduction = 2;

// ---- Futility pruning ----

// Whether the node is close enough to the horizon for futility pruning.
inline bool InFutilityReach(int depth) { return depth <= FutilityDepth; }
// The most a quiet move is taken to lift the static score to, at a depth in futility reach.
inline std::int32_t FutilityValue(int depth, std::int32_t staticScore) {
    return FutilityMargin[depth] + staticScore;
}
// Whether the node's quiet moves that give no check and meet no extension are futile: their
// estimate does not reach above alpha.
inline bool IsFutile(int depth, std::int32_t futilityValue, std::int32_t alpha) {
    return InFutilityReach(depth) && futilityValue <= alpha;
}
// A futile legal move is not searched, but its estimate counts as a score of the node (so that
// a node whose moves are all pruned fails low rather than being taken for mated).
inline void TakeFutileEstimate(std::int32_t futilityValue, std::int32_t& best, PrincipalVariation& pv) {
    if (futilityValue > best) {
        best = futilityValue;
        pv.count = 0;
    }
}
// Whether a pruned move's legality still matters, decided before it is made: while no legal
// move is known (mate or stalemate), or for a futile move whose estimate would lift best. The
// count of legal moves is read only for being 0 once a move is pruned: the moves after it score
// lower, or the node is futile, so no later move is reduced.
inline bool PrunedLegalityCounts(int legal, bool futile, std::int32_t futilityValue, std::int32_t best) {
    return legal == 0 || (futile && futilityValue > best);
}

// ---- History pruning ----

// Whether a quiet move with this ordering score is dropped for rarely cutting off.
inline bool PrunedByHistory(int depth, std::int32_t score) {
    return depth <= HistoryPruneDepth &&
           score < (depth <= HistoryPruneShallowDepth ? HistoryPruneShallow : HistoryPruneDeep);
}

// Whether a quiet move may be pruned at all at this depth, by either rule.
inline bool InPruningReach(int depth) { return depth <= std::max(FutilityDepth, HistoryPruneDepth); }

// ---- Late-move reductions ----

// Whether the child of a quiet move, the node's `legal`-th legal move, is searched a ply
// shallower, and whether a second ply.
inline bool Reduces(int depth, int legal, std::int32_t score) {
    return depth >= ReduceDepth && legal >= ReduceFromMove && score < ReduceOnceBelow;
}
inline bool ReducesTwice(int depth, std::int32_t score) {
    return depth >= ReduceTwiceDepth && score < ReduceTwiceBelow;
}

// ---- Null move and its verification ----

// Whether a null-window node out of check tries the null move: not near a mate score, and at
// a depth where it pays; `staticScore` is asked only where the depth calls for it.
template <class StaticScore>
[[gnu::always_inline]] inline bool TriesNullMove(int depth, std::int32_t beta, StaticScore staticScore) {
    return beta < MateBound && beta > -MateBound && depth >= NullMoveDepth &&
           (depth <= NullMoveWithoutScoreDepth || staticScore() >= beta);
}
// The depth of the null move's search (0: the quiescence search).
inline int NullMoveSearchDepth(int depth) { return depth > NullReduction ? depth - NullReduction : 0; }
// Whether a null-move cut-off is verified rather than taken: little material on both sides, and
// depth enough that the verification search has depth left.
inline bool VerifiesNullMove(int depth, std::int32_t whiteMaterial, std::int32_t blackMaterial) {
    return whiteMaterial < VerifyMaterial && blackMaterial < VerifyMaterial && depth > VerifyReduction;
}
// The depth of the verification search, where VerifiesNullMove holds: at least 1.
inline int VerificationDepth(int depth) { return depth - VerifyReduction; }

// ---- Extensions ----

// Recapture: the previous move took a piece (not a pawn) of the same value as m takes now.
// RecaptureValue is that value for the previous move, or -1 when it took none or a pawn (no
// piece is worth -1); a node's move loop reads it once.
inline std::int32_t RecaptureValue(Move previous) {
    const Piece v = MoveCaptured(previous);
    return v != 0 && v != Pawn ? PieceValue[v] : -1;
}
inline bool TakesRecaptureValue(Move m, std::int32_t recaptureValue) {
    return PieceValue[MoveCaptured(m)] == recaptureValue;
}
inline bool IsRecapture(Move previous, Move m) {
    const std::int32_t value = RecaptureValue(previous);
    return value >= 0 && TakesRecaptureValue(m, value);
}

// The pawn that stands on its seventh rank on each square: a white one from the seventh rank
// up, a black one from the second down, and none (a value no piece has) between them.
inline constexpr auto SeventhRankPiece = [] {
    std::array<Piece, 256> table{};
    for (unsigned sq = 0; sq < 256; ++sq)
        table[sq] = sq >= 0x60 ? WhitePawn : sq < 0x18 ? BlackPawn : Piece(0xFF);
    return table;
}();

// Whether piece p on sq is a white pawn on the seventh rank or a black pawn on the second.
inline bool SeventhRankPawn(Piece p, Square sq) { return p == SeventhRankPiece[sq]; }

// The reply-to-a-pawn-on-its-seventh test of the extensions, on the board as it stands: the
// square the opponent's last move went to holds such a pawn.
inline bool PawnOnSeventh(Square pushed) { return SeventhRankPawn(Board[pushed], pushed); }

// ---- Internal deepening ----

// Whether the node first searches shallower for a table move, and how deep.
inline bool DeepensInternally(int depth, Move hashMove, bool nullWindow) {
    return hashMove == 0 && depth >= DeepeningDepth && !nullWindow;
}
inline int DeepeningSearchDepth(int depth) { return depth - DeepeningReduction; }

} // namespace kestrelon
