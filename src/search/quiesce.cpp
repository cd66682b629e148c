#include "search/quiesce.h"

#include <algorithm>

#include "base/util.h"
#include "board/attack.h"
#include "board/gencaptures.h"
#include "board/genmoves.h"
#include "board/movecheck.h"
#include "board/movemake.h"
#include "eval/eval.h"
#include "search/clock.h"
#include "search/sortmoves.h"
#include "search/think.h"

namespace kestrelon {

namespace {

// Delta pruning's allowance above the stand-pat score.
constexpr std::int32_t DeltaMargin = 50;

// The quiescence nodes of colour index Side to move; a node's children are of the other colour,
// so the colour is picked once, at the first quiescence node.
template <int Side> std::int32_t QuiesceInCheck(std::int32_t alpha, std::int32_t beta, std::uint8_t ply);
template <int Side>
std::int32_t QuiesceCaptures(std::int32_t alpha, std::int32_t beta, std::uint8_t ply, std::int32_t e);

// The stand-pat test of a node out of check, before its captures: most nodes end here, and
// do so without entering the capture search.
template <int Side>
[[gnu::always_inline]] inline std::int32_t StandPatOrCaptures(std::int32_t alpha, std::int32_t beta,
                                                              std::uint8_t ply) {
    // Step 4: stand pat: the side to move may decline every capture.
    const std::int32_t e = Evaluate(ply, alpha, beta);
    if (e >= beta) return e;
    return QuiesceCaptures<Side>(alpha, beta, ply, e);
}

// A quiescence node: count it (the poll may end the search), and at the deepest ply the move
// lists hold, only evaluate. Inline in both kinds of node, which then call each other directly.
template <int Side>
[[gnu::always_inline]] inline std::int32_t QuiesceNode(std::int32_t alpha, std::int32_t beta,
                                                       std::uint8_t ply) {
    // Step 1: poll: node count, node and time limits, the speed line.
    if (PollSearch()) return beta;
    // Step 2: the line has reached the deepest ply the move lists hold.
    if (ply >= MaxSearchPly) return Evaluate(ply, alpha, beta);
    // Step 3: in check, every evasion (QuiesceInCheck); else stand pat or captures (step 4 on).
    return PlyStack[ply].inCheck ? QuiesceInCheck<Side>(alpha, beta, ply)
                                 : StandPatOrCaptures<Side>(alpha, beta, ply);
}

// A quiescence node in check: no stand-pat, and every move that may answer the check is
// searched. A move that neither takes the checker nor blocks it is illegal: only the others
// are listed, in the order of the full list.
template <int Side> std::int32_t QuiesceInCheck(std::int32_t alpha, std::int32_t beta, std::uint8_t ply) {
    PlyState& st = PlyStack[ply];
    const Square enemyKing = Side == 0 ? st.blackKingSq : st.whiteKingSq;
    // Step 3.1: list the moves that may answer the check.
    CheckEvasion evasion;
    PrepareEvasion(ply, evasion);
    GenerateEvasions(ply, evasion);

    // Step 3.2: order: captures by victim and attacker, then killers and history.
    st.hashMove = 0;
    MovePicker picker;
    picker.Start(ply);

    const std::uint8_t child = std::uint8_t(ply + 1);
    std::int32_t best = -ScoreInfinity;
    int legal = 0;
    // Step 3.3: the move loop: make (an illegal move is skipped), search the child, cut at beta.
    const int first = MoveBase(ply) + 1, last = MoveBase(ply) + st.moveCount;
    for (int k = first; k <= last; ++k) {
        picker.Place(k);
        const Move m = MoveList[MoveOrder[k]];
        if (!MakeEvasionQsFor<Side>(m, ply, evasion)) continue;
        ++legal;
        PlyStack[child].inCheck = GivesCheckFor<Side>(m, ply, enemyKing, st.epSquare);
        const std::int32_t score = -QuiesceNode<1 - Side>(-beta, -alpha, child);
        UnmakeMoveFor<Side>(m, ply);
        if (StopFlag.load(std::memory_order_relaxed)) return best;
        best = std::max(best, score);
        alpha = std::max(alpha, score);
        if (score >= beta) return score;
    }
    // Step 3.4: in check without a legal move: mated here.
    return legal == 0 ? ply - MateScore : best;
}

// A quiescence node out of check that did not stand pat at once (its static score e is below
// beta): the static score as a floor, then captures and promotions only.
template <int Side>
std::int32_t QuiesceCaptures(std::int32_t alpha, std::int32_t beta, std::uint8_t ply, std::int32_t e) {
    PlyState& st = PlyStack[ply];
    const bool nullWindow = beta - alpha == 1;
    // Step 5: the static score is the floor of the node's score.
    std::int32_t best = e;
    if (e > alpha) alpha = e;
    const std::int32_t deltaBase = e + DeltaMargin;
    const Square ownKing = Side == 0 ? st.whiteKingSq : st.blackKingSq;
    const Square enemyKing = Side == 0 ? st.blackKingSq : st.whiteKingSq;
    const Square ep = st.epSquare;
    // Step 6: list the captures and promotions; order them by victim and attacker.
    GenerateCaptures(ply);
    st.hashMove = 0;
    MovePicker picker;
    picker.StartCaptures(ply);

    const std::uint8_t child = std::uint8_t(ply + 1);
    // Step 7: the move loop.
    const int first = MoveBase(ply) + 1, last = MoveBase(ply) + st.moveCount;
    for (int k = first; k <= last; ++k) {
        picker.Place(k);
        const Move m = MoveList[MoveOrder[k]];

        // 7.1: delta pruning: in a null window, a capture that cannot lift the score above alpha
        // even with the victim won for free is not searched, unless it gives check; the
        // estimate of a legal one still counts. A move that gives no check is judged here,
        // before it is made (the legality test too, but for king moves and en passant).
        std::int32_t d = 0;
        if (nullWindow) {
            d = deltaBase + PieceValue[MoveCaptured(m)];
            if (MovePromotion(m)) d += PieceValue[MovePromotion(m)] - PieceValue[Pawn];
            if (d <= alpha && !MayGiveCheckFor<Side>(m, enemyKing, ep)) {
                if (d > best) {
                    const Piece type = Board[MoveFrom(m)] & 7;
                    bool legalMove;
                    if (type == King || (type == Pawn && MoveTo(m) == ep)) {
                        legalMove = MakeSearchMoveQsFor<Side>(m, ply);
                        if (legalMove) UnmakeMoveFor<Side>(m, ply);
                    } else {
                        legalMove = !ExposesKingFor<Side>(m, ownKing);
                    }
                    if (legalMove) best = d;
                }
                continue;
            }
        }

        // 7.2: make; an illegal move is skipped. A move that may have given check and does not
        // meets delta pruning now.
        if (!MakeSearchMoveQsFor<Side>(m, ply)) continue;
        PlyStack[child].inCheck = GivesCheckFor<Side>(m, ply, enemyKing, ep);
        if (nullWindow && !PlyStack[child].inCheck && d <= alpha) {
            best = std::max(best, d);
            UnmakeMoveFor<Side>(m, ply);
            continue;
        }

        // 7.3: the child search; a stopped search leaves, a score at beta cuts off.
        const std::int32_t score = -QuiesceNode<1 - Side>(-beta, -alpha, child);
        UnmakeMoveFor<Side>(m, ply);
        if (StopFlag.load(std::memory_order_relaxed)) return best;
        best = std::max(best, score);
        alpha = std::max(alpha, score);
        if (score >= beta) return score;
    }
    return best;
}

} // namespace

// The first quiescence node of a line: QuiesceNode with the colour read from the record, kept
// small (one poll) for the interior search that calls it.
std::int32_t Quiesce(std::int32_t alpha, std::int32_t beta, std::uint8_t ply) {
    // Steps 1 to 3 of QuiesceNode.
    if (PollSearch()) return beta;
    if (ply >= MaxSearchPly) return Evaluate(ply, alpha, beta);
    const PlyState& st = PlyStack[ply];
    if (st.side == 0)
        return st.inCheck ? QuiesceInCheck<0>(alpha, beta, ply) : StandPatOrCaptures<0>(alpha, beta, ply);
    return st.inCheck ? QuiesceInCheck<1>(alpha, beta, ply) : StandPatOrCaptures<1>(alpha, beta, ply);
}

} // namespace kestrelon
