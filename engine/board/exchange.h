#pragma once

// Static exchange: what the capturing side wins on a square when both sides
// go on recapturing with their cheapest legal piece, each free to stop.

#include "engine/board/position.h"

namespace tavofish {

// Material the owner of the moving piece wins (positive) or loses; 0 for a
// move that neither captures nor promotes.
int static_exchange_value(const Position& pos, const Move& m);

// Square of the cheapest piece of the colour that can legally capture on
// `square` on that board, or -1. The position's form reads the bitboards it
// carries; a bare board has its own built.
int least_valuable_attacker(const Board& board, int square, bool white);
int least_valuable_attacker(const Position& pos, int square, bool white);

// Largest exchange value among the side to move's legal captures and
// promotions; never negative.
int best_capture_gain(const Position& pos);

// First legal move (generation order) that mates; NoMove when none.
Move find_mate_in_one(const Position& pos);
// The same among `moves`, the legal moves of `pos` as generate_legal gives
// them, for a caller that has them already.
Move find_mate_in_one(const Position& pos, const MoveList& moves);

}  // namespace tavofish
