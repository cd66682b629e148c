// Feeds the engine a long deterministic stream of malformed and half-formed commands and checks
// that it keeps answering and ends cleanly. Under the sanitizer build any memory fault aborts
// the engine, which the test sees as a missing answer or a non-zero exit.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "harness/engine_process.h"

using harness::EngineProcess;
using harness::Ms;
using harness::Scaled;

namespace {

// Well-formed positions that between them offer castling, en passant and promotion. Line sends
// them intact in one case and damaged by Mutated in another, so good and bad FENs both turn up.
const std::vector<std::string> Fens = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
    "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
    "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1",
    "7k/P7/8/8/8/8/8/K7 w - - 0 1",
};

// clang-format off
const std::vector<std::string> Words = {
    "position", "startpos", "fen", "moves", "go", "perft", "setoption", "name", "value", "Hash",
    "Ponder", "Clear", "true", "false", "uci", "isready", "ucinewgame", "stop", "ponderhit", "eval",
    "e2e4", "e7e8q", "e1g1", "a7a8n", "h9h9", "e2", "", "-", "0", "-1", "99999999999", "\xff\xfe", "\t",
};
// clang-format on

class Garbage {
  public:
    // A fixed seed repeats the stream for one build. Another compiler or standard library may give
    // other lines, since neither the order of the Pick calls inside one expression nor the
    // distribution's algorithm is fixed by the language.
    explicit Garbage(unsigned seed) : rng_(seed) {}

    // Picks one of nine shapes with equal chance. No shape can hold a line feed, so one call is
    // exactly one command, and Words leaves out quit, which would end the run early.
    std::string Line() {
        switch (Pick(9)) {
        case 0: return "position startpos moves " + Moves();
        case 1:
            return "position fen " + Mutated(Fens[Pick(Fens.size())]) + (Pick(2) ? " moves " + Moves() : "");
        case 2: return "position fen " + Fens[Pick(Fens.size())] + " moves " + Moves();
        case 3:
            return "setoption name " + (Pick(2) ? "Hash" : Words[Pick(Words.size())]) + " value " +
                   SmallHash();
        // The cast comes before the subtraction because Pick is unsigned: a pick of 0 must become
        // -1, not a huge number. The range is -1 to 3, which keeps the searches short.
        case 4: return "go perft " + std::to_string(int(Pick(5)) - 1);
        case 5:
            return Words[Pick(Words.size())] + " " + Words[Pick(Words.size())] + " " +
                   Words[Pick(Words.size())];
        case 6: return Bytes();
        case 7: return Pick(2) ? "eval" : "ucinewgame";
        default: return "position " + Words[Pick(Words.size())] + " " + Moves();
        }
    }

  private:
    // Gives 0 to n - 1. n must be at least 1, because 0 - 1 wraps to the largest size_t.
    std::size_t Pick(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_); }

    std::string Square() {
        std::string s;
        // Nine choices for eight files and eight ranks: 'i' and '9' are the misses, so 17 of the
        // 81 squares lie outside the board.
        s += char('a' + Pick(9)); // sometimes off the board
        s += char('1' + Pick(9));
        return s;
    }

    std::string Moves() {
        std::string moves;
        // n is drawn once, from 0 to 7. Zero leaves the word moves with nothing after it.
        for (std::size_t i = 0, n = Pick(8); i < n; ++i) {
            if (i) moves += ' ';
            moves += Square() + Square();
            // About one move in six gets a fifth letter, and k and x name no promotion piece.
            if (Pick(6) == 0) moves += "qrbnkx"[Pick(6)];
        }
        return moves;
    }

    std::string Mutated(std::string fen) {
        // Makes one to four edits anywhere in the FEN, side and castling fields included. The
        // empty check protects Pick, which cannot take 0.
        for (std::size_t i = 0, n = 1 + Pick(4); i < n && !fen.empty(); ++i) {
            std::size_t at = Pick(fen.size());
            switch (Pick(3)) {
            // The 25 is the length of the literal, as the 7 is below; both must follow any change
            // to their strings.
            case 0: fen[at] = "KQRBNPkqrbnp12345678/ -wb"[Pick(25)]; break;
            case 1: fen.erase(at, 1); break;
            default: fen.insert(at, 1, "Qq9/8p "[Pick(7)]); break;
            }
        }
        return fen;
    }

    std::string SmallHash() {
        const char* values[] = {"4", "8", "1", "0", "-3", "16", "abc", "", "true", "false", "12x"};
        // The count comes from the array itself. The largest number in it is 16, so repeated Hash
        // settings stay small.
        return values[Pick(sizeof values / sizeof *values)];
    }

    std::string Bytes() {
        std::string s;
        for (std::size_t i = 0, n = Pick(40); i < n; ++i) {
            // Yields 1 to 255, so no NUL. Dropping line ends keeps the bytes in one command and
            // can leave fewer than n, or none.
            char c = char(1 + Pick(255));
            if (c != '\n' && c != '\r') s += c;
        }
        return s;
    }

    std::mt19937 rng_;
};

} // namespace

TEST(Robustness, SurvivesAStreamOfMalformedCommands) {
    EngineProcess engine;
    ASSERT_TRUE(engine.ReadBanner());
    Garbage garbage(20261222);
    const int rounds = KESTRELON_SANITIZED ? 60 : 150;
    std::string output;
    for (int round = 0; round < rounds; ++round) {
        // Holds only this round's 15 lines, for the failure message; state left by earlier rounds
        // is not in it.
        std::string sent;
        for (int i = 0; i < 15; ++i) {
            std::string line = garbage.Line();
            sent += line + "\n";
            engine.Send(line);
        }
        // Everything so far is handled and the engine still answers.
        engine.Send("isready");
        ASSERT_TRUE(engine.ReadUntil("readyok", Scaled(Ms(10000)), &output)) << "after:\n" << sent;
    }
    // The stream reached the refusing paths as well as the working ones.
    for (const char* seen : {"info string invalid FEN: ", "info string illegal move ", "Nodes searched: ",
                             "info string eval ", "uciok", "info string invalid Hash value "})
        EXPECT_NE(output.find(seen), std::string::npos) << seen;
    // A sound position afterwards still behaves: the start position has 20 moves.
    engine.Send("position startpos");
    engine.Send("go perft 1");
    EXPECT_TRUE(engine.ReadUntil("Nodes searched: 20", Scaled(Ms(5000))));
    engine.Send("quit");
    EXPECT_EQ(engine.WaitExit(Scaled(Ms(5000))), 0);
}
