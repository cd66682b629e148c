// util: the base every module may include; it includes no other module of the engine.
// Holds the console primitives (ReadLine on the main thread only, SendLine from any thread,
// one whole line per write), the text helpers of the command and FEN readers, a monotonic
// stopwatch and the score bounds that the hash tables and the search share.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace kestrelon {

// ---- Scores ----

// Above every score a search can return: the bound of a full window.
inline constexpr std::int32_t ScoreInfinity = 100000;
// The side mated at ply p scores p - MateScore.
inline constexpr std::int32_t MateScore = 99999;
// A score whose magnitude is above this is a mate score: it depends on the ply it was found at.
inline constexpr std::int32_t MateBound = 99900;
inline constexpr bool IsMateScore(std::int32_t score) { return score > MateBound || score < -MateBound; }

// ---- Console ----

// The longest command line the engine takes; a longer one is read to its end and dropped.
inline constexpr std::size_t MaxLineBytes = std::size_t(16) << 20;

enum class LineRead { Line, TooLong, End };
// Reads one line of standard input without its LF or CR LF. A line of more than MaxLineBytes
// is read to its end and dropped: `line` is then empty and the answer TooLong. End at the end
// of input.
LineRead ReadLine(std::string& line);

// Writes text and one LF to standard output in a single write; a failed write is dropped.
void SendLine(std::string_view text);

// Writes a line through the C++ text stream with a CR LF end and flushes it at once
// (the banner and the self-test results use this form).
void PrintTextLine(std::string_view text);

// ---- Text ----

// Splits the first token off `text` at the first `separator`; the separator is dropped.
// Without a separator the whole text is the token and `text` becomes empty.
std::string NextToken(std::string& text, char separator);
// The same on a view: the token is a view into the text and only the view moves, so taking
// every token off a line costs time in the line's length, not in its square.
std::string_view NextToken(std::string_view& text, char separator);
// The next token that is not empty (runs of separators count as one); empty at the end.
std::string_view NextWord(std::string_view& text, char separator = ' ');

// ASCII a-z upper-cased; every other byte kept.
std::string UpperCase(std::string_view text);

// Parses a whole decimal integer (optional sign). False when the text is not one.
bool ParseInteger(std::string_view text, std::int64_t& value);

// ---- Clock ----

// Measures a span on the monotonic clock, from construction or the last Restart.
struct Stopwatch {
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();

    void Restart() { start = std::chrono::steady_clock::now(); }
    // Whole milliseconds since the start, truncated.
    std::int32_t ElapsedMs() const {
        auto span = std::chrono::steady_clock::now() - start;
        return std::int32_t(std::chrono::duration_cast<std::chrono::milliseconds>(span).count());
    }
};

} // namespace kestrelon
