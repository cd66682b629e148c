// nodemoves: the moves of one interior node, stage by stage.
// Owns NodeMoves, which hands the node's loop its moves in the order it tries them: the table
// move, the noisy moves, the killers, then the quiet, swept or evasion moves (or, with the
// devices off, the one ordered list), each list made only once the moves before it have not
// cut off. It owns the node's windows on the history, through which a list made late is
// ordered by the history as it stood when the node ordered its moves, and after a quiet
// cut-off it records the tries of every move ordered before the cut (RecordTriesBefore),
// listed or not. The devices it runs are in devices.h; the rules it applies in rules.h.
// The move picker and the check tests a node's stages use live in the node's frame and are
// lent to NodeMoves: passed by reference to routines out of line, as members they would keep
// the whole object in memory, where held apart its counters and flags stay in registers.
#pragma once

#include <cassert>
#include <cstdint>

#include "board/board.h"
#include "board/gencaptures.h"
#include "board/genmoves.h"
#include "board/movecheck.h"
#include "eval/eval.h"
#include "hash/hash.h"
#include "search/devices.h"
#include "search/rules.h"
#include "search/sortmoves.h"

namespace kestrelon {

class NodeMoves {
  public:
    // Step 8 of the interior search: decides the node's first stage and makes its first list.
    // Captures and promotions come first in every order (a quiet table move aside); a depth-1
    // node out of check lists only them at first (the noisy stage). A table move the list
    // would hold goes first whatever the others score: it stands alone until it has been
    // searched (the table-move stage), unless the noisy stage's short list holds it. In check,
    // a move that neither takes the checker nor blocks it is illegal: the node lists only the
    // others (an evasion list), unless the table move would be left out. `pushed` and
    // `seventh` are the node's pawn-on-its-seventh test: the square the opponent's last move
    // went to, and whether a pawn on its seventh rank stands there.
    [[gnu::always_inline]] NodeMoves(MovePicker& lentPicker, CheckEvasion& lentEvasion,
                                     CheckSquares& lentSquares, std::uint8_t nodePly, int nodeDepth,
                                     bool nodeInCheck, bool nodeNullWindow, Square lastMoveTo,
                                     bool pawnOnSeventh)
        : picker(lentPicker), evasion(lentEvasion), checkSquares(lentSquares), ply(nodePly), depth(nodeDepth),
          inCheck(nodeInCheck), nullWindow(nodeNullWindow), pushed(lastMoveTo), seventh(pawnOnSeventh),
          first(MoveBase(nodePly) + 1), killers(Killers[nodePly]),
          childKeyBase(ChildKeyBase(PlyStack[nodePly])) {
        const PlyState& st = PlyStack[ply];
        noisyStage = Devices.noisyMovesFirst && depth == 1 && !inCheck && !st.mateThreat &&
                     (st.hashMove == 0 || IsNoisy(st.hashMove));
        if (Devices.hashMoveFirst && !noisyStage && st.hashMove && IsListedMove(st.hashMove, ply))
            historyWindow = OpenWindow(ply, depth);
        // The moves an evasion list leaves out still stand in the full order, and a quiet cut-off
        // teaches the history about those ordered before it: a window on the history stays open
        // from the moment the node orders its moves, so that RecordOmittedTries can score them
        // as they stood then.
        if (inCheck) PrepareEvasion(ply, evasion);
        evasionList =
            Devices.evasionLists && inCheck && (st.hashMove == 0 || MayEvade(st.hashMove, ply, evasion));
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
    }

    // The next move to try, or 0 when the node has none left. A stage that lists the quiet
    // moves of a futile node may settle the futile ones itself (SweepFutileQuiets): it counts
    // those that are legal and lifts `best` to the estimate, as the loop would have, and makes
    // the estimate `futilityValue` from the static score (alpha and beta bound its evaluation).
    // In check, a move that may not answer the check is passed over: it is illegal.
    [[gnu::always_inline]] Move Next(std::int32_t alpha, std::int32_t beta, std::int32_t& best, int& legal,
                                     std::int32_t& futilityValue, PrincipalVariation& pv) {
        for (;;) {
            ++k;
            // A stage's list may hold no move: on to the next stage until one has a move. (The
            // formatter would indent the body of a loop with a likelihood attribute twice.)
            // clang-format off
            while (k > last) [[unlikely]] {
                if (!NextStage(alpha, beta, best, legal, futilityValue, pv)) return 0;
            }
            // clang-format on
            picker.Place(k);
            const Move m = MoveList[MoveOrder[k]];
            givesNoCheck = false;
            if (noisyStage) NoisyMove(m);
            if (inCheck && !MayEvade(m, ply, evasion)) continue;
            return m;
        }
    }

    // The ordering score of the move Next handed out, which the pruning rules read.
    std::int32_t Score() const { return MoveScore[k]; }
    // Whether a test before the make has shown that the move Next handed out gives no check and
    // meets no extension: a noisy-stage move that surely is not extended.
    bool GivesNoCheck() const { return givesNoCheck; }
    // Its position in the node's order, for RecordTriesBefore.
    int Position() const { return k; }
    bool IsKiller(Move m) const { return m == killers.first || m == killers.second; }

    // The check test before a make, prepared the first time the node needs it.
    [[gnu::always_inline]] const CheckSquares& CheckTest() {
        if (!checkSquaresReady) PrepareCheckSquares(ply, checkSquares);
        checkSquaresReady = true;
        return checkSquares;
    }

    // Child-key guess and prefetch (devices.h): a child that will search, rather than go
    // straight to the quiescence search, probes the table first, so its slot is fetched before
    // the move is even made. At depth 1 only an extended child searches, so only a move not
    // known to give no check fetches. From depth 2 the next move is picked now (the order was
    // fixed when the list was scored) and its child's slot fetched too, so that it arrives
    // while this move's subtree is searched: from the first move on, as some three in ten of
    // the nodes that search a first move go on to a second one, whose fetch would otherwise
    // come just before its make. (A table move searched before the list is made has no next
    // move yet.) `knownNoCheck`: a test before the make has shown that m gives no check.
    [[gnu::always_inline]] void FetchChildSlots(Move m, bool knownNoCheck) {
        if (depth >= 2) {
            if (k != fetched) PrefetchHash(ChildKeyGuess(m, childKeyBase));
            if (k < last) {
                picker.Place(k + 1);
                PrefetchHash(ChildKeyGuess(MoveList[MoveOrder[k + 1]], childKeyBase));
                fetched = k + 1;
            }
        } else if (!knownNoCheck && k != fetched) {
            PrefetchHash(ChildKeyGuess(m, childKeyBase));
        }
    }

    // After the loop: the windows of a table move or a noisy stage that cut off (or were
    // stopped) before the rest of the moves were listed.
    [[gnu::always_inline]] void EndLoop() {
        CloseWindow(historyWindow);
        CloseWindow(noisyWindow);
    }

    // After a quiet cut-off by the move at position `cut`: one more try for every quiet move
    // the node's order puts before it, whether the node listed it or not (a sweep, an evasion
    // list), each scored as it stood when the node ordered its moves.
    [[gnu::always_inline]] void RecordTriesBefore(int cut) {
        for (int j = first; j < cut; ++j) RecordTried(MoveList[MoveOrder[j]]);
        if (sweepWindow.IsOpen())
            RecordCheckSweepTries(ply, cut, sweepWindow, killers, checkSquares);
        else if (swept)
            RecordSweptTries(ply, cut);
        if (evasionWindow.IsOpen())
            RecordOmittedTries(ply, cut, evasionWindow, PlyStack[ply].hashMove, killers, evasion);
    }

    // Closes the windows still open (after RecordTriesBefore, which reads them).
    [[gnu::always_inline]] void Close() {
        CloseWindow(evasionWindow);
        CloseWindow(sweepWindow);
    }

  private:
    // The noisy stage of a depth-1 node (with its killer stage, the killers it places surely not
    // extended). Its children are quiescence searches, which leave the history alone, so the
    // quiet moves score the same whenever they are listed and keep their places behind the
    // noisy ones. A noisy move that may be extended (check, recapture, promotion, a pawn on
    // its seventh rank) has a child that searches with depth left and may teach the history: a
    // window on the history opens before it, and the quiet moves are scored with the history it
    // leads back to. When none can open, every move is listed and ordered before that child
    // runs instead, and the order resumes at the same place.
    [[gnu::always_inline]] void NoisyMove(Move m) {
        if (!MayExtend(m, ply, pushed, seventh)) {
            givesNoCheck = true;
            return;
        }
        if (noisyWindow.IsOpen()) return;
        noisyWindow = OpenWindow(ply, depth);
        if (noisyWindow.IsOpen()) return;
        // No window can open (the journal is full): the child will search with depth left and
        // probe the table; its slot is fetched now, while the full list is made and ordered.
        PrefetchHash(ChildKeyGuess(m, childKeyBase));
        fetched = k;
        noisyStage = false;
        GenerateMoves(ply);
        picker.Start(ply);
        last = MoveBase(ply) + PlyStack[ply].moveCount;
        // The full order holds the noisy moves searched so far at the same positions.
        for (int j = first; j <= k; ++j) picker.Place(j);
        assert(MoveList[MoveOrder[k]] == m);
    }

    // The list of the current stage has run out: the next stage, with its list made and k at
    // its first position, or false when there is none.
    [[gnu::always_inline]] bool NextStage(std::int32_t alpha, std::int32_t beta, std::int32_t& best,
                                          int& legal, std::int32_t& futilityValue, PrincipalVariation& pv) {
        if (historyWindow.IsOpen()) {
            TableMoveSearched();
            return true;
        }
        if (!noisyStage) return false;
        if (killersAhead < 0) {
            bool listedBehind = false;
            killersAhead = Devices.killersBeforeQuietMoves ? PlaceKillers(ply, listedBehind) : 0;
            killerBehind = listedBehind;
            if (killersAhead) {
                // The killer stage: they stand in their places already, the quiet order's first.
                last = first + killersAhead - 1;
                picker.next = last + 1;
                k = first;
                return true;
            }
        }
        noisyStage = false;
        QuietStage(alpha, beta, best, legal, futilityValue, pv);
        return true;
    }

    // The table move has been searched: the moves are listed and ordered as they scored before
    // it ran, and the order resumes behind it (it keeps the first position). An evasion list
    // keeps the window open: it still leads back to the moment of this order.
    [[gnu::always_inline]] void TableMoveSearched() {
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
        last = MoveBase(ply) + PlyStack[ply].moveCount;
        picker.Place(first);
        assert(MoveList[MoveOrder[first]] == PlyStack[ply].hashMove);
        k = first + 1;
    }

    // The quiet stage of a depth-1 node, once its noisy moves and killers have not cut off: the
    // quiet moves behind the killers' positions, ordered, or swept when the node is futile
    // (the futile-quiet sweep and the check sweep of devices.h).
    [[gnu::always_inline]] void QuietStage(std::int32_t alpha, std::int32_t beta, std::int32_t& best,
                                           int& legal, std::int32_t& futilityValue, PrincipalVariation& pv) {
        const int behindKillers = first + killersAhead;
        // Whether the quiet moves may be swept (if the node is futile) rather than ordered.
        const bool sweepable = Devices.futileQuietSweep && Devices.killersBeforeQuietMoves && !killerBehind &&
                               nullWindow && !seventh && Devices.kingStepsBeforeMake &&
                               Devices.pruneBeforeMake;
        // A futile node lists only the quiet moves that may give check, the others being pruned,
        // with a window on the history open from here (or the noisy stage's window, already
        // open, which then stays open in its place), which the tries after a cut-off read back.
        if (Devices.sweepChecksAlone && sweepable) {
            futilityValue = FutilityValue(depth, Evaluate(ply, alpha, beta));
            if (IsFutile(depth, futilityValue, alpha)) {
                if (!noisyWindow.IsOpen()) sweepWindow = OpenWindow(ply, depth);
                if (noisyWindow.IsOpen() || sweepWindow.IsOpen()) {
                    const CheckSquares& squares = CheckTest();
                    // Past an extended noisy move, the quiet moves score as they did before it.
                    const bool rewound = noisyWindow.IsOpen();
                    if (rewound) {
                        sweepWindow = noisyWindow;
                        noisyWindow = {};
                        RewindWindow(sweepWindow, ply);
                    }
                    last = SweepQuietChecks(ply, killersAhead, futilityValue, best, legal, pv, squares);
                    if (rewound) ReplayWindow(sweepWindow, ply);
                    swept = true;
                    picker.next = last + 1; // the kept moves stand in their places already
                    k = behindKillers;
                    return;
                }
            }
        }
        GenerateQuietMoves(ply);
        last = MoveBase(ply) + PlyStack[ply].moveCount;
        // Past an extended noisy move, the quiet moves score as they did before it ran.
        if (noisyWindow.IsOpen()) RewindWindow(noisyWindow, ply);
        // The futility estimate is made for the first quiet move behind the killers, as the
        // loop would make it, and in a futile node the list is swept rather than ordered.
        if (sweepable && last >= behindKillers) {
            if (futilityValue == ScoreInfinity)
                futilityValue = FutilityValue(depth, Evaluate(ply, alpha, beta));
            if (IsFutile(depth, futilityValue, alpha)) {
                last = SweepFutileQuiets(ply, killersAhead, futilityValue, best, legal, pv, CheckTest());
                swept = true;
                ReplayNoisyWindow(noisyWindow, ply);
                picker.next = last + 1; // the kept moves stand in their places already
                k = behindKillers;
                return;
            }
        }
        picker.Start(ply);
        ReplayNoisyWindow(noisyWindow, ply);
        // The killers searched already hold the first positions of the quiet order.
        for (int j = first; j < behindKillers; ++j) {
            picker.Place(j);
            assert(MoveScore[j] ==
                   (MoveList[MoveOrder[j]] == killers.first ? FirstKillerScore : SecondKillerScore));
        }
        k = behindKillers; // the order resumes behind them
    }

    MovePicker& picker;
    CheckEvasion& evasion;
    CheckSquares& checkSquares;
    const std::uint8_t ply;
    const int depth;
    const bool inCheck;
    const bool nullWindow;
    const Square pushed;
    const bool seventh;
    const int first; // the first position of the node's order
    const KillerPair killers;
    const std::uint64_t childKeyBase;
    int last = 0;          // the last position of the current stage's list
    int k = first - 1;     // the position of the move handed out last
    int fetched = 0;       // the position whose child's slot was fetched ahead, before its turn
    int killersAhead = -1; // how many killers are searched ahead of the quiet list; -1 until known
    bool noisyStage = false;
    bool evasionList = false;
    bool killerBehind = false; // the quiet list holds a killer not searched ahead
    bool swept = false;        // the quiet list was swept, not ordered
    bool givesNoCheck = false;
    bool checkSquaresReady = false;
    HistoryWindow historyWindow; // the window of a table move searched first
    HistoryWindow evasionWindow; // the window of an evasion list
    // The window of a noisy stage that went on past a move that may be extended, open until the
    // quiet moves are scored.
    HistoryWindow noisyWindow;
    // The window of a futile quiet stage that listed only its checks, open until the node ends.
    HistoryWindow sweepWindow;
};

} // namespace kestrelon
