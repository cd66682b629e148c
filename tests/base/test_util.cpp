#include <gtest/gtest.h>

#include "base/util.h"

using namespace kestrelon;

TEST(NextToken, SplitsAtEachSeparator) {
    struct Case {
        std::string text;
        std::vector<std::string> tokens; // taken one after the other until the text is empty
    };
    const Case cases[] = {
        {"go  depth", {"go", "", "depth"}}, // two separators give an empty token between
        {" uci", {"", "uci"}},              // a leading separator gives an empty first token
        {"isready", {"isready"}},           // no separator: the whole text
        {"a\tb c", {"a\tb", "c"}},          // a tab is an ordinary character
        {"x ", {"x", ""}},
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        for (const std::string& expected : c.tokens) EXPECT_EQ(NextToken(text, ' '), expected) << c.text;
        EXPECT_TRUE(text.empty()) << c.text;
    }
}

TEST(NextToken, EmptyTextGivesEmptyTokenAndStaysEmpty) {
    std::string text;
    EXPECT_EQ(NextToken(text, ' '), "");
    EXPECT_EQ(text, "");
}

TEST(NextToken, OtherSeparatorsSplitFenRanks) {
    std::string text = "rnbqkbnr/pppppppp/8";
    EXPECT_EQ(NextToken(text, '/'), "rnbqkbnr");
    EXPECT_EQ(NextToken(text, '/'), "pppppppp");
    EXPECT_EQ(NextToken(text, '/'), "8");
    EXPECT_EQ(NextToken(text, '/'), "");
}

TEST(UpperCase, OnlyAsciiLettersChange) {
    EXPECT_EQ(UpperCase("isReady"), "ISREADY");
    EXPECT_EQ(UpperCase("e7e8q-1_\xe9"), "E7E8Q-1_\xe9");
}

TEST(ParseInteger, AcceptsWholeDecimalNumbersOnly) {
    std::int64_t v = 0;
    EXPECT_TRUE(ParseInteger("64", v));
    EXPECT_EQ(v, 64);
    EXPECT_TRUE(ParseInteger("-5", v));
    EXPECT_EQ(v, -5);
    EXPECT_TRUE(ParseInteger("+7", v));
    EXPECT_EQ(v, 7);
    for (const char* bad : {"", "-", "12a", "1.5", " 3", "0x10"}) EXPECT_FALSE(ParseInteger(bad, v)) << bad;
    EXPECT_TRUE(ParseInteger("99999999999999999999999", v));
    EXPECT_GT(v, std::int64_t(1) << 60);
}
