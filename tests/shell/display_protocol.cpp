// The `d` command through the real binary: the board, the FEN of the game position with its
// counters, the position key and the pieces giving check.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness/engine_process.h"

using harness::EngineProcess;
using harness::Ms;
using harness::Scaled;

namespace {

// Sends `d` and returns its eleven lines: eight board ranks, Fen, Key and Checkers.
std::vector<std::string> Display(EngineProcess& engine, const char* command = "d") {
    // Sending comes first and reading second, so earlier output must already be consumed: a
    // leftover line would be taken for the first rank and shift the other ten.
    engine.Send(command);
    std::vector<std::string> lines;
    for (int i = 0; i < 11; ++i) {
        auto line = engine.ReadLine(Scaled(Ms(3000)));
        // A line that does not arrive in time is recorded as a failure and ends the loop, so the
        // caller gets fewer than eleven lines and must check the size before indexing.
        if (!line) {
            ADD_FAILURE() << "only " << i << " lines of d";
            break;
        }
        lines.push_back(*line);
    }
    return lines;
}

// Indexes 0 to 7 are the board ranks, so the FEN is at index 8. A short display gives an empty
// string, which fails the caller's comparison instead of reading past the end.
std::string FenLine(EngineProcess& engine) {
    auto lines = Display(engine);
    return lines.size() == 11 ? lines[8] : "";
}

bool IsKeyLine(const std::string& line) {
    // Five characters of "Key: " and sixteen hex digits make 21. Only upper-case digits pass, and
    // rfind with position 0 matches a prefix only.
    if (line.size() != 21 || line.rfind("Key: ", 0) != 0) return false;
    for (char c : line.substr(5))
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
    return true;
}

} // namespace

TEST(DisplayCommand, PrintsTheBoardFenKeyAndCheckers) {
    EngineProcess engine;
    ASSERT_TRUE(engine.ReadBanner());
    const std::vector<std::string> board = {"rnbqkbnr", "pppppppp", "........", "........",
                                            "........", "........", "PPPPPPPP", "RNBQKBNR"};
    // No position command has been sent, so both spellings must show the start position.
    for (const char* command : {"d", "D"}) {
        auto lines = Display(engine, command);
        ASSERT_EQ(lines.size(), 11u);
        EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 8), board) << command;
        EXPECT_EQ(lines[8], "Fen: rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
        EXPECT_TRUE(IsKeyLine(lines[9])) << lines[9];
        EXPECT_EQ(lines[10], "Checkers: "); // nothing after the separator when there is no check
    }
    // Display stops after eleven lines, so a twelfth would go unnoticed there; this catches it.
    EXPECT_TRUE(engine.Silent(Ms(200)));
}

TEST(DisplayCommand, WritesBackTheFenOfThePositionCommand) {
    // Each FEN must come back character for character, so the en-passant squares here are ones a
    // pawn can really take on: the d4 pawn for e3, the e5 pawn for f6. "Kq" and "37 112" show that
    // partial castling rights and large counters survive.
    const char* const fens[] = {
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
        "rnbqkbnr/pppp1ppp/8/8/3pP3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 3",
        "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
        "r3k3/8/8/8/8/8/8/4K2R b Kq - 37 112",
        "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1",
    };
    EngineProcess engine;
    ASSERT_TRUE(engine.ReadBanner());
    for (const char* fen : fens) {
        engine.Send(std::string("position fen ") + fen);
        EXPECT_EQ(FenLine(engine), std::string("Fen: ") + fen);
    }
    // A four-field FEN has the counters 0 and 1.
    engine.Send("position fen 4k3/8/8/8/8/8/4P3/4K3 b - -");
    EXPECT_EQ(FenLine(engine), "Fen: 4k3/8/8/8/8/8/4P3/4K3 b - - 0 1");
}

TEST(DisplayCommand, FollowsTheMovesOfThePositionCommand) {
    struct Case {
        const char* command;
        const char* fen;
    };
    // Pawn moves and captures reset the halfmove counter, and the move number grows after Black's
    // move. From "20 30", h1h8 captures (0) and e8d7 makes it "1 31". That capture also costs
    // White K and Black k, and the king move costs q, leaving only Q.
    const Case cases[] = {
        {"position startpos moves e2e4 e7e5 g1f3",
         "rnbqkbnr/pppp1ppp/8/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq - 1 2"},
        // No black pawn can take on e3: the engine keeps no en-passant square, and writes none.
        {"position startpos moves e2e4", "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1"},
        // d7d5 beside the e5 pawn: d6 can be taken.
        {"position startpos moves e2e4 g8f6 e4e5 d7d5",
         "rnbqkb1r/ppp1pppp/5n2/3pP3/8/8/PPPP1PPP/RNBQKBNR w KQkq d6 0 3"},
        {"position startpos moves e2e4 e7e5 g1f3 b8c6 f1c4 g8f6 e1g1",
         "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQ1RK1 b kq - 5 4"},
        {"position fen r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 20 30 moves h1h8 e8d7",
         "r6R/3k4/8/8/8/8/8/R3K3 w Q - 1 31"},
        {"position fen r3k3/1P6/8/8/8/8/8/4K3 w q - 5 9 moves b7a8q", "Q3k3/8/8/8/8/8/8/4K3 b - - 0 9"},
    };
    EngineProcess engine;
    ASSERT_TRUE(engine.ReadBanner());
    for (const Case& c : cases) {
        engine.Send(c.command);
        EXPECT_EQ(FenLine(engine), std::string("Fen: ") + c.fen) << c.command;
    }
}

TEST(DisplayCommand, KeyNamesThePositionNotTheCounters) {
    EngineProcess engine;
    ASSERT_TRUE(engine.ReadBanner());
    engine.Send("position startpos");
    const std::string start = Display(engine)[9];
    ASSERT_TRUE(IsKeyLine(start)) << start;
    // The knights out and back: the same position, other counters, the same key.
    engine.Send("position startpos moves g1f3 g8f6 f3g1 f6g8");
    auto lines = Display(engine);
    // Four knight moves raise the halfmove counter from 0 to 4, and two replies by Black raise the
    // move number from 1 to 3.
    EXPECT_EQ(lines[8], "Fen: rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 4 3");
    EXPECT_EQ(lines[9], start);
    // Another side to move, or other castling rights: another key.
    engine.Send("position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1");
    EXPECT_NE(Display(engine)[9], start);
    // Only White's queenside right is missing compared with the start position.
    engine.Send("position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w Kkq - 0 1");
    EXPECT_NE(Display(engine)[9], start);
}

TEST(DisplayCommand, NamesThePiecesGivingCheck) {
    struct Case {
        const char* command;
        const char* checkers;
    };
    // Only attackers of the king of the side to move are listed. After f7f6 the diagonal from h5
    // to e8 is open; in the double check d3 is written before e8.
    const Case cases[] = {
        {"position startpos moves e2e4 f7f6 d1h5", "Checkers: h5"},
        {"position fen 4r1k1/8/8/8/8/3n4/8/4K3 w - - 0 1", "Checkers: d3 e8"},
        {"position fen 4k3/3P4/8/8/8/8/8/4K3 b - - 0 1", "Checkers: d7"},
        {"position fen 4k3/8/8/8/4q3/8/8/4R1K1 w - - 0 1", "Checkers: "}, // the rook holds the queen
    };
    EngineProcess engine;
    ASSERT_TRUE(engine.ReadBanner());
    for (const Case& c : cases) {
        engine.Send(c.command);
        auto lines = Display(engine);
        ASSERT_EQ(lines.size(), 11u);
        EXPECT_EQ(lines[10], c.checkers) << c.command;
    }
}

TEST(DisplayCommand, ARefusedFenLeavesTheDisplayAsItWas) {
    EngineProcess engine;
    ASSERT_TRUE(engine.ReadBanner());
    engine.Send("position startpos moves e2e4 e7e5 g1f3");
    const auto before = Display(engine);
    engine.Send("position fen rnbqkbnP/pppppppp/8/8/8/8/-PPPPPPP/RNBQKBNR w KQkq - 0 1 moves e2e4");
    // The message must be read before the next display, or it would count as one of its eleven
    // lines.
    EXPECT_EQ(engine.ReadLine(Scaled(Ms(3000))), "info string invalid FEN: pawn on the first or last rank");
    EXPECT_EQ(Display(engine), before);
    // The three legal moves lead to the position already shown, and e2e5 then finds e2 empty, so
    // the whole display, key included, must match the earlier one.
    engine.Send("position startpos moves e2e4 e7e5 g1f3 e2e5");
    EXPECT_EQ(engine.ReadLine(Scaled(Ms(3000))), "info string illegal move e2e5 in position command");
    EXPECT_EQ(Display(engine), before);
}
