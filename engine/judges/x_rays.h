#pragma once

// Pins and skewers that a move sets up along the lines of the piece it
// moves.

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

}  // namespace tavofish
