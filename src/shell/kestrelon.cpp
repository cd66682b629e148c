// The engine's entry: the start-up sequence, then the command loop until quit or end of input.
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string>

#include "board/fen.h"
#include "eval/param.h"
#include "hash/hash.h"
#include "search/think.h"
#include "shell/bench.h"
#include "shell/uci.h"
#include "shell/util.h"

using namespace kestrelon;

int main(int argc, char** argv) {
    // A GUI that closes our output must not kill us through SIGPIPE: a failed write is dropped.
    std::signal(SIGPIPE, SIG_IGN);
    std::ios::sync_with_stdio(false);

    SeedRandomFromClock();
    InitGeometryTables();
    InitZobrist();
    HashSizeMb = 32;
    PonderOption = true;
    if (!ResizeHashTables()) return 1;
    PrintTextLine("Kestrelon v 1.1b");
    SetFen(StartFen);

    if (argc >= 2 && std::string(argv[1]) == "bench") {
        // `kestrelon bench [depth]`: the signature run of testing frameworks, then exit.
        RunBench(argc >= 3 ? argv[2] : "");
        std::cout.flush();
        std::_Exit(0);
    }

    UciLoop();

    // End at once, also while a search thread runs: no joining, no static destructors freeing
    // tables under it. The operating system releases the memory.
    std::cout.flush();
    std::_Exit(0);
}
