/*
 * Drives a running engine through its text protocol and checks the replies to the eval command.
 * Each test starts its own engine and reads the banner first, so the next line read is a reply.
 */
#include <gtest/gtest.h>

#include <string>

#include "harness/engine_process.h"

using harness::EngineProcess;
using harness::Ms;
using harness::Scaled;

TEST(EvalCommand, StartPositionScoresZeroOnOneLine) {
    EngineProcess engine;
    ASSERT_TRUE(engine.ReadBanner());
    engine.Send("eval");
    auto line = engine.ReadLine(Scaled(Ms(3000)));
    ASSERT_TRUE(line);
    EXPECT_EQ(*line, "info string eval 0 (white view: material 0 pawns 0 rest 0)");
    EXPECT_TRUE(engine.Silent(Ms(200)));
}

TEST(EvalCommand, IsMatchedInAnyCaseAndRepeatsItself) {
    EngineProcess engine;
    ASSERT_TRUE(engine.ReadBanner());
    engine.Send("EVAL");
    engine.Send("Eval extra words");
    engine.Send("isready");
    for (int i = 0; i < 2; ++i) {
        auto line = engine.ReadLine(Scaled(Ms(3000)));
        ASSERT_TRUE(line);
        // Tools read the first number after "info string eval ".
        const std::string prefix = "info string eval ";
        // Searching backwards from position 0 can match only at the start of the line.
        ASSERT_EQ(line->rfind(prefix, 0), 0u) << *line;
        EXPECT_EQ(std::stoi(line->substr(prefix.size())), 0);
    }
    // Arriving third, this shows that each eval printed one line.
    EXPECT_EQ(engine.ReadLine(Scaled(Ms(3000))), "readyok");
}
