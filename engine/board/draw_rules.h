#pragma once

// Draws by rule: fifty moves, threefold repetition within the key history,
// insufficient material.

#include "engine/board/position.h"

namespace tavofish {

bool is_draw_by_rule(const Position& pos);

// The narrower tests behind it.
bool is_repetition_draw(const Position& pos);
bool is_insufficient_material(const Board& board);
bool has_non_pawn_piece(const Board& board);  // any bishop, knight, rook or queen

}  // namespace tavofish
