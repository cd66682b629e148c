// Helpers shared by the board tests: an independent attack test written from piece geometry,
// the board-and-record consistency check as an assertion, move listing and description, and a seeded random
// walk through legal games.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/boardcheck.h"
#include "board/fen.h"
#include "board/genmoves.h"
#include "board/movemake.h"
#include "board/zobrist.h"

namespace boardcheck {

using namespace kestrelon;

// Does the piece on `from` attack `to`? Worked out with file and rank differences only.
inline bool PieceAttacks(Square from, Square to) {
    const Piece p = Board[from];
    const int df = (to & 7) - (from & 7), dr = (to >> 4) - (from >> 4);
    const int af = std::abs(df), ar = std::abs(dr);
    if (af == 0 && ar == 0) return false;
    const int type = p & 7;
    switch (type) {
    case King: return af <= 1 && ar <= 1;
    case Knight: return (af == 1 && ar == 2) || (af == 2 && ar == 1);
    case Pawn: return af == 1 && dr == ((p & White) ? 1 : -1);
    default: break;
    }
    const bool straight = af == 0 || ar == 0, diagonal = af == ar;
    if (type == Rook && !straight) return false;
    if (type == Bishop && !diagonal) return false;
    if (type == Queen && !straight && !diagonal) return false;
    if (type < Queen || type > Bishop) return false;
    const int sf = (df > 0) - (df < 0), sr = (dr > 0) - (dr < 0);
    int f = (from & 7) + sf, r = (from >> 4) + sr;
    while (f != (to & 7) || r != (to >> 4)) {
        if (Board[r * 16 + f]) return false;
        f += sf;
        r += sr;
    }
    return true;
}

// True when a piece of the other colour than `side` attacks `square` (never counting a piece
// on `square` itself).
inline bool ReferenceAttacked(int side, Square square) {
    const Piece attacker = side == 0 ? Black : White;
    for (int sq = 0; sq < 128; ++sq) {
        if (!OnBoard(sq) || sq == square) continue;
        if ((Board[sq] & attacker) && PieceAttacks(Square(sq), square)) return true;
    }
    return false;
}

// The squares, in square order, of the pieces of the other colour than `side` that attack
// `king`.
inline std::vector<Square> ReferenceCheckers(int side, Square king) {
    const Piece attacker = side == 0 ? Black : White;
    std::vector<Square> squares;
    for (int sq = 0; sq < 128; ++sq)
        if (OnBoard(sq) && (Board[sq] & attacker) && PieceAttacks(Square(sq), king))
            squares.push_back(Square(sq));
    return squares;
}

// The engine's own consistency check of record `ply` against the board, as a test assertion
// that names the field that disagrees.
enum Fields { KingsOnly = FieldsKings, Material = FieldsMaterial, Keys = FieldsKeys, All = FieldsAll };
inline testing::AssertionResult BoardAgrees(std::uint8_t ply, int fields = All) {
    if (const char* fault = BoardFault(ply, fields)) return testing::AssertionFailure() << fault;
    return testing::AssertionSuccess();
}

// The moves of a ply's segment as generated.
inline std::vector<Move> Moves(std::uint8_t ply) {
    std::vector<Move> moves(std::size_t(PlyStack[ply].moveCount));
    for (std::size_t j = 0; j < moves.size(); ++j) moves[j] = MoveList[MoveBase(ply) + 1 + int(j)];
    return moves;
}

// The move text with the captured type after a colon: "e5d6:p", "b7a8q:r", "e2e4".
inline std::string Describe(Move m) {
    std::string text = MoveText(m);
    if (MoveCaptured(m)) text += std::string(":") + ".kqrbnp"[MoveCaptured(m) & 7];
    return text;
}

inline std::vector<std::string> Describe(const std::vector<Move>& moves) {
    std::vector<std::string> texts;
    for (Move m : moves) texts.push_back(Describe(m));
    return texts;
}

// Positions rich in castling, en passant and promotions.
inline const char* const WalkFens[] = {
    StartFen,
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
    "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
    "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1",
    "r3k2r/1pp2ppp/8/pP1pP3/3Pp1pP/8/1P3P2/R3K2R w KQkq a6 0 1",
};

// Plays `steps` random legal moves at ply 0 (as the position command does: make at ply 0,
// then copy record 1 into record 0), restarting from the next walk FEN when a game ends or
// grows long. `visit` sees every position before its move is chosen.
template <class Visit> void RandomWalk(int steps, unsigned seed, Visit visit) {
    std::mt19937 random(seed);
    int fen = 0, length = 0;
    SetFen(WalkFens[0]);
    for (int step = 0; step < steps; ++step) {
        visit();
        if (testing::Test::HasFatalFailure()) return;
        GenerateMoves(0);
        std::vector<Move> legal;
        for (Move m : Moves(0)) {
            if (MakeMove(m, 0)) {
                legal.push_back(m);
                UnmakeMove(m, 0);
            }
        }
        if (legal.empty() || ++length > 160) {
            fen = (fen + 1) % int(std::size(WalkFens));
            SetFen(WalkFens[fen]);
            length = 0;
            continue;
        }
        const Move m = legal[random() % legal.size()];
        MakeMove(m, 0);
        CopyPly(1, 0);
    }
}

} // namespace boardcheck
