/*
 * Works out files, ranks and king-to-piece style distances ahead of time, so the evaluation only
 * reads tables.
 */
#include "eval/param.h"

#include <cmath>

namespace kestrelon {

void InitGeometryTables() {
    for (int i = 0; i < 128; ++i) {
        // Skips indices such as 0x08, just past h1; their entries keep the zero of static
        // initialisation.
        if (i & 0x88) continue;
        FileOf[i] = std::uint8_t(i & 7);
        RankOf[i] = std::uint8_t(i >> 4);
        for (int j = 0; j < 128; ++j) {
            if (j & 0x88) continue;
            int df = (i & 7) - (j & 7);
            int dr = (i >> 4) - (j >> 4);
            // Cut toward zero: a1-h8 is sqrt(98) = 9.899, stored as 9.
            Distance[i][j] = std::uint8_t(std::trunc(std::sqrt(double(df * df + dr * dr))));
        }
    }
}

} // namespace kestrelon
