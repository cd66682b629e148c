// Evaluate held to a reference written square by square from the evaluation's rules: rays
// walked one square at a time for mobility, files walked for the king shelter and for the pawn
// structure, pieces counted from the board. It runs over the positions of random games and over
// random placements with little material, where the endgame rules apply, each evaluated with
// the pawn cache missed and hit, with a full window and with null windows on both sides of the
// lazy exit's margin. Counts show that every rule really took part.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>

#include "base/util.h"
#include "board/board.h"
#include "board/board_check.h"
#include "board/fen.h"
#include "eval/eval.h"
#include "eval/param.h"
#include "hash/hash.h"

using namespace kestrelon;

namespace {

int FileOfSquare(int sq) { return sq & 7; }
int RankOfSquare(int sq) { return sq >> 4; }
int At(int file, int rank) { return rank * 16 + file; }
bool Inside(int file, int rank) { return file >= 0 && file < 8 && rank >= 0 && rank < 8; }

// How often each rule changed a score, over all positions checked.
struct RuleCounts {
    int positions = 0;
    int middlegameKings = 0, shelterWalks = 0, intactShelters = 0, shutInRooks = 0;
    int rookFileBonuses = 0, rookRankBonuses = 0, queenFileBonuses = 0;
    int bishopPairs = 0, doubled = 0, passed = 0;
    int bareKingWins = 0, bishopKnightMates = 0, drawnByMaterial = 0, drawishScaled = 0;
    int lazyExits = 0;
};

// Empty squares from (file, rank) stepping by (df, dr) up to the first piece or the edge.
int RayLength(int file, int rank, int df, int dr) {
    int count = 0;
    for (int f = file + df, r = rank + dr; Inside(f, r) && !Board[At(f, r)]; f += df, r += dr) ++count;
    return count;
}

// The shelter charge of the king's file `file` for the king of `colour` on rank `kingRank`:
// the rank of the first own pawn ahead, counted from the king's side, on ranks 2..7 of that
// side; an open file when there is none.
std::int32_t ShelterFile(int colour, int file, int kingRank) {
    const Piece pawn = colour == 0 ? WhitePawn : BlackPawn;
    for (int step = 1;; ++step) {
        const int rank = colour == 0 ? kingRank + step : kingRank - step;
        const int ownRank = colour == 0 ? rank : 7 - rank; // counted from the king's side
        if (ownRank > 6) return OpenShelterFilePenalty;
        if (Board[At(file, rank)] == pawn) return KingShieldPenalty[ownRank];
    }
}

// King placement and safety of `colour`, in that side's favour.
std::int32_t ReferenceKing(int colour, bool middlegame, RuleCounts& counts) {
    const PlyState& st = PlyStack[0];
    const int k = colour == 0 ? st.whiteKingSq : st.blackKingSq;
    if (!middlegame) return KingEndgameTable[std::size_t(colour)][std::size_t(k)];
    ++counts.middlegameKings;
    const Piece pawn = colour == 0 ? WhitePawn : BlackPawn, rook = colour == 0 ? WhiteRook : BlackRook;
    // Squares named as white sees them, turned for black.
    auto own = [&](const char* name) {
        const int rank = name[1] - '1';
        return Board[At(name[0] - 'a', colour == 0 ? rank : 7 - rank)];
    };
    const int file = FileOfSquare(k), rank = RankOfSquare(k);
    const int homeRank = colour == 0 ? 0 : 7;
    std::int32_t score = KingMiddlegameTable[std::size_t(colour)][std::size_t(k)];
    const bool queenSide = rank == homeRank && file <= 1, kingSide = rank == homeRank && file >= 6;
    const bool intact = (queenSide && own("b2") == pawn && (own("a2") == pawn || own("a3") == pawn)) ||
                        (kingSide && own("g2") == pawn && (own("h2") == pawn || own("h3") == pawn));
    if (intact) {
        ++counts.intactShelters;
    } else {
        ++counts.shelterWalks;
        for (int f = file - 1; f <= file + 1; ++f)
            if (f >= 0 && f < 8) score -= ShelterFile(colour, f, rank);
    }
    if (rank == homeRank) {
        const bool shutKingSide =
            (file == 5 && (own("g1") == rook || own("h1") == rook)) || (file == 6 && own("h1") == rook);
        const bool shutQueenSide =
            (file == 2 && (own("b1") == rook || own("a1") == rook)) || (file == 1 && own("a1") == rook);
        counts.shutInRooks += shutKingSide + shutQueenSide;
        score -= ShutInRookPenalty * (shutKingSide + shutQueenSide);
    }
    return score;
}

// The pawn structure from white's point of view, and the pawn counts.
struct PawnReference {
    std::int32_t score = 0;
    int white = 0, black = 0;
};

PawnReference ReferencePawns(RuleCounts& counts) {
    PawnReference result;
    int onFile[2][8] = {};
    for (int sq = 0; sq < 128; ++sq) {
        if (!OnBoard(unsigned(sq))) continue;
        if (Board[sq] == WhitePawn) {
            ++result.white;
            ++onFile[0][FileOfSquare(sq)];
            result.score += PawnTable[0][std::size_t(sq)];
        } else if (Board[sq] == BlackPawn) {
            ++result.black;
            ++onFile[1][FileOfSquare(sq)];
            result.score -= PawnTable[1][std::size_t(sq)];
        }
    }
    for (int file = 0; file < 8; ++file) {
        for (int colour = 0; colour < 2; ++colour) {
            const int sign = colour == 0 ? 1 : -1;
            const int n = onFile[colour][file];
            if (n > 1) {
                ++counts.doubled;
                result.score -= sign * n * DoubledPawnPenalty[file];
            }
            const bool neighbour =
                (file > 0 && onFile[colour][file - 1]) || (file < 7 && onFile[colour][file + 1]);
            if (!neighbour) result.score -= sign * IsolatedPawnPenalty[file];
        }
        // The most advanced pawn of each side on the file: passed when no enemy pawn stands
        // ahead of it on its own file or on a neighbour file.
        for (int colour = 0; colour < 2; ++colour) {
            const Piece pawn = colour == 0 ? WhitePawn : BlackPawn,
                        enemy = colour == 0 ? BlackPawn : WhitePawn;
            const int forward = colour == 0 ? 1 : -1;
            int front = -1;
            for (int rank = 0; rank < 8; ++rank)
                if (Board[At(file, rank)] == pawn && (front < 0 || (rank - front) * forward > 0))
                    front = rank;
            if (front < 0) continue;
            bool blocked = false;
            for (int f = file - 1; f <= file + 1; ++f)
                for (int r = front + forward; f >= 0 && f < 8 && r >= 0 && r < 8; r += forward)
                    blocked |= Board[At(f, r)] == enemy;
            if (!blocked) {
                ++counts.passed;
                const int ownRank = colour == 0 ? front : 7 - front;
                result.score += (colour == 0 ? 1 : -1) * PassedPawnBonus[ownRank];
            }
        }
    }
    return result;
}

// The evaluation for the side to move, and the pawn part from white's point of view.
struct Reference {
    std::int32_t score;
    PawnReference pawns;
};

Reference ReferenceEvaluate(RuleCounts& counts) {
    const PlyState& st = PlyStack[0];
    const int wm = st.whiteMaterial, bm = st.blackMaterial;
    const int wk = st.whiteKingSq, bk = st.blackKingSq;
    const int wq = st.whiteQueenSq, bq = st.blackQueenSq;
    const bool whiteMiddlegame = bq != NoSquare && bm > MiddlegameMaterial;
    const bool blackMiddlegame = wq != NoSquare && wm > MiddlegameMaterial;
    std::int32_t score = wm - bm;

    if (bm == 0) score -= BareKingDistanceWeight * Distance[wk][bk];
    if (wm == 0) score += BareKingDistanceWeight * Distance[wk][bk];
    score += ReferenceKing(0, whiteMiddlegame, counts);
    score -= ReferenceKing(1, blackMiddlegame, counts);

    if (wq != NoSquare) {
        score += QueenTable[0][std::size_t(wq)] - QueenDistanceWeight * Distance[wq][bk];
        if (whiteMiddlegame && FileOfSquare(wq) == FileOfSquare(bk)) {
            ++counts.queenFileBonuses;
            score += QueenOnKingFileBonus;
        }
    }
    if (bq != NoSquare) {
        score -= QueenTable[1][std::size_t(bq)] - QueenDistanceWeight * Distance[bq][wk];
        if (blackMiddlegame && FileOfSquare(bq) == FileOfSquare(wk)) {
            ++counts.queenFileBonuses;
            score -= QueenOnKingFileBonus;
        }
    }

    // Pieces, counted by colour (0 white) and type.
    int count[2][8] = {};
    int lastBishop[2] = {-1, -1};
    for (int sq = 0; sq < 128; ++sq) {
        if (!OnBoard(unsigned(sq)) || !Board[sq]) continue;
        const Piece piece = Board[sq];
        const int colour = (piece & Black) ? 1 : 0, type = piece & 7, sign = colour == 0 ? 1 : -1;
        const int file = FileOfSquare(sq), rank = RankOfSquare(sq);
        ++count[colour][type];
        const std::size_t c = std::size_t(colour), s = std::size_t(sq);
        if (type == Rook) {
            std::int32_t rookScore =
                RookTable[c][s] +
                RookFileMobilityWeight * (RayLength(file, rank, 0, 1) + RayLength(file, rank, 0, -1)) +
                RookRankMobilityWeight * (RayLength(file, rank, 1, 0) + RayLength(file, rank, -1, 0));
            if (colour == 0 ? whiteMiddlegame : blackMiddlegame) {
                const int enemyKing = colour == 0 ? bk : wk, enemyQueen = colour == 0 ? bq : wq;
                // Ranks and the enemy king's rank counted from the rook's side.
                const int ownRank = colour == 0 ? rank : 7 - rank;
                const int kingRank = colour == 0 ? RankOfSquare(enemyKing) : 7 - RankOfSquare(enemyKing);
                const bool kingFile = file == FileOfSquare(enemyKing);
                const bool queenFile = enemyQueen != NoSquare && file == FileOfSquare(enemyQueen);
                const bool seventh = ownRank == 6 && kingRank == 7, sixth = ownRank == 5 && kingRank >= 6;
                counts.rookFileBonuses += kingFile + queenFile;
                counts.rookRankBonuses += seventh + sixth;
                rookScore += RookOnKingFileBonus * kingFile + RookOnQueenFileBonus * queenFile +
                             RookOnSeventhBonus * seventh + RookOnSixthBonus * sixth;
            }
            score += sign * rookScore;
        } else if (type == Bishop) {
            const int rays = RayLength(file, rank, 1, 1) + RayLength(file, rank, -1, -1) +
                             RayLength(file, rank, 1, -1) + RayLength(file, rank, -1, 1);
            score += sign * (BishopTable[c][s] + BishopMobilityWeight * rays);
            lastBishop[colour] = sq;
        } else if (type == Knight) {
            score += sign * KnightTable[c][s];
        }
    }
    for (int colour = 0; colour < 2; ++colour) {
        if (count[colour][Bishop] > 1) {
            ++counts.bishopPairs;
            score += (colour == 0 ? 1 : -1) * BishopPairBonus * (count[colour][Bishop] - 1);
        }
    }

    const PawnReference pawns = ReferencePawns(counts);
    score += pawns.score;
    EXPECT_EQ(pawns.white, count[0][Pawn]);
    EXPECT_EQ(pawns.black, count[1][Pawn]);

    // Endgame knowledge: the followed queen alone counts as a queen here.
    const int queens[2] = {wq != NoSquare, bq != NoSquare};
    int total[2];
    for (int colour = 0; colour < 2; ++colour)
        total[colour] = count[colour][Pawn] + count[colour][Knight] + count[colour][Bishop] +
                        count[colour][Rook] + queens[colour];
    for (int strong = 0; strong < 2; ++strong) {
        const int bare = 1 - strong, sign = strong == 0 ? 1 : -1;
        if (total[bare] != 0) continue;
        const int* n = count[strong];
        const bool heavy = queens[strong] || n[Rook], twoBishops = n[Bishop] > 1;
        const bool bishopKnight = n[Bishop] && n[Knight];
        // The corner the bare king is driven to: white's pieces drive it to the light corners.
        const SquareTable& corner = strong == 0 ? LightCornerTable : DarkCornerTable;
        const std::size_t bareKing = std::size_t(strong == 0 ? bk : wk);
        if (heavy || twoBishops || bishopKnight) {
            ++counts.bareKingWins;
            score += sign * BareKingWinBonus;
        }
        if (heavy) score += sign * corner[bareKing];
        if (twoBishops) score += sign * corner[bareKing];
        if (bishopKnight) {
            ++counts.bishopKnightMates;
            const bool darkBishop = SquareColour[std::size_t(lastBishop[strong])] != 0;
            score +=
                sign * BishopKnightCornerWeight * (darkBishop ? DarkCornerTable : LightCornerTable)[bareKing];
        }
        const bool oneMinor = total[strong] == 1 && (n[Knight] || n[Bishop]);
        const bool twoKnights = total[strong] == 2 && n[Knight] == 2;
        if (oneMinor || twoKnights) {
            ++counts.drawnByMaterial;
            score = 0;
        }
    }
    if (total[0] == 1 && total[1] == 1) {
        const bool whiteMinor = count[0][Knight] || count[0][Bishop];
        const bool blackMinor = count[1][Knight] || count[1][Bishop];
        if ((whiteMinor && blackMinor) || (count[0][Rook] && count[1][Rook])) {
            ++counts.drawnByMaterial;
            score = 0;
        } else if ((count[0][Rook] && blackMinor) || (count[1][Rook] && whiteMinor)) {
            ++counts.drawishScaled;
            score /= DrawishScaleDivisor;
        }
    }
    const bool twoAgainstOne = (total[0] == 2 && total[1] == 1) || (total[0] == 1 && total[1] == 2);
    const bool minorsOnly =
        !(queens[0] | queens[1] | count[0][Rook] | count[1][Rook] | count[0][Pawn] | count[1][Pawn]);
    if (twoAgainstOne && minorsOnly) {
        ++counts.drawishScaled;
        score /= DrawishScaleDivisor;
    }
    return {st.side == 0 ? score : -score, pawns};
}

PawnHashEntry& PawnEntry() { return PawnHashTable[PawnSlot(PlyStack[0].pawnKey)]; }

// Evaluates the loaded position every way the search can meet it and compares with the
// reference: the pawn cache missed, then hit, then null windows on both sides of each edge
// of the lazy exit.
void CheckPosition(RuleCounts& counts) {
    const Reference expected = ReferenceEvaluate(counts);
    ++counts.positions;
    const std::string fen = GetFen();
    PawnEntry().key = PlyStack[0].pawnKey ^ 0x80000001u;
    ASSERT_EQ(Evaluate(0, -ScoreInfinity, ScoreInfinity), expected.score) << "pawn cache missed: " << fen;
    ASSERT_EQ(PawnEntry().key, PlyStack[0].pawnKey) << fen;
    ASSERT_EQ(PawnEntry().score, expected.pawns.score) << fen;
    ASSERT_EQ(PawnEntry().pawnCounts & 15, expected.pawns.white) << fen;
    ASSERT_EQ(PawnEntry().pawnCounts >> 4, expected.pawns.black) << fen;
    ASSERT_EQ(Evaluate(0, -ScoreInfinity, ScoreInfinity), expected.score) << "pawn cache hit: " << fen;

    const PlyState& st = PlyStack[0];
    const std::int32_t balance = st.whiteMaterial - st.blackMaterial;
    const std::int32_t own = st.side == 0 ? balance : -balance;
    const bool lazyAllowed = st.whiteMaterial > LazyMinMaterial && st.blackMaterial > LazyMinMaterial;
    // The balance answers when it is more than LazyMargin outside the window (alpha, alpha + 1).
    const std::int32_t below = own - LazyMargin - 2, above = own + LazyMargin + 1;
    for (std::int32_t alpha : {below, below + 1, above - 1, above, expected.score - 1, expected.score}) {
        const bool lazy = lazyAllowed && (alpha <= below || alpha >= above);
        counts.lazyExits += lazy;
        ASSERT_EQ(Evaluate(0, alpha, alpha + 1), lazy ? own : expected.score) << fen << " alpha " << alpha;
    }
}

// Random placements with little material: two kings anywhere and, for each side, one of a
// menu of small armies, now and then with pawns added.
std::string SmallMaterialFen(std::mt19937& random) {
    static const char* const Armies[] = {"",   "",   "N",  "B",  "R",   "Q",   "NN",  "BB", "BN", "RB",
                                         "RN", "RR", "QR", "QB", "BBB", "NNN", "BBN", "QQ", "P",  "PP"};
    auto pick = [&](int n) { return int(random() % unsigned(n)); };
    std::string grid(64, '.'); // a8 first, as a FEN lists the squares
    auto place = [&](char c, bool pawn) {
        for (;;) {
            const int sq = pawn ? 8 + pick(48) : pick(64);
            if (grid[std::size_t(sq)] == '.') {
                grid[std::size_t(sq)] = c;
                return;
            }
        }
    };
    place('K', false);
    place('k', false);
    for (int colour = 0; colour < 2; ++colour) {
        std::string army = Armies[pick(int(std::size(Armies)))];
        if (pick(4) == 0) army += std::string(std::size_t(1 + pick(3)), 'P');
        for (char c : army) place(colour == 0 ? c : char(c + ('a' - 'A')), c == 'P');
    }
    std::string fen;
    for (int row = 0; row < 8; ++row) {
        int empty = 0;
        for (int file = 0; file < 8; ++file) {
            const char c = grid[std::size_t(row * 8 + file)];
            if (c == '.') {
                ++empty;
                continue;
            }
            if (empty) fen += char('0' + empty);
            empty = 0;
            fen += c;
        }
        if (empty) fen += char('0' + empty);
        if (row < 7) fen += '/';
    }
    return fen + (pick(2) ? " w - - 0 1" : " b - - 0 1");
}

} // namespace

TEST(EvaluateReference, AgreesAlongRandomGames) {
    RuleCounts counts;
    boardcheck::RandomWalk(6000, 23, [&] { CheckPosition(counts); });
    EXPECT_GT(counts.middlegameKings, 2000);
    EXPECT_GT(counts.shelterWalks, 2000);
    EXPECT_GT(counts.intactShelters, 60);
    EXPECT_GT(counts.shutInRooks, 150);
    EXPECT_GT(counts.rookFileBonuses, 400);
    EXPECT_GT(counts.rookRankBonuses, 60);
    EXPECT_GT(counts.queenFileBonuses, 100);
    EXPECT_GT(counts.bishopPairs, 1300);
    EXPECT_GT(counts.doubled, 600);
    EXPECT_GT(counts.passed, 3500);
    EXPECT_GT(counts.lazyExits, 3000);
}

TEST(EvaluateReference, AgreesOnRandomEndgames) {
    std::mt19937 random(7);
    RuleCounts counts;
    int refused = 0;
    for (int i = 0; i < 12000; ++i) {
        if (!SetFen(SmallMaterialFen(random))) {
            ++refused;
            continue;
        }
        CheckPosition(counts);
        if (testing::Test::HasFatalFailure()) return;
    }
    EXPECT_LT(refused, counts.positions / 2);
    EXPECT_GT(counts.bareKingWins, 400);
    EXPECT_GT(counts.bishopKnightMates, 70);
    EXPECT_GT(counts.drawnByMaterial, 120);
    EXPECT_GT(counts.drawishScaled, 100);
    EXPECT_GT(counts.passed, 4000);
}
