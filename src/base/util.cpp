/*
 * Moves whole lines between the engine and its console, and cuts command text into tokens and
 * integers. Input comes byte by byte from the buffer of std::cin. Output has two routes, a direct
 * write to the descriptor and std::cout, and the stream is flushed after each line so that its
 * text cannot surface behind a later direct write. The token helpers keep no state: the caller's
 * string or view is the cursor, and each call shortens it.
 */
#include "base/util.h"

#include <cerrno>
#include <iostream>
#include <unistd.h>

namespace kestrelon {

LineRead ReadLine(std::string& line) {
    line.clear();
    std::streambuf* input = std::cin.rdbuf();
    bool any = false;
    bool tooLong = false;
    for (int c = input->sbumpc(); c != std::char_traits<char>::eof(); c = input->sbumpc()) {
        any = true;
        if (c == '\n') break;
        // Past the bound the bytes are only counted out: memory stays bounded whatever comes.
        if (line.size() < MaxLineBytes)
            line.push_back(char(c));
        else
            tooLong = true;
    }
    // An empty line has read its LF and so still counts as a line; a last line without LF is
    // returned first, and End comes on the next call.
    if (!any) return LineRead::End;
    if (tooLong) {
        std::string().swap(line); // give the memory back as well
        return LineRead::TooLong;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return LineRead::Line;
}

void SendLine(std::string_view text) {
    // One buffer, one write: lines of the two threads never mix within a line.
    std::string buffer;
    buffer.reserve(text.size() + 1);
    buffer.append(text);
    buffer.push_back('\n');
    const char* data = buffer.data();
    std::size_t left = buffer.size();
    // write may accept only part of the buffer, so the loop resumes at the first unsent byte.
    while (left > 0) {
        ssize_t written = ::write(STDOUT_FILENO, data, left);
        if (written < 0) {
            if (errno == EINTR) continue;
            return; // the reader has gone: the line is lost
        }
        data += written;
        left -= std::size_t(written);
    }
}

void PrintTextLine(std::string_view text) { std::cout << text << "\r\n" << std::flush; }

std::string NextToken(std::string& text, char separator) {
    std::size_t p = text.find(separator);
    if (p == std::string::npos) {
        std::string token;
        token.swap(text);
        return token;
    }
    // Adjacent separators give empty tokens: "a,,b" yields "a", "", "b".
    std::string token = text.substr(0, p);
    text.erase(0, p + 1);
    return token;
}

std::string_view NextToken(std::string_view& text, char separator) {
    const std::size_t p = text.find(separator);
    if (p == std::string_view::npos) {
        const std::string_view token = text;
        text = {};
        return token;
    }
    const std::string_view token = text.substr(0, p);
    text.remove_prefix(p + 1);
    return token;
}

std::string_view NextWord(std::string_view& text, char separator) {
    const std::size_t start = text.find_first_not_of(separator);
    if (start == std::string_view::npos) {
        text = {};
        return {};
    }
    // Only leading separators go here: "  go  depth" yields "go" and leaves " depth" for the next
    // call.
    text.remove_prefix(start);
    return NextToken(text, separator);
}

std::string UpperCase(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return out;
}

bool ParseInteger(std::string_view text, std::int64_t& value) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i == text.size()) return false;
    std::int64_t v = 0;
    for (; i < text.size(); ++i) {
        char c = text[i];
        if (c < '0' || c > '9') return false;
        // Tested before multiplying, since signed overflow is undefined: 9223372036854775807 is
        // still exact, while a final 8 gives 9223372036854775800.
        if (v > (INT64_MAX - (c - '0')) / 10)
            v = INT64_MAX / 10 * 10; // saturate, stays huge
        else
            v = v * 10 + (c - '0');
    }
    // Written only on success, so a rejected text leaves the caller's value unchanged.
    value = negative ? -v : v;
    return true;
}

} // namespace kestrelon
