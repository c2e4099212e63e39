#pragma once

// The writer's guard against book moves that lose material: the static
// exchange of the move itself, and a short capture-only search of the
// replies, counting material alone.

#include "engine/board/position.h"

namespace tavofish::book_tools {

// A move that loses this much or more is kept out of a book. It is below a
// pawn, so any lost pawn counts, and above the 15 of a bishop given for a
// knight, so that ordinary minor-piece trades stay allowed.
constexpr int MaterialLossLimit = 50;

// Centipawns of material the mover gives up with `m` (negative for a gain):
// the worse of the negated static exchange value and the balance after the
// opponent's best capture sequence, where each side may stop capturing.
int material_loss_after_move(const Position& pos, const Move& m);

inline bool loses_material(const Position& pos, const Move& m) {
    return material_loss_after_move(pos, m) >= MaterialLossLimit;
}

}  // namespace tavofish::book_tools
