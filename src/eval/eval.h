// eval: the static evaluation of a position.
// Evaluate scores the Board with one PlyStack record, from the side to move's point of view:
// material, piece-square tables, king safety, rook and bishop mobility and placement, a bishop
// pair bonus, the pawn structure (cached in PawnHashTable) and endgame knowledge for bare kings
// and drawish material; its lazy exit is inline here, EvaluateInFull is the rest. EvalCommandText
// renders it for the `eval` command.
#pragma once

#include <cstdint>
#include <string>

#include "board/board.h"
#include "eval/param.h"

namespace kestrelon {

// Everything Evaluate does but the lazy exit, for the record `st` of the Board's position.
std::int32_t EvaluateInFull(const PlyState& st);

// The score of the position at `ply` for the side to move. alpha and beta are the caller's
// window; they only serve the lazy exit, which returns the bare material balance for a null
// window that the balance misses by more than LazyMargin. Reads and fills PawnHashTable.
// Inline, so that a lazy exit costs the caller no call.
inline std::int32_t Evaluate(std::uint8_t ply, std::int32_t alpha, std::int32_t beta) {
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

// The `eval` command's answer line for the position at ply: the full-window evaluation for the
// side to move, then material, pawn structure and the rest from white's point of view.
std::string EvalCommandText(std::uint8_t ply);

} // namespace kestrelon
