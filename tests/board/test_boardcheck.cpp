#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "board/board.h"
#include "board/boardcheck.h"
#include "board/fen.h"
#include "board/movemake.h"

using namespace kestrelon;

namespace {

const char* const Fen = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";

} // namespace

// One wrong field at a time: the check names it, and only when its group is asked for.
TEST(BoardCheck, NamesTheFieldThatDisagrees) {
    struct Case {
        const char* fault;
        int group;
        void (*spoil)(PlyState&);
    };
    const Case cases[] = {
        {"side", FieldsKings, [](PlyState& st) { st.side = 2; }},
        {"whiteKingSq", FieldsKings, [](PlyState& st) { st.whiteKingSq = E8; }},
        {"blackKingSq", FieldsKings, [](PlyState& st) { st.blackKingSq = 0x73; }},
        {"whiteMaterial", FieldsMaterial, [](PlyState& st) { st.whiteMaterial += 100; }},
        {"blackMaterial", FieldsMaterial, [](PlyState& st) { st.blackMaterial -= 1; }},
        {"whiteQueenSq", FieldsMaterial, [](PlyState& st) { st.whiteQueenSq = 0x24; }},
        {"blackQueenSq", FieldsMaterial, [](PlyState& st) { st.blackQueenSq = 0x63; }},
        {"pawnKey", FieldsMaterial, [](PlyState& st) { st.pawnKey ^= 1; }},
        {"castling", FieldsKeys, [](PlyState& st) { st.castling = 16; }},
        {"epSquare", FieldsKeys, [](PlyState& st) { st.epSquare = 0x53; }},
        {"key", FieldsKeys, [](PlyState& st) { st.key ^= 1; }},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(SetFen(Fen));
        ASSERT_EQ(BoardFault(0), nullptr);
        c.spoil(PlyStack[0]);
        const char* fault = BoardFault(0, c.group);
        EXPECT_EQ(std::string(fault ? fault : "none"), c.fault);
        EXPECT_EQ(BoardFault(0, FieldsAll & ~c.group), nullptr) << c.fault;
    }
    // The board's own invariants are checked whatever the groups.
    ASSERT_TRUE(SetFen(Fen));
    Board[0x08] = WhitePawn;
    EXPECT_STREQ(BoardFault(0, 0), "a piece off the board");
    Board[0x08] = 0;
    Board[0x33] = BlackKing;
    EXPECT_STREQ(BoardFault(0, 0), "king count");
    // The piece sets must hold the Board's pieces: a square written without them, a bit lost.
    ASSERT_TRUE(SetFen(Fen));
    Board[0x33] = WhiteKnight;
    EXPECT_STREQ(BoardFault(0, 0), "piece sets");
    RebuildPieceBits();
    EXPECT_EQ(BoardFault(0, 0), nullptr);
    PieceBits[1][Pawn] ^= SquareBit(0x60);
    EXPECT_STREQ(BoardFault(0, 0), "piece sets");
    SetFen(StartFen);
}

#ifndef NDEBUG
// With asserts live, UnmakeMove checks the record it returns to: a spoilt key stops the engine.
TEST(BoardCheckDeathTest, UnmakeAssertsOnASpoiltRecord) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            SetFen(StartFen);
            const Move m = EncodeMove(0x14, 0x34);
            if (MakeMove(m, 0)) {
                PlyStack[0].key ^= 1;
                UnmakeMove(m, 0);
            }
        },
        "RecordIsOk");
    SetFen(StartFen);
}
#endif
