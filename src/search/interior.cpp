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
                        std::uint8_t allowNull, PrincipalVariation& pv);

// The copy of the interior search for a node with depth left, by its record and depth.
template <bool NullWindow>
[[gnu::always_inline]] inline std::int32_t SearchCopy(std::int32_t alpha, std::int32_t beta,
                                                      std::uint8_t depth, std::uint8_t ply,
                                                      std::uint8_t allowNull, PrincipalVariation& pv) {
    if (PlyStack[ply].inCheck)
        return SearchNode<false, true, NullWindow>(alpha, beta, depth, ply, allowNull, pv);
    if (depth == 1) return SearchNode<true, false, NullWindow>(alpha, beta, depth, ply, allowNull, pv);
    return SearchNode<false, false, NullWindow>(alpha, beta, depth, ply, allowNull, pv);
}

// A child's search: at the horizon the quiescence search at once, as Search would hand it on.
[[gnu::always_inline]] inline std::int32_t SearchChild(std::int32_t alpha, std::int32_t beta,
                                                       std::uint8_t depth, std::uint8_t ply,
                                                       std::uint8_t allowNull, PrincipalVariation& pv) {
    // Step 1: horizon: the quiescence search takes over (and counts the node).
    if (depth == 0) return Quiesce(alpha, beta, ply);
    return beta - alpha == 1 ? SearchCopy<true>(alpha, beta, depth, ply, allowNull, pv)
                             : SearchCopy<false>(alpha, beta, depth, ply, allowNull, pv);
}
} // namespace

std::int32_t Search(std::int32_t alpha, std::int32_t beta, std::uint8_t depth, std::uint8_t ply,
                    std::uint8_t allowNull, PrincipalVariation& pv) {
    return SearchChild(alpha, beta, depth, ply, allowNull, pv);
}

namespace {
template <bool DepthOne, bool InCheck, bool NullWindow>
std::int32_t SearchNode(std::int32_t alpha, std::int32_t beta, std::uint8_t depthLeft, std::uint8_t ply,
                        std::uint8_t allowNull, PrincipalVariation& pv) {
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
    if (allowNull && IsRepetition(ply)) return 0;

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
    if (allowNull && !inCheck && nullWindow &&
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
        const std::int32_t s = Search(alpha, beta, shallower, ply, allowNull, line);
        if (s <= alpha) Search(-ScoreInfinity, beta, shallower, ply, allowNull, line);
        if (StopFlag.load(std::memory_order_relaxed)) return beta;
        st.hashMove = line.count ? line.moves[line.count] : 0;
    }

    // Step 8: generate and order the moves. Captures and promotions come first in the order
    // (a quiet table move aside), and at depth 1 they are often all a node needs: there the
    // quiet moves are listed only once the noisy ones have not cut off (see 9.0).
    std::int32_t best = -ScoreInfinity;
    std::int32_t futilityValue = ScoreInfinity; // not yet computed
    bool noisyStage = Devices.noisyMovesFirst && depth == 1 && !inCheck && !st.mateThreat &&
                      (st.hashMove == 0 || IsNoisy(st.hashMove));
    // A table move the list would hold goes first in its order whatever the other moves score:
    // it is searched before the list is made (but in the noisy stage, whose short list holds a
    // noisy table move), which a cut-off by it then saves. The rest are ordered afterwards by
    // the history as it stood before its subtree ran, read back through a window on the
    // history (when one can open).
    const int first = MoveBase(ply) + 1;
    MovePicker picker;
    HistoryWindow historyWindow; // the window of a table move searched first
    if (Devices.hashMoveFirst && !noisyStage && st.hashMove && IsListedMove(st.hashMove, ply))
        historyWindow = OpenWindow(ply, depth);
    // In check, a move that neither takes the checker nor blocks it is illegal and is never
    // made: the node lists only the others (an evasion list), in the order of the full list.
    // The moves left out still stand in that order, and a quiet cut-off teaches the history
    // about those ordered before it; the node keeps a window on the history open from the
    // moment it orders its moves, so that RecordOmittedTries can score them as they stood
    // then. Not when the table move, which the list must hold, would be left out.
    CheckEvasion evasion;
    if (inCheck) PrepareEvasion(ply, evasion);
    const bool evasionList =
        Devices.evasionLists && inCheck && (st.hashMove == 0 || MayEvade(st.hashMove, ply, evasion));
    HistoryWindow evasionWindow; // the window of an evasion list
    int last;
    if (historyWindow.IsOpen()) {
        MoveList[first] = st.hashMove;
        MoveOrder[first] = first;
        MoveScore[first] = HashMoveScore;
        last = first;
        picker.next = first + 1; // it stands in its place
    } else if (noisyStage) {
        // Killers are never noisy: without a table move every score of this list is noisy.
        GenerateCaptures(ply);
        if (st.hashMove)
            picker.Start(ply);
        else
            picker.StartCaptures(ply);
        last = MoveBase(ply) + st.moveCount;
    } else {
        if (evasionList) evasionWindow = OpenWindow(ply, depth);
        if (evasionWindow.IsOpen())
            GenerateEvasions(ply, evasion);
        else
            GenerateMoves(ply);
        picker.Start(ply);
        last = MoveBase(ply) + st.moveCount;
    }
    st.bound = BoundUpper;
    int legal = 0;
    Move bestMove = 0;
    int cutPosition = 0;
    bool stopped = false;
    const Move killer1 = Killers[ply].first, killer2 = Killers[ply].second;
    // The pawn-on-its-seventh-rank extension reads the board: before any move is made the
    // test is the same for every move, so it is made once; after a make it is made again.
    const Square pushed = MoveTo(st.lastMove);
    const bool seventh = PawnOnSeventh(pushed);
    const bool kingStepsFirst = Devices.kingStepsBeforeMake;
    const bool pruneFirst = Devices.pruneBeforeMake;
    const bool everyMoveFirst = kingStepsFirst && pruneFirst; // the common case, one test
    // What the loop asks of the record for every move, read once: the calls in the loop would
    // have the compiler read it again each time.
    const bool mateThreat = st.mateThreat;
    const bool nodePrunable = nullWindow && !inCheck && !mateThreat;
    const std::int32_t recaptureValue = RecaptureValue(st.lastMove);
    const std::uint64_t childKeyBase = ChildKeyBase(st);
    int fetched = 0; // the position whose child's slot was fetched ahead, before its own turn
    // How many killers are searched ahead of the quiet list (see 9.0); -1 until it is known.
    int killersAhead = -1;
    bool killerBehind = false; // the quiet list holds a killer not searched ahead
    bool swept = false;        // the quiet list was swept, not ordered (see 9.0)
    // The window of a noisy stage that went on past a move that may be extended, open until
    // the quiet moves are scored.
    HistoryWindow noisyWindow;
    // The window of a futile quiet stage that listed only its checks, open until the node ends.
    HistoryWindow sweepWindow;
    // The check test before a make (9.2 and the sweep), prepared when the node first needs it.
    CheckSquares checkSquares;
    bool checkSquaresReady = false;

    // Step 9: the move loop.
    for (int k = first;; ++k) {
        // 9.0: the noisy stage of a depth-1 node. Its children are quiescence searches, which
        // leave the history alone, so the quiet moves score the same whenever they are listed
        // and keep their places behind the noisy ones; the stage ends when the noisy moves run
        // out (the quiet ones follow, in their own order). A noisy move that may be extended
        // (check, recapture, promotion, a pawn on its seventh rank) has a child that searches
        // with depth left and may teach the history: a window on the history opens before it,
        // and the quiet moves are scored with the history it leads back to. When none can
        // open, every move is listed and ordered before that child runs instead, and the order
        // resumes at the same place.
        // The quiet order starts with the killers, so when the noisy moves run out, those the
        // quiet list holds are searched before it is made (the killer stage, still part of the
        // noisy one: no killer it holds may be extended), and a cut-off by one saves the list.
        // When the node is futile by then, the quiet moves that surely give no check are
        // settled without an order (SweepFutileQuiets), and only the others are searched.
        if (k > last) [[unlikely]] {
            if (historyWindow.IsOpen()) {
                // The table move has been searched: list the moves and order them as they
                // scored before it ran. It keeps the first position. An evasion list keeps
                // the window open: it still leads back to the moment of this order.
                if (evasionList)
                    GenerateEvasions(ply, evasion);
                else
                    GenerateMoves(ply);
                RewindWindow(historyWindow, ply);
                picker.Start(ply);
                ReplayWindow(historyWindow, ply);
                if (evasionList)
                    evasionWindow = historyWindow;
                else
                    CloseWindow(historyWindow);
                historyWindow = {};
                last = MoveBase(ply) + st.moveCount;
                picker.Place(first);
                assert(MoveList[MoveOrder[first]] == st.hashMove);
                k = first;
                continue;
            }
            if (!noisyStage) break;
            if (killersAhead < 0) {
                killersAhead = Devices.killersBeforeQuietMoves ? PlaceKillers(ply, killerBehind) : 0;
                if (killersAhead) {
                    last = first + killersAhead - 1;
                    picker.next = last + 1; // the killers stand in their places already
                    k = first - 1;          // the quiet order starts again at the first position
                    continue;
                }
            }
            noisyStage = false;
            // Whether the quiet moves may be swept (if the node is futile) rather than ordered.
            const bool sweepable = Devices.futileQuietSweep && Devices.killersBeforeQuietMoves &&
                                   !killerBehind && nullWindow && !seventh && kingStepsFirst && pruneFirst;
            // A futile node lists only the quiet moves that may give check, the others being
            // pruned: with a window on the history open from here (or the noisy stage's window,
            // already open, which then stays open in its place), which the tries after a cut-off
            // read back.
            if (Devices.sweepChecksAlone && sweepable) {
                futilityValue = FutilityValue(depth, Evaluate(ply, alpha, beta));
                if (IsFutile(depth, futilityValue, alpha) &&
                    (noisyWindow.IsOpen() || (sweepWindow = OpenWindow(ply, depth)).IsOpen())) {
                    if (!checkSquaresReady) PrepareCheckSquares(ply, checkSquares);
                    checkSquaresReady = true;
                    // Past an extended noisy move, the quiet moves score as they did before it.
                    const bool rewound = noisyWindow.IsOpen();
                    if (rewound) {
                        sweepWindow = noisyWindow;
                        noisyWindow = {};
                        RewindWindow(sweepWindow, ply);
                    }
                    last = SweepQuietChecks(ply, killersAhead, futilityValue, best, legal, pv, checkSquares);
                    if (rewound) ReplayWindow(sweepWindow, ply);
                    swept = true;
                    picker.next = last + 1; // the kept moves stand in their places already
                    k = first + killersAhead - 1;
                    continue;
                }
            }
            GenerateQuietMoves(ply);
            last = MoveBase(ply) + st.moveCount;
            // Past an extended noisy move, the quiet moves score as they did before it ran.
            if (noisyWindow.IsOpen()) RewindWindow(noisyWindow, ply);
            // The futility estimate is made for the first quiet move behind the killers, as in
            // 9.1, and in a futile node the list is swept rather than ordered.
            if (sweepable && last >= first + killersAhead) {
                if (futilityValue == ScoreInfinity)
                    futilityValue = FutilityValue(depth, Evaluate(ply, alpha, beta));
                if (IsFutile(depth, futilityValue, alpha)) {
                    if (!checkSquaresReady) PrepareCheckSquares(ply, checkSquares);
                    checkSquaresReady = true;
                    last = SweepFutileQuiets(ply, killersAhead, futilityValue, best, legal, pv, checkSquares);
                    swept = true;
                    ReplayNoisyWindow(noisyWindow, ply);
                    picker.next = last + 1; // the kept moves stand in their places already
                    k = first + killersAhead - 1;
                    continue;
                }
            }
            picker.Start(ply);
            ReplayNoisyWindow(noisyWindow, ply);
            // The killers searched already hold the first positions of the quiet order.
            for (int j = first; j < first + killersAhead; ++j) {
                picker.Place(j);
                assert(MoveScore[j] ==
                       (MoveList[MoveOrder[j]] == killer1 ? FirstKillerScore : SecondKillerScore));
            }
            k = first + killersAhead - 1; // the order resumes behind them
            continue;
        }
        picker.Place(k);
        const Move m = MoveList[MoveOrder[k]];
        // Set once a test before the make has shown that m gives no check (the tests are exact
        // out of check, which the opponent always is): the make need not ask again.
        bool givesNoCheck = false;
        if (noisyStage && !MayExtend(m, ply, pushed, seventh)) {
            givesNoCheck = true;
        } else if (noisyStage && (noisyWindow.IsOpen() || (noisyWindow = OpenWindow(ply, depth)).IsOpen())) {
            // The child may search with depth left and teach the history: the noisy stage goes
            // on, and the quiet moves, when listed, are scored with the history as it stood
            // before this child ran, which the window opened here leads back to.
        } else if (noisyStage) {
            // No window can open (the journal is full): the child will search with depth left
            // and probe the table; its slot is fetched now, while the full list is made and
            // ordered.
            PrefetchHash(ChildKeyGuess(m, childKeyBase));
            fetched = k;
            noisyStage = false;
            GenerateMoves(ply);
            picker.Start(ply);
            last = MoveBase(ply) + st.moveCount;
            // The full order holds the noisy moves searched so far at the same positions.
            for (int j = first; j <= k; ++j) picker.Place(j);
            assert(MoveList[MoveOrder[k]] == m);
        }
        const std::int32_t orderScore = MoveScore[k];
        const bool quiet = !IsNoisy(m);
        const bool notKiller = m != killer1 && m != killer2;
        const bool prunable = quiet && notKiller && nodePrunable;
        // 9.1: the futility estimate, once per node, before the first quiet move is made.
        if (futilityValue == ScoreInfinity && InFutilityReach(depth) && prunable)
            futilityValue = FutilityValue(depth, Evaluate(ply, alpha, beta));

        // In check, a move that neither takes the checker nor blocks it is illegal: no make.
        if (inCheck && !MayEvade(m, ply, evasion)) continue;

        // 9.2: a quiet move that gives no check and meets no extension is pruned or not by the
        // rules of 9.5 and 9.6 alone: decide those before making it, and count it when legal.
        // King moves too: a king's single step can give only a discovered check, which
        // MayGiveCheck sees exactly, and castling, which it does not judge, goes to the make.
        if (prunable && InPruningReach(depth) &&
            (everyMoveFirst || ((Board[MoveFrom(m)] & 7) == King ? kingStepsFirst : pruneFirst))) {
            if (!seventh && !checkSquaresReady) {
                PrepareCheckSquares(ply, checkSquares);
                checkSquaresReady = true;
            }
            givesNoCheck = !seventh && !MayGiveCheckBy(checkSquares, m, ply);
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

        // A child that will search, rather than go straight to the quiescence search, probes
        // the table first: start fetching its slot before the move is even made (a move pruned
        // above fetches nothing). At depth 1 only an extended child searches, so only a move
        // not known to give no check fetches.
        if (depth >= 2) {
            if (k != fetched) PrefetchHash(ChildKeyGuess(m, childKeyBase));
            // Pick the next move now (the order was fixed when the list was scored) and fetch
            // its child's slot too, so that it arrives while this move's subtree is searched:
            // from the first move on, as some three in ten of the nodes that search a first
            // move go on to a second one, whose fetch would otherwise come just before its
            // make. (A table move searched before the list is made has no next move yet.)
            if (k < last) {
                picker.Place(k + 1);
                PrefetchHash(ChildKeyGuess(MoveList[MoveOrder[k + 1]], childKeyBase));
                fetched = k + 1;
            }
        } else if (!givesNoCheck && k != fetched) {
            PrefetchHash(ChildKeyGuess(m, childKeyBase));
        }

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
            score = -SearchChild(-beta, -alpha, std::uint8_t(newDepth), child, allowNull, line);
        } else {
            score = -SearchChild(-alpha - 1, -alpha, std::uint8_t(newDepth), child, allowNull, line);
            if (score > alpha) {
                line.count = 0;
                score = -SearchChild(-beta, -alpha, std::uint8_t(newDepth), child, allowNull, line);
            }
        }
        if (reduced && score > alpha) {
            ++newDepth;
            line.count = 0;
            score = -Search(-beta, -alpha, std::uint8_t(newDepth), child, allowNull, line);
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
                cutPosition = k;
                break;
            }
        }
    }

    // The table move cut off (or the search stopped) before the list was made.
    CloseWindow(historyWindow);
    // The noisy stage cut off (or the search stopped) before the quiet moves were scored.
    CloseWindow(noisyWindow);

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
            for (int k = first; k < cutPosition; ++k) RecordTried(MoveList[MoveOrder[k]]);
                // A sweep window opens only once the check squares are ready, which the
                // compiler cannot always follow through the move loop.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
            if (sweepWindow.IsOpen())
                RecordCheckSweepTries(ply, cutPosition, sweepWindow, {killer1, killer2}, checkSquares);
            else if (swept)
                RecordSweptTries(ply, cutPosition);
#pragma GCC diagnostic pop
            if (evasionWindow.IsOpen())
                RecordOmittedTries(ply, cutPosition, evasionWindow, st.hashMove, {killer1, killer2}, evasion);
            RecordCutoff(bestMove);
        }
    }
    CloseWindow(evasionWindow);
    CloseWindow(sweepWindow);

    // Step 12: store the result. A stopped node stores nothing: its bound would cover only the
    // moves searched before the stop, and the table outlives this search.
    if (!stopped) StoreProbedHash(depth, ply, best, bestMove);
    return best;
}
} // namespace

} // namespace kestrelon
