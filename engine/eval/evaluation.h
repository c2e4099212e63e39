#pragma once

// The static evaluation. Its entry point is evaluate, which adds the outside
// evaluator, the drawn king-and-pawn exit and the evaluation cache around
// the hand-written value computed here.

#include "engine/eval/eval_cache.h"
#include "engine/eval/eval_context.h"
#include "engine/board/position.h"

namespace tavofish {

// Centipawns for the side to move: 0 for a drawn king-and-pawn ending, else
// the hand-written value (from the cache when it holds it, stored there
// otherwise) blended with the cache's outside evaluator. Allocates nothing.
int evaluate(const Position& position, EvalCache& cache);

// evaluate for a position the caller has just found not to be a drawn
// king-and-pawn ending (is_king_pawn_draw false), which is not asked again.
int evaluate_after_draw_test(const Position& position, EvalCache& cache);

// The hand-written value E for the side to move, and whether it is the
// wrong-bishop draw's exact 0, which is neither cached nor blended. The
// middlegame and endgame sums (White's view, before the taper) and the game
// phase are given too, for tests and reports; they are 0 on the draw exit.
struct HandWrittenValue {
    int value = 0;
    bool exact_draw = false;
    int middlegame = 0;
    int endgame = 0;
    int phase = 0;
};

HandWrittenValue hand_written_evaluation(const Position& pos);

// The number of pseudo_legal_moves of the named colour with that colour to
// move (the position otherwise unchanged), counted without a move list.
int pseudo_legal_move_count(const EvalContext& x, bool white);

}  // namespace tavofish
