// boardcheck: the debug checker of the position. Compares a ply record with a recomputation
// from the Board: the board's own invariants and king squares, the material, queen squares
// and pawn key, and the position key with the castling and en-passant state. Builds with
// asserts run it after every MakeMove and UnmakeMove; release builds never call it.
#pragma once

#include <cstdint>

#include "board/board.h"

namespace kestrelon {

// Groups of record fields a check compares; each make variant maintains some of them.
inline constexpr int FieldsKings = 1;    // side and king squares (every make)
inline constexpr int FieldsMaterial = 2; // material, queen squares, pawn key (full and quiescence make)
inline constexpr int FieldsKeys = 4;     // key, castling rights, en-passant square (full make)
inline constexpr int FieldsAll = FieldsKings | FieldsMaterial | FieldsKeys;

// Which groups the record of each ply holds, as noted by the make that wrote it, the FEN
// reader and CopyPly. Written only in builds with asserts.
inline KESTRELON_THREAD_STATE int RecordFields[MaxPly + 1];

[[gnu::always_inline]] inline void NoteRecordFields([[maybe_unused]] int ply, [[maybe_unused]] int fields) {
#ifndef NDEBUG
    RecordFields[ply] = fields;
#endif
}

// nullptr when the Board and the `fields` groups of record `ply` agree, else what disagrees.
const char* BoardFault(std::uint8_t ply, int fields = FieldsAll);
inline bool BoardIsOk(std::uint8_t ply, int fields = FieldsAll) { return BoardFault(ply, fields) == nullptr; }
// The check of a record with the groups its writer noted.
inline bool RecordIsOk(std::uint8_t ply) { return BoardIsOk(ply, RecordFields[ply]); }

} // namespace kestrelon
