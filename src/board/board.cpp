/*
 * Rebuilds, copies and prints the calling thread's position state. A rebuild derives the piece
 * sets from the Board square by square, while saving and loading carry both as they are, so the
 * sets agree after a load only if they did when saved. Each write to a PlyStack record is followed
 * by NoteRecordFields for that ply.
 */
#include "board/board.h"

#include <algorithm>

#include "board/boardcheck.h"

namespace kestrelon {

// clang-format off
const char* const SquareName[128] = {
    "a1", "b1", "c1", "d1", "e1", "f1", "g1", "h1", "**", "**", "**", "**", "**", "**", "**", "**",
    "a2", "b2", "c2", "d2", "e2", "f2", "g2", "h2", "**", "**", "**", "**", "**", "**", "**", "**",
    "a3", "b3", "c3", "d3", "e3", "f3", "g3", "h3", "**", "**", "**", "**", "**", "**", "**", "**",
    "a4", "b4", "c4", "d4", "e4", "f4", "g4", "h4", "**", "**", "**", "**", "**", "**", "**", "**",
    "a5", "b5", "c5", "d5", "e5", "f5", "g5", "h5", "**", "**", "**", "**", "**", "**", "**", "**",
    "a6", "b6", "c6", "d6", "e6", "f6", "g6", "h6", "**", "**", "**", "**", "**", "**", "**", "**",
    "a7", "b7", "c7", "d7", "e7", "f7", "g7", "h7", "**", "**", "**", "**", "**", "**", "**", "**",
    "a8", "b8", "c8", "d8", "e8", "f8", "g8", "h8", "**", "**", "**", "**", "**", "**", "**", "**",
};
// clang-format on

void RebuildPieceBits() {
    // The loop below only adds bits, so old ones must go first.
    for (auto& colour : PieceBits)
        for (std::uint64_t& set : colour) set = 0;
    for (unsigned bit = 0; bit < 64; ++bit) {
        const Piece p = Board[SquareOfBit(bit)];
        if (!p) continue;
        // A white knight (0x45) on b1 sets bit 1 in PieceBits[0][5], then in PieceBits[0][0].
        PieceBits[ColourIndex(p)][p & 7] |= std::uint64_t(1) << bit;
        PieceBits[ColourIndex(p)][0] |= std::uint64_t(1) << bit;
    }
}

void CopyPly(int from, int to) {
    // The cast limits the assignment to the base part: the target keeps its own moveCount,
    // hashMove and other search data.
    static_cast<PlyPosition&>(PlyStack[to]) = PlyStack[from];
    NoteRecordFields(to, RecordFields[from]);
}

std::string MoveText(Move m) {
    std::string text;
    text.reserve(5);
    // The mask keeps the index inside the table; NoSquare (255) becomes 127, "**".
    text += SquareName[MoveFrom(m) & 127];
    text += SquareName[MoveTo(m) & 127];
    Piece promo = MovePromotion(m);
    // Adding 7 picks the lower-case letter: Queen is 2, and entry 9 is q.
    if (promo >= Queen && promo <= Knight) text += PieceLetter[promo + 7];
    return text;
}

void AppendGameHistory(std::uint64_t key) {
    if (GameHistoryCount >= GameHistorySize) {
        // Slot 0 stays unused; entries 2..128 move down to 1..127, and the new key lands in 128.
        for (int i = 1; i < GameHistorySize; ++i) GameHistory[i] = GameHistory[i + 1];
        GameHistoryCount = GameHistorySize - 1;
    }
    GameHistory[++GameHistoryCount] = key;
}

void SaveGamePosition(GamePosition& to) {
    std::copy_n(Board, 256, to.board);
    std::copy_n(&PieceBits[0][0], 16, &to.pieceBits[0][0]);
    // Unlike CopyPly, this takes the whole record, search data included.
    to.root = PlyStack[0];
    std::copy_n(GameHistory, GameHistorySize + 1, to.history);
    to.historyCount = GameHistoryCount;
    to.halfMoveClock = HalfMoveClock;
    to.moveNumber = MoveNumber;
}

void LoadGamePosition(const GamePosition& from) {
    std::copy_n(from.board, 256, Board);
    std::copy_n(&from.pieceBits[0][0], 16, &PieceBits[0][0]);
    PlyStack[0] = from.root;
    NoteRecordFields(0, FieldsAll);
    std::copy_n(from.history, GameHistorySize + 1, GameHistory);
    GameHistoryCount = from.historyCount;
    HalfMoveClock = from.halfMoveClock;
    MoveNumber = from.moveNumber;
}

} // namespace kestrelon
