// Every kind of bad input the engine has a decided answer for, in one table: the exact lines it
// answers (often none), and afterwards it still answers isready and still searches, with a
// legal bestmove for the position it should be in.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness/engine_process.h"

using harness::EngineProcess;
using harness::Ms;
using harness::Scaled;

namespace {

struct BadInput {
    const char* name;
    std::vector<std::string> setup;  // sent first; their own answers are not looked at
    std::vector<std::string> lines;  // the bad input
    std::vector<std::string> answer; // the exact lines that must follow, before readyok
    const char* fenAfter;            // the `Fen:` the `d` command must show afterwards
};

const char* const Start = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
const char* const AfterE4 = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1";

const BadInput Cases[] = {
    {"illegal move in a position command",
     {},
     {"position startpos moves e2e4 e2e4"},
     {"info string illegal move e2e4 in position command"},
     AfterE4},
    {"a move that is no move text",
     {},
     {"position startpos moves e2e4 zz99"},
     {"info string illegal move zz99 in position command"},
     AfterE4},
    {"a FEN without a king",
     {"position startpos moves e2e4"},
     {"position fen 8/8/8/8/8/8/8/K7 w - - 0 1"},
     {"info string invalid FEN: there must be exactly one king of each colour"},
     AfterE4},
    {"a FEN with a pawn on the last rank",
     {"position startpos moves e2e4"},
     {"position fen rnbqkbnP/pppppppp/8/8/8/8/-PPPPPPP/RNBQKBNR w KQkq - 0 1 moves e2e4"},
     {"info string invalid FEN: pawn on the first or last rank"},
     AfterE4},
    {"a FEN whose side not to move is in check",
     {},
     {"position fen 4k3/8/8/8/8/8/4R3/4K3 w - - 0 1"},
     {"info string invalid FEN: the side not to move is in check"},
     Start},
    {"a Hash value that is no number",
     {},
     {"setoption name Hash value abc"},
     {"info string invalid Hash value abc"},
     Start},
    {"Hash values out of range are taken to the bounds",
     {},
     {"setoption name Hash value 0", "setoption name Hash value 99999999999"},
     {},
     Start},
    {"a Ponder value that is neither true nor false", {}, {"setoption name Ponder value maybe"}, {}, Start},
    {"non-numeric go values are skipped with their keyword",
     {},
     {"go depth x movetime 200", "go wtime -5 btime 1e3 nodes 5000"},
     {},
     Start},
    {"go, position and setoption during a search stop it first",
     {},
     {"go infinite", "go depth 2", "position startpos moves e2e4", "go infinite",
      "setoption name Hash value 8"},
     {},
     AfterE4},
    {"stop and ponderhit without a search", {}, {"stop", "ponderhit", "stop"}, {}, Start},
    {"unknown words and empty lines", {}, {"", " uci", "xyzzy 12", "\t", "go\tdepth 3"}, {}, Start},
};

// Reads lines up to readyok; returns those that are not info lines or a bestmove, and counts
// the bestmove lines in `bestmoves`.
std::vector<std::string> AnswersBeforeReady(EngineProcess& engine, const std::string& context,
                                            int& bestmoves) {
    engine.Send("isready");
    std::vector<std::string> answers;
    for (;;) {
        auto line = engine.ReadLine(Scaled(Ms(10000)));
        if (!line) {
            ADD_FAILURE() << context << ": no readyok";
            return answers;
        }
        if (*line == "readyok") return answers;
        if (line->rfind("bestmove ", 0) == 0) {
            ++bestmoves;
            continue;
        }
        if (line->rfind("info depth", 0) == 0 || line->rfind("info nodes", 0) == 0) continue;
        answers.push_back(*line);
    }
}

std::vector<std::string> AnswersBeforeReady(EngineProcess& engine, const std::string& context) {
    int bestmoves = 0;
    return AnswersBeforeReady(engine, context, bestmoves);
}

// The searches a list of lines starts: one per line whose first word is `go`.
int Searches(const std::vector<std::string>& lines) {
    int count = 0;
    for (const std::string& line : lines) {
        const std::string word = line.substr(0, line.find(' '));
        if (word == "go" || word == "GO") ++count;
    }
    return count;
}

} // namespace

TEST(BadInput, EachGetsItsAnswerAndTheEngineGoesOn) {
    for (const BadInput& c : Cases) {
        SCOPED_TRACE(c.name);
        EngineProcess engine;
        ASSERT_TRUE(engine.ReadBanner());
        for (const std::string& line : c.setup) engine.Send(line);
        AnswersBeforeReady(engine, "setup");
        for (const std::string& line : c.lines) engine.Send(line);
        // A search the bad input left running is ended, so the answers can be read whole.
        engine.Send("stop");
        int bestmoves = 0;
        EXPECT_EQ(AnswersBeforeReady(engine, c.name, bestmoves), c.answer);
        // Every search started answers once, the stopped ones too.
        for (; bestmoves < Searches(c.lines); ++bestmoves)
            ASSERT_TRUE(engine.ReadUntil("bestmove ", Scaled(Ms(10000))));

        // The position is the one the table says, and a search of it gives a legal move.
        engine.Send("d");
        const auto fen = engine.ReadUntil("Fen: ", Scaled(Ms(3000)));
        ASSERT_TRUE(fen);
        EXPECT_EQ(*fen, std::string("Fen: ") + c.fenAfter);
        engine.ReadUntil("Checkers:", Scaled(Ms(3000)));
        engine.Send("go depth 3");
        const auto best = engine.ReadUntil("bestmove ", Scaled(Ms(10000)));
        ASSERT_TRUE(best);
        const std::string move = best->substr(9, best->find(' ', 9) - 9);
        engine.Send(std::string("position fen ") + c.fenAfter + " moves " + move);
        EXPECT_EQ(AnswersBeforeReady(engine, "the bestmove played"), std::vector<std::string>{}) << move;
    }
}

// End of input while a search runs ends the engine at once, with exit code 0.
TEST(BadInput, EndOfInputDuringASearchEndsTheEngine) {
    EngineProcess engine;
    ASSERT_TRUE(engine.ReadBanner());
    engine.Send("go infinite");
    ASSERT_TRUE(engine.ReadUntil("info depth", Scaled(Ms(5000))));
    engine.CloseInput();
    EXPECT_EQ(engine.WaitExit(Scaled(Ms(3000))), 0);
}

// Lines far longer than any GUI writes are read whole: a megabyte of spaces or of moves is
// taken as the command it spells, and a line past the engine's bound is dropped with a word,
// after which the engine goes on with the next line.
TEST(BadInput, LongLinesAreReadWhole) {
    std::string manyMoves = "position startpos moves";
    for (int i = 0; i < 50000; ++i) manyMoves += " g1f3 g8f6 f3g1 f6g8"; // 200,000 moves, 1 MB
    manyMoves += " e2e4";
    struct LongLine {
        const char* name;
        std::string line;
        std::vector<std::string> answer;
        const char* fenAfter;
    };
    const LongLine cases[] = {
        {"a megabyte of spaces", "position startpos moves e2e4" + std::string(1 << 20, ' '), {}, AfterE4},
        {"200,000 moves", manyMoves, {}, "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 100001"},
        {"17 MB, past the bound",
         "position startpos moves e2e4 " + std::string(17 << 20, 'x'),
         {"info string line too long"},
         Start},
    };
    for (const LongLine& c : cases) {
        SCOPED_TRACE(c.name);
        EngineProcess engine;
        ASSERT_TRUE(engine.ReadBanner());
        engine.Send(c.line);
        EXPECT_EQ(AnswersBeforeReady(engine, c.name), c.answer);
        engine.Send("d");
        const auto fen = engine.ReadUntil("Fen: ", Scaled(Ms(3000)));
        ASSERT_TRUE(fen);
        EXPECT_EQ(*fen, std::string("Fen: ") + c.fenAfter);
    }
}
