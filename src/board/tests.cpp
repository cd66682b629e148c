/*
 * Counts the leaves of the legal move tree by making and taking back moves on the one shared
 * Board, and formats the results for the shell. The recursion adds into the global PerftNodes and
 * never clears it, so the timed test resets it before each depth and the per-move command before
 * each root move. Position state passes down through PlyStack: a make at one ply writes the record
 * that the next ply reads. Move lists are read from index 1, each ply in its own segment of
 * MoveList.
 */
#include "board/tests.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <langinfo.h>
#include <locale.h>

#include "board/board.h"
#include "board/fen.h"
#include "board/genkills.h"
#include "board/genmoves.h"
#include "board/movemake.h"
#include "search/sortmoves.h"
#include "search/think.h"
#include "shell/util.h"

namespace kestrelon {

namespace {

// The deepest perft the move lists allow: a run to depth d uses the segments of plies 0..d.
constexpr int DeepestPerft = MoveListPlies - 1;

// The last ply of a perft for one side to move: every move made and taken back, the legal
// ones counted. Returns the number of noisy moves in the list.
template <int Side>
std::int32_t Leaves(const Move* moves, std::int32_t count, std::uint8_t ply, const LeafGuard& guard) {
    std::int32_t noisy = 0;
    std::int64_t leaves = 0;
    for (std::int32_t j = 1; j <= count; ++j) {
        const Move m = moves[j];
        // Counted before the legality test, because the total is compared with the length of a
        // generated list, from which illegal moves have not been removed.
        noisy += IsNoisy(m);
        if (MakeMoveLeafAs<Side>(m, ply, guard)) {
            ++leaves;
            UnmakeMoveAs<Side>(m, ply);
        }
    }
    PerftNodes += leaves;
    return noisy;
}

} // namespace

void Perft(std::uint8_t depth, std::uint8_t ply) {
    const std::uint8_t next = std::uint8_t(ply + 1);
    // The next record first serves as a copy of this one, so GenerateCaptures sees the same
    // position but writes to the next ply's segment, leaving the full list intact. Its count is
    // saved at once because deeper calls overwrite moveCount.
    CopyPly(ply, next);
    GenerateMoves(ply);
    GenerateCaptures(next);
    const std::int32_t captures = PlyStack[next].moveCount;

    std::int32_t noisy = 0;
    const Move* moves = &MoveList[MoveBase(ply)];
    const std::int32_t count = PlyStack[ply].moveCount;
    if (depth == 1) {
        // Every leaf is made and taken back; the guard answers most legality tests at once.
        LeafGuard guard;
        PrepareLeafGuard(ply, guard);
        if (PlyStack[ply].side == 0)
            noisy = Leaves<0>(moves, count, ply, guard);
        else
            noisy = Leaves<1>(moves, count, ply, guard);
    } else {
        for (std::int32_t j = 1; j <= count; ++j) {
            const Move m = moves[j];
            if (IsNoisy(m)) ++noisy;
            if (MakeMove(m, ply)) {
                Perft(std::uint8_t(depth - 1), next);
                UnmakeMove(m, ply);
            }
        }
    }
    if (noisy != captures) {
        PrintBoard();
        PrintTextLine(std::to_string(ply) + ": " + std::to_string(noisy) + "/" + std::to_string(captures));
    }
}

void PerftTest(std::uint8_t maxDepth, std::string_view fen) {
    SetFen(fen);
    ClearKillersAndHistory();
    if (maxDepth > DeepestPerft) maxDepth = DeepestPerft;
    double nps = 0;
    const std::string& separator = LocaleDecimalSeparator();
    for (int depth = 1; depth <= maxDepth; ++depth) {
        PerftNodes = 0;
        StartClock();
        Perft(std::uint8_t(depth), 0);
        const std::int32_t ms = ElapsedMs();
        // A run too short to measure keeps the rate of the previous depth, or 0 at the start,
        // instead of dividing by zero. For example, 8902 nodes in 2 ms give 4451000 per second.
        if (ms > 0) nps = double(PerftNodes) / ms * 1000;
        PrintTextLine("Depth=" + std::to_string(depth) + " Nodes=" + std::to_string(PerftNodes) + " Time=" +
                      FormatTestNumber(ms / 1000.0, separator) + " NPS=" + FormatTestNumber(nps, separator));
    }
}

void PrintBoard() {
    std::string line;
    for (int sq = 119; sq >= 0; --sq) {
        if (!OnBoard(unsigned(sq))) continue;
        const Piece p = Board[sq];
        const char letter = (p & White) ? PieceLetter[p & 7] : PieceLetter[7 + (p & 7)];
        // Squares are visited from the h-file to the a-file, so inserting at the front makes the
        // line read from a to h. An empty square has no White bit and takes letter 7.
        line.insert(line.begin(), letter);
        if (line.size() == 8) {
            SendLine(line);
            line.clear();
        }
    }
}

void RunTestCommand() { PerftTest(6, StartFen); }

void RunPerftCommand(std::string rest) {
    std::int64_t depth = 0;
    while (!rest.empty()) {
        std::string token = NextToken(rest, ' ');
        if (token.empty()) continue;
        // Only the first non-empty token counts. Unreadable or negative text becomes depth 0,
        // which skips the search and prints a total of 0.
        if (!ParseInteger(token, depth) || depth < 0) depth = 0;
        break;
    }
    if (depth > DeepestPerft) depth = DeepestPerft;

    std::int64_t total = 0;
    if (depth > 0) {
        GenerateMoves(0);
        const std::int32_t count = PlyStack[0].moveCount;
        for (std::int32_t j = 1; j <= count; ++j) {
            // The list of ply 0 stays intact: deeper plies use their own segments.
            const Move m = MoveList[MoveBase(0) + j];
            std::int64_t leaves = 0;
            // Perft needs a depth of at least 1: passing it 0 would wrap to 255 in the recursion.
            // A one-ply run therefore counts each legal root move as one leaf here.
            if (depth == 1) {
                if (!MakeMoveLeaf(m, 0)) continue;
                leaves = 1;
            } else {
                if (!MakeMove(m, 0)) continue;
                // Reset for each root move so that the printed count is that move's own; the sum
                // is kept in `total`.
                PerftNodes = 0;
                Perft(std::uint8_t(depth - 1), 1);
                leaves = PerftNodes;
            }
            UnmakeMove(m, 0);
            total += leaves;
            SendLine(MoveText(m) + ": " + std::to_string(leaves));
        }
        SendLine("");
    }
    SendLine("Nodes searched: " + std::to_string(total));
}

std::string FormatTestNumber(double value, std::string_view separator) {
    if (value == 0 || !std::isfinite(value)) return "0";
    // Round to 15 significant digits in scientific form (to_chars ignores every locale), then
    // place the digits around the decimal point by the exponent.
    char buffer[64];
    const char* end =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, 14).ptr;
    const char* e = std::find(static_cast<const char*>(buffer), end, 'e');
    int exponent = 0;
    // from_chars rejects a leading plus sign, so it is stepped over; a minus sign is accepted.
    std::from_chars(e + 1 + (e[1] == '+'), end, exponent);
    std::string text;
    const char* mantissa = buffer;
    if (*mantissa == '-') {
        text += '-';
        ++mantissa;
    }
    std::string digits;
    for (const char* c = mantissa; c < e; ++c)
        if (*c != '.') digits += *c;
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

    // With '.' as separator, 0.035 has digits 35 and exponent -2, giving one zero after the point:
    // 0.035. 4451000 has digits 4451 and exponent 6, so three zeros are appended. 1234.5 has
    // digits 12345 and exponent 3, so it splits after four digits.
    if (exponent < 0) {
        text += "0";
        text += separator;
        text.append(std::size_t(-exponent - 1), '0');
        text += digits;
    } else if (std::size_t(exponent) + 1 >= digits.size()) {
        text += digits;
        text.append(std::size_t(exponent) + 1 - digits.size(), '0');
    } else {
        text += digits.substr(0, std::size_t(exponent) + 1);
        text += separator;
        text += digits.substr(std::size_t(exponent) + 1);
    }
    return text;
}

const std::string& LocaleDecimalSeparator() {
    // Read once from the environment's numeric locale, without touching the process locale.
    static const std::string separator = [] {
        std::string result = ".";
        if (locale_t numeric = newlocale(LC_NUMERIC_MASK, "", locale_t(0))) {
            const char* radix = nl_langinfo_l(RADIXCHAR, numeric);
            // The text is copied before freelocale, since the pointer belongs to the locale
            // object. If the locale can't be opened or names no separator, the dot stays.
            if (radix && *radix) result = radix;
            freelocale(numeric);
        }
        return result;
    }();
    return separator;
}

} // namespace kestrelon
