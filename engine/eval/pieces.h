#pragma once

// Evaluation terms: pieces. Values are for one side S (White
// when `white`); the evaluation adds White's and subtracts
// Black's. Outposts are in outposts.h.

#include "engine/eval/eval_context.h"
#include "engine/board/position.h"

namespace tavofish {

// ---------------------------------------------------------------------------
// Board helpers
// ---------------------------------------------------------------------------

// For a knight or bishop on the square: the squares it moves to that hold no
// piece of its colour and that no opponent pawn attacks; 0 for anything else.
int minor_piece_safe_squares(const Board& board, int square);
int minor_piece_safe_squares(const Position& pos, int square);
int minor_piece_safe_squares(const EvalContext& x, int square);

// Some piece of the named colour attacks the square.
bool square_attacked_by_side(const Position& pos, int square, bool white);

// ---------------------------------------------------------------------------
// Terms with an interface of their own
// ---------------------------------------------------------------------------

// The best rook's activity in a late, queenless ending (0..80), endgame only.
int endgame_rook_activity(const Position& pos, bool white);
int endgame_rook_activity(const EvalContext& x, bool white);

// Central bishop on rr 3..5 sharing targets with a queen (0..18).
int bishop_queen_battery_score(const Position& pos, bool white);
int bishop_queen_battery_score(const EvalContext& x, bool white);

// ---------------------------------------------------------------------------
// Terms computed inside the evaluation
// ---------------------------------------------------------------------------

// Two or more bishops, worth less as the position closes.
MgEg bishop_pair_bonus(const EvalContext& x, bool white, int closedness);

// Queenless: the bishop pair against bishop and knight with pawns on both wings.
MgEg minor_imbalance_bonus(const EvalContext& x, bool white);

// The most boxed-in knight or bishop: -18, -12, -6, -2 for 0..3 safe
// squares, else 0.
int trapped_minor_value(const EvalContext& x, bool white);

// A lone bishop hemmed in by its own pawns on its colour (0..20).
int bad_bishop_penalty(const EvalContext& x, bool white, int closedness);

// Rooks doubled on an open or half-open file, and two rooks on the seventh.
MgEg rook_pair_bonus(const EvalContext& x, bool white);

// A knight on rr 3..5 that no opponent pawn can chase, per square.
MgEg knight_square_value(const EvalContext& x, int sq);

// A rook on a file without own pawns, or on the seventh rank, per square.
MgEg rook_square_value(const EvalContext& x, int sq);

// Rooks aiming at a back rank walled in by its own pieces (late endings).
int back_rank_pressure(const EvalContext& x, bool white);

}  // namespace tavofish
