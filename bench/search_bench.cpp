// Micro-benchmarks of the search's inner work: move generation, make and unmake, move ordering
// and the transposition-table probe. Four varied positions and their colour mirrors (so both
// sides to move run) are installed in turn; one iteration handles one position, and the
// per_move counters divide the time by the moves handled. Each installation copies the board
// and a ply record (and, for ordering, the move list); BM_InstallOnly of the evaluation
// benchmarks shows what such a copy costs.
#include <benchmark/benchmark.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/random.h"
#include "board/attack.h"
#include "board/board.h"
#include "board/fen.h"
#include "board/gencaptures.h"
#include "board/genmoves.h"
#include "board/movemake.h"
#include "board/zobrist.h"
#include "eval/param.h"
#include "hash/hash.h"
#include "search/sortmoves.h"

using namespace kestrelon;

namespace {

const char* const Fens[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
};

// Every benchmark works at this ply: an interior one, which owns a killer pair.
constexpr std::uint8_t Ply = 1;

struct Snapshot {
    Piece board[128];
    // The piece sets of the board, which the generators, the makes and the evaluation read.
    std::uint64_t pieceBits[2][8];
    PlyState ply; // inCheck set as the search keeps it, hashMove one quiet move of the list
    KillerPair killers;
    std::vector<Move> moves; // GenerateMoves' list, in its order
};

std::vector<Snapshot> Snapshots;

// The pieces of a text between separators (empty ones kept).
std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts(1);
    for (char c : text) {
        if (c == separator)
            parts.emplace_back();
        else
            parts.back() += c;
    }
    return parts;
}

// The FEN of the same position with the colours exchanged: ranks in reverse order, piece
// letters and castling rights swapped in case, the other side to move, the en-passant square
// on the other side's third rank.
std::string MirroredFen(const std::string& fen) {
    const std::vector<std::string> fields = Split(fen, ' ');
    const auto swapCase = [](char c) {
        const unsigned char u = static_cast<unsigned char>(c);
        return char(std::isupper(u) ? std::tolower(u) : std::toupper(u));
    };
    const std::vector<std::string> ranks = Split(fields[0], '/');
    std::string out;
    for (auto rank = ranks.rbegin(); rank != ranks.rend(); ++rank) {
        if (!out.empty()) out += '/';
        for (char c : *rank) out += swapCase(c);
    }
    out += fields[1] == "w" ? " b " : " w ";
    std::string castling;
    for (char right : {'K', 'Q', 'k', 'q'})
        if (fields[2].find(swapCase(right)) != std::string::npos) castling += right;
    out += castling.empty() ? "-" : castling;
    std::string ep = fields[3];
    if (ep != "-") ep[1] = char('1' + '8' - ep[1]);
    out += " " + ep;
    for (std::size_t i = 4; i < fields.size(); ++i) out += " " + fields[i];
    return out;
}

// A fixed stream of 64-bit values (splitmix64), independent of the engine's generator.
std::uint64_t NextValue(std::uint64_t& state) {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

inline void InstallPosition(const Snapshot& s) {
    std::memcpy(Board, s.board, sizeof s.board);
    std::memcpy(PieceBits, s.pieceBits, sizeof s.pieceBits);
    PlyStack[Ply] = s.ply;
}

// The position with its generated list, killers and hash move, ready for ordering.
inline void InstallOrdering(const Snapshot& s) {
    InstallPosition(s);
    std::memcpy(&MoveList[MoveBase(Ply) + 1], s.moves.data(), s.moves.size() * sizeof(Move));
    Killers[Ply] = s.killers;
}

inline const Snapshot& Next(std::size_t& i) {
    const Snapshot& s = Snapshots[i];
    if (++i == Snapshots.size()) i = 0;
    return s;
}

// Gives the quiet moves of every snapshot varied history counters, so that the ordering has
// real work to do: with the cleared counters every quiet move would score the same.
void FillHistory() {
    ClearKillersAndHistory();
    std::uint64_t stream = 7;
    for (const Snapshot& s : Snapshots) {
        InstallPosition(s);
        for (Move m : s.moves) {
            if (IsNoisy(m)) continue;
            const int tries = int(NextValue(stream) % 24);
            const int cuts = tries ? int(NextValue(stream) % std::uint64_t(tries + 1)) : 0;
            for (int c = 0; c < cuts; ++c) RecordCutoff(m);
            for (int t = cuts; t < tries; ++t) RecordTried(m);
        }
    }
}

void SetUpEngine() {
    static bool done = false;
    if (done) return;
    done = true;
    SeedRandom(12345);
    InitGeometryTables();
    InitZobrist();
    ResizeHashTables(DefaultHashMb);
    for (const char* fen : Fens) {
        for (const std::string& text : {std::string(fen), MirroredFen(fen)}) {
            if (!SetFen(text)) std::abort();
            Snapshot s;
            std::memcpy(s.board, Board, sizeof s.board);
            std::memcpy(s.pieceBits, PieceBits, sizeof s.pieceBits);
            PlyStack[Ply] = {};
            CopyPly(0, Ply);
            PlyStack[Ply].inCheck = IsSquareAttacked(PlyStack[Ply].side, Ply, NoSquare);
            GenerateMoves(Ply);
            const Move* list = &MoveList[MoveBase(Ply) + 1];
            s.moves.assign(list, list + PlyStack[Ply].moveCount);
            // The mirror must have exactly the original's number of moves.
            if (text != fen && s.moves.size() != Snapshots.back().moves.size()) std::abort();
            // A hash move and two killers among the quiet moves, spread over the list.
            std::vector<Move> quiet;
            for (Move m : s.moves)
                if (!IsNoisy(m)) quiet.push_back(m);
            if (quiet.size() < 3) std::abort();
            PlyStack[Ply].hashMove = quiet[quiet.size() / 2];
            s.killers.first = quiet[quiet.size() / 4];
            s.killers.second = quiet[quiet.size() * 3 / 4];
            s.ply = PlyStack[Ply];
            Snapshots.push_back(s);
        }
    }
    FillHistory();
}

// Seconds per move from the moves handled in the whole run.
benchmark::Counter PerMove(std::int64_t moves) {
    return benchmark::Counter(double(moves), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// ---- Generation: one position per iteration ----

// Generates the list of one position per iteration with one generator.
template <void (*Generate)(std::uint8_t)> void GenerateOne(benchmark::State& state) {
    SetUpEngine();
    std::size_t i = 0;
    std::int64_t moves = 0;
    for (auto _ : state) {
        InstallPosition(Next(i));
        Generate(Ply);
        moves += PlyStack[Ply].moveCount;
        benchmark::ClobberMemory();
    }
    state.counters["per_move"] = PerMove(moves);
}

void BM_GenerateMoves(benchmark::State& state) { GenerateOne<GenerateMoves>(state); }
void BM_GenerateCaptures(benchmark::State& state) { GenerateOne<GenerateCaptures>(state); }

// ---- Make and unmake: every generated move of one position per iteration ----

// Makes and takes back every move of the position's list with one make variant; an illegal
// move is taken back by the make itself.
template <bool (*Make)(Move, std::uint8_t)> void MakeUnmakeAll(benchmark::State& state) {
    SetUpEngine();
    std::size_t i = 0;
    std::int64_t moves = 0;
    for (auto _ : state) {
        const Snapshot& s = Next(i);
        InstallPosition(s);
        for (Move m : s.moves)
            if (Make(m, Ply)) UnmakeMove(m, Ply);
        moves += std::int64_t(s.moves.size());
        benchmark::ClobberMemory();
    }
    state.counters["per_move"] = PerMove(moves);
}

void BM_MakeUnmake(benchmark::State& state) { MakeUnmakeAll<MakeMove>(state); }
void BM_MakeUnmakeQs(benchmark::State& state) { MakeUnmakeAll<MakeMoveQs>(state); }
void BM_MakeSearchMoveUnmake(benchmark::State& state) { MakeUnmakeAll<MakeSearchMove>(state); }
void BM_MakeSearchMoveQsUnmake(benchmark::State& state) { MakeUnmakeAll<MakeSearchMoveQs>(state); }

// ---- Ordering: the whole generated list of one position per iteration ----

// Runs `order` on each position's list in turn, its killers and history installed.
template <class Order> void OrderEach(benchmark::State& state, Order order) {
    SetUpEngine();
    std::size_t i = 0;
    std::int64_t moves = 0;
    for (auto _ : state) {
        const Snapshot& s = Next(i);
        InstallOrdering(s);
        order();
        moves += std::int64_t(s.moves.size());
        benchmark::ClobberMemory();
    }
    state.counters["per_move"] = PerMove(moves);
}

void BM_OrderMoves(benchmark::State& state) {
    OrderEach(state, [] {
        OrderMoves(Ply);
        benchmark::DoNotOptimize(MoveOrder[MoveBase(Ply) + 1]);
    });
}

// Every position of the list placed in turn, as a search that never cuts off would ask.
void BM_MovePickerAll(benchmark::State& state) {
    OrderEach(state, [] {
        MovePicker picker;
        picker.Start(Ply);
        const int first = MoveBase(Ply) + 1, last = MoveBase(Ply) + PlyStack[Ply].moveCount;
        for (int k = first; k <= last; ++k) {
            picker.Place(k);
            benchmark::DoNotOptimize(MoveOrder[k]);
        }
    });
}

// The picker's scoring alone: the keys of the whole list and its greatest one, no placing.
void BM_MovePickerStart(benchmark::State& state) {
    OrderEach(state, [] {
        MovePicker picker;
        picker.Start(Ply);
        benchmark::DoNotOptimize(MoveKey[MoveBase(Ply) + 1]);
    });
}

// ---- Transposition-table probe: one probe per iteration ----

// 2^20 keys spread over the whole table (far more slots than the caches hold); every other
// key is stored, so half the probes hit.
constexpr std::size_t ProbeKeyCount = std::size_t(1) << 20;

const std::vector<std::uint64_t>& ProbeKeys() {
    static const std::vector<std::uint64_t> keys = [] {
        std::vector<std::uint64_t> k(ProbeKeyCount);
        std::uint64_t stream = 11;
        for (std::uint64_t& key : k) key = NextValue(stream);
        return k;
    }();
    return keys;
}

// Stores every other key. Done by each benchmark before it probes: the evaluation benchmarks'
// set-up resizes, and so clears, the tables.
void FillTable() {
    const std::vector<std::uint64_t>& keys = ProbeKeys();
    PlyState& st = PlyStack[Ply];
    for (std::size_t j = 0; j < keys.size(); j += 2) {
        st.key = keys[j];
        st.bound = std::uint8_t(BoundUpper + j % 3);
        st.mateThreat = 0;
        StoreHash(std::uint8_t(1 + j % 9), Ply, std::int32_t(j % 401) - 200, Move(0x1000 + j % 0x7000));
    }
}

// Independent probes: the processor may overlap several misses, as in a throughput test.
void BM_ProbeHash(benchmark::State& state) {
    SetUpEngine();
    FillTable();
    const std::vector<std::uint64_t>& keys = ProbeKeys();
    std::size_t j = 0;
    for (auto _ : state) {
        PlyStack[Ply].key = keys[j];
        ProbeHash(Ply);
        benchmark::DoNotOptimize(PlyStack[Ply].hashMove);
        j = (j + 1) & (ProbeKeyCount - 1);
    }
}

// Each probe's key index depends on the previous probe's result (its bound, 0..3, shifted to
// nothing), so the misses cannot overlap: the full latency of a miss counts.
void BM_ProbeHashChained(benchmark::State& state) {
    SetUpEngine();
    FillTable();
    const std::vector<std::uint64_t>& keys = ProbeKeys();
    std::size_t j = 0;
    for (auto _ : state) {
        PlyStack[Ply].key = keys[j];
        ProbeHash(Ply);
        j = (j + 1 + (PlyStack[Ply].bound >> 7)) & (ProbeKeyCount - 1);
    }
    benchmark::DoNotOptimize(j);
}

} // namespace

BENCHMARK(BM_GenerateMoves);
BENCHMARK(BM_GenerateCaptures);
BENCHMARK(BM_MakeUnmake);
BENCHMARK(BM_MakeUnmakeQs);
BENCHMARK(BM_MakeSearchMoveUnmake);
BENCHMARK(BM_MakeSearchMoveQsUnmake);
BENCHMARK(BM_OrderMoves);
BENCHMARK(BM_MovePickerAll);
BENCHMARK(BM_MovePickerStart);
BENCHMARK(BM_ProbeHash);
BENCHMARK(BM_ProbeHashChained);
