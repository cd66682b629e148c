#include "search/interior.h"

#include <array>
#include <cassert>

#include "board/attack.h"
#include "board/gencaptures.h"
#include "board/genmoves.h"
#include "board/movecheck.h"
#include "board/movemake.h"
#include "board/zobrist.h"
#include "eval/eval.h"
#include "hash/hash.h"
#include "search/clock.h"
#include "search/devices.h"
#include "search/nodemoves.h"
#include "search/quiesce.h"
#include "search/rules.h"
#include "search/sortmoves.h"

namespace kestrelon {

// ---- Repetition ----

bool IsRepetition(std::uint8_t ply) {
    const std::uint64_t key = PlyStack[ply].key;
    int found = 0;
    for (int i = ply - 1; i >= 1; --i)
        if (PlyStack[i].key == key && ++found == 2) return true;
    for (int j = GameHistoryCount; j >= 1; --j)
        if (GameHistory[j] == key && ++found == 2) return true;
    return false;
}

// ---- Interior search ----

namespace {
// The interior search, compiled in three kinds: for a side in check at any depth (no null
// move, no noisy stage, no pruning: only the evasions), and out of check once for depth 1, the
// most common node by far (most of its children are quiescence nodes), where every test of the
// depth is settled at compile time, and once for the deeper nodes, with `depthLeft` 2 or more.
// Each kind comes for a null window, nearly every node, which prunes and never builds a line,
// and for a wide one. Each copy leaves out the paths the others take.
template <bool DepthOne, bool InCheck, bool NullWindow>
std::int32_t SearchNode(std::int32_t alpha, std::int32_t beta, std::uint8_t depthLeft, std::uint8_t ply,
                        std::uint8_t nullFreeLine, PrincipalVariation& pv);

// The copy of the interior search for a node with depth left, by its record and depth.
template <bool NullWindow>
[[gnu::always_inline]] inline std::int32_t SearchCopy(std::int32_t alpha, std::int32_t beta,
                                                      std::uint8_t depth, std::uint8_t ply,
                                                      std::uint8_t nullFreeLine, PrincipalVariation& pv) {
    if (PlyStack[ply].inCheck)
        return SearchNode<false, true, NullWindow>(alpha, beta, depth, ply, nullFreeLine, pv);
    if (depth == 1) return SearchNode<true, false, NullWindow>(alpha, beta, depth, ply, nullFreeLine, pv);
    return SearchNode<false, false, NullWindow>(alpha, beta, depth, ply, nullFreeLine, pv);
}

// A child's search: at the horizon the quiescence search at once, as Search would hand it on.
[[gnu::always_inline]] inline std::int32_t SearchChild(std::int32_t alpha, std::int32_t beta,
                                                       std::uint8_t depth, std::uint8_t ply,
                                                       std::uint8_t nullFreeLine, PrincipalVariation& pv) {
    // Step 1: horizon: the quiescence search takes over (and counts the node).
    if (depth == 0) return Quiesce(alpha, beta, ply);
    return beta - alpha == 1 ? SearchCopy<true>(alpha, beta, depth, ply, nullFreeLine, pv)
                             : SearchCopy<false>(alpha, beta, depth, ply, nullFreeLine, pv);
}
} // namespace

std::int32_t Search(std::int32_t alpha, std::int32_t beta, std::uint8_t depth, std::uint8_t ply,
                    std::uint8_t nullFreeLine, PrincipalVariation& pv) {
    return SearchChild(alpha, beta, depth, ply, nullFreeLine, pv);
}

namespace {
template <bool DepthOne, bool InCheck, bool NullWindow>
std::int32_t SearchNode(std::int32_t alpha, std::int32_t beta, std::uint8_t depthLeft, std::uint8_t ply,
                        std::uint8_t nullFreeLine, PrincipalVariation& pv) {
    const std::uint8_t depth = DepthOne ? 1 : depthLeft;
    assert(bool(PlyStack[ply].inCheck) == InCheck);
    constexpr bool inCheck = InCheck;
    assert(!(DepthOne && InCheck) && (DepthOne || InCheck || depth >= 2));
    // The depth-1 paths leave the copy for deeper nodes out of check.
    if (!DepthOne && !InCheck && depth < 2) __builtin_unreachable();

    // Step 2: poll: node count, node and time limits, the speed line.
    if (PollSearch()) return beta;

    PlyState& st = PlyStack[ply];
    // Step 3: the line has reached the deepest ply the move lists and killers hold.
    if (ply >= MaxSearchPly) return Evaluate(ply, alpha, beta);

    // Step 4: a third occurrence is a draw (never asked below a null move).
    if (nullFreeLine && IsRepetition(ply)) return 0;

    assert((beta - alpha == 1) == NullWindow);
    constexpr bool nullWindow = NullWindow;
    const std::uint8_t child = std::uint8_t(ply + 1);
    PrincipalVariation line;

    // Step 5: probe the table; cut only in null-window nodes.
    ProbeHash(ply);
    if (st.bound != BoundNone && st.hashDepth >= depth && nullWindow) {
        if ((st.bound == BoundUpper && st.hashScore <= alpha) || st.bound == BoundExact ||
            (st.bound == BoundLower && st.hashScore >= beta))
            return st.hashScore;
    }

    // Step 6: null move: give the opponent a free move; if even that fails high, so does this.
    // Not twice in a line (nor in the verification search).
    if (nullFreeLine && !inCheck && nullWindow &&
        TriesNullMove(depth, beta, [&] { return Evaluate(ply, alpha, beta); }) && !st.mateThreat) {
        CopyPly(ply, child);
        PlyState& nxt = PlyStack[child];
        nxt.side = std::uint8_t(1 - st.side);
        nxt.key ^= ZobristEp[st.epSquare];
        nxt.epSquare = NoSquare;
        nxt.key ^= ZobristEp[NoSquare];
        nxt.key ^= ZobristSide;
        nxt.inCheck = 0;
        const std::uint8_t nullDepth = std::uint8_t(NullMoveSearchDepth(depth));
        if (nullDepth > 0) PrefetchHash(nxt.key);
        line.count = 0;
        std::int32_t score = -SearchChild(-beta, -beta + 1, nullDepth, child, 0, line);
        // A stopped search returns nothing worth storing.
        if (StopFlag.load(std::memory_order_relaxed)) return beta;
        if (score >= beta) {
            if (!VerifiesNullMove(depth, st.whiteMaterial, st.blackMaterial)) {
                st.bound = BoundLower;
                StoreProbedHash(depth, ply, score, st.hashMove);
                return score;
            }
            // Little material: zugzwang is possible, so verify with a shallower real search.
            line.count = 0;
            score = Search(alpha, beta, std::uint8_t(VerificationDepth(depth)), ply, 0, line);
            if (StopFlag.load(std::memory_order_relaxed)) return beta;
            if (score >= beta) {
                st.bound = BoundLower;
                StoreProbedHash(depth, ply, score, st.hashMove);
                return score;
            }
        }
        // Being mated after a free move: a threat worth extending every move for.
        if (score < -MateBound) st.mateThreat = 1;
    }

    // Step 7: internal iterative deepening: a wide-window node without a table move finds one
    // with a shallower search at the same ply.
    if (DeepensInternally(depth, st.hashMove, nullWindow)) {
        line.count = 0;
        const std::uint8_t shallower = std::uint8_t(DeepeningSearchDepth(depth));
        const std::int32_t s = Search(alpha, beta, shallower, ply, nullFreeLine, line);
        if (s <= alpha) Search(-ScoreInfinity, beta, shallower, ply, nullFreeLine, line);
        if (StopFlag.load(std::memory_order_relaxed)) return beta;
        st.hashMove = line.count ? line.moves[line.count] : 0;
    }

    // Step 8: the moves, stage by stage (NodeMoves makes the first list): the table move, the
    // noisy moves, the killers, then the quiet, swept or evasion moves.
    std::int32_t best = -ScoreInfinity;
    std::int32_t futilityValue = ScoreInfinity; // not yet computed
    int legal = 0;
    // The pawn-on-its-seventh-rank extension reads the board: before any move is made the
    // test is the same for every move, so it is made once; after a make it is made again.
    const Square pushed = MoveTo(st.lastMove);
    const bool seventh = PawnOnSeventh(pushed);
    MovePicker picker;
    CheckEvasion evasion;
    CheckSquares checkSquares;
    NodeMoves moves(picker, evasion, checkSquares, ply, depth, inCheck, nullWindow, pushed, seventh);
    st.bound = BoundUpper;
    Move bestMove = 0;
    int cutPosition = 0;
    bool stopped = false;
    const bool kingStepsFirst = Devices.kingStepsBeforeMake;
    const bool pruneFirst = Devices.pruneBeforeMake;
    const bool everyMoveFirst = kingStepsFirst && pruneFirst; // the common case, one test
    // What the loop asks of the record for every move, read once: the calls in the loop would
    // have the compiler read it again each time.
    const bool mateThreat = st.mateThreat;
    const bool nodePrunable = nullWindow && !inCheck && !mateThreat;
    const std::int32_t recaptureValue = RecaptureValue(st.lastMove);

    // Step 9: the move loop: take the next move until there is none.
    while (const Move m = moves.Next(alpha, beta, best, legal, futilityValue, pv)) {
        const std::int32_t orderScore = moves.Score();
        // Set once a test before the make has shown that m gives no check (the tests are exact
        // out of check, which the opponent always is): the make need not ask again.
        bool givesNoCheck = moves.GivesNoCheck();
        const bool quiet = !IsNoisy(m);
        const bool prunable = quiet && !moves.IsKiller(m) && nodePrunable;
        // 9.1: the futility estimate, once per node, before the first quiet move is made.
        if (futilityValue == ScoreInfinity && InFutilityReach(depth) && prunable)
            futilityValue = FutilityValue(depth, Evaluate(ply, alpha, beta));

        // 9.2: a quiet move that gives no check and meets no extension is pruned or not by the
        // rules of 9.5 and 9.6 alone: decide those before making it, and count it when legal.
        // King moves too: a king's single step can give only a discovered check, which
        // MayGiveCheck sees exactly, and castling, which it does not judge, goes to the make.
        if (prunable && InPruningReach(depth) &&
            (everyMoveFirst || ((Board[MoveFrom(m)] & 7) == King ? kingStepsFirst : pruneFirst))) {
            givesNoCheck = !seventh && !MayGiveCheckBy(moves.CheckTest(), m, ply);
            if (givesNoCheck) {
                const bool futile = IsFutile(depth, futilityValue, alpha);
                if (futile || PrunedByHistory(depth, orderScore)) {
                    if (PrunedLegalityCounts(legal, futile, futilityValue, best) && LegalBeforeMake(m, ply)) {
                        ++legal;
                        if (futile) TakeFutileEstimate(futilityValue, best, pv);
                    }
                    continue;
                }
            }
        }

        // The child's table slot is fetched before the move is made (a move pruned above
        // fetches nothing), and the next move's too.
        moves.FetchChildSlots(m, givesNoCheck);

        // 9.3: make; an illegal move is skipped. At depth 1 a move known to give no check meets
        // no extension (the tests that set givesNoCheck rule out the others): its child is a
        // quiescence node, which reads neither the position key nor the castling rights, and
        // the lighter make leaves those out. Not for a double pawn push, whose en-passant
        // square the child's captures read.
        const bool toQuiescence = Devices.lightMakeAtDepthOne && depth == 1 && givesNoCheck &&
                                  !((Board[MoveFrom(m)] & 7) == Pawn && (MoveTo(m) ^ MoveFrom(m)) == 0x20);
        if (!(toQuiescence ? MakeSearchMoveQs(m, ply) : MakeSearchMove(m, ply))) continue;
        ++legal;

        // 9.4: extensions (one ply at most): mate threat, recapture, check, a reply to a pawn on
        // its seventh rank, promotion. Only a move to or from the square the last move went to
        // (below a null move, a move of the side to move) can change what stands there: en
        // passant takes a pawn that is not on its seventh rank, and castling moves nothing on
        // a rank where the test could hold.
        const bool childInCheck = !givesNoCheck && GivesCheck(m, ply);
        PlyStack[child].inCheck = childInCheck;
        const bool seventhAfter =
            MoveTo(m) == pushed || MoveFrom(m) == pushed ? PawnOnSeventh(pushed) : seventh;
        assert(seventhAfter == PawnOnSeventh(pushed));
        int newDepth = depth - 1;
        if (mateThreat || TakesRecaptureValue(m, recaptureValue) || childInCheck || seventhAfter ||
            MovePromotion(m))
            newDepth = depth;
        const bool extended = newDepth == depth;
        const bool reducible = prunable && !childInCheck && !extended;

        // 9.5: futility pruning: a quiet move cannot lift this node to alpha.
        if (reducible && IsFutile(depth, futilityValue, alpha)) {
            TakeFutileEstimate(futilityValue, best, pv);
            UnmakeMove(m, ply);
            continue;
        }

        // 9.6: history pruning: quiet moves that rarely cut off are dropped near the horizon.
        if (reducible && PrunedByHistory(depth, orderScore)) {
            UnmakeMove(m, ply);
            continue;
        }

        // 9.7: late-move reductions.
        bool reduced = false;
        if (reducible && Reduces(depth, legal, orderScore)) {
            reduced = true;
            --newDepth;
            if (ReducesTwice(depth, orderScore)) --newDepth;
        }
        if (newDepth < 0) newDepth = 0;

        // 9.8: the child search: full window for the first move of a wide window, null window
        // with a re-search for the rest; a reduced move that beats alpha is searched again.
        std::int32_t score;
        line.count = 0;
        if (nullWindow || legal == 1) {
            score = -SearchChild(-beta, -alpha, std::uint8_t(newDepth), child, nullFreeLine, line);
        } else {
            score = -SearchChild(-alpha - 1, -alpha, std::uint8_t(newDepth), child, nullFreeLine, line);
            if (score > alpha) {
                line.count = 0;
                score = -SearchChild(-beta, -alpha, std::uint8_t(newDepth), child, nullFreeLine, line);
            }
        }
        if (reduced && score > alpha) {
            ++newDepth;
            line.count = 0;
            score = -Search(-beta, -alpha, std::uint8_t(newDepth), child, nullFreeLine, line);
        }
        UnmakeMove(m, ply);

        // 9.9: a stopped search leaves; the score of m is not used.
        if (StopFlag.load(std::memory_order_relaxed)) {
            stopped = true;
            break;
        }
        if (score > best) best = score;
        if (score > alpha) {
            alpha = score;
            // The line of a null-window node is never read: its parent is one too, or searches
            // the move again with a wide window when it beats alpha, and takes that line.
            if (!nullWindow) ExtendLine(pv, line, m);
            bestMove = m;
            st.bound = BoundExact;
            if (score >= beta) {
                st.bound = BoundLower;
                cutPosition = moves.Position();
                break;
            }
        }
    }

    moves.EndLoop();

    // Step 10: no legal move: mate or stalemate (only when the loop ran to its end). Legal moves
    // that were all pruned without an estimate say "no better than alpha", not "mated here":
    // left at -100000 they would pass up the tree as a mate that does not exist.
    if (!stopped && !cutPosition) {
        if (legal == 0)
            best = inCheck ? ply - MateScore : 0;
        else if (best == -ScoreInfinity)
            best = alpha;
    }

    // Step 11: killers and history learn from the best move.
    if (bestMove) {
        UpdateKillers(bestMove, ply);
        if (best >= beta && !IsNoisy(bestMove)) {
            moves.RecordTriesBefore(cutPosition);
            RecordCutoff(bestMove);
        }
    }
    moves.Close();

    // Step 12: store the result. A stopped node stores nothing: its bound would cover only the
    // moves searched before the stop, and the table outlives this search.
    if (!stopped) StoreProbedHash(depth, ply, best, bestMove);
    return best;
}
} // namespace

} // namespace kestrelon
