#include "eval/eval.h"

#include <array>
#include <bit>

#include <cstring>

// The board scan uses SSE2 where the target has it (every x86-64 does); elsewhere, or with
// KESTRELON_NO_SIMD defined, it reads each rank as one word and gathers with multiplies.
#if defined(__SSE2__) && !defined(KESTRELON_NO_SIMD)
#define KESTRELON_SSE2_SCAN 1
#include <emmintrin.h>
#else
#define KESTRELON_SSE2_SCAN 0
#endif

#include "base/util.h"
#include "board/board.h"
#include "eval/param.h"
#include "hash/hash.h"

namespace kestrelon {

namespace {

// Squares as white sees them; black's are these XOR 0x70.
constexpr Square A1 = 0x00, B1 = 0x01, C1 = 0x02, F1 = 0x05, G1 = 0x06, H1 = 0x07;
constexpr Square A2 = 0x10, B2 = 0x11, G2 = 0x16, H2 = 0x17;
constexpr Square A3 = 0x20, H3 = 0x27;

// Mobility: the empty squares a rook or bishop sees along its lines, up to the first piece or
// the edge. Each line is read as one byte of occupancy (bit k for its k-th square): for a
// piece at position p of a line, LineMobility[p][byte] counts the empty squares on both sides.
constexpr std::array<std::array<std::uint8_t, 256>, 8> LineMobility = [] {
    std::array<std::array<std::uint8_t, 256>, 8> table{};
    for (int p = 0; p < 8; ++p) {
        for (int b = 0; b < 256; ++b) {
            int count = 0;
            for (int q = p + 1; q < 8 && !(b >> q & 1); ++q) ++count;
            for (int q = p - 1; q >= 0 && !(b >> q & 1); --q) ++count;
            table[std::size_t(p)][std::size_t(b)] = std::uint8_t(count);
        }
    }
    return table;
}();

// The squares (bits rank * 8 + file) of the diagonal (step +9) and anti-diagonal (step +7)
// through each square, and the files a line does not reach, which stand as blockers so that
// counting stops at the edge of the board.
struct DiagonalLines {
    std::uint64_t mask[2][64];
    std::uint8_t outside[2][64];
};
constexpr DiagonalLines Diagonals = [] {
    DiagonalLines lines{};
    for (int i = 0; i < 64; ++i) {
        for (int kind = 0; kind < 2; ++kind) {
            const int df = kind == 0 ? 1 : -1; // along the rank step +1: file +1 or -1
            std::uint8_t files = 0;
            for (int r = 0; r < 8; ++r) {
                const int f = (i & 7) + df * (r - (i >> 3));
                if (f < 0 || f > 7) continue;
                lines.mask[kind][i] |= std::uint64_t(1) << (r * 8 + f);
                files |= std::uint8_t(1 << f);
            }
            lines.outside[kind][i] = std::uint8_t(~files);
        }
    }
    return lines;
}();

// Empty squares along the rank and along the file of bit i of the occupancy `occ`.
inline int RankMobility(std::uint64_t occ, int i) { return LineMobility[i & 7][(occ >> (i & 56)) & 0xFF]; }
inline int FileMobility(std::uint64_t occ, int i) {
    constexpr std::uint64_t fileA = 0x0101010101010101ull, gather = 0x0102040810204080ull;
    return LineMobility[i >> 3][((occ >> (i & 7)) & fileA) * gather >> 56];
}
// Empty squares along both diagonals of bit i: each diagonal has one square per file, so the
// bytes of the masked occupancy add up, without carries, to one byte indexed by file.
inline int DiagonalMobility(std::uint64_t occ, int i) {
    constexpr std::uint64_t sum = 0x0101010101010101ull;
    const int a = LineMobility[i & 7][((occ & Diagonals.mask[0][i]) * sum >> 56) | Diagonals.outside[0][i]];
    const int b = LineMobility[i & 7][((occ & Diagonals.mask[1][i]) * sum >> 56) | Diagonals.outside[1][i]];
    return a + b;
}

// The shelter charge of one file for the king of `Colour` standing on that file's square
// `from`: the first own pawn in front of the king decides it. The walk stays on the board and
// stops short of the far edge (rank 8 for white, rank 1 for black); a king on its far edge has
// nothing in front of it, so every one of its files counts as open.
template <int Colour> inline std::int32_t ShelterCharge(int from) {
    if constexpr (Colour == 0) {
        for (int sq = from + 16; sq < 104; sq += 16)
            if (Board[sq] == WhitePawn) return KingShieldPenalty[sq >> 4];
    } else {
        for (int sq = from - 16; sq > 15; sq -= 16)
            if (Board[sq] == BlackPawn) return KingShieldPenalty[7 - (sq >> 4)];
    }
    return OpenShelterFilePenalty;
}

// King placement and safety for the king of `Colour` on k, in that side's favour.
template <int Colour> inline std::int32_t KingSafety(Square k, bool middlegame) {
    if (!middlegame) return KingEndgameTable[Colour][k];
    constexpr Square flip = Colour ? 0x70 : 0x00;
    constexpr Piece pawn = Colour ? BlackPawn : WhitePawn;
    constexpr Piece rook = Colour ? BlackRook : WhiteRook;
    auto has = [](Square whiteSq, Piece piece) { return Board[whiteSq ^ flip] == piece; };

    std::int32_t score = KingMiddlegameTable[Colour][k];
    const Square kw = Square(k ^ flip);
    const bool intact = ((kw == A1 || kw == B1) && has(B2, pawn) && (has(A2, pawn) || has(A3, pawn))) ||
                        ((kw == G1 || kw == H1) && has(G2, pawn) && (has(H2, pawn) || has(H3, pawn)));
    if (!intact) {
        score -= ShelterCharge<Colour>(k);
        if (FileOf[k] > 0) score -= ShelterCharge<Colour>(k - 1);
        if (FileOf[k] < 7) score -= ShelterCharge<Colour>(k + 1);
    }
    if ((kw == F1 && (has(G1, rook) || has(H1, rook))) || (kw == G1 && has(H1, rook)))
        score -= ShutInRookPenalty;
    if ((kw == C1 && (has(B1, rook) || has(A1, rook))) || (kw == B1 && has(A1, rook)))
        score -= ShutInRookPenalty;
    return score;
}

#if KESTRELON_SSE2_SCAN
// Sets of squares hold one bit per square, bit rank * 8 + file. The board is read two ranks at
// a time: the eight squares of each rank side by side in one 16-byte register, so that lane
// (rank & 1) * 8 + file of rank pair rank / 2 is bit rank * 8 + file. A byte comparison tests
// all sixteen squares at once, and one mask instruction gathers its answers into sixteen bits.
inline __m128i RankPair(int pair) {
    const auto* low = reinterpret_cast<const __m128i*>(&Board[pair * 32]);
    const auto* high = reinterpret_cast<const __m128i*>(&Board[pair * 32 + 16]);
    return _mm_unpacklo_epi64(_mm_loadl_epi64(low), _mm_loadl_epi64(high));
}
inline std::uint64_t PairBits(__m128i answers, int pair) {
    return std::uint64_t(unsigned(_mm_movemask_epi8(answers))) << (pair * 16);
}

// The rooks, bishops and knights (the types Rook..Knight) and every occupied square.
inline std::uint64_t PiecesAndOccupancy(std::uint64_t& occupied) {
    const __m128i typeBits = _mm_set1_epi8(7), belowRook = _mm_set1_epi8(Rook - 1),
                  aboveKnight = _mm_set1_epi8(Knight + 1), empty = _mm_setzero_si128();
    std::uint64_t pieces = 0, vacant = 0;
    for (int pair = 0; pair < 4; ++pair) {
        const __m128i squares = RankPair(pair);
        const __m128i type = _mm_and_si128(squares, typeBits);
        pieces |=
            PairBits(_mm_and_si128(_mm_cmpgt_epi8(type, belowRook), _mm_cmpgt_epi8(aboveKnight, type)), pair);
        vacant |= PairBits(_mm_cmpeq_epi8(squares, empty), pair);
    }
    occupied = ~vacant;
    return pieces;
}

// The white and the black pawns.
inline void PawnSquares(std::uint64_t& white, std::uint64_t& black) {
    const __m128i whitePawn = _mm_set1_epi8(char(WhitePawn)), blackPawn = _mm_set1_epi8(char(BlackPawn));
    white = black = 0;
    for (int pair = 0; pair < 4; ++pair) {
        const __m128i squares = RankPair(pair);
        white |= PairBits(_mm_cmpeq_epi8(squares, whitePawn), pair);
        black |= PairBits(_mm_cmpeq_epi8(squares, blackPawn), pair);
    }
}

#else
// Sets of squares hold one bit per square, bit rank * 8 + file. Each rank's eight bytes are
// read as one word, lowest square in the lowest byte; per byte a carry-free addition marks the
// squares asked for in its bit 3, and one multiply gathers a rank's eight marks into a byte.
inline std::uint64_t RankWord(int rank) {
    std::uint64_t row;
    std::memcpy(&row, &Board[rank * 16], sizeof row);
    return row;
}
inline std::uint64_t GatherMarks(std::uint64_t marks, int rank) {
    constexpr std::uint64_t gather = 0x0102040810204080ull;
    return ((marks >> 3) * gather >> 56) << (rank * 8);
}
constexpr std::uint64_t Ones = 0x0101010101010101ull;
// Bit 3 of each byte of `word` where the byte equals `value` (bytes below 0x80 | 0x7F alike).
inline std::uint64_t EqualMarks(std::uint64_t word, std::uint8_t value) {
    const std::uint64_t diff = word ^ (Ones * value); // 0 exactly where equal
    // A byte is nonzero when its low seven bits or its top bit are: fold both into bit 3.
    const std::uint64_t low = (diff & (Ones * 0x7F)) + Ones * 0x7F; // top bit set when low bits != 0
    const std::uint64_t nonzero = (low | diff) & (Ones * 0x80);
    return (~nonzero & (Ones * 0x80)) >> 4;
}

// The rooks, bishops and knights (the types Rook..Knight) and every occupied square.
inline std::uint64_t PiecesAndOccupancy(std::uint64_t& occupied) {
    std::uint64_t pieces = 0, all = 0;
    for (int rank = 0; rank < 8; ++rank) {
        const std::uint64_t type = RankWord(rank) & (Ones * 7);
        // type + 8 - Rook reaches 8 exactly when type >= Rook; type + 7 - Knight stays below 8
        // exactly when type <= Knight; type + 7 reaches 8 for every piece.
        const std::uint64_t marks = (type + Ones * (8 - Rook)) & ~(type + Ones * (7 - Knight)) & (Ones * 8);
        pieces |= GatherMarks(marks, rank);
        all |= GatherMarks((type + Ones * 7) & (Ones * 8), rank);
    }
    occupied = all;
    return pieces;
}

// The white and the black pawns.
inline void PawnSquares(std::uint64_t& white, std::uint64_t& black) {
    white = black = 0;
    for (int rank = 0; rank < 8; ++rank) {
        const std::uint64_t row = RankWord(rank);
        white |= GatherMarks(EqualMarks(row, WhitePawn), rank);
        black |= GatherMarks(EqualMarks(row, BlackPawn), rank);
    }
}
#endif

// The 0x88 square of bit i of a set of squares.
inline Square SquareOfBit(int i) { return Square(i + (i & 0x38)); }

// What the board scan collects about the pawns on a pawn-cache miss.
struct PawnScan {
    std::int32_t score;         // piece-square values so far, then the whole structure
    std::uint8_t count[2];      // white, black
    std::uint8_t onFile[2][8];  // pawns per colour and file
    std::uint8_t whiteFront[8]; // highest rank of a white pawn on the file, 0 for none
    std::uint8_t whiteRear[8];  // lowest rank of a white pawn, 7 for none
    std::uint8_t blackFront[8]; // lowest rank of a black pawn (its most advanced), 7 for none
    std::uint8_t blackRear[8];  // highest rank of a black pawn, 0 for none
};

// clang-format off
constexpr PawnScan EmptyPawnScan = {
    0, {0, 0}, {{0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0}},
    {0, 0, 0, 0, 0, 0, 0, 0}, {7, 7, 7, 7, 7, 7, 7, 7},
    {7, 7, 7, 7, 7, 7, 7, 7}, {0, 0, 0, 0, 0, 0, 0, 0},
};
// clang-format on

inline void AddWhitePawn(PawnScan& pawns, Square sq) {
    const std::uint8_t file = FileOf[sq], rank = RankOf[sq];
    ++pawns.count[0];
    ++pawns.onFile[0][file];
    pawns.score += PawnTable[0][sq];
    if (rank > pawns.whiteFront[file]) pawns.whiteFront[file] = rank;
    if (rank < pawns.whiteRear[file]) pawns.whiteRear[file] = rank;
}

inline void AddBlackPawn(PawnScan& pawns, Square sq) {
    const std::uint8_t file = FileOf[sq], rank = RankOf[sq];
    ++pawns.count[1];
    ++pawns.onFile[1][file];
    pawns.score -= PawnTable[1][sq];
    if (rank < pawns.blackFront[file]) pawns.blackFront[file] = rank;
    if (rank > pawns.blackRear[file]) pawns.blackRear[file] = rank;
}

// Doubled, isolated and passed pawns, file by file, added to pawns.score.
inline void FinishPawnStructure(PawnScan& pawns) {
    std::int32_t score = pawns.score;
    const auto& white = pawns.onFile[0];
    const auto& black = pawns.onFile[1];
    for (int i = 0; i < 8; ++i) {
        // Every pawn of a doubled file pays.
        if (white[i] > 1) score -= white[i] * DoubledPawnPenalty[i];
        if (black[i] > 1) score += black[i] * DoubledPawnPenalty[i];

        // Charged per file and colour, whether or not the file itself holds a pawn.
        const bool whiteNeighbour = (i > 0 && white[i - 1]) || (i < 7 && white[i + 1]);
        const bool blackNeighbour = (i > 0 && black[i - 1]) || (i < 7 && black[i + 1]);
        if (!whiteNeighbour) score -= IsolatedPawnPenalty[i];
        if (!blackNeighbour) score += IsolatedPawnPenalty[i];

        // Only the most advanced pawn of a file can be passed. A file without white pawns has
        // front 0 and never qualifies; one without black pawns has front 7 and never does.
        const int a = pawns.whiteFront[i];
        if (a > pawns.blackRear[i] && (i == 0 || a >= pawns.blackRear[i - 1]) &&
            (i == 7 || a >= pawns.blackRear[i + 1]))
            score += PassedPawnBonus[a];
        const int c = pawns.blackFront[i];
        if (c < pawns.whiteRear[i] && (i == 0 || c <= pawns.whiteRear[i - 1]) &&
            (i == 7 || c <= pawns.whiteRear[i + 1]))
            score -= PassedPawnBonus[7 - c];
    }
    pawns.score = score;
}

// Everything but the lazy exit. Kept out of line, so that a lazy exit saves and restores none
// of the registers the full evaluation needs.
[[gnu::noinline]] std::int32_t EvaluateInFull(const PlyState& st) {
    const std::int32_t whiteMaterial = st.whiteMaterial;
    const std::int32_t blackMaterial = st.blackMaterial;
    const std::int32_t balance = whiteMaterial - blackMaterial;

    const Square whiteKing = st.whiteKingSq, blackKing = st.blackKingSq;
    const Square whiteQueen = st.whiteQueenSq, blackQueen = st.blackQueenSq;
    // A side's king safety and its attacking bonuses count while the opponent keeps a queen
    // and more.
    const bool whiteMiddlegame = blackQueen != NoSquare && blackMaterial > MiddlegameMaterial;
    const bool blackMiddlegame = whiteQueen != NoSquare && whiteMaterial > MiddlegameMaterial;

    std::int32_t score = 0;

    // A bare king: the attacking king must come close to help.
    if (blackMaterial == 0) score -= BareKingDistanceWeight * Distance[whiteKing][blackKing];
    if (whiteMaterial == 0) score += BareKingDistanceWeight * Distance[whiteKing][blackKing];

    score += KingSafety<0>(whiteKing, whiteMiddlegame);
    score -= KingSafety<1>(blackKing, blackMiddlegame);

    // Only the followed queen of each side is placed; any further queen is material alone.
    int whiteQueens = 0, blackQueens = 0;
    if (whiteQueen != NoSquare) {
        whiteQueens = 1;
        score -= QueenDistanceWeight * Distance[whiteQueen][blackKing];
        score += QueenTable[0][whiteQueen];
        if (whiteMiddlegame && FileOf[whiteQueen] == FileOf[blackKing]) score += QueenOnKingFileBonus;
    }
    if (blackQueen != NoSquare) {
        blackQueens = 1;
        score += QueenDistanceWeight * Distance[blackQueen][whiteKing];
        score -= QueenTable[1][blackQueen];
        if (blackMiddlegame && FileOf[blackQueen] == FileOf[whiteKing]) score -= QueenOnKingFileBonus;
    }

    const std::uint32_t pawnKey = st.pawnKey;
    PawnHashEntry& pawnEntry = PawnHashTable[PawnSlot(pawnKey)];

    const std::uint8_t whiteKingFile = FileOf[whiteKing], blackKingFile = FileOf[blackKing];
    const std::uint8_t whiteKingRank = RankOf[whiteKing], blackKingRank = RankOf[blackKing];
    int whiteKnights = 0, whiteBishops = 0, whiteRooks = 0;
    int blackKnights = 0, blackBishops = 0, blackRooks = 0;
    Square whiteLastBishop = NoSquare, blackLastBishop = NoSquare;

    // Rooks, bishops and knights in increasing square order, one bit per square: empty
    // squares, kings, queens and pawns cost nothing here.
    std::uint64_t occupied;
    for (std::uint64_t pieces = PiecesAndOccupancy(occupied); pieces; pieces &= pieces - 1) {
        const int bit = std::countr_zero(pieces);
        const Square sq = SquareOfBit(bit);
        const Piece piece = Board[sq];
        switch (piece) {
        case WhiteRook:
            ++whiteRooks;
            score += RookTable[0][sq];
            if (whiteMiddlegame) {
                if (FileOf[sq] == blackKingFile) score += RookOnKingFileBonus;
                if (blackQueen != NoSquare && FileOf[blackQueen] == FileOf[sq]) score += RookOnQueenFileBonus;
                if (RankOf[sq] == 6 && blackKingRank == 7) score += RookOnSeventhBonus;
                if (RankOf[sq] == 5 && blackKingRank >= 6) score += RookOnSixthBonus;
            }
            score += RookFileMobilityWeight * FileMobility(occupied, bit) +
                     RookRankMobilityWeight * RankMobility(occupied, bit);
            break;
        case BlackRook:
            ++blackRooks;
            score -= RookTable[1][sq];
            if (blackMiddlegame) {
                if (FileOf[sq] == whiteKingFile) score -= RookOnKingFileBonus;
                if (whiteQueen != NoSquare && FileOf[whiteQueen] == FileOf[sq]) score -= RookOnQueenFileBonus;
                if (RankOf[sq] == 1 && whiteKingRank == 0) score -= RookOnSeventhBonus;
                if (RankOf[sq] == 2 && whiteKingRank <= 1) score -= RookOnSixthBonus;
            }
            score -= RookFileMobilityWeight * FileMobility(occupied, bit) +
                     RookRankMobilityWeight * RankMobility(occupied, bit);
            break;
        case WhiteBishop:
            if (whiteBishops++) score += BishopPairBonus;
            score += BishopTable[0][sq];
            score += BishopMobilityWeight * DiagonalMobility(occupied, bit);
            whiteLastBishop = sq;
            break;
        case BlackBishop:
            if (blackBishops++) score -= BishopPairBonus;
            score -= BishopTable[1][sq];
            score -= BishopMobilityWeight * DiagonalMobility(occupied, bit);
            blackLastBishop = sq;
            break;
        case WhiteKnight:
            ++whiteKnights;
            score += KnightTable[0][sq];
            break;
        default: // black knight
            ++blackKnights;
            score -= KnightTable[1][sq];
            break;
        }
    }

    // The pawn structure comes from the cache, or from a pass over the pawns that fills it.
    std::int32_t pawnScore;
    int whitePawns, blackPawns;
    if (pawnEntry.key != pawnKey) {
        PawnScan pawns = EmptyPawnScan;
        std::uint64_t whiteSquares, blackSquares;
        PawnSquares(whiteSquares, blackSquares);
        for (std::uint64_t bits = whiteSquares; bits; bits &= bits - 1)
            AddWhitePawn(pawns, SquareOfBit(std::countr_zero(bits)));
        for (std::uint64_t bits = blackSquares; bits; bits &= bits - 1)
            AddBlackPawn(pawns, SquareOfBit(std::countr_zero(bits)));
        FinishPawnStructure(pawns);
        pawnEntry.key = pawnKey;
        pawnEntry.pawnCounts = std::uint8_t(pawns.count[1] << 4 | pawns.count[0]);
        pawnEntry.score = pawns.score;
        pawnScore = pawns.score;
        whitePawns = pawns.count[0];
        blackPawns = pawns.count[1];
    } else {
        pawnScore = pawnEntry.score;
        whitePawns = pawnEntry.pawnCounts & 15;
        blackPawns = pawnEntry.pawnCounts >> 4;
    }
    score += pawnScore + balance;

    // Endgame knowledge: every test reads the piece counts, never the score, and each needs a
    // side that is down to one piece or pawn at most.
    const int whiteTotal = whitePawns + whiteKnights + whiteBishops + whiteRooks + whiteQueens;
    const int blackTotal = blackPawns + blackKnights + blackBishops + blackRooks + blackQueens;
    if (whiteTotal <= 1 || blackTotal <= 1) {
        if (whiteTotal == 0) {
            const bool heavy = blackQueens || blackRooks;
            const bool bishopKnight = blackBishops && blackKnights;
            if (heavy || blackBishops > 1 || bishopKnight) score -= BareKingWinBonus;
            if (heavy) score -= DarkCornerTable[whiteKing];
            if (blackBishops > 1) score -= DarkCornerTable[whiteKing];
            if (bishopKnight)
                score -=
                    BishopKnightCornerWeight * (SquareColour[blackLastBishop] ? DarkCornerTable[whiteKing]
                                                                              : LightCornerTable[whiteKing]);
            if ((blackTotal == 1 && (blackKnights || blackBishops)) || (blackTotal == 2 && blackKnights > 1))
                score = 0;
        }
        if (blackTotal == 0) {
            const bool heavy = whiteQueens || whiteRooks;
            const bool bishopKnight = whiteBishops && whiteKnights;
            if (heavy || whiteBishops > 1 || bishopKnight) score += BareKingWinBonus;
            if (heavy) score += LightCornerTable[blackKing];
            if (whiteBishops > 1) score += LightCornerTable[blackKing];
            if (bishopKnight)
                score +=
                    BishopKnightCornerWeight * (SquareColour[whiteLastBishop] ? DarkCornerTable[blackKing]
                                                                              : LightCornerTable[blackKing]);
            if ((whiteTotal == 1 && (whiteKnights || whiteBishops)) || (whiteTotal == 2 && whiteKnights > 1))
                score = 0;
        }
        if (whiteTotal == 1 && blackTotal == 1) {
            const bool whiteMinor = whiteKnights || whiteBishops;
            const bool blackMinor = blackKnights || blackBishops;
            if (whiteMinor && blackMinor)
                score = 0;
            else if (whiteRooks && blackRooks)
                score = 0;
            else if ((whiteRooks && blackMinor) || (blackRooks && whiteMinor))
                score /= DrawishScaleDivisor;
        }
        if (((whiteTotal == 2 && blackTotal == 1) || (whiteTotal == 1 && blackTotal == 2)) &&
            !(whiteQueens | blackQueens | whiteRooks | blackRooks | whitePawns | blackPawns))
            score /= DrawishScaleDivisor;
    }

    return st.side == 0 ? score : -score;
}

} // namespace

std::int32_t Evaluate(std::uint8_t ply, std::int32_t alpha, std::int32_t beta) {
    const PlyState& st = PlyStack[ply];
    const std::int32_t whiteMaterial = st.whiteMaterial;
    const std::int32_t blackMaterial = st.blackMaterial;

    // Lazy exit: in a null window that the material balance misses by a wide margin, the
    // positional terms cannot bring the score back; the balance alone answers.
    if (std::int64_t(beta) - alpha == 1 && whiteMaterial > LazyMinMaterial &&
        blackMaterial > LazyMinMaterial) {
        const std::int32_t balance = whiteMaterial - blackMaterial;
        const std::int32_t own = st.side == 0 ? balance : -balance;
        if (own + LazyMargin < alpha || own - LazyMargin > beta) return own;
    }
    return EvaluateInFull(st);
}

std::string EvalCommandText(std::uint8_t ply) {
    const PlyState& st = PlyStack[ply];
    // A window no score reaches, so the lazy exit stays out of the way.
    const std::int32_t own = Evaluate(ply, -ScoreInfinity, ScoreInfinity);
    const std::int32_t white = st.side == 0 ? own : -own;
    const std::int32_t material = st.whiteMaterial - st.blackMaterial;
    // Evaluate has just found or filled the pawn entry of this position.
    const std::int32_t pawns = PawnHashTable[PawnSlot(st.pawnKey)].score;
    return "info string eval " + std::to_string(own) + " (white view: material " + std::to_string(material) +
           " pawns " + std::to_string(pawns) + " rest " + std::to_string(white - material - pawns) + ")";
}

} // namespace kestrelon
