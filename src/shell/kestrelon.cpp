// The engine's entry: the start-up sequence, then the command loop until quit or end of input.
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string>

#include "base/random.h"
#include "base/util.h"
#include "board/fen.h"
#include "board/zobrist.h"
#include "eval/param.h"
#include "hash/hash.h"
#include "search/think.h"
#include "shell/bench.h"
#include "shell/uci.h"

using namespace kestrelon;

int main(int argc, char** argv) {
    // A GUI that closes our output must not kill us through SIGPIPE: a failed write is dropped.
    std::signal(SIGPIPE, SIG_IGN);
    std::ios::sync_with_stdio(false);

    SeedRandomFromClock();
    InitGeometryTables();
    InitZobrist();
    PonderOption = true;
    HashSizeMb = ResizeHashTables(DefaultHashMb);
    if (HashSizeMb != DefaultHashMb) return 1;
    PrintTextLine(EngineName);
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
