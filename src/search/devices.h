// devices: the speed devices of the interior search, and the switches that turn them off.
// A device saves work without changing one decision: the same nodes, scores, lines, killers
// and history as the plain search, which is what the search does with the device's switch
// off. Each has a same-tree test (tests/search/test_think.cpp) that searches the same
// positions both ways and demands exactly that, and one test turns every switch off and
// checks the plain search against the bench signature. Owns SearchDevices (one switch per
// device, all on by default) and the devices' routines; the interior search calls them.
#pragma once

#include <array>
#include <cassert>
#include <cstdint>

#include "board/attack.h"
#include "board/board.h"
#include "board/gencaptures.h"
#include "board/genmoves.h"
#include "board/movecheck.h"
#include "board/zobrist.h"
#include "search/rules.h"
#include "search/sortmoves.h"

namespace kestrelon {

// ---- The devices, one charter each ----
//
// Table move first (hashMoveFirst). A node searches its table move before it lists and orders
// its other moves; a cut-off by the table move, the common case, then saves the list. The rest
// are ordered afterwards by the history as it stood before the table move's subtree ran, read
// back through a history window. Off: the list is made and ordered first. Held by
// HashMoveFirstSearchesTheSameTree.
//
// Noisy moves first (noisyMovesFirst). A depth-1 node lists only its captures and promotions
// first and its quiet moves once those have not cut off: most depth-1 nodes cut off on a
// capture or stand on none. A noisy move that may be extended opens a history window, so that
// the quiet moves are scored as they would have been. Off: one full list. Held by
// NoisyMovesFirstSearchesTheSameTree.
//
// Killers before quiet moves (killersBeforeQuietMoves). When the noisy moves of such a node
// run out, the killers its quiet list would hold (and lead) are searched before that list is
// made (PlaceKillers); a cut-off by a killer saves the list. Off: the quiet list is made and
// ordered, the killers first in it. Held by KillersBeforeQuietMovesSearchTheSameTree.
//
// Futile-quiet sweep (futileQuietSweep). In a futile depth-1 node every quiet move that
// surely gives no check would be pruned wherever it stands in the order: they are settled in
// one pass over the list, and only the others are ordered (SweepFutileQuiets), the pruned
// ones keeping their scores for the history update after a cut-off (RecordSweptTries). Off:
// every quiet move is ordered and pruned in the loop. Held by
// FutileQuietSweepSearchesTheSameTree.
//
// Check sweep (sweepChecksAlone). The sweep lists only the quiet moves that may give check,
// and of the others looks for one legal move only while that counts (SweepQuietChecks,
// HoldsLegalPrunedQuiet); the tries of the moves never listed are found again after a cut-off
// (RecordCheckSweepTries). Off: the sweep goes over the whole quiet list. Held by
// SweepChecksAloneSearchesTheSameTree.
//
// Evasion lists (evasionLists). A node in check lists only the moves that may answer the
// check; the moves left out still count as tried before a quiet cut-off (RecordOmittedTries,
// through a window opened when the node orders its moves). Off: the full list, the others
// skipped unmade. Held by EvasionListsSearchTheSameTree.
//
// Pruning before the make (pruneBeforeMake, and kingStepsBeforeMake for a king's single
// step). A quiet move that gives no check and meets no extension is pruned or not by the
// futility and history rules alone: they are decided before the move is made, and its
// legality (LegalBeforeMake) only while it counts, which saves the make, the check test and
// the unmake of most pruned moves. Off: the move is made, and pruned after the make by the
// same rules. The sweeps prune before the make too, and need both switches. Held by
// PruneBeforeMakeSearchesTheSameTree and KingStepsBeforeMakeSearchTheSameTree.
//
// Light make at depth one (lightMakeAtDepthOne). A depth-1 move known to give no check meets
// no extension, so its child is a quiescence node, which reads neither the position key nor
// the castling rights: it is made without them. Not a double pawn push, whose en-passant
// square the child's captures read. Off: the full make. Held by
// LightMakeAtDepthOneSearchesTheSameTree.
//
// Child-key guess and prefetch (no switch). A child that will search probes the table first:
// its slot is fetched before the move is made, under the key guessed from the move
// (ChildKeyGuess), and at depth 2 or more the next move's slot too, while this move's subtree
// is searched. A fetch changes no decision (a wrong guess costs only the fetch), so there is
// no other path to hold it to: the bench node count and every test run with it.

// One switch per device, all on by default; the tests turn them off one by one.
struct SearchDevices {
    bool hashMoveFirst = true;
    bool noisyMovesFirst = true;
    bool killersBeforeQuietMoves = true;
    bool futileQuietSweep = true;
    bool sweepChecksAlone = true;
    bool evasionLists = true;
    bool pruneBeforeMake = true;
    bool kingStepsBeforeMake = true;
    bool lightMakeAtDepthOne = true;
};
inline SearchDevices Devices;

// ---- The devices' routines ----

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
inline constexpr int CopiedWindowDepth = 6;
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

// The killer stage of a depth-1 node (NodeMoves): writes the killers that lead its quiet order
// into the first positions, as the picker would place them there, and returns how many. The
// first killer before the second, each only when the quiet list holds it (nothing but the
// other killer then comes before it) and its child surely does not search with depth left: an
// extended child may teach the history, so from such a killer on the quiet moves are listed
// and scored first. Out of line: most nodes never come here, and the loop keeps its registers.
// `listedBehind` tells whether the quiet list holds a killer left unplaced (one that may be
// extended): it then leads the rest of the order.
[[gnu::noinline]] inline int PlaceKillers(std::uint8_t ply, bool& listedBehind) {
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

// The quiet stage of a futile depth-1 node (NodeMoves::QuietStage): the quiet list just
// generated, its killers searched already (they lead its order), the futility estimate at or
// below alpha and no pawn on its seventh rank to answer. Every quiet move that surely gives no check would be
// pruned, whatever its place in the order: only the count of legal moves and the estimate as
// the node's best can come of it, and those do not depend on the order. So they are settled
// here in one pass over the list, in its generated order, and only the moves that may give
// check are put in order, behind the killers' positions, for the move loop to search. Their
// scores are read now, before any of their children teaches the history; each pruned move
// keeps its score in MoveKey (PrunedMark) for the history update after a cut-off. The check
// test reads the node's CheckSquares. Returns the last position of the order.
[[gnu::noinline]] inline int SweepFutileQuiets(std::uint8_t ply, int killersAhead, std::int32_t futilityValue,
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
[[gnu::always_inline]] inline bool HoldsLegalPrunedQuiet(std::uint8_t ply, KillerPair killers,
                                                         const CheckSquares& squares) {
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
[[gnu::noinline]] inline int SweepQuietChecks(std::uint8_t ply, int killersAhead, std::int32_t futilityValue,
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
inline void RecordUnlistedTries(std::uint8_t ply, int cut, HistoryWindow window, Listed listed, Score score) {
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
[[gnu::noinline]] inline void RecordCheckSweepTries(std::uint8_t ply, int cut, HistoryWindow window,
                                                    KillerPair killers, const CheckSquares& squares) {
    RecordUnlistedTries(
        ply, cut, window,
        [&](Move m) { return m == killers.first || m == killers.second || MayGiveCheckBy(squares, m, ply); },
        [](Move m) { return HistoryScore[HistoryIndex(m)]; });
}

// After a cut-off in a swept quiet stage: the tries of the pruned moves the order puts before
// the move that cut off, at position `cut` (a higher score, or the same one and generated
// earlier). The killers and the kept moves before it have theirs from the order itself.
[[gnu::noinline]] inline void RecordSweptTries(std::uint8_t ply, int cut) {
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
[[gnu::noinline]] inline void RecordOmittedTries(std::uint8_t ply, int cut, HistoryWindow window,
                                                 Move hashMove, KillerPair killers,
                                                 const CheckEvasion& evasion) {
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

} // namespace kestrelon
