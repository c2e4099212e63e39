#pragma once

// Evaluation terms: outposts, the advanced squares (S's fourth
// to sixth rank) that S's pawns support and no opponent pawn can still
// attack. Values are for one side S (White when `white`).

#include "engine/eval/eval_context.h"
#include "engine/board/position.h"

namespace tavofish {

// Some pawn of the opponent of the named colour can still come to attack the
// square.
bool pawn_can_challenge_square(const Board& board, int square, bool white);
bool pawn_can_challenge_square(const Position& pos, int square, bool white);

// Knight jumps from `from` to `to` for a knight of the named colour over
// empty squares that no opponent pawn attacks; 8 when `to` is not reached
// within `max_depth` jumps.
int knight_path_distance(const Board& board, int from, int to, bool white, int max_depth);

// Outposts an S knight can still reach within four jumps, best and half the
// second best (used when the game phase is at most 8).
int knight_outpost_reach_score(const Position& pos, bool white);
int knight_outpost_reach_score(const EvalContext& x, bool white);

// S knights standing on outposts.
int knight_outpost_occupation_score(const Position& pos, bool white);
int knight_outpost_occupation_score(const EvalContext& x, bool white);

// S bishops standing on outposts.
int bishop_outpost_occupation_score(const Position& pos, bool white);
int bishop_outpost_occupation_score(const EvalContext& x, bool white);

}  // namespace tavofish
