#pragma once

// The position in one record, before a move is chosen: how safe each king
// is, the material, the evaluation after a queen trade, the pawn structure,
// the centre, space and how much each side could improve with a quiet move;
// which of these dominates; whether the position asks for a dynamic or a
// static plan; whether trades of pieces and of queens are welcome; and
// whether there are real choices at all. The explain report prints it, the
// root search steers its knowledge and candidates with it, and
// score_candidate ranks moves with it.
//
// Everything is seen by the side to move: where a term is computed for each
// colour, the field holds the side to move's value minus the opponent's.
// The functions that evaluate go through the caller's evaluation cache,
// which they fill, so each thread passes its own.

#include <array>
#include <cstdint>
#include <span>

#include "engine/judges/move_facts.h"
#include "engine/board/position.h"
#include "engine/eval/eval_cache.h"

namespace tavofish {

// ---------------------------------------------------------------------------
// The record
// ---------------------------------------------------------------------------

struct CriticalAssessment {
    bool has_choice = false;           // a choice of exchange or structure, or the end of a forced line
    bool exchange_choice = false;      // a capture between pieces within 180 of each other
    bool structure_choice = false;     // a capture by or of a pawn, or a pawn move to files c-f
    bool forced_sequence_end = false;  // the move that led here was forced
    bool dynamic = false;              // the plan: dynamic, or static when false
    bool simplify_when_ahead = false;  // ahead in material: even captures are wanted
    bool exchanges_welcome = false;    // trades of like pieces are welcome
    bool exchanges_unwelcome = false;
    bool queen_trade_welcome = false;
    // Also called queen_trade_refused by the final move choice.
    bool queen_trade_unwelcome = false;
    bool exposed_king_no_relief = false;  // one queen each, a worse shelter, and no relief without queens
    std::int32_t king_shelter = 0;
    std::int32_t material = 0;                 // kings left out
    std::int32_t material_without_queens = 0;  // evaluation with both queens gone, or `material`
    std::int32_t pawn_structure = 0;
    std::int32_t centre_pawns = 0;    // pawns on and guarding d4, e4, d5, e5
    std::int32_t centre_control = 0;  // piece attacks on and pieces on those squares
    std::int32_t centre_total = 0;
    std::int32_t space = 0;  // safe pawn-controlled empty squares in the opponent's half
    std::int32_t material_and_pawns = 0;
    std::int32_t total = 0;          // shelter, half the mobility gain, centre and space
    std::int32_t mobility_gain = 0;  // best quiet improvement, ours minus theirs, -120..120
    // 1 king shelter, 2 material, 3 material without queens, 4 pawn
    // structure, 5 total, 6 none of these.
    std::int32_t dominant_factor = 0;
};

// ---------------------------------------------------------------------------
// Filling and reading it
// ---------------------------------------------------------------------------

// The assessment of the position. Costly (every quiet move of both sides is
// evaluated): a few calls per search, never inside the tree.
CriticalAssessment assess_position(EvalCache& cache, const Position& pos);

// Pawn structure of one colour from its pawns' squares and its pawn count on
// each file: doubled and isolated pawns cost, pawns beside a neighbour and
// advanced centre pawns earn.
int pawn_structure_score(std::span<const int> pawn_squares, const std::array<int, 8>& file_counts,
                         bool white);

// The largest improvement of the side to move's evaluation that a quiet,
// non-checking move brings, 0..120.
int best_quiet_move_gain(EvalCache& cache, const Position& pos);

// Not (has_choice and dynamic).
bool assessment_no_dynamic_choice(const CriticalAssessment& a);

// The candidate score of a move, -12000..24000: forcing ideas in a dynamic
// position, the change of evaluation in a static one, and the welcome or
// unwelcome trades of the assessment. `facts` are the move's facts in `pos`
// and `a` the assessment of `pos`.
int score_candidate(EvalCache& cache, const Position& pos, const Move& m, const MoveFacts& facts,
                    const CriticalAssessment& a);

// The side to move, not in check and without queens on the board, is at
// least 250 ahead in material, and the opponent could make a quiet threat
// worth 400 or more: such positions deserve more time.
bool position_is_tactical(const Position& pos);

}  // namespace tavofish
