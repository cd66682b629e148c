/*
 * Fills the random tables and computes position and pawn keys from scratch by XOR over the Board.
 * Keys are comparable only if they come from the same table fill.
 */
#include "board/zobrist.h"

#include "base/random.h"

namespace kestrelon {

void InitZobrist() {
    for (auto& piece : ZobristPiece)
        for (auto& entry : piece) entry = Random64();
    for (auto& entry : ZobristCastle) entry = Random64();
    for (auto& entry : ZobristEp) entry = Random64();
    for (auto& colour : ZobristPawn)
        for (auto& entry : colour) entry = Random32();
    // Must follow the loop above, which also gives this entry a random value.
    ZobristEp[NoSquare] = 0; // no en-passant square needs no special case
    ZobristSide = Random64();
}

// The Board must currently hold the position of `ply`, since pieces come from it and the rest from
// the record.
std::uint64_t ComputeKey(std::uint8_t ply) {
    std::uint64_t key = 0;
    for (int sq = 0; sq < 128; ++sq) {
        if (!OnBoard(sq)) continue;
        int index = PieceIndex(Square(sq));
        // Index 0 means an empty square, so the table is shifted down by one.
        if (index) key ^= ZobristPiece[index - 1][sq];
    }
    const PlyState& st = PlyStack[ply];
    for (int bit = 0; bit < 4; ++bit)
        if (st.castling & (1 << bit)) key ^= ZobristCastle[bit];
    key ^= ZobristEp[st.epSquare];
    if (st.side == 1) key ^= ZobristSide;
    return key;
}

std::uint32_t ComputePawnKey() {
    std::uint32_t key = 0;
    for (int sq = 0; sq < 128; ++sq) {
        if (!OnBoard(sq)) continue;
        if (Board[sq] == WhitePawn)
            key ^= ZobristPawn[0][sq];
        else if (Board[sq] == BlackPawn)
            key ^= ZobristPawn[1][sq];
    }
    return key;
}

} // namespace kestrelon
