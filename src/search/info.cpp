#include "search/info.h"

#include <algorithm>

#include "base/util.h"

namespace kestrelon {

LineBuilder& LineBuilder::Add(std::string_view part) {
    const std::size_t n = std::min(part.size(), sizeof text - length);
    std::copy_n(part.data(), n, text + length);
    length += n;
    return *this;
}

LineBuilder& LineBuilder::AddNumber(std::int64_t value) {
    char digits[24];
    int n = 0;
    std::uint64_t magnitude = value < 0 ? 0 - std::uint64_t(value) : std::uint64_t(value);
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
    if (score > 0) return Add("mate ").AddNumber((ScoreInfinity - score) / 2);
    return Add("mate -").AddNumber((ScoreInfinity - (score < 0 ? -score : score)) / 2);
}

} // namespace kestrelon
