#include "board/fen.h"

#include <cstring>

#include "base/util.h"
#include "board/attack.h"
#include "board/board.h"
#include "board/boardcheck.h"
#include "board/zobrist.h"

namespace kestrelon {

namespace {

Piece PieceOfLetter(char c) {
    switch (c) {
    case 'K': return WhiteKing;
    case 'Q': return WhiteQueen;
    case 'R': return WhiteRook;
    case 'B': return WhiteBishop;
    case 'N': return WhiteKnight;
    case 'P': return WhitePawn;
    case 'k': return BlackKing;
    case 'q': return BlackQueen;
    case 'r': return BlackRook;
    case 'b': return BlackBishop;
    case 'n': return BlackKnight;
    case 'p': return BlackPawn;
    default: return 0;
    }
}

// Reads the placement field into Board and record 0. False with a reason when it describes
// more than eight squares on a rank or more than eight ranks.
bool ReadPlacement(std::string placement, const char*& reason) {
    PlyState& st = PlyStack[0];
    for (int r = 7; r >= 0; --r) {
        std::string rank = NextToken(placement, '/');
        int f = 0;
        for (char c : rank) {
            if (c == '9') {
                reason = "digit 9 in a rank";
                return false;
            }
            if (c >= '1' && c <= '8') {
                f += c - '1';
            } else if (Piece piece = PieceOfLetter(c)) {
                if (f > 7) {
                    reason = "rank with more than eight squares";
                    return false;
                }
                Board[(r << 4) | f] = piece;
            }
            if (f > 7) {
                reason = "rank with more than eight squares";
                return false;
            }
            Square sq = Square((r << 4) | f);
            Piece p = Board[sq];
            if ((p & 7) == King) {
                if (p & Black)
                    st.blackKingSq = sq;
                else
                    st.whiteKingSq = sq;
            } else if (p & Black) {
                st.blackMaterial += PieceValue[p & 7];
                if ((p & 7) == Queen) st.blackQueenSq = sq;
            } else {
                st.whiteMaterial += PieceValue[p & 7];
                if ((p & 7) == Queen) st.whiteQueenSq = sq;
            }
            ++f;
        }
    }
    if (!placement.empty()) {
        reason = "more than eight ranks";
        return false;
    }
    return true;
}

// Counts and bounds the pieces: one king each, at most 16 pieces and 8 pawns a side, and no
// pawn on the first or last rank (the generators step a pawn there off the board).
bool CheckMaterial(const char*& reason) {
    int kings[2] = {0, 0}, pieces[2] = {0, 0}, pawns[2] = {0, 0};
    bool pawnOnEdgeRank = false;
    for (int sq = 0; sq < 128; ++sq) {
        Piece p = Board[sq];
        if (!OnBoard(sq) || !p) continue;
        int colour = (p & Black) ? 1 : 0;
        ++pieces[colour];
        if ((p & 7) == King) ++kings[colour];
        if ((p & 7) == Pawn) {
            ++pawns[colour];
            if ((sq >> 4) == 0 || (sq >> 4) == 7) pawnOnEdgeRank = true;
        }
    }
    if (kings[0] != 1 || kings[1] != 1) {
        reason = "there must be exactly one king of each colour";
        return false;
    }
    if (pieces[0] > 16 || pieces[1] > 16) {
        reason = "more than 16 pieces of one colour";
        return false;
    }
    if (pawns[0] > 8 || pawns[1] > 8) {
        reason = "more than 8 pawns of one colour";
        return false;
    }
    if (pawnOnEdgeRank) {
        reason = "pawn on the first or last rank";
        return false;
    }
    return true;
}

// The en-passant field: kept only when it names a square a double push can just have passed.
Square ReadEpSquare(const std::string& field, std::uint8_t side) {
    std::string up = UpperCase(field);
    if (up.size() != 2) return NoSquare;
    int file = up[0] - 'A', rank = up[1] - '1';
    if (file < 0 || file > 7 || rank < 0 || rank > 7) return NoSquare;
    Square sq = Square(rank << 4 | file);
    if (side == 0) {
        // Black has just played a pawn from rank 7 over sq to rank 5.
        if (rank != 5 || Board[sq - 16] != BlackPawn || Board[sq] || Board[sq + 16]) return NoSquare;
    } else {
        if (rank != 2 || Board[sq + 16] != WhitePawn || Board[sq] || Board[sq - 16]) return NoSquare;
    }
    return sq;
}

// The castling rights of `rights` whose king and rook stand on their home squares. Any other
// right is dropped: the generator would castle with whatever rook came to the corner later.
std::uint8_t RightsTheBoardAllows(std::uint8_t rights) {
    struct Home {
        std::uint8_t right;
        Square king, rook;
        Piece colour;
    };
    constexpr Home homes[] = {{WhiteShort, 4, 7, White},
                              {WhiteLong, 4, 0, White},
                              {BlackShort, 116, 119, Black},
                              {BlackLong, 116, 112, Black}};
    for (const Home& h : homes)
        if (Board[h.king] != (h.colour | King) || Board[h.rook] != (h.colour | Rook)) rights &= ~h.right;
    return rights;
}

// A counter field: a whole number from `least` up to a million, else `fallback` (a FEN without
// its last two fields reads as "0 1").
std::int32_t ReadCounter(const std::string& field, std::int64_t least, std::int32_t fallback) {
    std::int64_t value = 0;
    if (!ParseInteger(field, value) || value < least || value > 1000000) return fallback;
    return std::int32_t(value);
}

} // namespace

bool SetFen(std::string_view fen, std::string* reason) {
    // Keep what a refusal must restore.
    Piece savedBoard[sizeof Board];
    std::memcpy(savedBoard, Board, sizeof Board);
    const PlyState savedPly = PlyStack[0];

    std::string text(fen);
    const char* why = nullptr;
    std::int32_t clock = 0, number = 1;
    PlyState& st = PlyStack[0];

    std::memset(Board, 0, sizeof Board);
    st.whiteMaterial = st.blackMaterial = 0;
    st.whiteKingSq = st.blackKingSq = 0;
    st.whiteQueenSq = st.blackQueenSq = NoSquare;

    bool ok = ReadPlacement(NextToken(text, ' '), why) && CheckMaterial(why);
    RebuildPieceBits();
    if (ok) {
        std::string side = NextToken(text, ' ');
        if (side == "w")
            st.side = 0;
        else if (side == "b")
            st.side = 1;

        st.castling = 0;
        for (char c : NextToken(text, ' ')) {
            if (c == 'K')
                st.castling |= WhiteShort;
            else if (c == 'Q')
                st.castling |= WhiteLong;
            else if (c == 'k')
                st.castling |= BlackShort;
            else if (c == 'q')
                st.castling |= BlackLong;
        }
        st.castling = RightsTheBoardAllows(st.castling);
        st.epSquare = ReadEpSquare(NextToken(text, ' '), st.side);
        clock = ReadCounter(NextToken(text, ' '), 0, 0);
        number = ReadCounter(NextToken(text, ' '), 1, 1);

        // The side that has just moved may not be left in check.
        if (IsSquareAttacked(std::uint8_t(1 - st.side), 0, NoSquare)) {
            why = "the side not to move is in check";
            ok = false;
        }
    }
    if (!ok) {
        std::memcpy(Board, savedBoard, sizeof Board);
        RebuildPieceBits();
        PlyStack[0] = savedPly;
        if (reason) *reason = why;
        return false;
    }
    st.inCheck = IsSquareAttacked(st.side, 0, NoSquare) ? 1 : 0;
    st.key = ComputeKey(0);
    st.pawnKey = ComputePawnKey();
    NoteRecordFields(0, FieldsAll);
    GameHistoryCount = 0;
    HalfMoveClock = clock;
    MoveNumber = number;
    return true;
}

std::string GetFen() {
    const PlyState& st = PlyStack[0];
    std::string fen;
    for (int r = 7; r >= 0; --r) {
        int empty = 0;
        for (int f = 0; f < 8; ++f) {
            const Piece p = Board[r << 4 | f];
            if (!p) {
                ++empty;
                continue;
            }
            if (empty) fen += char('0' + empty);
            empty = 0;
            fen += (p & White) ? PieceLetter[p & 7] : PieceLetter[7 + (p & 7)];
        }
        if (empty) fen += char('0' + empty);
        if (r) fen += '/';
    }
    fen += st.side == 0 ? " w " : " b ";
    const std::size_t castlingStart = fen.size();
    if (st.castling & WhiteShort) fen += 'K';
    if (st.castling & WhiteLong) fen += 'Q';
    if (st.castling & BlackShort) fen += 'k';
    if (st.castling & BlackLong) fen += 'q';
    if (fen.size() == castlingStart) fen += '-';
    fen += ' ';
    fen += st.epSquare == NoSquare ? "-" : SquareName[st.epSquare & 127];
    fen += ' ' + std::to_string(HalfMoveClock) + ' ' + std::to_string(MoveNumber);
    return fen;
}

} // namespace kestrelon
