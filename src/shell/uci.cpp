#include "shell/uci.h"

#include "board/board.h"
#include "board/fen.h"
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

void CmdUciNewGame(std::string&) {}

void CmdPosition(std::string&) {}

void CmdSetOption(std::string&) {}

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

struct Command {
    const char* keyword;
    void (*handler)(std::string& rest);
};

// Matched in this order against the upper-cased first word; QUIT is handled by the caller.
constexpr Command Commands[] = {
    {"UCI", CmdUci},           {"ISREADY", CmdIsReady},     {"UCINEWGAME", CmdUciNewGame},
    {"POSITION", CmdPosition}, {"GO", CmdGo},               {"SETOPTION", CmdSetOption},
    {"PONDERHIT", CmdPonderHit}, {"STOP", CmdStop},         {"TEST", CmdTest},
    {"EVAL", CmdEval},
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
