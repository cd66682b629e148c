#include "shell/uci.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <limits>

#include "base/util.h"
#include "board/attack.h"
#include "board/board.h"
#include "board/fen.h"
#include "board/genmoves.h"
#include "board/movemake.h"
#include "board/perft.h"
#include "eval/eval.h"
#include "hash/hash.h"
#include "search/clock.h"
#include "search/strength.h"
#include "search/think.h"
#include "search/threads.h"
#include "shell/bench.h"
#include "shell/selftest.h"

namespace kestrelon {

namespace {

// True while a search runs. A search that has written its bestmove is waited for here (until its
// helpers have left the table too).
bool SearchRunning() {
    if (!SearchStarted()) return false;
    if (SearchActive.load()) return true;
    WaitForSearch();
    return false;
}

// Ends a running search and waits for its bestmove: board, history and tables never change
// under a search, and two searches never run at once.
void StopSearchAndWait() {
    if (!SearchStarted()) return;
    RequestStop();
    WaitForSearch();
}

void CmdUci(std::string_view&) {
    SendLine(std::string("id name ") + EngineName);
    SendLine("id author Tolvarin");
    SendLine("option name Hash type spin default " + std::to_string(DefaultHashMb) + " min " +
             std::to_string(MinHashMb) + " max " + std::to_string(MaxHashMb));
    SendLine("option name Ponder type check default true");
    SendLine("option name Clear Hash type button");
    SendLine("option name MultiPV type spin default 1 min 1 max " + std::to_string(MaxMultiPV));
    SendLine("option name Move Overhead type spin default " + std::to_string(DefaultMoveOverhead) +
             " min 0 max " + std::to_string(MaxMoveOverhead));
    SendLine("option name UCI_LimitStrength type check default false");
    SendLine("option name UCI_Elo type spin default " + std::to_string(MaxElo) + " min " +
             std::to_string(MinElo) + " max " + std::to_string(MaxElo));
    SendLine("option name Threads type spin default 1 min 1 max " + std::to_string(MaxSearchThreads));
    SendLine("uciok");
}

void CmdIsReady(std::string_view&) { SendLine("readyok"); }

void CmdUciNewGame(std::string_view&) {
    StopSearchAndWait();
    SetFen(StartFen);
    ClearHashTables();
}

// A move in coordinate notation (either case) as the move lists are matched against it: from |
// to << 8 | promotion << 24, the captured byte left 0. A fifth character that names no piece
// leaves the promotion 0; 0 when the text is no move at all.
Move ListedMoveValue(std::string_view token) {
    if (token.size() < 4) return 0;
    const std::string up = UpperCase(token);
    auto isFile = [](char c) { return c >= 'A' && c <= 'H'; };
    auto isRank = [](char c) { return c >= '1' && c <= '8'; };
    if (!isFile(up[0]) || !isRank(up[1]) || !isFile(up[2]) || !isRank(up[3])) return 0;
    unsigned promotion = 0;
    if (up.size() == 5) {
        switch (up[4]) {
        case 'Q': promotion = Queen; break;
        case 'R': promotion = Rook; break;
        case 'B': promotion = Bishop; break;
        case 'N': promotion = Knight; break;
        default: break;
        }
    }
    return EncodeMove(unsigned(up[1] - '1') << 4 | unsigned(up[0] - 'A'),
                      unsigned(up[3] - '1') << 4 | unsigned(up[2] - 'A'), 0, promotion);
}

// Plays one listed move (coordinate notation, either case) on the game position. False when it
// matches no generated move of ply 0 or leaves the mover's king attacked; the game position is
// then untouched.
bool PlayListedMove(std::string_view token) {
    const Move wanted = ListedMoveValue(token);
    if (!wanted) return false;

    GenerateMoves(0);
    Move found = 0;
    for (int i = 1; i <= PlyStack[0].moveCount; ++i) {
        Move m = MoveList[MoveBase(0) + i];
        if ((m & 0xFF00FFFFu) == wanted) found = m; // the captured byte is the generator's to fill in
    }
    if (!found || !MakeMove(found, 0)) return false;
    CopyPly(1, 0);
    // A pawn move, capture or promotion cannot be undone: older positions cannot repeat, and
    // the half-move clock starts again.
    if ((Board[MoveTo(found)] & 7) == Pawn || IsNoisy(found)) {
        GameHistoryCount = 0;
        HalfMoveClock = 0;
    } else {
        ++HalfMoveClock;
    }
    if (PlyStack[0].side == 0) ++MoveNumber; // black has moved
    AppendGameHistory(PlyStack[0].key);
    return true;
}

void CmdPosition(std::string_view& rest) {
    StopSearchAndWait();
    std::string word = UpperCase(NextWord(rest));
    bool movesWordTaken = word == "MOVES";
    if (word == "FEN") {
        // The FEN runs up to the word "moves" or the end of the line; fields past the sixth are
        // ignored. (A four-field FEN, as EPD lines give, must not swallow the moves.)
        std::string fen;
        int fields = 0;
        while (!rest.empty()) {
            const std::string_view before = rest;
            const std::string_view field = NextWord(rest);
            if (UpperCase(field) == "MOVES") {
                rest = before;
                break;
            }
            if (field.empty() || fields == 6) continue;
            if (fields++) fen += ' ';
            fen += field;
        }
        std::string reason;
        if (!SetFen(fen, &reason)) {
            // Refused: the whole command goes, its moves are not played on the old position.
            SendLine("info string invalid FEN: " + reason);
            return;
        }
    } else if (word == "STARTPOS") {
        SetFen(StartFen);
    }
    if (!movesWordTaken) NextWord(rest); // normally "moves"
    while (!rest.empty()) {
        const std::string_view token = NextWord(rest);
        if (token.empty()) break;
        if (!PlayListedMove(token)) {
            // Stop here: the position is the one reached by the moves before this one.
            SendLine("info string illegal move " + std::string(token) + " in position command");
            break;
        }
    }
    PlyStack[0].inCheck = IsSquareAttacked(PlyStack[0].side, 0, NoSquare) ? 1 : 0;
}

// The options added to the first three: their name runs up to the word "value" (any case) and
// may hold spaces. A spin value is clamped to its range; one that is no whole number, or a
// check value other than true or false, is refused with a line that says so.
struct SpinOption {
    const char* name; // upper case, as matched
    const char* shown;
    int min, max;
    int* value;
};
struct CheckOption {
    const char* name;
    const char* shown;
    bool* value;
};

// The strength limit: each `go` hands the level to the search while it is on.
bool LimitStrength = false;
int LimitElo = MaxElo;

// The Threads option, and the count the pool was last made for.
int ThreadsOption = 1;
int ThreadsMade = 1;

// Makes the pool for a new Threads value; says so when fewer threads could be had.
void ApplyThreadsOption() {
    ThreadsMade = ThreadsOption;
    const int running = SetSearchThreads(ThreadsOption);
    if (running != ThreadsOption) {
        SendLine("info string cannot start " + std::to_string(ThreadsOption) + " search threads, " +
                 std::to_string(running) + " run");
    }
}

void SetNamedOption(std::string name, std::string_view& rest) {
    for (std::string_view word = NextWord(rest); !word.empty() && UpperCase(word) != "VALUE";
         word = NextWord(rest))
        name.append(" ").append(UpperCase(word));
    const std::string_view text = NextWord(rest);
    const SpinOption spins[] = {
        {"MULTIPV", "MultiPV", 1, MaxMultiPV, &MultiPV},
        {"MOVE OVERHEAD", "Move Overhead", 0, MaxMoveOverhead, &MoveOverhead},
        {"UCI_ELO", "UCI_Elo", MinElo, MaxElo, &LimitElo},
        {"THREADS", "Threads", 1, MaxSearchThreads, &ThreadsOption},
    };
    const CheckOption checks[] = {
        {"UCI_LIMITSTRENGTH", "UCI_LimitStrength", &LimitStrength},
    };
    for (const CheckOption& option : checks) {
        if (name != option.name) continue;
        const std::string value = UpperCase(text);
        if (value == "TRUE" || value == "FALSE")
            *option.value = value == "TRUE";
        else
            SendLine("info string invalid " + std::string(option.shown) + " value " + std::string(text));
        return;
    }
    for (const SpinOption& option : spins) {
        if (name != option.name) continue;
        std::int64_t value = 0;
        if (!ParseInteger(text, value)) {
            SendLine("info string invalid " + std::string(option.shown) + " value " + std::string(text));
            return;
        }
        *option.value = int(std::clamp<std::int64_t>(value, option.min, option.max));
        return;
    }
}

void CmdSetOption(std::string_view& rest) {
    StopSearchAndWait();
    NextToken(rest, ' '); // normally "name"
    std::string name = UpperCase(NextToken(rest, ' '));
    if (name == "HASH") {
        NextToken(rest, ' '); // normally "value"
        const std::string_view text = NextToken(rest, ' ');
        std::int64_t value = 0;
        if (!ParseInteger(text, value)) {
            SendLine("info string invalid Hash value " + std::string(text));
            return;
        }
        const auto wanted = std::int32_t(std::clamp<std::int64_t>(value, MinHashMb, MaxHashMb));
        HashSizeMb = ResizeHashTables(wanted);
        if (HashSizeMb != wanted) {
            SendLine("info string cannot allocate " + std::to_string(wanted) +
                     " MB of hash tables, keeping " + std::to_string(HashSizeMb) + " MB");
        }
    } else if (name == "PONDER") {
        NextToken(rest, ' '); // normally "value"
        std::string value = UpperCase(NextToken(rest, ' '));
        if (value == "TRUE")
            PonderOption = true;
        else if (value == "FALSE")
            PonderOption = false;
    } else if (name == "CLEAR" && UpperCase(rest) == "HASH") {
        ClearHashTables();
    } else {
        SetNamedOption(name, rest);
        if (ThreadsOption != ThreadsMade) ApplyThreadsOption();
    }
}

bool IsGoKeyword(std::string_view lower) {
    static const char* const keywords[] = {"depth",    "movetime", "wtime",     "btime",
                                           "winc",     "binc",     "movestogo", "mate",
                                           "infinite", "nodes",    "ponder",    "searchmoves"};
    for (const char* keyword : keywords)
        if (lower == keyword) return true;
    return false;
}

std::string LowerCase(std::string_view view) {
    std::string text(view);
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return text;
}

// Reads the `go` keywords into GoParams. A numeric keyword whose value is not a decimal integer
// is skipped together with that token; values beyond 32 bits are clamped, byte fields keep the
// low 8 bits.
void ParseGo(std::string_view rest) {
    ResetGoParams();
    auto next = [&rest]() { return NextWord(rest); };
    auto number = [&](std::int32_t& value) {
        std::int64_t parsed = 0;
        if (!ParseInteger(next(), parsed)) return false;
        value = std::int32_t(std::clamp<std::int64_t>(parsed, std::numeric_limits<std::int32_t>::min(),
                                                      std::numeric_limits<std::int32_t>::max()));
        return true;
    };
    std::string pending; // a keyword met while reading searchmoves
    for (;;) {
        std::string k = pending.empty() ? LowerCase(next()) : pending;
        pending.clear();
        if (k.empty()) break;
        std::int32_t v = 0;
        if (k == "depth") {
            // Deeper than the search goes is as deep as it goes; 0 or less is no limit.
            if (number(v)) GoParams.depth = std::uint8_t(std::clamp(v, 0, MaxIterations));
        } else if (k == "movetime") {
            if (number(v)) {
                GoParams.movetime = v;
                GoParams.movetimeGiven = true;
            }
        } else if (k == "wtime") {
            if (number(v)) {
                GoParams.wtime = v;
                GoParams.clockGiven = true;
            }
        } else if (k == "btime") {
            if (number(v)) {
                GoParams.btime = v;
                GoParams.clockGiven = true;
            }
        } else if (k == "winc") {
            if (number(v)) GoParams.winc = v;
        } else if (k == "binc") {
            if (number(v)) GoParams.binc = v;
        } else if (k == "movestogo") {
            // More moves than a byte holds count as the most it holds; 0 or less as not given.
            if (number(v)) GoParams.movestogo = std::uint8_t(std::clamp(v, 0, 255));
        } else if (k == "mate") {
            // Read and dropped: every search ends at the first mate it proves, of any length.
            number(v);
        } else if (k == "infinite") {
            GoParams.infinite = 1;
        } else if (k == "nodes") {
            if (number(v)) GoParams.nodes = v;
        } else if (k == "ponder") {
            GoParams.ponder = true;
        } else if (k == "searchmoves") {
            // The moves up to the next keyword; tokens that are no move text are dropped.
            for (std::string_view token = next(); !token.empty(); token = next()) {
                std::string lower = LowerCase(token);
                if (IsGoKeyword(lower)) {
                    pending = lower;
                    break;
                }
                const Move m = ListedMoveValue(token);
                if (m && GoParams.searchMoveCount < MaxSearchMoves)
                    GoParams.searchMoves[GoParams.searchMoveCount++] = m;
            }
        }
    }
}

void CmdGo(std::string_view& rest) {
    // "go perft N" counts the legal move tree of the game position on this thread.
    std::string_view probe = rest;
    if (UpperCase(NextToken(probe, ' ')) == "PERFT") {
        if (!SearchRunning()) RunPerftCommand(probe);
        return;
    }
    StopSearchAndWait();
    ParseGo(rest);
    GoParams.limitElo = LimitStrength ? LimitElo : 0;
    // Cleared before the search starts: a `stop` read at any moment from now on ends it.
    StopFlag = false;
    StopCommand = false;
    SearchActive = true;
    SearchReports = true;
    // No search thread to be had: search on this one rather than not answer.
    if (!StartSearch()) SearchThread(GoParams);
}

void CmdPonderHit(std::string_view&) { GoParams.ponder = false; }

void CmdStop(std::string_view&) { RequestStop(); }

void CmdBench(std::string_view& rest) {
    if (!SearchRunning()) RunBench(rest);
}

void CmdTest(std::string_view&) {
    if (!SearchRunning()) RunTestCommand();
}

void CmdEval(std::string_view&) {
    if (!SearchRunning()) SendLine(EvalCommandText(0));
}

// `d`: the board, its FEN, its key and the pieces giving check to the side to move.
void CmdDisplay(std::string_view&) {
    if (SearchRunning()) return;
    PrintBoard();
    SendLine("Fen: " + GetFen());
    char key[17];
    std::snprintf(key, sizeof key, "%016llX", static_cast<unsigned long long>(PlyStack[0].key));
    SendLine(std::string("Key: ") + key);
    Square checkers[16];
    const int count = FindCheckers(0, checkers);
    std::string line = "Checkers: ";
    for (int i = 0; i < count; ++i) {
        if (i) line += ' ';
        line += SquareName[checkers[i]];
    }
    SendLine(line);
}

struct Command {
    const char* keyword;
    void (*handler)(std::string_view& rest);
};

// Matched in this order against the upper-cased first word; QUIT is handled by the caller.
// clang-format off
constexpr Command Commands[] = {
    {"UCI",        CmdUci},
    {"ISREADY",    CmdIsReady},
    {"UCINEWGAME", CmdUciNewGame},
    {"POSITION",   CmdPosition},
    {"GO",         CmdGo},
    {"SETOPTION",  CmdSetOption},
    {"PONDERHIT",  CmdPonderHit},
    {"STOP",       CmdStop},
    {"TEST",       CmdTest},
    {"EVAL",       CmdEval},
    {"BENCH",      CmdBench},
    {"D",          CmdDisplay},
};
// clang-format on

} // namespace

bool HandleCommand(std::string_view line) {
    const std::string word = UpperCase(NextToken(line, ' '));
    if (word == "QUIT") return false;
    for (const Command& command : Commands) {
        if (word == command.keyword) {
            command.handler(line);
            break;
        }
    }
    return true;
}

void UciLoop() {
    std::string line;
    // Every line is handled as soon as it arrives, also while a search runs: a pause here would
    // delay `stop` and `ponderhit`, and every millisecond of it is taken from the engine's clock.
    // (ReadLine blocks, so the loop never spins; a finished search thread is joined by the next
    // command that needs the board.)
    for (;;) {
        const LineRead read = ReadLine(line);
        if (read == LineRead::End) return;
        if (read == LineRead::TooLong) {
            SendLine("info string line too long");
            continue;
        }
        if (!HandleCommand(line)) return;
    }
}

} // namespace kestrelon
