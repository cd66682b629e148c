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
#include "search/quiesce.h"
#include "search/rules.h"
#include "search/sortmoves.h"

namespace kestrelon {

namespace {

// The part of every child's key that the move does not decide: the node's key with the side
// to move turned and the en-passant square cleared.
inline std::uint64_t ChildKeyBase(const PlyState& st) {
    return st.key ^ ZobristEp[st.epSquare] ^ ZobristEp[NoSquare] ^ ZobristSide;
}

// The key of the position after move m, from ChildKeyBase, as make computes it for an ordinary
// move or a promotion (no castling, en passant or castling right lost): only good for fetching
// the child's table slot early, when a wrong guess costs nothing but the fetch. Promotions are
// guessed right because every one of them is extended: its child probes the table, and in an
// endgame with a passed pawn they are a good part of the extended captures near the horizon.
inline std::uint64_t ChildKeyGuess(Move m, std::uint64_t base) {
    const Square from = MoveFrom(m), to = MoveTo(m);
    const int mover = PieceIndex(from);
    // A promotion puts the new piece on the destination: the pawn's index less Pawn plus its type.
    const int arriving = MovePromotion(m) ? mover - Pawn + MovePromotion(m) : mover;
    std::uint64_t key = base ^ ZobristPiece[mover - 1][from] ^ ZobristPiece[arriving - 1][to];
    if (Board[to]) key ^= ZobristPiece[PieceIndex(to) - 1][to];
    return key;
}

// Whether a move that gives no check is legal, decided before it is made, out of check: a
// king's step when its destination, with the king lifted off its square, is not attacked;
// another move when it opens no line to its own king.
[[gnu::always_inline]] inline bool LegalBeforeMake(Move m, std::uint8_t ply) {
    return !((Board[MoveFrom(m)] & 7) == King ? KingStepAttacked(m, ply) : ExposesKing(m, ply));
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

// Before move m is made at ply: false only when the search surely does not extend it. The
// extensions test the board after the move: a check, a recapture, a promotion, or the square
// the opponent's last move went to (`pushed`) holding a pawn on its seventh rank; `seventh` is
// that test now, and only a move to that square changes it. The node's mate threat, the fifth
// reason, is the caller's.
inline bool MayExtend(Move m, std::uint8_t ply, Square pushed, bool seventh) {
    const PlyState& st = PlyStack[ply];
    if (IsRecapture(st.lastMove, m) || MovePromotion(m)) return true;
    if (MoveTo(m) == pushed) seventh = SeventhRankPawn(Board[MoveFrom(m)], pushed); // no promotion here
    return seventh || MayGiveCheck(m, ply);
}

// A window on the history as it stood at one moment of a node, for ordering moves after some
// of its children have run: a mark in the history journal or, from this depth on, where the
// subtree would soon fill the journal, a copy of the scores in the copy of the node's ply.
constexpr int CopiedWindowDepth = 6;
struct HistoryWindow {
    static constexpr int Closed = -1, Copied = -2;
    int mark = Closed; // a journal mark, or Copied when the scores are in HistoryCopy[ply]
    bool IsOpen() const { return mark != Closed; }
};
// Opens a window for the node at ply with `depth` left; it stays closed when the journal is
// full and the node is not deep enough for a copy.
inline HistoryWindow OpenWindow(std::uint8_t ply, int depth) {
    HistoryWindow window;
    if (depth >= CopiedWindowDepth) {
        CopyHistory(ply);
        window.mark = HistoryWindow::Copied;
    } else {
        window.mark = OpenHistoryWindow(); // -1, closed, when the journal is full
    }
    return window;
}
// Sets the scores back to the window's moment, and forward to the present again.
inline void RewindWindow(const HistoryWindow& window, std::uint8_t ply) {
    if (window.mark == HistoryWindow::Copied)
        SwapHistoryCopy(ply);
    else
        RewindHistory(window.mark);
}
inline void ReplayWindow(const HistoryWindow& window, std::uint8_t ply) {
    if (window.mark == HistoryWindow::Copied)
        SwapHistoryCopy(ply);
    else
        ReplayHistory(window.mark);
}
// Closes the window, if it is open (a copy needs nothing).
inline void CloseWindow(HistoryWindow& window) {
    if (window.mark >= 0) CloseHistoryWindow();
    window = {};
}

// The killer stage of a depth-1 node (see 9.0): writes the killers that lead its quiet order
// into the first positions, as the picker would place them there, and returns how many. The
// first killer before the second, each only when the quiet list holds it (nothing but the
// other killer then comes before it) and its child surely does not search with depth left: an
// extended child may teach the history, so from such a killer on the quiet moves are listed
// and scored first. Out of line: most nodes never come here, and the loop keeps its registers.
// `listedBehind` tells whether the quiet list holds a killer left unplaced (one that may be
// extended): it then leads the rest of the order.
[[gnu::noinline]] int PlaceKillers(std::uint8_t ply, bool& listedBehind) {
    const KillerPair killers = Killers[ply];
    const Square pushed = MoveTo(PlyStack[ply].lastMove);
    const bool seventh = PawnOnSeventh(pushed);
    const int first = MoveBase(ply) + 1;
    int placed = 0;
    const auto place = [&](Move killer, std::int32_t score) {
        if (!IsListedQuietMove(killer, ply)) return true; // not in the list: the next one may lead
        if (MayExtend(killer, ply, pushed, seventh)) return false;
        const int k = first + placed++;
        MoveList[k] = killer;
        MoveOrder[k] = k;
        MoveScore[k] = score;
        return true;
    };
    listedBehind = !(place(killers.first, FirstKillerScore) && place(killers.second, SecondKillerScore));
    return placed;
}

// The mark a futile sweep leaves in MoveKey on the slot of a quiet move it pruned: the move's
// ordering score plus 1 (0 marks the killers and the moves it kept).
inline std::uint32_t PrunedMark(std::int32_t score) { return std::uint32_t(score) + 1; }

// A move a futile sweep keeps, in slot `slot` with ordering score `score`: into the run of kept
// moves at positions kept..end-1 by descending score, an equal score behind (generated earlier).
inline void KeepInOrder(int kept, int& end, int slot, std::int32_t score) {
    int j = end++;
    for (; j > kept && MoveScore[j - 1] < score; --j) {
        MoveOrder[j] = MoveOrder[j - 1];
        MoveScore[j] = MoveScore[j - 1];
    }
    MoveOrder[j] = slot;
    MoveScore[j] = score;
}

// The quiet stage of a futile depth-1 node (see 9.0): the quiet list just generated, its
// killers searched already (they lead its order), the futility estimate at or below alpha and
// no pawn on its seventh rank to answer. Every quiet move that surely gives no check would be
// pruned, whatever its place in the order: only the count of legal moves and the estimate as
// the node's best can come of it, and those do not depend on the order. So they are settled
// here in one pass over the list, in its generated order, and only the moves that may give
// check are put in order, behind the killers' positions, for the move loop to search. Their
// scores are read now, before any of their children teaches the history; each pruned move
// keeps its score in MoveKey (PrunedMark) for the history update after a cut-off. The check
// test reads the node's CheckSquares. Returns the last position of the order.
[[gnu::noinline]] int SweepFutileQuiets(std::uint8_t ply, int killersAhead, std::int32_t futilityValue,
                                        std::int32_t& best, int& legal, PrincipalVariation& pv,
                                        const CheckSquares& checkSquares) {
    const KillerPair killers = Killers[ply];
    const int first = MoveBase(ply) + 1, last = MoveBase(ply) + PlyStack[ply].moveCount;
    const int kept = first + killersAhead; // the first position behind the killers
    int end = kept;                        // one past the last move kept
    int killerSlot[2] = {0, 0};
    for (int i = first; i <= last; ++i) {
        const Move m = MoveList[i];
        if (m == killers.first || m == killers.second) {
            killerSlot[m == killers.first ? 0 : 1] = i;
            MoveKey[i] = 0;
            continue;
        }
        const std::int32_t score = HistoryScore[HistoryIndex(m)];
        if (MayGiveCheckBy(checkSquares, m, ply)) {
            MoveKey[i] = 0;
            KeepInOrder(kept, end, i, score);
            continue;
        }
        MoveKey[i] = PrunedMark(score);
        if (PrunedLegalityCounts(legal, true, futilityValue, best) && LegalBeforeMake(m, ply)) {
            ++legal;
            TakeFutileEstimate(futilityValue, best, pv);
        }
    }
    // The killers hold the first positions, the first killer before the second, as the picker
    // would place them: every killer the list holds was searched ahead.
    int k = first;
    for (int j = 0; j < 2; ++j) {
        if (!killerSlot[j]) continue;
        MoveOrder[k] = killerSlot[j];
        MoveScore[k++] = j == 0 ? FirstKillerScore : SecondKillerScore;
    }
    assert(k == kept);
    return end - 1;
}

// Whether the quiet list of a futile depth-1 node holds a move that its sweep would prune and
// that is legal: neither killer, surely no check, and legal. The pieces are looked at one by
// one, in the order of the list, until one has such a move (nearly always the first).
bool HoldsLegalPrunedQuiet(std::uint8_t ply, KillerPair killers, const CheckSquares& squares) {
    Move scratch[QuietSlotsOfOnePiece];
    for (std::uint64_t pieces = PieceBits[PlyStack[ply].side][0]; pieces; pieces &= pieces - 1) {
        const int n = GenerateQuietMovesOf(ply, pieces & (0 - pieces), scratch);
        for (int i = 0; i < n; ++i) {
            const Move m = scratch[i];
            if (m == killers.first || m == killers.second || MayGiveCheckBy(squares, m, ply)) continue;
            if (LegalBeforeMake(m, ply)) return true;
        }
    }
    return false;
}

// SweepFutileQuiets without the quiet list: only the quiet moves that may give check are
// listed (GenerateQuietChecks), behind the killers' positions, and put in order as the sweep
// orders them. Of the moves it would prune, only whether one is legal can count, and only
// while no legal move is known or the estimate would lift best: then one is looked for. The
// killers keep the slots PlaceKillers gave them. After a cut-off the node's window on the
// history leads back to the scores read here (RecordCheckSweepTries). Returns the last
// position of the order.
[[gnu::noinline]] int SweepQuietChecks(std::uint8_t ply, int killersAhead, std::int32_t futilityValue,
                                       std::int32_t& best, int& legal, PrincipalVariation& pv,
                                       const CheckSquares& checkSquares) {
    const KillerPair killers = Killers[ply];
    const int kept = MoveBase(ply) + 1 + killersAhead; // the first position behind the killers
    const int n = GenerateQuietChecks(ply, checkSquares, killersAhead);
    PlyStack[ply].moveCount = killersAhead + n;
    int end = kept; // one past the last move kept
    for (int i = kept; i < kept + n; ++i) {
        const Move m = MoveList[i];
        if (m == killers.first || m == killers.second) continue; // searched ahead already
        KeepInOrder(kept, end, i, HistoryScore[HistoryIndex(m)]);
    }
    if (PrunedLegalityCounts(legal, true, futilityValue, best) &&
        HoldsLegalPrunedQuiet(ply, killers, checkSquares)) {
        ++legal;
        TakeFutileEstimate(futilityValue, best, pv);
    }
    return end - 1;
}

// After a quiet cut-off by the move at position `cut` of a node that left some quiet moves out
// of its list: the tries of those that its full order puts before the cut move (a higher
// score, or the same one and generated earlier). The quiet moves are listed again and scored
// by `score` with the history as it stood when the node ordered its moves, which `window`
// leads back to; those that `listed` tells were in the node's list are left out (the order
// recorded their tries itself). The tries are recorded with the history as it is.
template <class Listed, class Score>
void RecordUnlistedTries(std::uint8_t ply, int cut, const HistoryWindow& window, Listed listed, Score score) {
    const std::int32_t cutScore = MoveScore[cut];
    const Move cutMove = MoveList[MoveOrder[cut]];
    // The node's list is no longer needed: the quiet list takes its place, and the moves to
    // record are gathered at its front (a move never moves back past where it was read).
    const int first = MoveBase(ply) + 1;
    RewindWindow(window, ply);
    GenerateQuietMoves(ply);
    const int last = MoveBase(ply) + PlyStack[ply].moveCount;
    int tried = first;
    bool behind = false; // past the cut move: an equal score no longer comes before it
    for (int i = first; i <= last; ++i) {
        const Move m = MoveList[i];
        if (m == cutMove) {
            assert(score(m) == cutScore);
            behind = true;
            continue;
        }
        if (listed(m)) continue;
        const std::int32_t s = score(m);
        if (s > cutScore || (s == cutScore && !behind)) MoveList[tried++] = m;
    }
    assert(behind);
    ReplayWindow(window, ply);
    for (int i = first; i < tried; ++i) RecordTried(MoveList[i]);
}

// After a cut-off in a quiet stage swept by SweepQuietChecks: RecordSweptTries for the moves it
// never listed, the quiet moves that surely give no check but the killers. They score as the
// sweep read them, through the window opened for it; the killers and the moves kept before the
// cut have their tries from the order itself.
[[gnu::noinline]] void RecordCheckSweepTries(std::uint8_t ply, int cut, const HistoryWindow& window,
                                             KillerPair killers, const CheckSquares& squares) {
    RecordUnlistedTries(
        ply, cut, window,
        [&](Move m) { return m == killers.first || m == killers.second || MayGiveCheckBy(squares, m, ply); },
        [](Move m) { return HistoryScore[HistoryIndex(m)]; });
}

// After a cut-off in a swept quiet stage: the tries of the pruned moves the order puts before
// the move that cut off, at position `cut` (a higher score, or the same one and generated
// earlier). The killers and the kept moves before it have theirs from the order itself.
[[gnu::noinline]] void RecordSweptTries(std::uint8_t ply, int cut) {
    const int first = MoveBase(ply) + 1, last = MoveBase(ply) + PlyStack[ply].moveCount;
    const std::uint32_t cutMark = PrunedMark(MoveScore[cut]);
    const int cutSlot = MoveOrder[cut];
    for (int i = first; i <= last; ++i) {
        const std::uint32_t mark = MoveKey[i];
        if (mark > cutMark || (mark == cutMark && i < cutSlot)) RecordTried(MoveList[i]);
    }
}

// The quiet moves of a noisy stage that went on past an extended move have been scored with
// the history of its window (when one is open): the history as it is again, and the window
// closed, which the rest of the node does not read back.
inline void ReplayNoisyWindow(HistoryWindow& window, std::uint8_t ply) {
    if (!window.IsOpen()) return;
    ReplayWindow(window, ply);
    CloseWindow(window);
}

// After a quiet cut-off in a node with an evasion list: the tries of the quiet moves the list
// left out that the full order puts before the move that cut off, at position `cut` (the
// evasions before it have theirs from the node's own order, and only quiet moves learn from a
// try). They score as they did when the node ordered its moves, with the table move and killers
// given: the only quiet moves above a killer are the table move (an evasion) and the first
// killer, so a cut by the table move or a killer needs at most the first killer's test. Before
// any other move the quiet moves are listed again and scored with the history as it stood then,
// which the node's window leads back to; the tries are recorded with the history as it is.
[[gnu::noinline]] void RecordOmittedTries(std::uint8_t ply, int cut, const HistoryWindow& window,
                                          Move hashMove, KillerPair killers, const CheckEvasion& evasion) {
    const std::int32_t cutScore = MoveScore[cut];
    if (cutScore >= SecondKillerScore) {
        if (cutScore == SecondKillerScore && killers.first && IsListedQuietMove(killers.first, ply) &&
            !MayEvade(killers.first, ply, evasion))
            RecordTried(killers.first);
        return;
    }
    RecordUnlistedTries(
        ply, cut, window, [&](Move m) { return MayEvade(m, ply, evasion); },
        [&](Move m) { return OrderingScore(m, hashMove, killers); });
}

} // namespace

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
    bool noisyStage = NoisyMovesFirst && depth == 1 && !inCheck && !st.mateThreat &&
                      (st.hashMove == 0 || IsNoisy(st.hashMove));
    // A table move the list would hold goes first in its order whatever the other moves score:
    // it is searched before the list is made (but in the noisy stage, whose short list holds a
    // noisy table move), which a cut-off by it then saves. The rest are ordered afterwards by
    // the history as it stood before its subtree ran, read back through a window on the
    // history (when one can open).
    const int first = MoveBase(ply) + 1;
    MovePicker picker;
    HistoryWindow historyWindow; // the window of a table move searched first
    if (HashMoveFirst && !noisyStage && st.hashMove && IsListedMove(st.hashMove, ply))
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
        EvasionLists && inCheck && (st.hashMove == 0 || MayEvade(st.hashMove, ply, evasion));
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
    const bool kingStepsFirst = KingStepsBeforeMake;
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
                killersAhead = KillersBeforeQuietMoves ? PlaceKillers(ply, killerBehind) : 0;
                if (killersAhead) {
                    last = first + killersAhead - 1;
                    picker.next = last + 1; // the killers stand in their places already
                    k = first - 1;          // the quiet order starts again at the first position
                    continue;
                }
            }
            noisyStage = false;
            // Whether the quiet moves may be swept (if the node is futile) rather than ordered.
            const bool sweepable = FutileQuietSweep && KillersBeforeQuietMoves && !killerBehind &&
                                   nullWindow && !seventh && kingStepsFirst;
            // A futile node lists only the quiet moves that may give check, the others being
            // pruned: with a window on the history open from here (or the noisy stage's window,
            // already open, which then stays open in its place), which the tries after a cut-off
            // read back.
            if (SweepChecksAlone && sweepable) {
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
        if (prunable && InPruningReach(depth) && (kingStepsFirst || (Board[MoveFrom(m)] & 7) != King)) {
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
        const bool toQuiescence = LightMakeAtDepthOne && depth == 1 && givesNoCheck &&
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
