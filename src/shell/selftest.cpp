/*
 * Counts move-tree leaves in two ways and formats the timed results. PerftTest runs whole trees
 * depth by depth, while RunPerftCommand makes the root moves itself and calls Perft below each.
 * Both read their counts from the global PerftNodes, which has to be zeroed before each Perft
 * call, and both work on the game position's board.
 */
#include "shell/selftest.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <langinfo.h>
#include <locale.h>

#include "base/util.h"
#include "board/board.h"
#include "board/fen.h"
#include "board/genmoves.h"
#include "board/movemake.h"
#include "board/perft.h"
#include "search/sortmoves.h"

namespace kestrelon {

void PerftTest(std::uint8_t maxDepth, std::string_view fen) {
    SetFen(fen);
    ClearKillersAndHistory();
    if (maxDepth > DeepestPerft) maxDepth = DeepestPerft;
    double nps = 0;
    const std::string& separator = LocaleDecimalSeparator();
    for (int depth = 1; depth <= maxDepth; ++depth) {
        PerftNodes = 0;
        const Stopwatch clock;
        Perft(std::uint8_t(depth), 0);
        const std::int32_t ms = clock.ElapsedMs();
        // A depth that takes under 1 ms keeps the previous depth's speed, or 0 if none was
        // measured yet.
        if (ms > 0) nps = double(PerftNodes) / ms * 1000;
        PrintTextLine("Depth=" + std::to_string(depth) + " Nodes=" + std::to_string(PerftNodes) + " Time=" +
                      FormatTestNumber(ms / 1000.0, separator) + " NPS=" + FormatTestNumber(nps, separator));
    }
}

void RunTestCommand() { PerftTest(6, StartFen); }

// Without a usable depth nothing is generated and the total is 0. From the start position, depth 1
// prints 20 moves with 1 each, and depth 2 prints 20 each, total 400.
void RunPerftCommand(std::string_view rest) {
    std::int64_t depth = 0;
    while (!rest.empty()) {
        const std::string_view token = NextToken(rest, ' ');
        if (token.empty()) continue;
        if (!ParseInteger(token, depth) || depth < 0) depth = 0;
        break;
    }
    // Clamped while still 64 bits wide, before the casts to uint8_t below could wrap a large
    // number.
    if (depth > DeepestPerft) depth = DeepestPerft;

    std::int64_t total = 0;
    if (depth > 0) {
        GenerateMoves(0);
        const std::int32_t count = PlyStack[0].moveCount;
        for (std::int32_t j = 1; j <= count; ++j) {
            // The list of ply 0 stays intact: deeper plies use their own segments.
            const Move m = MoveList[MoveBase(0) + j];
            std::int64_t leaves = 0;
            if (depth == 1) {
                // A refused move is not counted and skips UnmakeMove, which is only for moves that
                // were made.
                if (!MakeMoveLeaf(m, 0)) continue;
                leaves = 1;
            } else {
                if (!MakeMove(m, 0)) continue;
                PerftNodes = 0;
                // The root move has used up one ply, hence one depth less, starting at ply 1.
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
    // 14 digits after the point plus the one before it make the 15.
    const char* end =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, 14).ptr;
    const char* e = std::find(static_cast<const char*>(buffer), end, 'e');
    int exponent = 0;
    // from_chars accepts a minus but no plus, so the plus of "e+03" is stepped over.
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

    // Three cases by exponent: 0.05 has digits "5" and exponent -2, giving "0", separator, one
    // zero, "5"; 20000 has "2" and 4, so four zeros follow and no separator; 1234.5 has "12345"
    // and 3, so the separator goes after four digits.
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
            // Copied into the string before freelocale, as the pointer belongs to the locale
            // object.
            if (radix && *radix) result = radix;
            freelocale(numeric);
        }
        return result;
    }();
    return separator;
}

} // namespace kestrelon
