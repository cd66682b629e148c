// Unit-test entry: the engine's start-up work (tables, keys, hash tables, start position),
// with a fixed random seed so every run draws the same keys.
#include <gtest/gtest.h>

#include "board/fen.h"
#include "eval/param.h"
#include "hash/hash.h"
#include "shell/util.h"

int main(int argc, char** argv) {
    using namespace kestrelon;
    SeedRandom(12345);
    InitGeometryTables();
    InitZobrist();
    HashSizeMb = 32;
    ResizeHashTables();
    SetFen(StartFen);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
