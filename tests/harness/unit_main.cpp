// Unit-test entry: the engine's start-up work (tables, keys, hash tables, start position),
// with a fixed random seed so every run draws the same keys.
#include <gtest/gtest.h>

#include "base/random.h"
#include "board/fen.h"
#include "board/zobrist.h"
#include "eval/param.h"
#include "hash/hash.h"
#include "shell/uci.h"

int main(int argc, char** argv) {
    using namespace kestrelon;
    SeedRandom(12345);
    InitGeometryTables();
    InitZobrist();
    HashSizeMb = ResizeHashTables(DefaultHashMb);
    SetFen(StartFen);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
