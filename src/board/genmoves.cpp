#include "board/genmoves.h"

#include <bit>
#include <cassert>
#include <cstddef>

#include "board/attack.h"
#include "board/board.h"
#include "board/genshared.h"

namespace kestrelon {

namespace {

// The most slots one piece can fill: a queen in the middle of an empty board has 27 moves (a
// king with both castlings 10, a pawn 12), and one more slot takes the candidate written last
// and not kept. Generation stops taking new pieces once fewer slots than that are left, so a
// segment can never overflow. With at most 16 pieces a side (the FEN reader refuses more) no
// reachable position comes near that point; see the crowded-position test of the generator.
constexpr int MostSlotsOfOnePiece = 27 + 1;

// What a generation lists: every move, the check evasion candidates, the quiet moves alone
// (no capture, en passant or promotion), or the quiet moves that may give check. Each lists a
// part of the full list, in its order.
enum class Listing { All, Evasions, Quiet, QuietChecks };

constexpr bool ListsQuietOnly(Listing l) { return l == Listing::Quiet || l == Listing::QuietChecks; }

// Which moves of the pieces other than the king are listed: all of them, or for a check
// evasion only those onto a square of `targets` (the checker's and those between it and the
// king), and for the checks only those onto a square of the piece's `targets` (see Generate).
// `to` may be off the board where the move is not kept anyway.
template <Listing L> [[gnu::always_inline]] inline bool Listed(std::uint64_t targets, unsigned to) {
    if constexpr (L == Listing::Evasions || L == Listing::QuietChecks)
        return targets >> (gen_detail::BitOfSquare(to) & 63) & 1;
    else
        return true;
}

// Where a generation writes: the moves from `moves` on, `n` of them kept so far. A candidate
// is written in any case and kept by advancing `n` only when usable, so that no branch depends
// on what a square holds. The count is a size_t, so that it indexes the list as it is.
struct Writer {
    Move* moves = nullptr;
    std::size_t n = 0;

    [[gnu::always_inline]] void Put(Move m, bool keep) {
        moves[n] = m;
        n += keep;
    }
};

// Queen, rook, bishop and knight promotions of one pawn move, each with the same captured type.
[[gnu::always_inline]] inline void Promotions(Writer& w, unsigned from, unsigned to, unsigned captured) {
    const Move base = EncodeMove(from, to, captured);
    for (const unsigned promotion : {Queen, Rook, Bishop, Knight}) w.Put(base | Move(promotion) << 24, true);
}

// The pieces a move may not land on: its own side's, and the enemy's too when only quiet moves
// are listed.
template <Piece Own, Listing L>
inline constexpr Piece Blocking = ListsQuietOnly(L) ? Piece(White | Black) : Own;

// One step of a king or knight: usable unless off the board or holding a Blocking piece.
template <Piece Own, Listing L>
[[gnu::always_inline]] inline void Step(Writer& w, unsigned from, unsigned to, std::uint64_t targets) {
    to &= 255;
    const Piece target = Board[to];
    const unsigned captured = target & 7;
    w.Put(EncodeMove(from, to, captured),
          ((to & 0x88) | (target & Blocking<Own, L>)) == 0 && Listed<L>(targets, to));
}

// A slider's ray: quiet moves outwards, ending with a capture of the first enemy piece (left
// out when only quiet moves are listed). A ray whose first square is not `reachable` (or that
// has none, on the edge) adds nothing and is not walked. Among evasions and checks only the
// target squares of the ray count: they are taken from the sets, nearest first, up to the first
// piece on the ray (`occupied`), rather than by walking every square.
template <Piece Own, int Dir, Listing L>
[[gnu::always_inline]] inline void Ray(Writer& w, unsigned from, unsigned bit, std::uint64_t reachable,
                                       std::uint64_t occupied, std::uint64_t targets) {
    if constexpr (L == Listing::Evasions || L == Listing::QuietChecks) {
        const std::uint64_t ray = gen_detail::RaySquares<Dir>[bit];
        std::uint64_t hits = ray & targets;
        if (!hits) return;
        // The squares the ray reaches: up to its first piece, that one included. A positive
        // direction runs to higher bits, a negative one to lower bits.
        if (const std::uint64_t blockers = ray & occupied) {
            if constexpr (Dir > 0)
                hits &= ((blockers & (0 - blockers)) << 1) - 1;
            else
                hits &= ~((std::uint64_t(1) << (63 - std::countl_zero(blockers))) - 1);
        }
        while (hits) {
            const unsigned hit =
                Dir > 0 ? unsigned(std::countr_zero(hits)) : 63u - unsigned(std::countl_zero(hits));
            hits ^= std::uint64_t(1) << hit;
            const unsigned to = gen_detail::SquareOfBit(hit);
            const Piece target = Board[to];
            // The first piece: an own one adds nothing, an enemy one is a capture (no quiet move).
            w.Put(EncodeMove(from, to, target & 7), !(target & Blocking<Own, L>));
        }
    } else {
        if (!(gen_detail::RayFirst<Dir>[bit] & reachable)) return;
        unsigned to = (from + unsigned(Dir)) & 255;
        Piece target = Board[to]; // off the board the entry reads 0
        while (!((to & 0x88) | target)) {
            w.Put(EncodeMove(from, to), true);
            to = (to + unsigned(Dir)) & 255;
            target = Board[to];
        }
        if constexpr (!ListsQuietOnly(L))
            w.Put(EncodeMove(from, to, target & 7), (target & (Own ^ (White | Black))) != 0);
    }
}

// One diagonal capture square of a pawn: the en-passant capture when it is the target, then a
// capture (or four capture-promotions on the last rank) of an enemy piece standing there. An
// en-passant capture is listed among evasions too (it may take a checking pawn).
template <Piece Own, Listing L>
[[gnu::always_inline]] inline void PawnCapture(Writer& w, unsigned from, unsigned to, unsigned ep,
                                               bool lastRank, std::uint64_t targets) {
    constexpr Piece Enemy = Own ^ (White | Black);
    to &= 255;
    if (to == ep) // ep is never an off-board value but 255
        w.Put(EncodeMove(from, to, Pawn), true);
    const Piece target = Board[to]; // off the board: 0, no enemy
    if (lastRank) {
        if ((target & Enemy) && Listed<L>(targets, to)) Promotions(w, from, to, target & 7);
    } else {
        w.Put(EncodeMove(from, to, target & 7), (target & Enemy) != 0 && Listed<L>(targets, to));
    }
}

// Castling: the king on its home square with the right, the squares between it and the rook
// empty, the rook in its corner, and neither the king's square nor the two it crosses and lands
// on attacked. The king's own square is tested once for both sides.
template <int Side>
[[gnu::always_inline]] inline void Castlings(Writer& w, unsigned from, std::uint8_t castling) {
    constexpr Square home = Side == 0 ? E1 : E8;
    if (from != home) return;
    const bool shortOpen = CastlingPathOpen<Side>(castling, true);
    const bool longOpen = CastlingPathOpen<Side>(castling, false);
    if (!(shortOpen || longOpen) || IsSquareAttacked(Side, 0, home)) return;
    if (shortOpen && !IsSquareAttacked(Side, 0, home + 1) && !IsSquareAttacked(Side, 0, home + 2))
        w.Put(EncodeMove(home, home + 2), true);
    if (longOpen && !IsSquareAttacked(Side, 0, home - 1) && !IsSquareAttacked(Side, 0, home - 2))
        w.Put(EncodeMove(home, home - 2), true);
}

// Lists the moves of the pieces in `only` into w from its first slot and gives their number.
// For the checks, `checks` is the position's CheckSquares: a piece's targets are the squares
// it checks from, or every square for a piece that may uncover a check, and the king lists
// its castlings too (the caller tests each move listed exactly).
template <int Side, Listing L>
[[gnu::always_inline]] inline int Generate(const PlyState& st, Writer w, std::uint64_t targets,
                                           const CheckSquares* checks = nullptr,
                                           std::uint64_t only = ~std::uint64_t(0)) {
    constexpr Piece Own = Side == 0 ? White : Black;
    constexpr int Forward = Side == 0 ? 16 : -16;
    // 255 (no square) can equal a wrapped capture square of a black pawn on a2 or a white pawn
    // beyond h8; such values are off the board, so the target is only compared when it is real.
    const unsigned ep = st.epSquare == NoSquare ? 0x88 : st.epSquare;
    const std::uint8_t castling = st.castling;

    // Past this point fewer slots are left than one more piece may need.
    constexpr std::size_t full = MovesPerPly - MostSlotsOfOnePiece;
    const gen_detail::Occupancy occ = gen_detail::ReadOccupancy<Own>();
    using gen_detail::FileA;
    using gen_detail::FileH;
    const std::uint64_t epBit = ep == 0x88 ? 0 : std::uint64_t(1) << gen_detail::BitOfSquare(ep);
    // The pawns with something to take, or an en-passant capture: only they look at their
    // capture squares (for the others those add nothing).
    std::uint64_t capturers = 0;
    if constexpr (!ListsQuietOnly(L)) {
        const std::uint64_t prey = (L == Listing::Evasions ? targets & occ.enemy : occ.enemy) | epBit;
        capturers = Side == 0 ? (prey >> 7 & ~FileA) | (prey >> 9 & ~FileH)
                              : (prey << 7 & ~FileH) | (prey << 9 & ~FileA);
    }
    // The squares a slider's move may end on: not those of its own pieces, nor, when only quiet
    // moves are listed, the enemy's.
    const std::uint64_t occupied = occ.own | occ.enemy;
    const std::uint64_t reachable = ListsQuietOnly(L) ? ~occupied : ~occ.own;
    // Among evasions a pawn has a move only when one of its push or capture squares is a target,
    // or when it can take en passant: the others are left out of the scan.
    std::uint64_t pieces = occ.own & only;
    if constexpr (L == Listing::QuietChecks) {
        // A pawn checks only by a push onto a square it checks from, or by uncovering a check.
        const std::uint64_t pawnChecks = checks->direct[Pawn];
        constexpr std::uint64_t doubleRank = Side == 0 ? 0x000000000000FF00ull : 0x00FF000000000000ull;
        const std::uint64_t busyPawns =
            checks->uncovering | (Side == 0 ? pawnChecks >> 8 | (pawnChecks >> 16 & doubleRank)
                                            : pawnChecks << 8 | (pawnChecks << 16 & doubleRank));
        pieces &= ~(occ.ownPawns & ~busyPawns);
    }
    if constexpr (L == Listing::Evasions) {
        constexpr std::uint64_t doubleRank = Side == 0 ? 0x000000000000FF00ull : 0x00FF000000000000ull;
        const std::uint64_t captures = targets | epBit;
        const std::uint64_t busyPawns = Side == 0 ? targets >> 8 | (targets >> 16 & doubleRank) |
                                                        (captures >> 7 & ~FileA) | (captures >> 9 & ~FileH)
                                                  : targets << 8 | (targets << 16 & doubleRank) |
                                                        (captures << 7 & ~FileH) | (captures << 9 & ~FileA);
        pieces &= ~(occ.ownPawns & ~busyPawns);
    }
    // The pieces from a1 to h8; the scan stops taking new pieces once the segment could not
    // hold the moves of one more.
    for (; pieces; pieces &= pieces - 1) {
        if (w.n > full) {
            assert(!"move list segment full");
            break;
        }
        const unsigned bit = unsigned(std::countr_zero(pieces));
        const unsigned from = gen_detail::SquareOfBit(bit);
        const unsigned type = Board[from] & 7u;
        if constexpr (L == Listing::QuietChecks)
            targets = checks->uncovering >> bit & 1 ? ~std::uint64_t(0) : checks->direct[type];
        // Pawns first: they are the most common pieces, and runs of them share a branch.
        if (type == Pawn) {
            // A white pawn on rank 7 or a black one on rank 2 captures and pushes onto the
            // last rank; from rank 8 (or 1) nothing it reaches is on the board.
            const bool lastRank = Side == 0 ? from >= 96 : from < 32;
            // Captures, en passant and promotions are noisy: a quiet listing keeps only the
            // pushes that do not reach the last rank.
            if constexpr (ListsQuietOnly(L)) {
                if (lastRank) continue;
            } else if (capturers >> bit & 1) {
                // First the capture towards the a-file side for white (+15), the h-file side for
                // black (-15).
                PawnCapture<Own, L>(w, from, from + unsigned(Side == 0 ? 15 : -15), ep, lastRank, targets);
                PawnCapture<Own, L>(w, from, from + unsigned(Side == 0 ? 17 : -17), ep, lastRank, targets);
            }
            const unsigned push = (from + unsigned(Forward)) & 255;
            const bool open = !(push & 0x88) && !Board[push];
            if (lastRank) {
                if (open && Listed<L>(targets, push)) Promotions(w, from, push, 0);
            } else {
                w.Put(EncodeMove(from, push), open && Listed<L>(targets, push));
                const unsigned twice = (push + unsigned(Forward)) & 255;
                w.Put(EncodeMove(from, twice), open && (push >> 4) == (Side == 0 ? 2u : 5u) &&
                                                   !Board[twice] && Listed<L>(targets, twice));
            }
            continue;
        }
        if (type == King) {
            // In check a king never castles (its own square is attacked), and every step is
            // an evasion candidate.
            if constexpr (L != Listing::Evasions) Castlings<Side>(w, from, castling);
            // A king's step checks only by uncovering a check.
            if (L == Listing::QuietChecks && !targets) continue;
            constexpr Listing steps = ListsQuietOnly(L) ? Listing::Quiet : Listing::All;
            ForEachStep<KingSteps>([&](int step) { Step<Own, steps>(w, from, from + unsigned(step), 0); });
            continue;
        }
        // An evasion or a check of a piece other than the king ends on a target square: a piece
        // that reaches none of them in one move is skipped.
        if ((L == Listing::Evasions || L == Listing::QuietChecks) &&
            !(gen_detail::Reach[type][bit] & targets))
            continue;
        if (type == Knight) {
            ForEachStep<KnightSteps>(
                [&](int step) { Step<Own, L>(w, from, from + unsigned(step), targets); });
        } else if (type == Bishop) {
            Ray<Own, 15, L>(w, from, bit, reachable, occupied, targets);
            Ray<Own, -15, L>(w, from, bit, reachable, occupied, targets);
            Ray<Own, 17, L>(w, from, bit, reachable, occupied, targets);
            Ray<Own, -17, L>(w, from, bit, reachable, occupied, targets);
        } else if (type == Rook) {
            Ray<Own, 1, L>(w, from, bit, reachable, occupied, targets);
            Ray<Own, -1, L>(w, from, bit, reachable, occupied, targets);
            Ray<Own, 16, L>(w, from, bit, reachable, occupied, targets);
            Ray<Own, -16, L>(w, from, bit, reachable, occupied, targets);
        } else if (type == Queen) {
            Ray<Own, 1, L>(w, from, bit, reachable, occupied, targets);
            Ray<Own, -1, L>(w, from, bit, reachable, occupied, targets);
            Ray<Own, 16, L>(w, from, bit, reachable, occupied, targets);
            Ray<Own, -16, L>(w, from, bit, reachable, occupied, targets);
            Ray<Own, 15, L>(w, from, bit, reachable, occupied, targets);
            Ray<Own, -15, L>(w, from, bit, reachable, occupied, targets);
            Ray<Own, 17, L>(w, from, bit, reachable, occupied, targets);
            Ray<Own, -17, L>(w, from, bit, reachable, occupied, targets);
        }
    }
    return int(w.n);
}

// Lists the ply's moves by listing L into its segment.
template <Listing L> inline void GenerateInto(std::uint8_t ply, std::uint64_t targets) {
    const PlyState& st = PlyStack[ply];
    Writer w;
    w.moves = &MoveList[MoveBase(ply) + 1];
    PlyStack[ply].moveCount = st.side == 0 ? Generate<0, L>(st, w, targets) : Generate<1, L>(st, w, targets);
}

} // namespace

void GenerateMoves(std::uint8_t ply) { GenerateInto<Listing::All>(ply, 0); }

void GenerateQuietMoves(std::uint8_t ply) { GenerateInto<Listing::Quiet>(ply, 0); }

void GenerateEvasions(std::uint8_t ply, const CheckEvasion& evasion) {
    GenerateInto<Listing::Evasions>(ply, evasion.targets);
}

int GenerateQuietChecks(std::uint8_t ply, const CheckSquares& squares, int skip) {
    const PlyState& st = PlyStack[ply];
    // Written as if behind `skip` moves listed already, so that the segment's bound holds.
    Writer w;
    w.moves = &MoveList[MoveBase(ply) + 1];
    w.n = std::size_t(skip);
    const int end = st.side == 0 ? Generate<0, Listing::QuietChecks>(st, w, 0, &squares)
                                 : Generate<1, Listing::QuietChecks>(st, w, 0, &squares);
    // The targets let through every move of a piece that may uncover a check, and castling:
    // the exact test keeps those that do.
    Move* const out = w.moves + skip;
    int n = 0;
    for (int i = 0; i < end - skip; ++i)
        if (MayGiveCheckBy(squares, out[i], ply)) out[n++] = out[i];
    return n;
}

int GenerateQuietMovesOf(std::uint8_t ply, std::uint64_t pieces, Move* out) {
    const PlyState& st = PlyStack[ply];
    Writer w;
    w.moves = out;
    return st.side == 0 ? Generate<0, Listing::Quiet>(st, w, 0, nullptr, pieces)
                        : Generate<1, Listing::Quiet>(st, w, 0, nullptr, pieces);
}

} // namespace kestrelon
