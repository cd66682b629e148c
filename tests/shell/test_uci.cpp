#include <gtest/gtest.h>

#include "harness/address_limit.h"
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <regex>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

#include "base/util.h"
#include "board/board.h"
#include "board/fen.h"
#include "hash/hash.h"
#include "search/think.h"
#include "search/threads.h"
#include "shell/uci.h"

using namespace kestrelon;

namespace {

// Runs one command line (or several, each ended by LF) and returns what they wrote to standard
// output.
std::string Command(const std::string& lines) {
    std::fflush(stdout);
    std::FILE* capture = std::tmpfile();
    int saved = dup(STDOUT_FILENO);
    dup2(fileno(capture), STDOUT_FILENO);
    for (std::size_t start = 0; start <= lines.size();) {
        const std::size_t end = std::min(lines.find('\n', start), lines.size());
        HandleCommand(std::string_view(lines).substr(start, end - start));
        start = end + 1;
    }
    dup2(saved, STDOUT_FILENO);
    close(saved);
    std::string out;
    std::rewind(capture);
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, capture)) > 0) out.append(buffer, n);
    std::fclose(capture);
    return out;
}

// The key of the position after a command (it must print nothing).
std::uint64_t KeyAfter(const std::string& line) {
    EXPECT_EQ(Command(line), "") << line;
    return PlyStack[0].key;
}

// Everything a `position` command may change.
struct GameState {
    Piece board[256];
    PlyState ply0;
    std::uint8_t historyCount;
    std::uint64_t history[GameHistorySize + 1];
    std::int32_t halfMoveClock, moveNumber;

    static GameState Now() {
        GameState s;
        s.halfMoveClock = HalfMoveClock;
        s.moveNumber = MoveNumber;
        std::memcpy(s.board, Board, sizeof Board);
        s.ply0 = PlyStack[0];
        s.historyCount = GameHistoryCount;
        std::memcpy(s.history, GameHistory, sizeof GameHistory);
        return s;
    }
    void ExpectNow(const std::string& context) const {
        EXPECT_EQ(std::memcmp(board, Board, sizeof Board), 0) << context;
        EXPECT_TRUE(static_cast<const PlyPosition&>(ply0) == PlyStack[0]) << context; // the position part
        EXPECT_EQ(historyCount, GameHistoryCount) << context;
        EXPECT_EQ(halfMoveClock, HalfMoveClock) << context;
        EXPECT_EQ(moveNumber, MoveNumber) << context;
        for (int i = 1; i <= historyCount; ++i)
            EXPECT_EQ(history[i], GameHistory[i]) << context << " entry " << i;
    }
};

class UciTest : public testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(Command("position startpos"), ""); }
    void TearDown() override {
        PonderOption = true;
        HashSizeMb = ResizeHashTables(DefaultHashMb);
        ASSERT_EQ(HashSizeMb, DefaultHashMb);
        SetFen(StartFen);
    }
};

} // namespace

TEST_F(UciTest, PositionRecordsTheHistorySinceTheLastIrreversibleMove) {
    const std::uint64_t start = KeyAfter("position startpos");
    EXPECT_EQ(GameHistoryCount, 0);

    // e7e5 is a pawn move: the history restarts before its own entry.
    const std::uint64_t afterE5 = KeyAfter("position startpos moves e2e4 e7e5");
    EXPECT_EQ(PlyStack[0].side, 0);
    EXPECT_EQ(GameHistoryCount, 1);
    EXPECT_EQ(GameHistory[1], afterE5);
    EXPECT_EQ(PlyStack[0].lastMove, EncodeMove(0x64, 0x44));

    // Knights out and back: four entries, the last one the start position again, the FEN's own
    // position not among them.
    std::uint64_t keys[5] = {start};
    const char* moves[] = {"g1f3", "g8f6", "f3g1", "f6g8"};
    std::string line = "position startpos moves";
    for (int i = 0; i < 4; ++i) {
        line += std::string(" ") + moves[i];
        keys[i + 1] = KeyAfter(line);
    }
    EXPECT_EQ(GameHistoryCount, 4);
    for (int i = 1; i <= 4; ++i) EXPECT_EQ(GameHistory[i], keys[i]) << i;
    EXPECT_EQ(GameHistory[4], start);
    for (int i = 1; i <= 3; ++i) EXPECT_NE(GameHistory[i], start) << i;

    // startpos alone: the start position, an empty history; lastMove stays as it was.
    Move last = PlyStack[0].lastMove;
    EXPECT_EQ(KeyAfter("position startpos"), start);
    EXPECT_EQ(GameHistoryCount, 0);
    EXPECT_EQ(PlyStack[0].lastMove, last);
}

TEST_F(UciTest, CapturesAndPromotionsRestartTheHistory) {
    // 1.e4 d5 2.Nc3 Nf6 3.exd5 (capture) Nbd7: two entries after the capture's restart.
    EXPECT_EQ(Command("position startpos moves e2e4 d7d5 b1c3 g8f6 e4d5 b8d7"), "");
    EXPECT_EQ(GameHistoryCount, 2);
    EXPECT_EQ(GameHistory[2], PlyStack[0].key);

    // A knight promotion by capture, in capitals: b7a8n, then a king move.
    EXPECT_EQ(Command("position fen r3k3/1P6/8/8/8/8/8/4K3 w - - 0 1 moves B7A8N e8e7"), "");
    EXPECT_EQ(Board[0x70], WhiteKnight);
    EXPECT_EQ(GameHistoryCount, 2);
    EXPECT_EQ(PlyStack[0].lastMove, EncodeMove(0x74, 0x64));
    EXPECT_EQ(Command("position fen r3k3/1P6/8/8/8/8/8/4K3 w - - 0 1 moves b7a8q"), "");
    EXPECT_EQ(Board[0x70], WhiteQueen);
    EXPECT_EQ(PlyStack[0].lastMove, EncodeMove(0x61, 0x70, Rook, Queen));
    EXPECT_EQ(GameHistoryCount, 1);
}

TEST_F(UciTest, HistoryKeepsTheNewest128Entries) {
    // 33 knight round trips: 132 reversible moves. Keys of every prefix, one command each.
    const char* trip[] = {"g1f3", "g8f6", "f3g1", "f6g8"};
    std::vector<std::uint64_t> keys = {0};
    std::string line = "position startpos moves";
    for (int i = 0; i < 132; ++i) {
        line += std::string(" ") + trip[i % 4];
        keys.push_back(KeyAfter(line));
    }
    ASSERT_EQ(GameHistoryCount, 128);
    for (int i = 1; i <= 128; ++i) EXPECT_EQ(GameHistory[i], keys[132 - 128 + i]) << i;
}

TEST_F(UciTest, ListedMovesAdvanceTheHalfMoveClockAndTheMoveNumber) {
    struct Case {
        const char* command;
        std::int32_t clock, number;
    };
    const Case cases[] = {
        {"position startpos", 0, 1},
        {"position startpos moves e2e4 e7e5 g1f3", 1, 2},
        {"position startpos moves g1f3 g8f6 f3g1 f6g8", 4, 3},
        // The capture on d5 starts the clock again.
        {"position startpos moves e2e4 d7d5 b1c3 g8f6 e4d5", 0, 3},
        {"position startpos moves e2e4 d7d5 b1c3 g8f6 e4d5 f6d5 c3d5 d8d5 g1f3", 1, 5},
        // From the FEN's counters; castling counts like any other king move.
        {"position fen r3k3/8/8/8/8/8/8/R3K3 w Qq - 10 40 moves a1a2 e8c8 a2a7", 13, 41},
        {"position fen r3k3/8/8/8/8/8/8/R3K3 w Qq - 10 40 moves e1c1", 11, 40},
        // A promotion by capture, then a king move; black moving first.
        {"position fen r3k3/1P6/8/8/8/8/8/4K3 w - - 5 9 moves b7a8q e8d7", 1, 10},
        {"position fen 4k3/8/8/8/8/8/8/4K3 b - - 3 7 moves e8d8 e1d1", 5, 8},
        {"position fen 4k3/8/8/8/8/8/8/4K3 b -", 0, 1},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(Command(c.command), "") << c.command;
        EXPECT_EQ(HalfMoveClock, c.clock) << c.command;
        EXPECT_EQ(MoveNumber, c.number) << c.command;
    }
    // An illegal move stops the counting with the moves before it.
    EXPECT_EQ(Command("position startpos moves e2e4 e7e5 g1f3 e2e5 b8c6"),
              "info string illegal move e2e5 in position command\n");
    EXPECT_EQ(HalfMoveClock, 1);
    EXPECT_EQ(MoveNumber, 2);
    // A position command without a FEN or startpos counts on from the current counters.
    ASSERT_EQ(Command("position startpos moves g1f3"), "");
    ASSERT_EQ(Command("position moves g8f6 b1c3"), "");
    EXPECT_EQ(HalfMoveClock, 3);
    EXPECT_EQ(MoveNumber, 2);
}

TEST_F(UciTest, PositionWithoutFenOrStartposPlaysOnTheCurrentPosition) {
    EXPECT_EQ(Command("position startpos moves e2e4"), "");
    const std::uint64_t expected = KeyAfter("position startpos moves e2e4 e7e5 g1f3");
    EXPECT_EQ(Command("position startpos moves e2e4"), "");
    EXPECT_EQ(Command("position moves e7e5 g1f3"), "");
    EXPECT_EQ(PlyStack[0].key, expected);
    EXPECT_EQ(GameHistoryCount, 2); // e7e5's entry and g1f3's, on top of the history kept
    EXPECT_EQ(Command("position startpos moves e2e4"), "");
    EXPECT_EQ(Command("position current moves e7e5 g1f3"), ""); // an unknown word in front of "moves"
    EXPECT_EQ(PlyStack[0].key, expected);
}

TEST_F(UciTest, AnIllegalListedMoveStopsTheCommandThere) {
    struct Case {
        const char* before; // moves from the start position, or a placement with white to move
        const char* move;
        bool legal; // legal ones are played, and black's a7a6 after them too
    };
    const Case cases[] = {
        {"e2e4 e7e5", "e2e5", false}, // no piece makes that move
        {"", "e2e5", false},
        {"g1f3 g8f6", "e1g1", false}, // castling through the bishop: not generated
        {"e2e4 d7d5", "e1e3", false},
        {"e2e4", "e7", false},                            // shorter than four characters
        {"e2e4", "zz99", false},                          // no squares at all
        {"e2e4 d7d6 f1b5", "e8d7", false},                // generated, but walks into the bishop's check
        {"e2e4 e7e6 d2d4 f8b4 b1d2 g8f6", "d2f3", false}, // the knight on d2 is pinned
        {"d2d4 e7e6 e2e3 f8b4", "d1d2q", false},          // a promotion letter on a plain move
        {"r3k3/1P6/8/8/8/8/8/4K3", "b7a8", false},        // a promotion needs its letter
        {"r3k3/1P6/8/8/8/8/8/4K3", "b7b8", false},
        {"d2d4 e7e6 c2c3 f8b4", "c3b4x", true}, // an unknown fifth letter reads as no promotion
        {"d2d4 e7e6 c2c3 f8b4", "B1D2", true},
    };
    for (const Case& c : cases) {
        std::string before = c.before;
        bool fen = before.find('/') != std::string::npos;
        std::string head = fen ? "position fen " + before + " w - - 0 1 moves" : "position startpos moves";
        if (!fen && !before.empty()) head += " " + before;
        ASSERT_EQ(Command(head), "") << head;
        GameState state = GameState::Now();
        std::string out = Command(head + " " + c.move + " a7a6");
        if (c.legal) {
            EXPECT_EQ(out, "") << c.move;
            EXPECT_EQ(Board[0x50], BlackPawn) << c.move; // a7a6 was played after it
            EXPECT_EQ(GameHistoryCount, 1) << c.move;
        } else {
            EXPECT_EQ(out, std::string("info string illegal move ") + c.move + " in position command\n");
            state.ExpectNow(c.move);
        }
    }
}

TEST_F(UciTest, PositionFenTakesTheFieldsUpToMoves) {
    // Four fields, as EPD gives them: the moves after them are played.
    const std::uint64_t six = KeyAfter("position fen 4k3/8/8/8/8/8/4P3/4K3 w - - 0 1 moves e2e4 e8d7");
    const std::uint64_t four = KeyAfter("position fen 4k3/8/8/8/8/8/4P3/4K3 w - - moves e2e4 e8d7");
    EXPECT_EQ(four, six);
    EXPECT_EQ(Board[0x34], WhitePawn);        // e4
    EXPECT_EQ(PlyStack[0].blackKingSq, 0x63); // d7
    EXPECT_EQ(GameHistoryCount, 2);
    // Fields past the sixth are ignored; the word moves is matched in any case.
    EXPECT_EQ(KeyAfter("position fen 4k3/8/8/8/8/8/4P3/4K3 w - - 0 1 extra words MOVES e2e4 e8d7"), six);
    // Repeated spaces separate like one.
    EXPECT_EQ(KeyAfter("position  fen  4k3/8/8/8/8/8/4P3/4K3  w - -  moves  e2e4  e8d7"), six);
    // Black to move from the FEN's side field.
    EXPECT_EQ(Command("position fen 4k3/8/8/8/8/8/4P3/4K3 b - -"), "");
    EXPECT_EQ(PlyStack[0].side, 1);
    EXPECT_EQ(GameHistoryCount, 0);
}

TEST_F(UciTest, ARefusedFenDropsTheWholeCommand) {
    ASSERT_EQ(Command("position startpos moves e2e4 e7e5 g1f3"), "");
    GameState before = GameState::Now();
    std::string out = Command("position fen 4k3/8/8/8/8/8/8/8 w - - 0 1 moves e8d8");
    EXPECT_EQ(out.rfind("info string invalid FEN: ", 0), 0u) << out;
    EXPECT_EQ(out.back(), '\n');
    before.ExpectNow("refused FEN");
}

TEST_F(UciTest, PositionKeepsTheInCheckFlagOfTheGamePosition) {
    EXPECT_EQ(Command("position startpos moves e2e4 f7f6 d1h5"), "");
    EXPECT_EQ(PlyStack[0].inCheck, 1);
    EXPECT_EQ(Command("position startpos moves e2e4 f7f6 d1h5 g7g6"), "");
    EXPECT_EQ(PlyStack[0].inCheck, 0);
}

TEST_F(UciTest, UciNewGameSetsTheStartPositionAndEmptiesTheTables) {
    const std::uint64_t start = PlyStack[0].key;
    ASSERT_EQ(Command("position startpos moves g1f3 g8f6"), "");
    PlyStack[0].bound = BoundExact;
    StoreHash(5, 0, 12, 0x1C0C);
    HashGeneration = 4;
    EXPECT_EQ(Command("ucinewgame"), "");
    EXPECT_EQ(PlyStack[0].key, start);
    EXPECT_EQ(GameHistoryCount, 0);
    EXPECT_EQ(HashGeneration, 0);
    PlyStack[0].key = KeyAfter("position startpos moves g1f3 g8f6");
    ProbeHash(0);
    EXPECT_EQ(PlyStack[0].bound, BoundNone);
}

TEST_F(UciTest, PonderTakesOnlyTrueOrFalse) {
    struct Step {
        const char* line;
        bool after;
    };
    const Step steps[] = {
        {"setoption name Ponder value maybe", true},  {"setoption name ponder value FALSE", false},
        {"setoption name Ponder value maybe", false}, {"setoption name Ponder value", false},
        {"SETOPTION NAME PONDER VALUE TRUE", true},   {"setoption name Ponder value false", false},
        {"setoption name Ponder value tRuE", true},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(Command(s.line), "") << s.line;
        EXPECT_EQ(PonderOption.load(), s.after) << s.line;
    }
}

TEST_F(UciTest, ClearHashTakesExactlyTheButtonName) {
    struct Case {
        const char* line;
        bool clears;
    };
    const Case cases[] = {
        {"setoption name Clear Hash", true},      {"setoption name clear hash", true},
        {"setoption name Clear Hash now", false}, {"setoption name Clear  Hash", false},
        {"setoption name Clear Hash ", false},    {"setoption name Clear", false},
        {"setoption name Clearhash", false},
    };
    for (const Case& c : cases) {
        PlyStack[0].bound = BoundLower;
        PlyStack[0].mateThreat = 0;
        StoreHash(3, 0, 99, 0x1C0C);
        PawnHashTable[PawnSlot(PlyStack[0].pawnKey)] = {PlyStack[0].pawnKey, 0x88, 7};
        HashGeneration = 2;
        EXPECT_EQ(Command(c.line), "") << c.line;
        ProbeHash(0);
        EXPECT_EQ(PlyStack[0].bound == BoundNone, c.clears) << c.line;
        EXPECT_EQ(PawnHashTable[PawnSlot(PlyStack[0].pawnKey)].key == 0, c.clears) << c.line;
        EXPECT_EQ(HashGeneration == 0, c.clears) << c.line;
        HashGeneration = 0;
    }
}

TEST_F(UciTest, HashValuesAreCheckedAndClamped) {
    struct Case {
        const char* value;
        std::int32_t sizeMb; // 0: refused, the size stays
    };
    const Case cases[] = {
        {"64", 64},
        {"+16", 16},
        {"4", 4},
        {"3", 4},
        {"1", 4},
        {"0", 4},
        {"-5", 4},
        {"513", 512},
        {"2184", 512},       // 32-bit table sizing would overflow from here on
        {"4294967328", 512}, // 2^32 + 32: must not wrap to 32
        {"99999999999999999999999", 512},
        {"abc", 0},
        {"64MB", 0},
        {"6.5", 0},
        {"", 0},
        {"-", 0},
        {"0x40", 0},
    };
    for (const Case& c : cases) {
        HashSizeMb = ResizeHashTables(32);
        ASSERT_EQ(HashSizeMb, 32);
        PlyStack[0].bound = BoundExact;
        StoreHash(3, 0, 99, 0x1C0C);
        std::string out = Command(std::string("setoption name Hash value ") + c.value);
        ProbeHash(0);
        if (c.sizeMb) {
            EXPECT_EQ(out, "") << c.value;
            EXPECT_EQ(HashSizeMb, c.sizeMb) << c.value;
            EXPECT_EQ(PlyStack[0].bound, BoundNone) << c.value; // re-made and emptied
        } else {
            EXPECT_EQ(out, std::string("info string invalid Hash value ") + c.value + "\n") << c.value;
            EXPECT_EQ(HashSizeMb, 32) << c.value;
            EXPECT_EQ(HashEntryCount, 1310720) << c.value;
            EXPECT_EQ(PlyStack[0].bound, BoundExact) << c.value; // the tables were not touched
        }
    }
    // The sub-keywords are not checked, only their places.
    EXPECT_EQ(Command("setoption NAME hash VALUE 16"), "");
    EXPECT_EQ(HashSizeMb, 16);
    EXPECT_EQ(Command("setoption x hash y 64"), "");
    EXPECT_EQ(HashSizeMb, 64);
    // Other option names are ignored.
    EXPECT_EQ(Command("setoption name Threads value 4"), "");
    EXPECT_EQ(HashSizeMb, 64);
}

// Depths and moves to go beyond what the engine holds count as the most it holds; a byte's
// low bits would turn depth 257 into 1 and movestogo 256 into none.
TEST_F(UciTest, GoValuesBeyondTheirRangeAreTakenAsTheirBound) {
    const struct {
        const char* go;
        int depth;
        int movestogo;
    } cases[] = {
        {"go depth 50 movestogo 255", 50, 255},
        {"go depth 256 movestogo 256", 50, 255},
        {"go depth 257", 50, 0},
        {"go depth 99999999999 movestogo 300", 50, 255},
        {"go depth -3 movestogo -1", 0, 0},
        {"go depth 7 movestogo 40", 7, 40},
    };
    for (const auto& c : cases) {
        // A node limit ends each search at once; the position command waits for its end.
        const std::string line = std::string(c.go) + " nodes 1";
        Command(line + "\nposition startpos"); // one capture for both: the bestmove stays out of the log
        EXPECT_EQ(int(GoParams.depth), c.depth) << c.go;
        EXPECT_EQ(int(GoParams.movestogo), c.movestogo) << c.go;
    }
}

#if !KESTRELON_SANITIZED
// The sanitizer runtime reserves far more address space than any limit set here would allow.
TEST_F(UciTest, HashThatCannotBeAllocatedKeepsTheTablesAndSaysSo) {
    ASSERT_EQ(Command("setoption name Hash value 64"), "");
    HashEntry* table = HashTable;
    harness::AddressSpaceLimit limit(100);
    ASSERT_TRUE(limit.Active());
    std::string out = Command("setoption name Hash value 512");
    limit.Lift();

    EXPECT_EQ(out, "info string cannot allocate 512 MB of hash tables, keeping 64 MB\n");
    EXPECT_EQ(HashSizeMb, 64);
    EXPECT_EQ(HashTable, table);
    EXPECT_EQ(HashEntryCount, 2621440);
}

// Each search thread takes a stack and each helper a pawn table: with little address space left
// only some of 64 can be made, and the engine says how many run (and then searches with them).
TEST_F(UciTest, ThreadsThatCannotBeMadeAreCountedInAnInfoString) {
    harness::AddressSpaceLimit limit(48);
    ASSERT_TRUE(limit.Active());
    const std::string out = Command("setoption name Threads value 64");
    limit.Lift();
    std::smatch m;
    ASSERT_TRUE(
        std::regex_match(out, m, std::regex("info string cannot start 64 search threads, (\\d+) run\n")))
        << out;
    EXPECT_LT(std::stoi(m[1]), 64);
    EXPECT_EQ(SearchThreads(), std::stoi(m[1]));
    EXPECT_EQ(Command("setoption name Threads value 1"), "");
    EXPECT_EQ(SearchThreads(), 1);
}
#endif
