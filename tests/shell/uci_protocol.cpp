/*
 * Checks the engine's console protocol from outside, through a real process and its exact output.
 * Every test starts a fresh engine and consumes the banner first, so later reads see only replies.
 * Silence checks use fixed waits, while waits for a reply or exit go through Scaled.
 */
#include <gtest/gtest.h>

#include "harness/engine_process.h"

using harness::EngineProcess;
using harness::Ms;
using harness::Scaled;

TEST(StartUp, PrintsOnlyTheBannerWithCrLf) {
    EngineProcess engine;
    // Sixteen visible characters plus CR and LF make 18 bytes.
    auto banner = engine.ReadBytes(18, Scaled(Ms(5000)));
    ASSERT_TRUE(banner);
    EXPECT_EQ(*banner, "Kestrelon v 1.1b\r\n");
    EXPECT_TRUE(engine.Silent(Ms(300)));
}

TEST(StartUp, EndOfInputEndsWithExitCodeZero) {
    EngineProcess engine;
    ASSERT_TRUE(engine.ReadBanner());
    engine.CloseInput();
    EXPECT_EQ(engine.WaitExit(Scaled(Ms(3000))), 0);
    EXPECT_EQ(engine.ReadAll(Ms(500)), "");
}

TEST(CommandLoop, QuitInAnyCaseEndsWithExitCodeZero) {
    for (const char* quit : {"quit", "QUIT", "QuIt", "quit now"}) {
        // Quitting ends the process, so each spelling needs its own engine.
        EngineProcess engine;
        ASSERT_TRUE(engine.ReadBanner());
        engine.Send(quit);
        EXPECT_EQ(engine.WaitExit(Scaled(Ms(3000))), 0) << quit;
        EXPECT_EQ(engine.ReadAll(Ms(500)), "") << quit;
    }
}

TEST(CommandLoop, IgnoresEmptyLinesLeadingSpacesAndUnknownWords) {
    EngineProcess engine;
    ASSERT_TRUE(engine.ReadBanner());
    // Leading whitespace makes even a known command unknown: " uci" must draw no reply.
    for (const char* line : {"", " uci", "  isready", "hello", "ucix", "\tuci", "isready?"})
        engine.Send(line);
    EXPECT_TRUE(engine.Silent(Ms(400)));
    // Still alive and answering, and the answer is LF-terminated with no CR.
    engine.Send("isready");
    // Seven letters plus LF; a CR would take the eighth byte and fail the comparison.
    auto answer = engine.ReadBytes(8, Scaled(Ms(3000)));
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, "readyok\n");
}

TEST(CommandLoop, AcceptsCrLfInputAndMixedCaseCommands) {
    EngineProcess engine;
    ASSERT_TRUE(engine.ReadBanner());
    engine.SendRaw("IsReady\r\n");
    EXPECT_EQ(engine.ReadLine(Scaled(Ms(3000))), "readyok");
    engine.SendRaw("isready"); // last line without a line end, then end of input
    engine.CloseInput();
    EXPECT_EQ(engine.ReadLine(Scaled(Ms(3000))), "readyok");
    EXPECT_EQ(engine.WaitExit(Scaled(Ms(3000))), 0);
}
