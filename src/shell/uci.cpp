#include "shell/uci.h"

#include <algorithm>
#include <cstdio>

#include "board/attack.h"
#include "board/board.h"
#include "board/fen.h"
#include "board/genmoves.h"
#include "board/movemake.h"
#include "board/tests.h"
#include "eval/eval.h"
#include "hash/hash.h"
#include "shell/util.h"

namespace kestrelon {

namespace {

// True while a search thread runs (the search commands set it).
bool SearchRunning() { return false; }

void CmdUci(std::string&) {
    SendLine("id name Kestrelon v 1.1b");
    SendLine("id author Tolvarin");
    SendLine("option name Hash type spin default 32 min 4 max 512");
    SendLine("option name Ponder type check default true");
    SendLine("option name Clear Hash type button");
    SendLine("uciok");
}

void CmdIsReady(std::string&) { SendLine("readyok"); }

void CmdUciNewGame(std::string&) {
    SetFen(StartFen);
    ClearHashTables();
}

// The next word of a position command; runs of spaces count as one separator.
std::string NextWord(std::string& rest) {
    std::string word;
    while (word.empty() && !rest.empty()) word = NextToken(rest, ' ');
    return word;
}

// Plays one listed move (coordinate notation, either case) on the game position. False when it
// matches no generated move of ply 0 or leaves the mover's king attacked; the game position is
// then untouched.
bool PlayListedMove(const std::string& token) {
    if (token.size() < 4) return false;
    std::string up = UpperCase(token);
    auto isFile = [](char c) { return c >= 'A' && c <= 'H'; };
    auto isRank = [](char c) { return c >= '1' && c <= '8'; };
    if (!isFile(up[0]) || !isRank(up[1]) || !isFile(up[2]) || !isRank(up[3])) return false;
    unsigned from = unsigned(up[1] - '1') << 4 | unsigned(up[0] - 'A');
    unsigned to = unsigned(up[3] - '1') << 4 | unsigned(up[2] - 'A');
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
    const Move wanted = MakeMoveValue(from, to, 0, promotion);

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

void CmdPosition(std::string& rest) {
    std::string word = UpperCase(NextWord(rest));
    bool movesWordTaken = word == "MOVES";
    if (word == "FEN") {
        // The FEN runs up to the word "moves" or the end of the line; fields past the sixth are
        // ignored. (A four-field FEN, as EPD lines give, must not swallow the moves.)
        std::string fen;
        int fields = 0;
        while (!rest.empty()) {
            std::string before = rest;
            std::string field = NextWord(rest);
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
        std::string token = NextWord(rest);
        if (token.empty()) break;
        if (!PlayListedMove(token)) {
            // Stop here: the position is the one reached by the moves before this one.
            SendLine("info string illegal move " + token + " in position command");
            break;
        }
    }
    PlyStack[0].inCheck = IsSquareAttacked(PlyStack[0].side, 0, NoSquare) ? 1 : 0;
}

void CmdSetOption(std::string& rest) {
    NextToken(rest, ' '); // normally "name"
    std::string name = UpperCase(NextToken(rest, ' '));
    if (name == "HASH") {
        NextToken(rest, ' '); // normally "value"
        std::string text = NextToken(rest, ' ');
        std::int64_t value = 0;
        if (!ParseInteger(text, value)) {
            SendLine("info string invalid Hash value " + text);
            return;
        }
        HashSizeMb = std::int32_t(std::clamp<std::int64_t>(value, MinHashMb, MaxHashMb));
        std::int32_t wanted = HashSizeMb;
        if (!ResizeHashTables()) {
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
    }
}

void CmdGo(std::string& rest) {
    // "go perft N" counts the legal move tree of the game position on this thread.
    std::string probe = rest;
    if (UpperCase(NextToken(probe, ' ')) == "PERFT") {
        if (!SearchRunning()) RunPerftCommand(probe);
        return;
    }
}

void CmdPonderHit(std::string&) {}

void CmdStop(std::string&) {}

void CmdTest(std::string&) {
    if (!SearchRunning()) RunTestCommand();
}

void CmdEval(std::string&) {
    if (!SearchRunning()) SendLine(EvalCommandText(0));
}

// `d`: the board, its FEN, its key and the pieces giving check to the side to move.
void CmdDisplay(std::string&) {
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
    void (*handler)(std::string& rest);
};

// Matched in this order against the upper-cased first word; QUIT is handled by the caller.
constexpr Command Commands[] = {
    {"UCI", CmdUci},
    {"ISREADY", CmdIsReady},
    {"UCINEWGAME", CmdUciNewGame},
    {"POSITION", CmdPosition},
    {"GO", CmdGo},
    {"SETOPTION", CmdSetOption},
    {"PONDERHIT", CmdPonderHit},
    {"STOP", CmdStop},
    {"TEST", CmdTest},
    {"EVAL", CmdEval},
    {"D", CmdDisplay},
};

} // namespace

bool HandleCommand(std::string line) {
    std::string word = UpperCase(NextToken(line, ' '));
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
    while (ReadLine(line)) {
        if (!HandleCommand(line)) return;
    }
}

} // namespace kestrelon
