/*
 * Compares the stored piece sets and ply record with values recomputed from Board. BoardFault
 * tests the board itself first, then the groups of record fields that its bit mask selects, and
 * stops at the first mismatch. It returns that mismatch as a short text, or null if none was
 * found.
 */
#include "board/boardcheck.h"

#include "board/zobrist.h"

namespace kestrelon {

namespace {

// Takes a colour bit as a mask. The king is skipped because the record's material sums leave it
// out.
std::int32_t Recount(Piece colour) {
    std::int32_t sum = 0;
    for (int sq = 0; sq < 128; ++sq)
        if (OnBoard(sq) && (Board[sq] & colour) && (Board[sq] & 7) != King) sum += PieceValue[Board[sq] & 7];
    return sum;
}

// A square a pawn of the side that has just moved passed over with a double push.
bool PlausibleEpSquare(Square ep, std::uint8_t side) {
    if (ep == NoSquare) return true;
    if (!OnBoard(ep) || Board[ep]) return false;
    // With white to move, an epSquare of e6 (0x54, rank index 5) needs a black pawn on e5 (0x44).
    return side == 0 ? (ep >> 4) == 5 && Board[ep - 16] == BlackPawn
                     : (ep >> 4) == 2 && Board[ep + 16] == WhitePawn;
}

// The piece sets hold exactly the pieces of the Board.
bool PieceBitsAgree() {
    std::uint64_t expected[2][8] = {};
    for (unsigned bit = 0; bit < 64; ++bit) {
        const Piece p = Board[SquareOfBit(bit)];
        if (!p) continue;
        expected[ColourIndex(p)][p & 7] |= std::uint64_t(1) << bit;
        expected[ColourIndex(p)][0] |= std::uint64_t(1) << bit;
    }
    // Index 7 belongs to no piece type but is compared too, so a stray bit there also counts as a
    // disagreement.
    for (unsigned c = 0; c < 2; ++c)
        for (unsigned t = 0; t < 8; ++t)
            if (PieceBits[c][t] != expected[c][t]) return false;
    return true;
}

} // namespace

const char* BoardFault(std::uint8_t ply, int fields) {
    const PlyState& st = PlyStack[ply];
    for (unsigned sq = 0; sq < sizeof Board; ++sq)
        if (!OnBoard(sq) && Board[sq]) return "a piece off the board";
    int kings[2] = {0, 0};
    for (int sq = 0; sq < 128; ++sq)
        if (OnBoard(sq) && (Board[sq] & 7) == King) ++kings[(Board[sq] & Black) ? 1 : 0];
    if (kings[0] != 1 || kings[1] != 1) return "king count";
    if (!PieceBitsAgree()) return "piece sets";
    if (fields & FieldsKings) {
        if (st.side > 1) return "side";
        // Board has 256 entries, so even NoSquare is a valid index; the off-board test above has
        // shown that square to be empty.
        if (Board[st.whiteKingSq] != WhiteKing) return "whiteKingSq";
        if (Board[st.blackKingSq] != BlackKing) return "blackKingSq";
    }
    if (fields & FieldsMaterial) {
        if (st.whiteMaterial != Recount(White)) return "whiteMaterial";
        if (st.blackMaterial != Recount(Black)) return "blackMaterial";
        // One queen per side is followed, and none once it is gone.
        if (st.whiteQueenSq != NoSquare && Board[st.whiteQueenSq] != WhiteQueen) return "whiteQueenSq";
        if (st.blackQueenSq != NoSquare && Board[st.blackQueenSq] != BlackQueen) return "blackQueenSq";
        if (st.pawnKey != ComputePawnKey()) return "pawnKey";
    }
    if (fields & FieldsKeys) {
        // The four rights fill bits 0 to 3, so anything above 15 has a stray bit set.
        if (st.castling > (WhiteShort | WhiteLong | BlackShort | BlackLong)) return "castling";
        if (!PlausibleEpSquare(st.epSquare, st.side)) return "epSquare";
        if (st.key != ComputeKey(ply)) return "key";
    }
    return nullptr;
}

} // namespace kestrelon
