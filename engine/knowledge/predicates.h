#pragma once

// Shared predicates of the recognisers: questions about a square, a move or
// a board that several recognisers ask and none of which is a bonus itself.

#include "engine/board/position.h"

namespace tavofish {

// Flag bits of move_creates_x_ray.
constexpr unsigned XRayPin = 1;
constexpr unsigned XRaySkewer = 256;

// Whether the move sets up a pin (XRayPin) or a skewer (XRaySkewer) along a
// line of the moved bishop, rook or queen, or of the castled rook: the first
// enemy piece on the line, not attacked from the origin before, with a
// second enemy piece behind it. A pin when the piece behind is the king or
// worth more, a skewer when the front piece is the king or worth more; equal
// values give neither. `before` and `after` are the positions around the
// move. Asked before every reduction of the tree search.
unsigned move_creates_x_ray(const Position& before, const Position& after, const Move& m);

// ---------------------------------------------------------------------------
// Pawn questions
// ---------------------------------------------------------------------------

// No pawn of the other side stands ahead of the square (toward rank 8 for
// White) on its own file or a neighbouring one. What stands on the square
// itself is not looked at; a square off the board is never passed.
bool pawn_is_passed(const Board& board, int square, bool white);
bool pawn_is_passed(const Position& pos, int square, bool white);

// A quiet pawn move (capture flag clear, empty to-square) after which the
// pawn attacks an enemy pawn: a lever.
bool pawn_move_attacks_enemy_pawn(const Position& pos, const Move& m);

// The weak squares of one colour in front of a king castled on a wing:
// holes no own pawn holds or guards, worse without the own bishop of that
// colour, with the enemy's, and when the enemy already attacks them. 0 to 44.
int castled_king_colour_complex_score(const Position& pos, bool white);

}  // namespace tavofish
