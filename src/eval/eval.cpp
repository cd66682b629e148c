#include "eval/eval.h"

#include <array>
#include <bit>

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

// Sets of squares hold one bit per square, bit rank * 8 + file.
constexpr std::uint64_t FileASquares = 0x0101010101010101ull, FileHSquares = FileASquares << 7;
constexpr std::uint64_t FileSquares(int file) { return FileASquares << file; }
constexpr std::uint64_t RankSquares(int rank) { return std::uint64_t(0xFF) << (rank * 8); }

// The 0x88 square of bit i of a set of squares.
inline Square SquareOfBit(int i) { return Square(i + (i & 0x38)); }

// A piece-square table read by set bit (rank * 8 + file) rather than by 0x88 square, for the
// loops over sets; built from the table itself.
constexpr std::array<std::array<std::int8_t, 64>, 2> BySetBit(const std::array<SquareTable, 2>& table) {
    std::array<std::array<std::int8_t, 64>, 2> bits{};
    for (int colour = 0; colour < 2; ++colour)
        for (int i = 0; i < 64; ++i)
            bits[std::size_t(colour)][std::size_t(i)] =
                table[std::size_t(colour)][std::size_t(i + (i & 0x38))];
    return bits;
}
constexpr auto RookBitTable = BySetBit(RookTable);
constexpr auto BishopBitTable = BySetBit(BishopTable);
constexpr auto KnightBitTable = BySetBit(KnightTable);
constexpr auto PawnBitTable = BySetBit(PawnTable);

// The number of squares of a set; the sets counted here hold a few squares at most.
inline int CountSquares(std::uint64_t set) {
    int count = 0;
    for (; set; set &= set - 1) ++count;
    return count;
}

// Every square of the set together with the squares below it (rank 1 side), or above it.
constexpr std::uint64_t FillDown(std::uint64_t set) {
    set |= set >> 8;
    set |= set >> 16;
    return set | set >> 32;
}
constexpr std::uint64_t FillUp(std::uint64_t set) {
    set |= set << 8;
    set |= set << 16;
    return set | set << 32;
}
// The set with its neighbour files on either side.
constexpr std::uint64_t WithNeighbourFiles(std::uint64_t set) {
    return set | (set << 1 & ~FileASquares) | (set >> 1 & ~FileHSquares);
}

// The squares a king shelter looks at in front of a king on each rank: for white the ranks
// above the king's up to the seventh, for black the ranks below it down to the second, so that
// the far edge never counts and a king on its far edge has nothing in front of it.
struct ShelterSpans {
    std::uint64_t ahead[2][8];
};
constexpr ShelterSpans Shelter = [] {
    ShelterSpans spans{};
    for (int rank = 0; rank < 8; ++rank) {
        for (int r = rank + 1; r <= 6; ++r) spans.ahead[0][rank] |= RankSquares(r);
        for (int r = rank - 1; r >= 1; --r) spans.ahead[1][rank] |= RankSquares(r);
    }
    return spans;
}();

// The ranks of the pawns of one file of a set as a byte, bit r for rank r.
inline unsigned FileByte(std::uint64_t set, unsigned file) {
    constexpr std::uint64_t gather = 0x0102040810204080ull;
    return unsigned(((set >> file) & FileASquares) * gather >> 56);
}

// The shelter charge of one king file by the own pawns in front of the king on it (see
// ShelterSpans) as a FileByte: the first of them decides it, by its rank counted from the king's
// side; a file without one counts as open. [0] white, [1] black.
constexpr std::array<std::array<std::uint8_t, 256>, 2> ShelterFileCharge = [] {
    std::array<std::array<std::uint8_t, 256>, 2> table{};
    for (unsigned ranks = 0; ranks < 256; ++ranks) {
        table[0][ranks] = ranks ? KingShieldPenalty[std::countr_zero(ranks)] : OpenShelterFilePenalty;
        table[1][ranks] =
            ranks ? KingShieldPenalty[std::countl_zero(std::uint8_t(ranks))] : OpenShelterFilePenalty;
    }
    return table;
}();

// King placement and safety for the king of `Colour` on k, in that side's favour; `pawns` are
// that side's pawns.
template <int Colour> inline std::int32_t KingSafety(Square k, bool middlegame, std::uint64_t pawns) {
    if (!middlegame) return KingEndgameTable[Colour][k];
    constexpr Square flip = Colour ? 0x70 : 0x00;
    constexpr Piece pawn = Colour ? BlackPawn : WhitePawn;
    constexpr Piece rook = Colour ? BlackRook : WhiteRook;
    auto has = [](Square whiteSq, Piece piece) { return Board[whiteSq ^ flip] == piece; };

    std::int32_t score = KingMiddlegameTable[Colour][k];
    const Square kw = Square(k ^ flip);
    bool intact = false;
    // A castled shelter and a shut-in rook need the king on its first rank, off the d and e files.
    constexpr unsigned cornerFiles = 0xE7; // a b c f g h
    if (kw <= H1 && (cornerFiles >> kw & 1)) {
        intact = ((kw == A1 || kw == B1) && has(B2, pawn) && (has(A2, pawn) || has(A3, pawn))) ||
                 ((kw == G1 || kw == H1) && has(G2, pawn) && (has(H2, pawn) || has(H3, pawn)));
        if ((kw == F1 && (has(G1, rook) || has(H1, rook))) || (kw == G1 && has(H1, rook)))
            score -= ShutInRookPenalty;
        if ((kw == C1 && (has(B1, rook) || has(A1, rook))) || (kw == B1 && has(A1, rook)))
            score -= ShutInRookPenalty;
    }
    if (!intact) {
        const std::uint64_t ahead = pawns & Shelter.ahead[Colour][k >> 4];
        const unsigned file = k & 7;
        const auto& charge = ShelterFileCharge[Colour];
        score -= charge[FileByte(ahead, file)];
        if (file > 0) score -= charge[FileByte(ahead, file - 1)];
        if (file < 7) score -= charge[FileByte(ahead, file + 1)];
    }
    return score;
}

// The sets the evaluation walks: every occupied square, and per colour (0 white) the rooks,
// bishops, knights and pawns, as the board keeps them (PieceBits, one bit per square,
// rank * 8 + file).
struct PieceSets {
    std::uint64_t occupied;
    std::uint64_t rooks[2], bishops[2], knights[2], pawns[2];
};

inline PieceSets ReadPieceSets() {
    return {PieceBits[0][0] | PieceBits[1][0],
            {PieceBits[0][Rook], PieceBits[1][Rook]},
            {PieceBits[0][Bishop], PieceBits[1][Bishop]},
            {PieceBits[0][Knight], PieceBits[1][Knight]},
            {PieceBits[0][Pawn], PieceBits[1][Pawn]}};
}

// Rooks of `Colour`, in that side's favour: table and mobility per rook; while the side is in
// middlegame mode (so the enemy queen is on the board), the bonuses for the enemy king's file,
// the enemy queen's file, and the seventh and sixth ranks against a king on the eighth.
template <int Colour>
inline std::int32_t RookTerms(std::uint64_t rooks, std::uint64_t occupied, bool middlegame, Square enemyKing,
                              Square enemyQueen) {
    std::int32_t score = 0;
    for (std::uint64_t bits = rooks; bits; bits &= bits - 1) {
        const int i = std::countr_zero(bits);
        score += RookBitTable[Colour][i] + RookFileMobilityWeight * FileMobility(occupied, i) +
                 RookRankMobilityWeight * RankMobility(occupied, i);
    }
    if (middlegame) {
        // Ranks as the rook's side counts them.
        auto ownRank = [](int rank) { return Colour == 0 ? rank : 7 - rank; };
        const int kingRank = ownRank(RankOf[enemyKing]);
        score += RookOnKingFileBonus * CountSquares(rooks & FileSquares(FileOf[enemyKing]));
        score += RookOnQueenFileBonus * CountSquares(rooks & FileSquares(FileOf[enemyQueen]));
        if (kingRank == 7) score += RookOnSeventhBonus * CountSquares(rooks & RankSquares(ownRank(6)));
        if (kingRank >= 6) score += RookOnSixthBonus * CountSquares(rooks & RankSquares(ownRank(5)));
    }
    return score;
}

// Bishops of `Colour`, in that side's favour: table and mobility per bishop, and the pair bonus
// for every bishop after the first.
template <int Colour> inline std::int32_t BishopTerms(std::uint64_t bishops, std::uint64_t occupied) {
    if (!bishops) return 0;
    // Every bishop earns the pair bonus, and the first gives it back.
    std::int32_t score = -BishopPairBonus;
    for (std::uint64_t bits = bishops; bits; bits &= bits - 1) {
        const int i = std::countr_zero(bits);
        score += BishopBitTable[Colour][i] + BishopMobilityWeight * DiagonalMobility(occupied, i) +
                 BishopPairBonus;
    }
    return score;
}

template <int Colour> inline std::int32_t KnightTerms(std::uint64_t knights) {
    std::int32_t score = 0;
    for (std::uint64_t bits = knights; bits; bits &= bits - 1)
        score += KnightBitTable[Colour][std::countr_zero(bits)];
    return score;
}

// The sum of IsolatedPawnPenalty over the files of a byte (bit f for file f).
constexpr std::array<std::int16_t, 256> IsolatedFilesPenalty = [] {
    std::array<std::int16_t, 256> table{};
    for (int files = 0; files < 256; ++files)
        for (int f = 0; f < 8; ++f)
            if (files >> f & 1)
                table[std::size_t(files)] = std::int16_t(table[std::size_t(files)] + IsolatedPawnPenalty[f]);
    return table;
}();

// The pawn structure from white's point of view, with the pawn counts.
struct PawnStructure {
    std::int32_t score;
    int count[2];
};

// Piece-square values, doubled, isolated and passed pawns of both sides.
inline PawnStructure ScorePawns(std::uint64_t white, std::uint64_t black) {
    PawnStructure pawns = {0, {0, 0}};
    for (std::uint64_t bits = white; bits; bits &= bits - 1) {
        ++pawns.count[0];
        pawns.score += PawnBitTable[0][std::countr_zero(bits)];
    }
    for (std::uint64_t bits = black; bits; bits &= bits - 1) {
        ++pawns.count[1];
        pawns.score -= PawnBitTable[1][std::countr_zero(bits)];
    }

    // Every pawn of a file holding two or more pays.
    for (std::uint64_t bits = white & (FillUp(white << 8) | FillDown(white >> 8)); bits; bits &= bits - 1)
        pawns.score -= DoubledPawnPenalty[std::countr_zero(bits) & 7];
    for (std::uint64_t bits = black & (FillUp(black << 8) | FillDown(black >> 8)); bits; bits &= bits - 1)
        pawns.score += DoubledPawnPenalty[std::countr_zero(bits) & 7];

    // Charged per file and colour when neither neighbour file holds a pawn of that colour,
    // whether or not the file itself does.
    const unsigned whiteFiles = unsigned(FillDown(white) & 0xFF),
                   blackFiles = unsigned(FillDown(black) & 0xFF);
    pawns.score -= IsolatedFilesPenalty[~(whiteFiles << 1 | whiteFiles >> 1) & 0xFF];
    pawns.score += IsolatedFilesPenalty[~(blackFiles << 1 | blackFiles >> 1) & 0xFF];

    // The most advanced pawn of a file is passed when no enemy pawn stands ahead of it on its
    // file or a neighbour file, that is when it is outside the enemy pawns' spans: the squares
    // behind each enemy pawn (as the enemy moves) on its file and the neighbour files.
    const std::uint64_t whiteFront = white & ~FillDown(white >> 8), blackFront = black & ~FillUp(black << 8);
    const std::uint64_t whiteSpan = WithNeighbourFiles(FillUp(white << 8));
    const std::uint64_t blackSpan = WithNeighbourFiles(FillDown(black >> 8));
    for (std::uint64_t bits = whiteFront & ~blackSpan; bits; bits &= bits - 1)
        pawns.score += PassedPawnBonus[std::countr_zero(bits) >> 3];
    for (std::uint64_t bits = blackFront & ~whiteSpan; bits; bits &= bits - 1)
        pawns.score -= PassedPawnBonus[7 - (std::countr_zero(bits) >> 3)];
    return pawns;
}

// What the endgame knowledge reads of one side.
struct Army {
    int pawns, knights, bishops, rooks, queens; // only the followed queen counts
    Square lastBishop;                          // the bishop on the highest square, or NoSquare
    int Total() const { return pawns + knights + bishops + rooks + queens; }
};

inline Army ArmyOf(std::uint64_t rooks, std::uint64_t bishops, std::uint64_t knights, int pawns,
                   Square queen) {
    return {pawns,
            CountSquares(knights),
            CountSquares(bishops),
            CountSquares(rooks),
            queen != NoSquare,
            bishops ? SquareOfBit(63 - std::countl_zero(bishops)) : NoSquare};
}

// Endgame knowledge, applied to the white-view score where it can change it (a side is down to
// one piece or pawn at most, see EvaluateInFull): mating material against a bare king, material
// that cannot win, drawish endings. Every test reads the piece counts, never the score.
[[gnu::noinline, gnu::cold]] std::int32_t ApplyEndgameKnowledge(std::int32_t score, const Army& white,
                                                                const Army& black, Square whiteKing,
                                                                Square blackKing) {
    const int whiteTotal = white.Total(), blackTotal = black.Total();
    if (whiteTotal == 0) {
        const bool heavy = black.queens || black.rooks;
        const bool bishopKnight = black.bishops && black.knights;
        if (heavy || black.bishops > 1 || bishopKnight) score -= BareKingWinBonus;
        if (heavy) score -= DarkCornerTable[whiteKing];
        if (black.bishops > 1) score -= DarkCornerTable[whiteKing];
        if (bishopKnight)
            score -=
                BishopKnightCornerWeight *
                (SquareColour[black.lastBishop] ? DarkCornerTable[whiteKing] : LightCornerTable[whiteKing]);
        if ((blackTotal == 1 && (black.knights || black.bishops)) || (blackTotal == 2 && black.knights > 1))
            score = 0;
    }
    if (blackTotal == 0) {
        const bool heavy = white.queens || white.rooks;
        const bool bishopKnight = white.bishops && white.knights;
        if (heavy || white.bishops > 1 || bishopKnight) score += BareKingWinBonus;
        if (heavy) score += LightCornerTable[blackKing];
        if (white.bishops > 1) score += LightCornerTable[blackKing];
        if (bishopKnight)
            score +=
                BishopKnightCornerWeight *
                (SquareColour[white.lastBishop] ? DarkCornerTable[blackKing] : LightCornerTable[blackKing]);
        if ((whiteTotal == 1 && (white.knights || white.bishops)) || (whiteTotal == 2 && white.knights > 1))
            score = 0;
    }
    if (whiteTotal == 1 && blackTotal == 1) {
        const bool whiteMinor = white.knights || white.bishops;
        const bool blackMinor = black.knights || black.bishops;
        if (whiteMinor && blackMinor)
            score = 0;
        else if (white.rooks && black.rooks)
            score = 0;
        else if ((white.rooks && blackMinor) || (black.rooks && whiteMinor))
            score /= DrawishScaleDivisor;
    }
    if (((whiteTotal == 2 && blackTotal == 1) || (whiteTotal == 1 && blackTotal == 2)) &&
        !(white.queens | black.queens | white.rooks | black.rooks | white.pawns | black.pawns))
        score /= DrawishScaleDivisor;
    return score;
}

} // namespace

std::int32_t EvaluateInFull(const PlyState& st) {
    const std::int32_t whiteMaterial = st.whiteMaterial;
    const std::int32_t blackMaterial = st.blackMaterial;

    const Square whiteKing = st.whiteKingSq, blackKing = st.blackKingSq;
    const Square whiteQueen = st.whiteQueenSq, blackQueen = st.blackQueenSq;
    // A side's king safety and its attacking bonuses count while the opponent keeps a queen
    // and more.
    const bool whiteMiddlegame = blackQueen != NoSquare && blackMaterial > MiddlegameMaterial;
    const bool blackMiddlegame = whiteQueen != NoSquare && whiteMaterial > MiddlegameMaterial;

    const PieceSets sets = ReadPieceSets();
    std::int32_t score = whiteMaterial - blackMaterial;

    // A bare king: the attacking king must come close to help.
    if (blackMaterial == 0) score -= BareKingDistanceWeight * Distance[whiteKing][blackKing];
    if (whiteMaterial == 0) score += BareKingDistanceWeight * Distance[whiteKing][blackKing];

    score += KingSafety<0>(whiteKing, whiteMiddlegame, sets.pawns[0]);
    score -= KingSafety<1>(blackKing, blackMiddlegame, sets.pawns[1]);

    // Only the followed queen of each side is placed; any further queen is material alone.
    if (whiteQueen != NoSquare) {
        score -= QueenDistanceWeight * Distance[whiteQueen][blackKing];
        score += QueenTable[0][whiteQueen];
        if (whiteMiddlegame && FileOf[whiteQueen] == FileOf[blackKing]) score += QueenOnKingFileBonus;
    }
    if (blackQueen != NoSquare) {
        score += QueenDistanceWeight * Distance[blackQueen][whiteKing];
        score -= QueenTable[1][blackQueen];
        if (blackMiddlegame && FileOf[blackQueen] == FileOf[whiteKing]) score -= QueenOnKingFileBonus;
    }

    score += RookTerms<0>(sets.rooks[0], sets.occupied, whiteMiddlegame, blackKing, blackQueen);
    score -= RookTerms<1>(sets.rooks[1], sets.occupied, blackMiddlegame, whiteKing, whiteQueen);
    score += BishopTerms<0>(sets.bishops[0], sets.occupied);
    score -= BishopTerms<1>(sets.bishops[1], sets.occupied);
    score += KnightTerms<0>(sets.knights[0]);
    score -= KnightTerms<1>(sets.knights[1]);

    // The pawn structure comes from the cache, or from the pawn sets, filling the cache.
    const std::uint32_t pawnKey = st.pawnKey;
    PawnHashEntry& pawnEntry = PawnHashTable[PawnSlot(pawnKey)];
    if (pawnEntry.key != pawnKey) {
        const PawnStructure pawns = ScorePawns(sets.pawns[0], sets.pawns[1]);
        pawnEntry.key = pawnKey;
        pawnEntry.pawnCounts = std::uint8_t(pawns.count[1] << 4 | pawns.count[0]);
        pawnEntry.score = pawns.score;
    }
    score += pawnEntry.score;
    // Endgame knowledge changes the score only against a bare king with a piece or queen to
    // mate it, or when both sides together are down to three pieces at most and no pawn or queen:
    // neither can happen while both sides keep two pieces or more, or a pawn each. It counts the
    // pawns the entry holds.
    const std::uint64_t whitePieces = sets.rooks[0] | sets.bishops[0] | sets.knights[0];
    const std::uint64_t blackPieces = sets.rooks[1] | sets.bishops[1] | sets.knights[1];
    const int whitePawns = pawnEntry.pawnCounts & 15, blackPawns = pawnEntry.pawnCounts >> 4;
    if (!(whitePawns && blackPawns) &&
        (!(whitePieces & (whitePieces - 1)) || !(blackPieces & (blackPieces - 1)))) {
        const bool whiteQueens = whiteQueen != NoSquare, blackQueens = blackQueen != NoSquare;
        const bool whiteBare = !whitePawns && !whiteQueens && !whitePieces;
        const bool blackBare = !blackPawns && !blackQueens && !blackPieces;
        if ((whiteBare && (blackPieces || blackQueens)) || (blackBare && (whitePieces || whiteQueens)) ||
            (!(whitePawns | blackPawns | whiteQueens | blackQueens) &&
             CountSquares(whitePieces | blackPieces) <= 3))
            score = ApplyEndgameKnowledge(
                score, ArmyOf(sets.rooks[0], sets.bishops[0], sets.knights[0], whitePawns, whiteQueen),
                ArmyOf(sets.rooks[1], sets.bishops[1], sets.knights[1], blackPawns, blackQueen), whiteKing,
                blackKing);
    }

    return st.side == 0 ? score : -score;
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
