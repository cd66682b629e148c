// board: the data model every other module works on.
// Owns the one global Board (0x88 piece bytes), the PlyStack of per-ply position records,
// the per-ply MoveList segments with their ordering arrays, the GameHistory of position keys,
// the half-move clock and move number of the game, and the constant tables SquareName,
// PieceLetter and PieceValue. Beside the Board it holds the same pieces as 64-bit sets
// (PieceBits), which every writer of the Board keeps equal to it: the makes and unmake, the FEN
// reader, and RebuildPieceBits for anything else. It computes nothing about chess rules;
// generation, making and attack tests live in their own modules.
// The board, records, lists and game history are the main build's globals, the game position
// of the command thread and the working state of the main search thread; each helper thread
// has its own (base/threadstate.h) and starts from a copy of the game position (GamePosition).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "base/threadstate.h"

namespace kestrelon_shared {

// A square is a byte in 0x88 form: rank * 16 + file. On the board exactly when (sq & 0x88) == 0.
using Square = std::uint8_t;
// A piece is a byte: colour bit (0x40 white, 0x80 black) | type (1 king .. 6 pawn); 0 is empty.
using Piece = std::uint8_t;
// A move packs from, to, captured type and promotion type into four bytes, lowest first.
using Move = std::uint32_t;

inline constexpr Square NoSquare = 255;

} // namespace kestrelon_shared

namespace kestrelon {

inline constexpr Piece White = 0x40;
inline constexpr Piece Black = 0x80;

inline constexpr Piece King = 1;
inline constexpr Piece Queen = 2;
inline constexpr Piece Rook = 3;
inline constexpr Piece Bishop = 4;
inline constexpr Piece Knight = 5;
inline constexpr Piece Pawn = 6;

inline constexpr Piece WhiteKing = White | King;
inline constexpr Piece WhiteQueen = White | Queen;
inline constexpr Piece WhiteRook = White | Rook;
inline constexpr Piece WhiteBishop = White | Bishop;
inline constexpr Piece WhiteKnight = White | Knight;
inline constexpr Piece WhitePawn = White | Pawn;
inline constexpr Piece BlackKing = Black | King;
inline constexpr Piece BlackQueen = Black | Queen;
inline constexpr Piece BlackRook = Black | Rook;
inline constexpr Piece BlackBishop = Black | Bishop;
inline constexpr Piece BlackKnight = Black | Knight;
inline constexpr Piece BlackPawn = Black | Pawn;

inline constexpr bool OnBoard(unsigned sq) { return (sq & 0x88) == 0; }

// The set bit of an on-board 0x88 square (rank * 8 + file), and the square of a bit.
inline constexpr unsigned BitOfSquare(unsigned sq) { return (sq + (sq & 7)) >> 1; }
inline constexpr unsigned SquareOfBit(unsigned bit) { return bit + (bit & 56); }
// The one-square set of each 0x88 square, none off the board (a make looks them up rather than
// shifting, as it needs four of them).
inline constexpr std::array<std::uint64_t, 256> SquareBits = [] {
    std::array<std::uint64_t, 256> table{};
    for (unsigned sq = 0; sq < 256; ++sq)
        if (OnBoard(sq)) table[sq] = std::uint64_t(1) << BitOfSquare(sq);
    return table;
}();
inline constexpr std::uint64_t SquareBit(unsigned sq) { return SquareBits[sq & 255]; }
// The PieceBits row of a piece's colour: 0 for white, 1 for black.
inline constexpr unsigned ColourIndex(Piece p) { return p >> 7; }

// The back-rank squares that castling involves.
// clang-format off
inline constexpr Square A1 = 0x00, B1 = 0x01, C1 = 0x02, D1 = 0x03, E1 = 0x04, F1 = 0x05, G1 = 0x06, H1 = 0x07;
inline constexpr Square A8 = 0x70, B8 = 0x71, C8 = 0x72, D8 = 0x73, E8 = 0x74, F8 = 0x75, G8 = 0x76, H8 = 0x77;
// clang-format on

// The 0x88 steps of a knight and of a king, in the order the generators list their moves.
inline constexpr std::array<int, 8> KnightSteps = {14, -14, 18, -18, 31, -31, 33, -33};
inline constexpr std::array<int, 8> KingSteps = {1, -1, 16, -16, 15, -15, 17, -17};

// Calls f(step) for every entry of a step table, in table order, unrolled at compile time.
template <const auto& Steps, class F> [[gnu::always_inline]] inline void ForEachStep(F&& f) {
    [&]<std::size_t... I>(std::index_sequence<I...>) { (f(Steps[I]), ...); }
    (std::make_index_sequence<Steps.size()>{});
}

// Castling right bits of PlyState::castling.
inline constexpr std::uint8_t WhiteShort = 1;
inline constexpr std::uint8_t WhiteLong = 2;
inline constexpr std::uint8_t BlackShort = 4;
inline constexpr std::uint8_t BlackLong = 8;

// Move fields.
inline constexpr Square MoveFrom(Move m) { return Square(m); }
inline constexpr Square MoveTo(Move m) { return Square(m >> 8); }
inline constexpr Piece MoveCaptured(Move m) { return Piece(m >> 16); }
inline constexpr Piece MovePromotion(Move m) { return Piece(m >> 24); }
// Builds a move value from its fields (MakeMove plays one).
inline constexpr Move EncodeMove(unsigned from, unsigned to, unsigned captured = 0, unsigned promotion = 0) {
    return Move(from | to << 8 | captured << 16 | promotion << 24);
}
// A move above 0xFFFF captures or promotes ("noisy").
inline constexpr bool IsNoisy(Move m) { return m > 0xFFFF; }

} // namespace kestrelon

namespace kestrelon_shared {

// The position part of a ply record: what CopyPly copies and what a full make writes into the
// child record.
struct PlyPosition {
    std::uint8_t side = 0;          // 0 white, 1 black to move
    std::uint8_t castling = 0;      // WhiteShort | WhiteLong | BlackShort | BlackLong
    Square epSquare = NoSquare;     // square a double-pushed pawn passed over, or NoSquare
    std::uint64_t key = 0;          // Zobrist key of the whole position
    std::uint32_t pawnKey = 0;      // Zobrist key of the pawns alone
    std::int32_t whiteMaterial = 0; // PieceValue sum of white's pieces but the king
    std::int32_t blackMaterial = 0;
    Square whiteKingSq = 0;
    Square blackKingSq = 0;
    Square whiteQueenSq = NoSquare; // one followed queen per side, NoSquare for none
    Square blackQueenSq = NoSquare;
    Move lastMove = 0; // the move that led here

    bool operator==(const PlyPosition&) const = default;
};

// One record per ply: the position, then the working data of the search at that ply.
struct PlyState : PlyPosition {
    std::int32_t moveCount = 0; // moves in this ply's MoveList segment
    std::uint8_t inCheck = 0;
    Move hashMove = 0;
    std::uint8_t bound = 0;
    std::int32_t hashScore = 0;
    std::uint8_t hashDepth = 0;
    std::uint8_t mateThreat = 0;
    std::uint32_t hashSlot = 0; // the table slot of key, as the ply's last table probe found it

    bool operator==(const PlyState&) const = default;
};
static_assert(sizeof(PlyState) == 64, "a record is one cache line of PlyStack");

inline constexpr int GameHistorySize = 128; // usable entries 1..128
inline constexpr int MoveListPlies = 51;    // plies 0..50 own a MoveList segment (and a line as many moves)

// The game position of one thread, as a helper takes it over: the board and its sets, the
// record of ply 0, the game history and the move counters.
struct GamePosition {
    Piece board[256];
    std::uint64_t pieceBits[2][8];
    PlyState root;
    std::uint64_t history[GameHistorySize + 1];
    std::uint8_t historyCount;
    std::int32_t halfMoveClock;
    std::int32_t moveNumber;
};

} // namespace kestrelon_shared

namespace kestrelon {

inline constexpr int MaxPly = 200;      // PlyStack holds plies 0..MaxPly
inline constexpr int MovesPerPly = 300; // slots per segment
// Slots are numbered from 1; one more slot past the last segment takes the sorter's sentinel.
inline constexpr int MoveListSlots = MoveListPlies * MovesPerPly + 2;

inline KESTRELON_THREAD_STATE Piece Board[256];
// The Board as sets of squares, one bit per square (rank * 8 + file): PieceBits[c][t] holds the
// pieces of type t (King .. Pawn) of colour c (0 white, 1 black), and PieceBits[c][0] all the
// pieces of colour c. The attack test and the generators read them instead of walking squares.
inline KESTRELON_THREAD_STATE std::uint64_t PieceBits[2][8];
// One record per cache line: a node reads and writes its own and its child's.
alignas(64) inline KESTRELON_THREAD_STATE PlyState PlyStack[MaxPly + 1];
inline KESTRELON_THREAD_STATE Move MoveList[MoveListSlots];
inline KESTRELON_THREAD_STATE std::int32_t MoveOrder[MoveListSlots];
inline KESTRELON_THREAD_STATE std::int32_t MoveScore[MoveListSlots];
inline KESTRELON_THREAD_STATE std::uint64_t GameHistory[GameHistorySize + 1];
inline KESTRELON_THREAD_STATE std::uint8_t GameHistoryCount = 0;
// The half-move clock and move number of the game position (FEN fields 5 and 6): SetFen sets
// them, each move of the position command advances them, and the FEN writer reads them.
inline KESTRELON_THREAD_STATE std::int32_t HalfMoveClock = 0;
inline KESTRELON_THREAD_STATE std::int32_t MoveNumber = 1;

// First slot of a ply's segment minus one: the j-th move of ply p lives at MoveBase(p) + j.
inline constexpr int MoveBase(int ply) { return ply * MovesPerPly; }

// A line of moves, deepest first: moves[count] is the first move to play. Only moves[1..count]
// are ever read, so the array is left uninitialised: the search makes one line per node.
struct PrincipalVariation {
    std::int32_t count = 0;
    Move moves[MoveListPlies];
};

// "a1".."h8" by square, "**" off the board.
extern const char* const SquareName[128];
// ".KQRBNP.kqrbnp": white type t at t, black type t at t + 7, empty at 7.
inline constexpr char PieceLetter[] = ".KQRBNP.kqrbnp";
inline constexpr std::int32_t PieceValue[7] = {0, 100000, 1200, 600, 400, 400, 100};

// Sets PieceBits from the Board, for code that writes Board squares itself (the FEN reader, tests).
void RebuildPieceBits();

// Copies the position part of record `from` into record `to`.
void CopyPly(int from, int to);

// The UCI text of a move: e2e4, e7e8q, e1g1.
std::string MoveText(Move m);

// Appends a key to GameHistory; when all 128 entries are used the oldest one is dropped.
void AppendGameHistory(std::uint64_t key);

// Copies the calling thread's game position out, and into the calling thread's board.
void SaveGamePosition(GamePosition& to);
void LoadGamePosition(const GamePosition& from);

} // namespace kestrelon
