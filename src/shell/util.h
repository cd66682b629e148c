// util: the console primitives and the few values every module may read.
// Owns the engine's option values (Hash size, Ponder) and the three console primitives:
// ReadLine (main thread only), SendLine (any thread; one whole line per write) and NextToken.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

namespace kestrelon {

// The Hash option in megabytes, read when the hash tables are sized.
inline std::int32_t HashSizeMb = 32;

// Reads one line of standard input without its LF or CR LF. False at end of input.
bool ReadLine(std::string& line);

// Writes text and one LF to standard output in a single write; a failed write is dropped.
void SendLine(std::string_view text);

// Writes a line through the C++ text stream with a CR LF end and flushes it at once
// (the banner and the self-test results use this form).
void PrintTextLine(std::string_view text);

// Splits the first token off `text` at the first `separator`; the separator is dropped.
// Without a separator the whole text is the token and `text` becomes empty.
std::string NextToken(std::string& text, char separator);

// ASCII a-z upper-cased; every other byte kept.
std::string UpperCase(std::string_view text);

// Parses a whole decimal integer (optional sign). False when the text is not one.
bool ParseInteger(std::string_view text, std::int64_t& value);

} // namespace kestrelon
