#include <gtest/gtest.h>

#include <cstring>

#include "board/board.h"
#include "board/fen.h"
#include "board/zobrist.h"

using namespace kestrelon;

namespace {

void ExpectConsistent() {
    const PlyState& st = PlyStack[0];
    EXPECT_EQ(st.key, ComputeKey(0));
    EXPECT_EQ(st.pawnKey, ComputePawnKey());
    for (int sq = 0; sq < 256; ++sq) {
        if (!OnBoard(sq)) {
            EXPECT_EQ(Board[sq], 0) << sq;
        }
    }
}

} // namespace

TEST(SetFen, StartPosition) {
    ASSERT_TRUE(SetFen(StartFen));
    const PlyState& st = PlyStack[0];
    EXPECT_EQ(st.whiteMaterial, 4800);
    EXPECT_EQ(st.blackMaterial, 4800);
    EXPECT_EQ(st.whiteKingSq, 4);
    EXPECT_EQ(st.blackKingSq, 116);
    EXPECT_EQ(st.whiteQueenSq, 3);
    EXPECT_EQ(st.blackQueenSq, 115);
    EXPECT_EQ(st.castling, 15);
    EXPECT_EQ(st.epSquare, NoSquare);
    EXPECT_EQ(st.side, 0);
    EXPECT_EQ(st.inCheck, 0);
    EXPECT_EQ(GameHistoryCount, 0);
    EXPECT_EQ(Board[0], WhiteRook);
    EXPECT_EQ(Board[4], WhiteKing);
    EXPECT_EQ(Board[0x13], WhitePawn);
    EXPECT_EQ(Board[0x63], BlackPawn);
    EXPECT_EQ(Board[0x73], BlackQueen);
    EXPECT_EQ(Board[0x44], 0);
    ExpectConsistent();
}

TEST(SetFen, FieldsReadLeniently) {
    // Castling letters in any order, other characters ignored.
    ASSERT_TRUE(SetFen("r3k2r/8/8/8/8/8/8/R3K2R w kQ - 0 1"));
    EXPECT_EQ(PlyStack[0].castling, 6);
    ASSERT_TRUE(SetFen("r3k2r/8/8/8/8/8/8/R3K2R w - - 0 1"));
    EXPECT_EQ(PlyStack[0].castling, 0);

    // Four fields read the same as six.
    ASSERT_TRUE(SetFen("r3k2r/8/8/8/8/8/8/R3K2R b Kq -"));
    std::uint64_t shortKey = PlyStack[0].key;
    ASSERT_TRUE(SetFen("r3k2r/8/8/8/8/8/8/R3K2R b Kq - 0 1"));
    EXPECT_EQ(PlyStack[0].key, shortKey);
    EXPECT_EQ(PlyStack[0].side, 1);

    // A side field other than w or b keeps the previous side to move.
    ASSERT_TRUE(SetFen("4k3/8/8/8/8/8/8/4K3 W - - 0 1"));
    EXPECT_EQ(PlyStack[0].side, 1);
    ASSERT_TRUE(SetFen("4k3/8/8/8/8/8/8/4K3 w - - 0 1"));
    ASSERT_TRUE(SetFen("4k3/8/8/8/8/8/8/4K3 x - - 0 1"));
    EXPECT_EQ(PlyStack[0].side, 0);

    // Short ranks leave the rest of the rank empty; a missing castling field gives no rights.
    ASSERT_TRUE(SetFen("4k/8/8/8/8/8/PP/4K w"));
    EXPECT_EQ(Board[0x74], BlackKing);
    EXPECT_EQ(Board[0x10], WhitePawn);
    EXPECT_EQ(Board[0x11], WhitePawn);
    EXPECT_EQ(Board[0x12], 0);
    EXPECT_EQ(PlyStack[0].castling, 0);
    EXPECT_EQ(PlyStack[0].whiteMaterial, 200);
    ExpectConsistent();
}

TEST(SetFen, QueenSquareIsTheLastQueenRead) {
    ASSERT_TRUE(SetFen("7Q/8/2k5/8/8/8/8/Q3K3 w - - 0 1"));
    EXPECT_EQ(PlyStack[0].whiteQueenSq, 0);
    EXPECT_EQ(PlyStack[0].whiteMaterial, 2400);
    EXPECT_EQ(PlyStack[0].blackQueenSq, NoSquare);
    EXPECT_EQ(PlyStack[0].blackMaterial, 0);
}

TEST(SetFen, InCheckOfTheSideToMove) {
    ASSERT_TRUE(SetFen("4k3/8/8/8/8/8/8/4K2r w - - 0 1"));
    EXPECT_EQ(PlyStack[0].inCheck, 1);
    ASSERT_TRUE(SetFen("4k3/8/8/8/8/8/6r1/4K3 w - - 0 1"));
    EXPECT_EQ(PlyStack[0].inCheck, 0);
}

TEST(SetFen, EnPassantFieldKeptOnlyWhenADoublePushCanHaveHappened) {
    struct Case {
        const char* fen;
        Square ep;
    };
    const Case cases[] = {
        // Black to move after e2e4: e3 kept, in either case of letters.
        {"4k3/8/8/8/4P3/8/8/4K3 b - e3 0 1", 0x24},
        {"4k3/8/8/8/4P3/8/8/4K3 b - E3 0 1", 0x24},
        // A target no pawn can capture onto is still kept.
        {"4k3/8/8/8/4P3/8/8/4K3 b - e3", 0x24},
        // White to move after f7f5.
        {"4k3/8/8/5p2/8/8/8/4K3 w - f6 0 1", 0x55},
        // Wrong rank for the side to move.
        {"4k3/8/8/8/4P3/8/8/4K3 w - e3 0 1", NoSquare},
        {"4k3/8/8/5p2/8/8/8/4K3 b - f6 0 1", NoSquare},
        // No pawn that could have made the push.
        {"4k3/8/8/8/8/8/8/4K3 b - e3 0 1", NoSquare},
        {"4k3/8/8/5P2/8/8/8/4K3 w - f6 0 1", NoSquare},
        // The squares the pawn passed are not empty.
        {"4k3/5n2/8/5p2/8/8/8/4K3 w - f6 0 1", NoSquare},
        {"4k3/8/5n2/5p2/8/8/8/4K3 w - f6 0 1", NoSquare},
        {"4k3/8/8/8/4P3/8/4N3/4K3 b - e3 0 1", NoSquare},
        // Malformed or missing fields.
        {"4k3/8/8/8/4P3/8/8/4K3 b - e 0 1", NoSquare},
        {"4k3/8/8/8/4P3/8/8/4K3 b - e33 0 1", NoSquare},
        {"4k3/8/8/8/4P3/8/8/4K3 b - z3 0 1", NoSquare},
        {"4k3/8/8/8/4P3/8/8/4K3 b -", NoSquare},
        {"4k3/8/8/8/4P3/8/8/4K3 b - - 0 1", NoSquare},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(SetFen(c.fen)) << c.fen;
        EXPECT_EQ(PlyStack[0].epSquare, c.ep) << c.fen;
        EXPECT_EQ(PlyStack[0].key, ComputeKey(0)) << c.fen;
    }
}

TEST(SetFen, RefusedFenChangesNothing) {
    struct Case {
        const char* fen;
        const char* reason;
    };
    const Case cases[] = {
        {"rnbqkbnr/pppppppp/9/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "digit 9 in a rank"},
        {"rnbqkbnrr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "rank with more than eight squares"},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBN1R w KQkq - 0 1", "rank with more than eight squares"},
        {"rnbqkbnr/pppppppp/71p/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "rank with more than eight squares"},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR/8 w KQkq - 0 1", "more than eight ranks"},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQ1BNR w kq - 0 1",
         "there must be exactly one king of each colour"},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNK w kq - 0 1",
         "there must be exactly one king of each colour"},
        {"", "there must be exactly one king of each colour"},
        {"4k2R/8/8/8/8/8/8/4K3 w - - 0 1", "the side not to move is in check"},
        {"4k3/4R3/8/8/8/8/8/4K3 w - - 0 1", "the side not to move is in check"},
        {"3qk3/8/8/8/8/7Q/QQQQQQQQ/QQQQKQQQ w - - 0 1", "more than 16 pieces of one colour"},
        {"4k3/8/8/8/8/P7/PPPPPPPP/4K3 w - - 0 1", "more than 8 pawns of one colour"},
        // A pawn of either colour on rank 1 or 8 (the generators would step it off the board).
        {"rnbqkbnP/pppppppp/8/8/8/8/-PPPPPPP/RNBQKBNR w KQkq - 0 1", "pawn on the first or last rank"},
        {"4k3/8/8/8/8/8/8/p3K3 b - - 0 1", "pawn on the first or last rank"},
        {"4k3/8/8/8/8/8/8/4K2P w - - 0 1", "pawn on the first or last rank"},
        {"p3k3/8/8/8/8/8/8/4K3 w - - 0 1", "pawn on the first or last rank"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(SetFen("r3k2r/pp3ppp/8/3pP3/8/8/PPP2PPP/R3K2R w KQkq d6 3 17"));
        AppendGameHistory(0x1234);
        Piece board[256];
        std::memcpy(board, Board, sizeof board);
        PlyState before = PlyStack[0];

        std::string reason;
        EXPECT_FALSE(SetFen(c.fen, &reason)) << c.fen;
        EXPECT_EQ(reason, c.reason) << c.fen;
        EXPECT_EQ(std::memcmp(board, Board, sizeof board), 0) << c.fen;
        EXPECT_TRUE(before == PlyStack[0]) << c.fen;
        EXPECT_EQ(GameHistoryCount, 1) << c.fen;
        EXPECT_EQ(PlyStack[0].epSquare, 0x53);
        EXPECT_EQ(HalfMoveClock, 3) << c.fen;
        EXPECT_EQ(MoveNumber, 17) << c.fen;
    }
}

TEST(SetFen, SixteenPiecesAndEightPawnsAreAccepted) {
    ASSERT_TRUE(SetFen("3qk3/8/8/8/8/8/PPPPPPPP/QQQQKQQQ w - - 0 1"));
    EXPECT_EQ(PlyStack[0].whiteMaterial, 7 * 1200 + 800);
    ExpectConsistent();
}

TEST(SetFen, CastlingRightsNeedTheirKingAndRookAtHome) {
    struct Case {
        const char* fen;
        std::uint8_t castling;
    };
    const Case cases[] = {
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", 15},
        // No rook in the corner, a rook of the other colour there, or the king off its square.
        {"r3k3/8/8/8/8/8/8/R3K3 w KQkq - 0 1", WhiteLong | BlackLong},
        {"4k2R/8/8/8/8/8/8/r1N1K3 b KQkq - 0 1", 0},
        {"4k3/8/8/8/8/8/7R/4K3 w K - 0 1", 0}, // the rook could come to h1 later
        {"r3k2r/8/8/8/8/8/8/R4K1R w KQkq - 0 1", BlackShort | BlackLong},
        {"r2k3r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", WhiteShort | WhiteLong},
        // A minor piece in the corner is no rook.
        {"n3k2r/8/8/8/8/8/8/R3K2B w KQkq - 0 1", WhiteLong | BlackShort},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(SetFen(c.fen)) << c.fen;
        EXPECT_EQ(PlyStack[0].castling, c.castling) << c.fen;
        EXPECT_EQ(PlyStack[0].key, ComputeKey(0)) << c.fen;
    }
}

TEST(GetFen, WritesBackWhatSetFenRead) {
    const char* const fens[] = {
        StartFen,
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "rnbqkbnr/pppp1ppp/8/8/3pP3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 3",
        "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
        "r3k3/8/8/8/8/8/8/4K2R b Kq - 37 112",
        "4k3/8/8/8/8/8/8/4K3 b - - 99 1000000",
    };
    for (const char* fen : fens) {
        ASSERT_TRUE(SetFen(fen)) << fen;
        EXPECT_EQ(GetFen(), fen);
    }
}

TEST(GetFen, WritesTheFieldsAsTheyWereRead) {
    struct Case {
        const char* given;
        const char* written;
    };
    const Case cases[] = {
        // Missing counters are 0 and 1; counters that are not numbers in range read as missing.
        {"4k3/8/8/8/8/8/8/4K3 w -", "4k3/8/8/8/8/8/8/4K3 w - - 0 1"},
        {"4k3/8/8/8/8/8/8/4K3 w - - 7", "4k3/8/8/8/8/8/8/4K3 w - - 7 1"},
        {"4k3/8/8/8/8/8/8/4K3 w - - x 0", "4k3/8/8/8/8/8/8/4K3 w - - 0 1"},
        {"4k3/8/8/8/8/8/8/4K3 w - - -3 +5", "4k3/8/8/8/8/8/8/4K3 w - - 0 5"},
        {"4k3/8/8/8/8/8/8/4K3 w - - 1000001 12x", "4k3/8/8/8/8/8/8/4K3 w - - 0 1"},
        // Castling letters in the writer's order, rights without their rook dropped.
        {"r3k2r/8/8/8/8/8/8/R3K2R w qkQK - 0 1", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1"},
        {"r3k3/8/8/8/8/8/8/4K2R w KQkq - 0 1", "r3k3/8/8/8/8/8/8/4K2R w Kq - 0 1"},
        // An en-passant square no double push can have made is dropped; case does not matter.
        {"4k3/8/8/8/4P3/8/8/4K3 w - e3 0 1", "4k3/8/8/8/4P3/8/8/4K3 w - - 0 1"},
        {"4k3/8/8/8/4P3/8/8/4K3 b - E3 0 1", "4k3/8/8/8/4P3/8/8/4K3 b - e3 0 1"},
        // Short ranks and letters that are no piece are empty squares.
        {"4k/8/8/8/8/8/PP/4K w", "4k3/8/8/8/8/8/PP6/4K3 w - - 0 1"},
        {"4k3/8/8/8/8/8/-PPPPPPP/4K3 w - - 0 1", "4k3/8/8/8/8/8/1PPPPPPP/4K3 w - - 0 1"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(SetFen(c.given)) << c.given;
        EXPECT_EQ(GetFen(), c.written) << c.given;
    }
}
