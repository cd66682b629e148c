/*
 * Drives the engine as a child process through its text protocol and checks how it answers the
 * commands that set up a game. Each test starts its own process, reads the banner, then sends
 * commands and compares the replies. Since `position` gives no answer on success, the position is
 * judged from outside by the legal moves that `go perft 1` lists. Silence is checked by sending
 * `isready` and expecting its answer as the very next line. Waits for expected output are scaled,
 * while the short windows in which nothing may come are fixed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "harness/engine_process.h"

using harness::EngineProcess;
using harness::Ms;
using harness::Scaled;

namespace {

// The legal moves of the game position, sorted, as `go perft 1` lists them.
std::vector<std::string> LegalMoves(EngineProcess& engine) {
    engine.Send("go perft 1");
    std::vector<std::string> moves;
    for (;;) {
        auto line = engine.ReadLine(Scaled(Ms(5000)));
        if (!line) {
            // Records the failure without ending the test, so the caller goes on with the moves
            // read so far, unsorted.
            ADD_FAILURE() << "no perft output";
            return moves;
        }
        // The summary line ends the list. At depth 1 each move is one node, so the total must
        // equal the number of moves collected: 20 moves go with "Nodes searched: 20".
        if (line->rfind("Nodes searched: ", 0) == 0) {
            EXPECT_EQ(*line, "Nodes searched: " + std::to_string(moves.size()));
            break;
        }
        if (line->empty()) continue;
        // A line such as "e2e4: 1" is split at the colon: the count after it must be 1, and the
        // part before it is kept as the move.
        EXPECT_EQ(line->substr(line->find(':')), ": 1") << *line;
        moves.push_back(line->substr(0, line->find(':')));
    }
    std::sort(moves.begin(), moves.end());
    return moves;
}

bool Has(const std::vector<std::string>& moves, const std::string& move) {
    return std::find(moves.begin(), moves.end(), move) != moves.end();
}

// isready still answers, and nothing else came before its answer.
void ExpectReady(EngineProcess& engine, const std::string& context) {
    engine.Send("isready");
    // ReadLine returns an optional. When no line comes in time it compares unequal to the text, so
    // a timeout fails here without a dereference.
    EXPECT_EQ(engine.ReadLine(Scaled(Ms(3000))), "readyok") << context;
}

} // namespace

// The six lines of the protocol first, the added options after them, uciok last.
TEST(SetupCommands, UciAnswersItsLinesExactly) {
    EngineProcess engine;
    ASSERT_TRUE(engine.ReadBanner());
    // Compared as raw bytes rather than line by line, so line ends, spacing and order must all
    // match.
    const std::string expected = "id name Kestrelon v 1.1b\n"
                                 "id author Tolvarin\n"
                                 "option name Hash type spin default 32 min 4 max 512\n"
                                 "option name Ponder type check default true\n"
                                 "option name Clear Hash type button\n";
    const std::vector<std::string> added = {
        "option name MultiPV type spin default 1 min 1 max 64",
        "option name Move Overhead type spin default 500 min 0 max 5000",
        "option name UCI_LimitStrength type check default false",
        "option name UCI_Elo type spin default 1990 min 1350 max 1990",
        "option name Threads type spin default 1 min 1 max 256",
    };
    for (const char* command : {"uci", "UCI"}) {
        engine.Send(command);
        EXPECT_EQ(engine.ReadBytes(expected.size(), Scaled(Ms(3000))), expected) << command;
        // The lines after the fixed block, up to uciok. The added options may come in any order
        // and others may stand among them, as long as each starts with "option name ".
        std::vector<std::string> options;
        std::optional<std::string> line;
        while ((line = engine.ReadLine(Scaled(Ms(3000)))) && *line != "uciok") options.push_back(*line);
        EXPECT_EQ(line, "uciok") << command;
        for (const std::string& option : added)
            EXPECT_NE(std::find(options.begin(), options.end(), option), options.end()) << option;
        for (const std::string& option : options) EXPECT_EQ(option.rfind("option name ", 0), 0u) << option;
        EXPECT_TRUE(engine.Silent(Ms(200))) << command;
    }
    engine.Send("isready");
    // Seven letters and one LF make the 8 bytes, so a CR before the LF would fail.
    EXPECT_EQ(engine.ReadBytes(8, Scaled(Ms(3000))), "readyok\n");
}

TEST(SetupCommands, PositionSetsTheGamePosition) {
    EngineProcess engine;
    ASSERT_TRUE(engine.ReadBanner());

    engine.Send("position startpos moves e2e4 e7e5");
    auto moves = LegalMoves(engine);
    EXPECT_EQ(moves.size(), 29u); // white after 1.e4 e5
    EXPECT_TRUE(Has(moves, "d1h5"));
    EXPECT_TRUE(Has(moves, "e1e2"));

    // Case does not matter; promotions carry their letter, castling is the king's move.
    engine.Send("position fen r3k2r/6P1/8/8/8/8/8/R3K2R w KQkq - 0 1 moves E1G1 e8c8 G7G8Q");
    moves = LegalMoves(engine);
    // Black's 15 moves: eight by the rook on h8, three by the pinned rook along the eighth rank
    // (e8, f8, g8), and four by the king (b8, b7, c7, d7).
    EXPECT_EQ(moves.size(), 15u);
    EXPECT_TRUE(Has(moves, "h8g8")) << "the new queen stands on g8";
    EXPECT_TRUE(Has(moves, "d8g8")) << "the rook castled to d8";
    EXPECT_FALSE(Has(moves, "d8d1")) << "the queen pins it to the king on c8";
    EXPECT_FALSE(Has(moves, "e8g8"));

    // A position command without fen or startpos plays on the current position.
    engine.Send("position startpos moves e2e4");
    engine.Send("position moves e7e5");
    // Had the second command begun again from the start position, white would be to move and e7e5
    // would be illegal.
    EXPECT_EQ(LegalMoves(engine).size(), 29u);

    // ucinewgame: the start position again.
    engine.Send("ucinewgame");
    moves = LegalMoves(engine);
    // Sixteen pawn moves and four knight moves. The position before ucinewgame had 29, so an
    // ignored command would show.
    EXPECT_EQ(moves.size(), 20u);
    EXPECT_TRUE(Has(moves, "e2e4"));
    EXPECT_TRUE(engine.Silent(Ms(200)));
}

TEST(SetupCommands, FourFieldFenKeepsItsMoves) {
    EngineProcess engine;
    ASSERT_TRUE(engine.ReadBanner());
    // With both counters left out, the word "moves" stands where the half-move clock would be, and
    // must not be read as a FEN field.
    engine.Send("position fen 4k3/8/8/8/8/8/4P3/4K3 w - - moves e2e4 e8d7");
    auto moves = LegalMoves(engine);
    const std::vector<std::string> expected = {"e1d1", "e1d2", "e1e2", "e1f1", "e1f2", "e4e5"};
    EXPECT_EQ(moves, expected);
    EXPECT_TRUE(engine.Silent(Ms(200)));
}

TEST(SetupCommands, AnIllegalMoveIsReportedAndTheEngineKeepsRunning) {
    struct Case {
        const char* command;
        const char* answer;
        std::size_t movesAfter; // legal moves of the position before the bad move
    };
    // Moves before the bad one stay played and those after it are dropped. In the first case e2 is
    // empty after e2e4, so white keeps its 29 moves and g1f3 is not played. In the last, the
    // bishop on b5 gives check and covers d7. Black's five replies are c7c6, b8c6, b8d7, c8d7 and
    // d8d7.
    const Case cases[] = {
        {"position startpos moves e2e4 e7e5 e2e5 g1f3", "info string illegal move e2e5 in position command",
         29},
        {"position startpos moves e2e5", "info string illegal move e2e5 in position command", 20},
        {"position startpos moves e2e4 e7", "info string illegal move e7 in position command", 20},
        {"position startpos moves e2e4 d7d6 f1b5 e8d7", "info string illegal move e8d7 in position command",
         5},
    };
    EngineProcess engine;
    ASSERT_TRUE(engine.ReadBanner());
    for (const Case& c : cases) {
        engine.Send(c.command);
        EXPECT_EQ(engine.ReadLine(Scaled(Ms(3000))), c.answer) << c.command;
        ExpectReady(engine, c.command);
        EXPECT_EQ(LegalMoves(engine).size(), c.movesAfter) << c.command;
    }
    EXPECT_FALSE(engine.WaitExit(Ms(100)));
}

TEST(SetupCommands, ARefusedFenIsReportedAndTheOldPositionStays) {
    struct Case {
        const char* fen;
        const char* reason;
    };
    // Each FEN breaks the rule its reason names. "4K2P1" adds up to nine squares, sixteen queens
    // and a king make 17 pieces, and the black queen on e7 checks the white king while black is to
    // move. The pawn on h8 is only white's eighth, so the pawn limit does not apply there.
    const Case cases[] = {
        {"4k3/8/8/8/8/8/8/4K2P1 w - - 0 1", "rank with more than eight squares"},
        {"4k3/ppppppppp/8/8/8/8/8/4K3 w - - 0 1", "rank with more than eight squares"},
        {"4k3/9/8/8/8/8/8/4K3 w - - 0 1", "digit 9 in a rank"},
        {"4k3/8/8/8/8/8/8/4K3/8 w - - 0 1", "more than eight ranks"},
        {"8/8/8/8/8/8/8/8 w - - 0 1", "there must be exactly one king of each colour"},
        {"4k3/8/8/8/8/8/8/3KK3 w - - 0 1", "there must be exactly one king of each colour"},
        {"8/8/8/8/8/8/8/4K3 w - - 0 1", "there must be exactly one king of each colour"},
        {"", "there must be exactly one king of each colour"},
        {"4k3/4q3/8/8/8/8/8/4K3 b - - 0 1", "the side not to move is in check"},
        {"QQQQQQQQ/QQQQQQQQ/8/8/8/8/8/k3K3 w - - 0 1", "more than 16 pieces of one colour"},
        {"4k3/8/8/8/8/P7/PPPPPPPP/4K3 w - - 0 1", "more than 8 pawns of one colour"},
        {"rnbqkbnP/pppppppp/8/8/8/8/-PPPPPPP/RNBQKBNR w KQkq - 0 1", "pawn on the first or last rank"},
        {"4k3/8/8/8/8/8/8/1p2K3 b - - 0 1", "pawn on the first or last rank"},
    };
    EngineProcess engine;
    ASSERT_TRUE(engine.ReadBanner());
    // Kiwipete: 48 legal moves, a count no refused FEN's moves could leave.
    engine.Send("position fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1");
    ASSERT_EQ(LegalMoves(engine).size(), 48u);
    for (const Case& c : cases) {
        // On the old position e1e2 is illegal, because white's own bishop stands on e2. If the
        // move list were still played after the refusal, an illegal move report would reach
        // ExpectReady in place of readyok.
        std::string command = std::string("position fen ") + c.fen + " moves e1e2";
        engine.Send(command);
        EXPECT_EQ(engine.ReadLine(Scaled(Ms(3000))), std::string("info string invalid FEN: ") + c.reason)
            << c.fen;
        ExpectReady(engine, c.fen);
        auto moves = LegalMoves(engine);
        EXPECT_EQ(moves.size(), 48u) << c.fen;
        // Castling among the moves shows that the castling rights survived as well as the pieces.
        EXPECT_TRUE(Has(moves, "e1g1")) << c.fen;
    }
}

TEST(SetupCommands, SetOptionAnswersOnlyABadHashValue) {
    struct Case {
        const char* command;
        const char* answer; // nullptr: no answer
    };
    // Only a Hash value that is not wholly a number gets an answer, so "16MB" is refused despite
    // its leading digits. Numbers outside the advertised 4 to 512, such as 2184, -5 and 0, pass
    // silently, as do unknown Ponder values.
    const Case cases[] = {
        {"setoption name Hash value abc", "info string invalid Hash value abc"},
        {"setoption name Hash value 16MB", "info string invalid Hash value 16MB"},
        {"setoption name Hash value 2184", nullptr},
        {"setoption name Hash value -5", nullptr},
        {"setoption name Hash value 0", nullptr},
        {"setoption name hash value 64", nullptr},
        {"setoption name Ponder value maybe", nullptr},
        {"setoption name ponder value FALSE", nullptr},
        {"setoption name Clear Hash", nullptr},
        {"setoption name Clear Hash now", nullptr},
        {"setoption name Threads value 4", nullptr},
    };
    EngineProcess engine;
    ASSERT_TRUE(engine.ReadBanner());
    for (const Case& c : cases) {
        engine.Send(c.command);
        // For a nullptr there is no line to read. ExpectReady then proves the silence, since a
        // stray answer would arrive ahead of readyok.
        if (c.answer) {
            EXPECT_EQ(engine.ReadLine(Scaled(Ms(3000))), c.answer) << c.command;
        }
        ExpectReady(engine, c.command);
    }
    // The engine still plays: a position after all these options.
    engine.Send("position startpos moves e2e4 e7e5");
    EXPECT_EQ(LegalMoves(engine).size(), 29u);
}
