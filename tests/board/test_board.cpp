/*
 * Checks the low-level board helpers against literal values: square names, move text, the bit
 * layout of encoded moves, the copy of a ply record and the bounded list of game keys. Squares are
 * indexed as rank * 16 + file, so 0x34 is e4, and an index below 128 with bit 3 set lies off the
 * board. The last two tests write the global PlyStack and GameHistory, and the history test puts
 * its count back at the end.
 */
#include <gtest/gtest.h>

#include "board/board.h"

using namespace kestrelon;

TEST(SquareName, NamesOnBoardSquaresAndStarsOffBoard) {
    EXPECT_STREQ(SquareName[0], "a1");
    EXPECT_STREQ(SquareName[7], "h1");
    EXPECT_STREQ(SquareName[8], "**");
    EXPECT_STREQ(SquareName[16], "a2");
    EXPECT_STREQ(SquareName[116], "e8");
    EXPECT_STREQ(SquareName[119], "h8");
    EXPECT_STREQ(SquareName[127], "**");
    // The index splits into a file in the low three bits and a rank from bit 4 up: 116 is 0x74, so
    // file 4 gives 'e' and rank 7 gives '8'.
    for (int sq = 0; sq < 128; ++sq) {
        if (!OnBoard(sq)) {
            EXPECT_STREQ(SquareName[sq], "**") << sq;
            continue;
        }
        EXPECT_EQ(SquareName[sq][0], 'a' + (sq & 7));
        EXPECT_EQ(SquareName[sq][1], '1' + (sq >> 4));
    }
}

TEST(MoveText, RendersCoordinatesPromotionsAndCastling) {
    struct Case {
        Move move;
        const char* text;
    };
    // Castling is given as raw numbers holding the king's own step, origin in the low byte and
    // target above it: 0x0604 runs from 4 to 6, e1g1. A capture leaves no mark in the text, and
    // only a promotion piece adds a letter, so d2d1 without one stays at four characters.
    const Case cases[] = {
        {EncodeMove(0x14, 0x34), "e2e4"},
        {EncodeMove(0x64, 0x74, 0, Queen), "e7e8q"},
        {EncodeMove(0x64, 0x74, 0, Rook), "e7e8r"},
        {EncodeMove(0x64, 0x74, 0, Bishop), "e7e8b"},
        {EncodeMove(0x61, 0x70, Rook, Knight), "b7a8n"},
        {0x0604, "e1g1"},
        {0x0204, "e1c1"},
        {0x7674, "e8g8"},
        {0x7274, "e8c8"},
        {EncodeMove(0x13, 0x03, 0, 0), "d2d1"},
        {EncodeMove(0x14, 0x03, Rook, Queen), "e2d1q"},
    };
    for (const Case& c : cases) EXPECT_EQ(MoveText(c.move), c.text);
}

TEST(MoveValue, EnPassantCaptureEncoding) {
    // e5xd6 with the captured pawn type 6.
    EXPECT_EQ(EncodeMove(0x44, 0x53, Pawn), 0x65344u);
    // The captured type sits above the two square bytes, from bit 16, which makes this move noisy
    // although its target square is empty. Castling has nothing above bit 15 and counts as quiet.
    EXPECT_TRUE(IsNoisy(0x65344u));
    EXPECT_FALSE(IsNoisy(0x0604));
    EXPECT_EQ(MoveCaptured(0x65344u), Pawn);
    EXPECT_EQ(MovePromotion(EncodeMove(0x61, 0x70, Rook, Knight)), Knight);
}

TEST(CopyPly, CopiesExactlyThePositionFields) {
    PlyState source;
    source.side = 1;
    source.castling = 9;
    source.epSquare = 0x25;
    source.key = 0x1122334455667788ull;
    source.pawnKey = 0xabcdef01u;
    source.whiteMaterial = 4100;
    source.blackMaterial = 3900;
    source.whiteKingSq = 6;
    source.blackKingSq = 118;
    source.whiteQueenSq = 3;
    source.blackQueenSq = 115;
    source.lastMove = 0x3414;
    source.moveCount = 33;
    source.inCheck = 1;
    source.hashMove = 0x1234;
    source.bound = 3;
    source.hashScore = -77;
    source.hashDepth = 9;
    source.mateThreat = 1;

    PlyState dest;
    // Each search field differs from its value in source, so a copy that reached too far would
    // show up below.
    dest.moveCount = 5;
    dest.inCheck = 0;
    dest.hashMove = 0x99;
    dest.bound = 1;
    dest.hashScore = 12;
    dest.hashDepth = 2;
    dest.mateThreat = 0;

    PlyStack[10] = source;
    PlyStack[11] = dest;
    CopyPly(10, 11);
    const PlyState& d = PlyStack[11];
    // The twelve position fields arrive.
    EXPECT_EQ(d.side, 1);
    EXPECT_EQ(d.castling, 9);
    EXPECT_EQ(d.epSquare, 0x25);
    EXPECT_EQ(d.key, source.key);
    EXPECT_EQ(d.pawnKey, source.pawnKey);
    EXPECT_EQ(d.whiteMaterial, 4100);
    EXPECT_EQ(d.blackMaterial, 3900);
    EXPECT_EQ(d.whiteKingSq, 6);
    EXPECT_EQ(d.blackKingSq, 118);
    EXPECT_EQ(d.whiteQueenSq, 3);
    EXPECT_EQ(d.blackQueenSq, 115);
    EXPECT_EQ(d.lastMove, 0x3414u);
    // The search fields stay the destination's.
    EXPECT_EQ(d.moveCount, 5);
    EXPECT_EQ(d.inCheck, 0);
    EXPECT_EQ(d.hashMove, 0x99u);
    EXPECT_EQ(d.bound, 1);
    EXPECT_EQ(d.hashScore, 12);
    EXPECT_EQ(d.hashDepth, 2);
    EXPECT_EQ(d.mateThreat, 0);
    // The whole position part arrives, including any field added later.
    EXPECT_TRUE(static_cast<const PlyPosition&>(d) == static_cast<const PlyPosition&>(source));
    // The source is untouched.
    EXPECT_EQ(PlyStack[10].inCheck, 1);
}

TEST(GameHistory, KeepsTheNewest128KeysInOrder) {
    std::uint8_t savedCount = GameHistoryCount;
    // Starting from zero keeps keys of earlier tests out of the count. Entries are read from index
    // 1: after 300 appends the oldest 172 are gone, so GameHistory[1] is 173 and GameHistory[128]
    // is 300.
    GameHistoryCount = 0;
    for (std::uint64_t k = 1; k <= 300; ++k) AppendGameHistory(k);
    EXPECT_EQ(GameHistoryCount, 128);
    for (int i = 1; i <= 128; ++i) EXPECT_EQ(GameHistory[i], std::uint64_t(300 - 128 + i));
    GameHistoryCount = savedCount;
}
