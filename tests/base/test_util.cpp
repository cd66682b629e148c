/*
 * Checks the text helpers of base/util.h by direct calls, without an engine process. The splitting
 * functions consume the text they are given, so the calls within a test build on one another and
 * their order is part of the expectation. The line reader takes its input from std::cin, which a
 * helper redirects to a string for the length of one call.
 */
#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <string_view>
#include <utility>
#include <vector>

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
        // Looks into c.text rather than the copy, so cutting the string form cannot disturb what
        // the view reads.
        std::string_view view = c.text; // the view form splits the same way
        for (const std::string& expected : c.tokens) {
            EXPECT_EQ(NextToken(text, ' '), expected) << c.text;
            EXPECT_EQ(NextToken(view, ' '), expected) << c.text;
        }
        EXPECT_TRUE(text.empty()) << c.text;
        EXPECT_TRUE(view.empty()) << c.text;
    }
}

TEST(NextWord, SkipsRunsOfSeparators) {
    std::string_view text = "  position   startpos moves  ";
    for (const char* expected : {"position", "startpos", "moves", "", ""})
        EXPECT_EQ(NextWord(text), expected);
    EXPECT_TRUE(text.empty());
}

namespace {
// Feeds `input` to ReadLine through the standard input stream and collects what it reads.
std::vector<std::pair<LineRead, std::string>> ReadAllLines(const std::string& input) {
    std::istringstream stream(input);
    // The buffer belongs to the local stream, so std::cin must get its own back before the return
    // or it would point at a destroyed one. Setting a buffer also clears the stream state, so an
    // end of input met in one call does not carry into the next.
    std::streambuf* saved = std::cin.rdbuf(stream.rdbuf());
    std::vector<std::pair<LineRead, std::string>> lines;
    std::string line;
    for (LineRead read; (read = ReadLine(line)) != LineRead::End;) lines.emplace_back(read, line);
    std::cin.rdbuf(saved);
    return lines;
}
} // namespace

TEST(ReadLine, TakesLfAndCrLfEndsAndDropsLinesPastTheBound) {
    using Lines = std::vector<std::pair<LineRead, std::string>>;
    EXPECT_EQ(ReadAllLines("uci\r\nisready\n\nquit"), (Lines{{LineRead::Line, "uci"},
                                                             {LineRead::Line, "isready"},
                                                             {LineRead::Line, ""},
                                                             {LineRead::Line, "quit"}}));
    // A line of exactly MaxLineBytes is accepted. One byte more gives TooLong with an empty text,
    // and the rest of that line is consumed, so the following "stop" arrives whole.
    const std::string atBound(MaxLineBytes, 'a');
    EXPECT_EQ(ReadAllLines(atBound + "\n" + atBound + "b\nstop\n"),
              (Lines{{LineRead::Line, atBound}, {LineRead::TooLong, ""}, {LineRead::Line, "stop"}}));
    EXPECT_TRUE(ReadAllLines("").empty());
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
    // Too large for 64 bits, yet still a number: it must parse to a huge value, so that callers
    // which clamp, such as the Hash option, end at their maximum instead of refusing it.
    EXPECT_TRUE(ParseInteger("99999999999999999999999", v));
    EXPECT_GT(v, std::int64_t(1) << 60);
}
