// sortmoves: move ordering and the killer and history memories of quiet moves.
// Owns Killers (two per ply 1..50), the HistoryCuts/HistoryTries counters indexed by destination
// square and moving piece, the journal that gives back the history scores of an earlier moment
// (HistoryJournal), and the root move list (RootOrder/RootScore). OrderMoves scores every
// move of one ply and sorts that ply's MoveOrder, highest first and stable; the interior search
// reads the scores again for its pruning thresholds, so they are behaviour, not just a sort key.
// Killers and history live for one search (or one self-test run), each search thread with its
// own (the main build's, or a helper's thread-local copy). Reads the Board; no allocation.
#pragma once

#include <array>
#include <cstdint>

#include "board/board.h"

namespace kestrelon {

struct KillerPair {
    Move first = 0;
    Move second = 0;
};

inline constexpr int KillerPlies = 50;       // plies 1..50 own a pair
inline constexpr int HistorySize = 128 * 12; // destination square x moving piece, entries 1..1536
// A counter pair is halved once its tries reach this: scores keep tracking recent cut-offs.
inline constexpr std::int32_t HistoryLimit = 16384;
// The history score of a move that cut off at every try: scores run from 1 to this.
inline constexpr std::int32_t HistoryScale = 16384;

inline KESTRELON_THREAD_STATE KillerPair Killers[KillerPlies + 1];
inline KESTRELON_THREAD_STATE std::int32_t HistoryCuts[HistorySize + 1];
inline KESTRELON_THREAD_STATE std::int32_t HistoryTries[HistorySize + 1];
// cuts * HistoryScale / tries of each index, kept by the updates: the ordering reads it for every
// quiet move, far more often than the counters change.
inline KESTRELON_THREAD_STATE std::int32_t HistoryScore[HistorySize + 1];

// The root's own move list: slot numbers of ply 0's moves and one score each, entries 1..n.
inline KESTRELON_THREAD_STATE std::int32_t RootOrder[MovesPerPly + 1];
inline KESTRELON_THREAD_STATE std::int32_t RootScore[MovesPerPly + 1];

// Ordering scores, by the first rule that applies to a move.
inline constexpr std::int32_t HashMoveScore = 49152;    // the table's move goes first
inline constexpr std::int32_t NoisyScoreBase = 32768;   // captures and promotions: above all quiet moves
inline constexpr std::int32_t FirstKillerScore = 16584; // just above the best history score
inline constexpr std::int32_t SecondKillerScore = 16484;
inline constexpr std::int32_t SentinelScore = -32768; // below every real score: ends the sort scan

// Empties the killers and sets every history counter to 1 (every score to HistoryScale).
void ClearKillersAndHistory();

// The history column of each piece code: its type, + 6 for a black piece. A table, because the
// ordering looks it up for every quiet move.
inline constexpr auto HistoryColumn = [] {
    std::array<std::uint8_t, 256> column{};
    for (int piece = 0; piece < 256; ++piece)
        column[piece] = std::uint8_t((piece & 7) + ((piece & Black) ? 6 : 0));
    return column;
}();

// The history index of a quiet move: destination * 12 + the moving piece's column. The piece
// is read from the move's from square, so the move must not be made at the time.
inline int HistoryIndex(Move m) { return MoveTo(m) * 12 + HistoryColumn[Board[MoveFrom(m)]]; }

// The ordering score of a capture or promotion: most valuable victim first, then the cheapest
// attacker; a promotion counts as victim 0.
inline std::int32_t NoisyScore(Move m) {
    const std::int32_t victim = MoveCaptured(m);
    const std::int32_t attacker = Board[MoveFrom(m)] & 7;
    return NoisyScoreBase + 10 * (7 - victim) - (7 - attacker) + 16 - MovePromotion(m);
}

// The ordering score of move m at ply (see the constants above; quiet moves score
// cuts * HistoryScale / tries, from 1 to HistoryScale).
// The score of a move that is neither the table move nor a killer.
inline std::int32_t NoisyOrHistoryScore(Move m) {
    return IsNoisy(m) ? NoisyScore(m) : HistoryScore[HistoryIndex(m)];
}
inline std::int32_t OrderingScore(Move m, Move hashMove, const KillerPair& killers) {
    if (m == hashMove) return HashMoveScore;
    if (IsNoisy(m)) return NoisyScore(m);
    if (m == killers.first) return FirstKillerScore;
    if (m == killers.second) return SecondKillerScore;
    return HistoryScore[HistoryIndex(m)];
}
inline std::int32_t OrderingScore(Move m, std::uint8_t ply) {
    return OrderingScore(m, PlyStack[ply].hashMove, Killers[ply <= KillerPlies ? ply : 0]);
}

// Scores the ply's moves into MoveScore, writes the sentinel behind them and sorts MoveOrder by
// descending score; equal scores keep the generation order. Test-only: the order the tests hold
// MovePicker to (the search orders through MovePicker).
void OrderMoves(std::uint8_t ply);

// The order OrderMoves gives, produced on demand: the search usually stops after the first
// moves of a list (a cut-off), so sorting the whole list would mostly be wasted. Equal scores
// go by slot number, which is generation order, so the result is exactly OrderMoves' order.
struct MovePicker {
    int next = 0; // positions before this one are in their final place (all, once sorted)
    int last = 0;
    // Scores the ply's moves (and writes the sentinel score) without sorting them.
    void Start(std::uint8_t ply);
    // Start for a list of captures and promotions alone, with no table move among them: every
    // score is the noisy one.
    void StartCaptures(std::uint8_t ply);
    // Makes position k (the next one, in order) hold its slot in MoveOrder and its score in
    // MoveScore.
    inline void Place(int k) {
        if (k < next) return;
        if (k - first < EagerPicks)
            SelectBest(k);
        else
            SortRest(k);
    }

  private:
    static constexpr int EagerPicks = 3; // picks by selection before the rest is sorted at once
    // One 32-bit key per move: the score (offset to be positive) above the complement of the
    // move's index in its list, so that the greatest key is the next move in order. Until the
    // rest is sorted, each key stays at its move's index and a picked one is cleared to 0, so
    // the greatest key also tells where it is.
    static constexpr int IndexBits = 9;
    static_assert(MovesPerPly <= 1 << IndexBits, "a list index must fit its field");
    static constexpr std::uint32_t IndexMask = (1u << IndexBits) - 1;
    static constexpr std::uint32_t Key(std::int32_t score, int index) {
        return std::uint32_t(score - SentinelScore) << IndexBits | (IndexMask - std::uint32_t(index));
    }
    static constexpr int SmallList = 6; // lists this short are sorted at once
    void Open(std::uint8_t ply);        // the bounds of the ply's list
    void Close();                       // the sentinel, and the sort of a short list
    void SortSmall();
    void Unpack(int k, std::uint32_t key);
    // Unpack for positions from..end of a list starting at `begin`, all sorted, with the
    // bounds as values the stores cannot alias (the loop is then vectorised).
    static void UnpackRun(int begin, int from, int end);
    int first = 0;
    std::uint32_t top = 0; // the greatest key of the list as Start scored it
    void SelectBest(int k);
    // Sorts the keys not yet picked into positions k..last and unpacks them all.
    void SortRest(int k);
    // SortRest's counting sort and SelectBest's scan for the greatest key of begin..end with
    // AVX2, for processors that have it (WideSort).
    static void SortRestWide(int begin, int end, int k);
    static std::uint32_t GreatestKeyWide(int begin, int end);
};

// The picker's keys, by the same slot numbers as MoveList. Its sorts write a 0 into the slot
// behind the list as their stop, as the generators may write into that slot of MoveList, and
// the counting sort zeroes up to fifteen: the array has room for them behind the last list.
inline KESTRELON_THREAD_STATE std::uint32_t MoveKey[MoveListSlots + 16];

// Whether the processor runs AVX2, which the picker's full sort then uses (the same order,
// faster); read once at start-up. Tests switch WideSort off to hold the other sort to it.
bool ProcessorHasAvx2();
inline bool WideSort = ProcessorHasAvx2();

// Orders the root list by descending RootScore with an exchange sort (not stable).
void SortRootMoves();

// Makes a quiet move the first killer of its ply; the old first killer becomes the second.
void UpdateKillers(Move m, std::uint8_t ply);
// A quiet move caused a cut-off: one more cut and one more try.
void RecordCutoff(Move m);
// A quiet move was tried before the move that cut off: one more try.
void RecordTried(Move m);

// ---- The history as it was: a journal of score changes ----
// A node that searches its table move before it lists its moves still orders them by the
// history as it stood before that move's subtree ran. It opens a window of this journal
// first: while any window is open, each change of a history score is written down with the
// score it replaces. When the journal fills up, the scores of that moment are copied once
// instead, and no window opens again until all open ones have closed. Cleared with the history.
inline constexpr int HistoryJournalSize = 8192;
struct HistoryChange {
    std::int32_t index;
    std::int32_t score; // the score the change replaced
};
inline KESTRELON_THREAD_STATE HistoryChange HistoryJournal[HistoryJournalSize];
inline KESTRELON_THREAD_STATE int HistoryJournalCount = 0;
inline KESTRELON_THREAD_STATE int HistoryWindows = 0; // windows open
inline KESTRELON_THREAD_STATE bool HistoryJournalFull = false;
inline KESTRELON_THREAD_STATE std::int32_t
    HistoryAtFull[HistorySize + 1]; // the scores when the journal filled up

// Opens a window and returns its mark, or -1 (and opens none) when the journal is full.
int OpenHistoryWindow();
// Closes a window; once none is open, the journal is empty again.
void CloseHistoryWindow();
// Sets every history score back to what it was when the window with this mark opened.
void RewindHistory(int mark);
// Undoes RewindHistory(mark): the scores from their counters again, as they are now.
void ReplayHistory(int mark);

// ---- The history as it was: a copy of the scores ----
// A window that would stay open while a large subtree runs would fill the journal (and keep
// any window from opening below it): such a node copies the scores instead, into its ply's
// copy, and leaves the journal alone. Exchanging the scores with the copy then sets them back
// to the moment of the copy, and exchanging them again sets them forward to the present.
inline KESTRELON_THREAD_STATE std::int32_t HistoryCopy[KillerPlies + 1][HistorySize + 1];
// Copies the scores into the copy of `ply`.
void CopyHistory(std::uint8_t ply);
// Exchanges the scores with the copy of `ply`.
void SwapHistoryCopy(std::uint8_t ply);

} // namespace kestrelon
