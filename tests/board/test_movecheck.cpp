// The quiet-move test against the quiet generator: it must say yes exactly for the moves that
// GenerateQuietMoves lists, whatever move it is asked about.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "board/board.h"
#include "board/fen.h"
#include "board/genmoves.h"
#include "board/movecheck.h"
#include "board_check.h"

using namespace kestrelon;
using boardcheck::Moves;

namespace {

// The quiet list of a ply, sorted for look-ups.
std::vector<Move> QuietList(std::uint8_t ply) {
    GenerateQuietMoves(ply);
    std::vector<Move> moves = Moves(ply);
    std::sort(moves.begin(), moves.end());
    return moves;
}

bool Holds(const std::vector<Move>& sorted, Move m) {
    return std::binary_search(sorted.begin(), sorted.end(), m);
}

Move Parse(const char* text) {
    const unsigned from = unsigned(text[1] - '1') << 4 | unsigned(text[0] - 'a');
    const unsigned to = unsigned(text[3] - '1') << 4 | unsigned(text[2] - 'a');
    return EncodeMove(from, to);
}

} // namespace

// The cases where the geometry alone is not enough: the pawn's double step and last ranks,
// blocked rays, castling's every condition, and the side to move.
TEST(IsListedQuietMove, Fixtures) {
    const struct {
        const char* what;
        const char* fen;
        const char* move;
        bool listed;
    } cases[] = {
        {"double step from the second rank", StartFen, "e2e4", true},
        {"double step over a piece", "4k3/8/8/8/8/4n3/4P3/4K3 w - - 0 1", "e2e4", false},
        {"double step onto a piece", "4k3/8/8/8/4n3/8/4P3/4K3 w - - 0 1", "e2e4", false},
        {"double step from the third rank", "4k3/8/8/8/8/4P3/8/4K3 w - - 0 1", "e3e5", false},
        {"black double step", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1", "d7d5", true},
        {"a pawn never steps back", "4k3/8/8/8/8/4P3/8/4K3 w - - 0 1", "e3e2", false},
        {"a push to the last rank promotes", "4k3/1P6/8/8/8/8/8/4K3 w - - 0 1", "b7b8", false},
        {"a black push to the first rank promotes", "4k3/8/8/8/8/8/1p6/4K3 b - - 0 1", "b2b1", false},
        {"a pawn's capture square", "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", "e2d3", false},
        {"knight", StartFen, "g1f3", true},
        {"knight onto its own pawn", StartFen, "g1e2", false},
        {"bishop behind its pawn", StartFen, "f1c4", false},
        {"bishop on an open diagonal", "4k3/8/8/8/8/8/8/4KB2 w - - 0 1", "f1a6", true},
        {"rook along a file", "4k3/8/8/8/8/8/8/R3K3 w - - 0 1", "a1a8", true},
        {"rook on a diagonal", "4k3/8/8/8/8/8/8/R3K3 w - - 0 1", "a1b2", false},
        {"queen past a piece", "4k3/8/8/8/3p4/8/8/3QK3 w - - 0 1", "d1d6", false},
        {"the other side's piece", StartFen, "e7e5", false},
        {"castling short", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1g1", true},
        {"castling long, black", "r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "e8c8", true},
        {"castling without the right", "r3k2r/8/8/8/8/8/8/R3K2R w Qkq - 0 1", "e1g1", false},
        {"castling over a piece", "r3k2r/8/8/8/8/8/8/RN2K2R w KQkq - 0 1", "e1c1", false},
        {"castling through an attacked square", "r3k2r/8/8/8/8/8/5r2/R3K2R w KQkq - 0 1", "e1g1", false},
        {"castling onto an attacked square", "r3k2r/8/8/8/8/8/2r5/R3K2R w KQkq - 0 1", "e1c1", false},
        {"long castling with b1 attacked", "r3k2r/8/8/8/8/8/1r6/R3K2R w KQkq - 0 1", "e1c1", true},
        {"castling in check", "r3k2r/8/8/8/8/8/4r3/R3K2R w KQkq - 0 1", "e1g1", false},
        {"a king's step of two files elsewhere", "4k3/8/8/8/8/8/8/3K4 w - - 0 1", "d1f1", false},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(SetFen(c.fen)) << c.what;
        const Move m = Parse(c.move);
        EXPECT_EQ(IsListedQuietMove(m, 0), c.listed) << c.what;
        EXPECT_EQ(Holds(QuietList(0), m), c.listed) << c.what << ": the fixture disagrees with the generator";
    }
}

// Over the positions of random games, at a ply above 0: every move of the quiet list, the
// quiet moves of earlier positions (as killers are), all four castlings, random from and to
// squares (off the board too), and the captures and promotions of the full list.
TEST(IsListedQuietMove, AgreesWithTheQuietListOverRandomGames) {
    std::mt19937 random(29);
    std::vector<Move> seen; // quiet moves of earlier positions
    const Move castlings[] = {EncodeMove(E1, G1), EncodeMove(E1, C1), EncodeMove(E8, G8), EncodeMove(E8, C8)};
    int positions = 0, foreignListed = 0, foreignRefused = 0, castlingsListed = 0, randomListed = 0;
    boardcheck::RandomWalk(KESTRELON_SANITIZED ? 1500 : 6000, 23, [&] {
        CopyPly(0, 3);
        const std::vector<Move> quiet = QuietList(3);
        for (Move m : quiet) ASSERT_TRUE(IsListedQuietMove(m, 3)) << MoveText(m) << " position " << positions;
        auto expectSame = [&](Move m) {
            const bool listed = Holds(quiet, m);
            EXPECT_EQ(IsListedQuietMove(m, 3), listed) << std::hex << m << " position " << positions;
            return listed;
        };
        if (!seen.empty()) {
            for (int j = 0; j < 40; ++j) {
                const bool listed = expectSame(seen[random() % seen.size()]);
                foreignListed += listed;
                foreignRefused += !listed;
            }
        }
        for (Move m : castlings) castlingsListed += expectSame(m);
        for (int j = 0; j < 40; ++j) randomListed += expectSame(EncodeMove(random() & 0x7F, random() & 0x7F));
        GenerateMoves(3);
        for (Move m : Moves(3))
            if (IsNoisy(m)) {
                EXPECT_FALSE(IsListedQuietMove(m, 3)) << MoveText(m);
            }
        for (Move m : quiet)
            if (random() % 8 == 0) seen.push_back(m);
        if (seen.size() > 4000) seen.erase(seen.begin(), seen.begin() + 2000);
        ++positions;
    });
    // Enough of each answer that the agreement means something.
    EXPECT_GT(foreignListed, 1000);
    EXPECT_GT(foreignRefused, 1000);
    EXPECT_GT(castlingsListed, 10);
    EXPECT_GT(randomListed, 50);
}

// Captures and promotions where the codes matter: the piece taken must be the one on the to
// square, a pawn one step from the last rank moves only as a promotion (to four pieces), en
// passant only onto the en-passant square, and a slider takes only what it reaches.
TEST(IsListedMove, NoisyFixtures) {
    const char* promotions = "r1n1k3/1P6/8/3pP3/8/8/8/4K3 w - d6 0 1";
    const struct {
        const char* what;
        const char* fen;
        const char* move;
        Piece captured, promotion;
        bool listed;
    } cases[] = {
        {"a capture that promotes", promotions, "b7a8", Rook, Queen, true},
        {"the same capture without the promotion", promotions, "b7a8", Rook, 0, false},
        {"the same capture naming another piece", promotions, "b7a8", Knight, Queen, false},
        {"an under-promotion on a capture", promotions, "b7c8", Knight, Rook, true},
        {"a push that promotes to a knight", promotions, "b7b8", 0, Knight, true},
        {"a push that promotes to a king", promotions, "b7b8", 0, King, false},
        {"a promotion from the middle of the board", promotions, "e5e6", 0, Queen, false},
        {"en passant", promotions, "e5d6", Pawn, 0, true},
        {"en passant onto another square", promotions, "e5f6", Pawn, 0, false},
        {"en passant without the right", "r1n1k3/1P6/8/3pP3/8/8/8/4K3 w - - 0 1", "e5d6", Pawn, 0, false},
        {"a pawn takes straight ahead", "4k3/8/8/8/8/4p3/4P3/4K3 w - - 0 1", "e2e3", Pawn, 0, false},
        {"a rook takes along its rank", "4k3/8/8/8/8/8/8/r2QK3 b - - 0 1", "a1d1", Queen, 0, true},
        {"a rook takes past a piece", "r3k3/8/8/8/n7/8/8/R3K3 w - - 0 1", "a1a8", Rook, 0, false},
        {"a rook takes its own piece", "4k3/8/8/8/8/8/8/R2NK3 w - - 0 1", "a1d1", Knight, 0, false},
        {"a king takes a guarded piece", "4k3/8/8/8/8/2b5/3p4/4K3 w - - 0 1", "e1d2", Pawn, 0, true},
        {"a knight takes on an empty square", "4k3/8/8/8/8/8/8/4KN2 w - - 0 1", "f1e3", Pawn, 0, false},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(SetFen(c.fen)) << c.what;
        const Move base = Parse(c.move);
        const Move m = EncodeMove(MoveFrom(base), MoveTo(base), c.captured, c.promotion);
        EXPECT_EQ(IsListedMove(m, 0), c.listed) << c.what;
        GenerateMoves(0);
        std::vector<Move> full = Moves(0);
        std::sort(full.begin(), full.end());
        EXPECT_EQ(Holds(full, m), c.listed) << c.what << ": the fixture disagrees with the generator";
    }
}

// The full-list test, asked as a search asks about a table move: every move the full list
// holds, moves of earlier positions (captures of pieces that have moved or changed, en-passant
// captures without the right, promotions of pawns that are not there), and random values with
// every field random, capture and promotion codes included.
TEST(IsListedMove, AgreesWithTheFullListOverRandomGames) {
    std::mt19937 random(31);
    std::vector<Move> seen; // moves of earlier positions, noisy ones kept more often
    int positions = 0, noisyListed = 0, foreignListed = 0, foreignRefused = 0, randomListed = 0;
    boardcheck::RandomWalk(KESTRELON_SANITIZED ? 1500 : 6000, 37, [&] {
        CopyPly(0, 3);
        GenerateMoves(3);
        std::vector<Move> full = Moves(3);
        std::sort(full.begin(), full.end());
        for (Move m : full) {
            ASSERT_TRUE(IsListedMove(m, 3)) << MoveText(m) << " position " << positions;
            noisyListed += IsNoisy(m);
        }
        auto expectSame = [&](Move m) {
            const bool listed = Holds(full, m);
            EXPECT_EQ(IsListedMove(m, 3), listed) << std::hex << m << " position " << positions;
            return listed;
        };
        if (!seen.empty()) {
            for (int j = 0; j < 60; ++j) {
                const bool listed = expectSame(seen[random() % seen.size()]);
                foreignListed += listed;
                foreignRefused += !listed;
            }
        }
        for (int j = 0; j < 60; ++j) {
            // Mostly sane codes, now and then any byte, so that stray bits are refused too.
            const unsigned captured = random() % 4 == 0 ? random() & 0xFF : random() % 7;
            const unsigned promotion = random() % 4 == 0 ? random() & 0xFF : random() % 7;
            randomListed += expectSame(
                Move((random() & 0xFF) | (random() & 0xFF) << 8 | captured << 16 | promotion << 24));
            randomListed +=
                expectSame(Move((random() & 0x77) | (random() & 0x77) << 8 | (random() % 7) << 16));
        }
        for (Move m : full)
            if (random() % (IsNoisy(m) ? 2 : 8) == 0) seen.push_back(m);
        if (seen.size() > 4000) seen.erase(seen.begin(), seen.begin() + 2000);
        ++positions;
    });
    EXPECT_GT(noisyListed, 1000);
    EXPECT_GT(foreignListed, 1000);
    EXPECT_GT(foreignRefused, 1000);
    EXPECT_GT(randomListed, 50);
}
