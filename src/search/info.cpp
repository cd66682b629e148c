/*
 * Composes protocol lines piece by piece in a LineBuilder local to each call and hands the
 * finished text to SendLine. Numbers, moves and scores all end in Add, the one place that writes
 * to the buffer. Each append returns the builder, so a chain of calls reads in output order.
 */
#include "search/info.h"

#include <algorithm>

#include "base/util.h"

namespace kestrelon {

LineBuilder& LineBuilder::Add(std::string_view part) {
    // Text beyond the buffer is dropped silently: with length at 1020, a 5-character part adds
    // only 4, so length never passes 1024.
    const std::size_t n = std::min(part.size(), sizeof text - length);
    std::copy_n(part.data(), n, text + length);
    length += n;
    return *this;
}

LineBuilder& LineBuilder::AddNumber(std::int64_t value) {
    char digits[24];
    int n = 0;
    // Negating after the conversion to unsigned also handles the lowest int64 value, whose
    // positive counterpart does not fit in int64.
    std::uint64_t magnitude = value < 0 ? 0 - std::uint64_t(value) : std::uint64_t(value);
    // The body runs once even for 0, which gives "0".
    do {
        digits[n++] = char('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude);
    if (value < 0) digits[n++] = '-';
    char reversed[24];
    for (int i = 0; i < n; ++i) reversed[i] = digits[n - 1 - i];
    return Add(std::string_view(reversed, std::size_t(n)));
}

LineBuilder& LineBuilder::AddMove(Move m) {
    Add(SquareName[MoveFrom(m) & 127]);
    Add(SquareName[MoveTo(m) & 127]);
    const Piece promo = MovePromotion(m);
    if (promo >= Queen && promo <= Knight) Add(std::string_view(&PieceLetter[promo + 7], 1));
    return *this;
}

LineBuilder& LineBuilder::AddScore(std::int32_t score) {
    if (score < MateBound && score > -MateBound) return Add("cp ").AddNumber(score);
    // Halving the distance to ScoreInfinity turns plies into moves, rounding down: a gap of 4 or 5
    // gives "mate 2".
    if (score > 0) return Add("mate ").AddNumber((ScoreInfinity - score) / 2);
    return Add("mate -").AddNumber((ScoreInfinity - (score < 0 ? -score : score)) / 2);
}

void SendCurrentMove(int depth, int number, Move m) {
    LineBuilder text;
    text.Add("info depth ").AddNumber(depth).Add(" currmovenumber ").AddNumber(number);
    text.Add(" currmove ").AddMove(m);
    SendLine(text.View());
}

void SendBestLine(int depth, std::int64_t nodes, std::int32_t score, const PrincipalVariation& pv) {
    LineBuilder text;
    text.Add("info depth ").AddNumber(depth).Add(" nodes ").AddNumber(nodes);
    text.Add(" score ").AddScore(score).Add(" pv");
    // Index count holds the first move and index 1 the last; an empty line ends in a bare " pv".
    for (std::int32_t k = pv.count; k >= 1; --k) text.Add(" ").AddMove(pv.moves[k]);
    SendLine(text.View());
}

void SendNumberedLine(int depth, int index, std::int64_t nodes, std::int32_t score,
                      const PrincipalVariation& pv) {
    LineBuilder text;
    text.Add("info depth ").AddNumber(depth).Add(" multipv ").AddNumber(index);
    text.Add(" score ").AddScore(score).Add(" nodes ").AddNumber(nodes).Add(" pv");
    for (std::int32_t k = pv.count; k >= 1; --k) text.Add(" ").AddMove(pv.moves[k]);
    SendLine(text.View());
}

void SendSpeed(std::int64_t nodes, std::int32_t nodesPerSecond) {
    LineBuilder line;
    line.Add("info nodes ").AddNumber(nodes).Add(" nps ").AddNumber(nodesPerSecond);
    SendLine(line.View());
}

void SendNoLegalMove(bool inCheck) {
    SendLine(inCheck ? "info depth 0 score mate 0" : "info depth 0 score cp 0");
}

void SendBestMove(Move best, Move ponder) {
    LineBuilder text;
    text.Add("bestmove ");
    // AddMove has no test for 0 and would write two square names.
    if (best)
        text.AddMove(best);
    else
        text.Add("0000");
    if (ponder) text.Add(" ponder ").AddMove(ponder);
    SendLine(text.View());
}

} // namespace kestrelon
