#pragma once

// Short forced lines of the side to move: a proof of a mate in one to six
// moves by a bounded AND-OR search whose quiet attacking moves are chosen by
// the named mating pictures and a mate-threat test, and a small minimax over
// checks that measures what a sequence of checks wins. Both count every
// position they visit against one node budget per call and give up, with
// nothing found, when it runs out.

#include <cstdint>

#include "engine/board/position.h"
#include "engine/eval/eval_cache.h"

namespace tavofish {


// The answer of both searches. The attacker is the side to move of the
// position searched.
struct MateSearchResult {
    std::int32_t value = 0;     // mate length in moves, or the gain in centipawns; 0 = nothing
    std::uint64_t nodes = 0;    // positions visited over the whole call
    std::uint8_t aborted = 0;   // the budget ran out: value 0, no moves
    MoveVector moves;           // first moves reaching the value, in the order found
};

// ---------------------------------------------------------------------------
// Forced mate
// ---------------------------------------------------------------------------

// Every first move that forces mate at the shortest length from 1 to
// max_moves (clamped to 1..6). A budget below 1 counts as 1.
MateSearchResult find_forced_mate(const Position& pos, int max_moves, std::uint64_t node_budget);

// Whether the attacker forces mate within `plies` from this position; counts
// one node per call into `nodes` and sets `aborted` once it exceeds the budget.
bool can_force_mate(const Position& pos, bool attacker_is_white, int plies, std::uint64_t& nodes,
                    std::uint64_t node_budget, std::uint8_t& aborted);

// The attacker's moves worth trying in a mate search, in search order: every
// check first, then up to four quiet moves (plus one per mate threat) that
// bring the position nearest to a mating picture.
MoveVector mate_candidate_moves(const Position& pos, const MoveVector& legal_moves, bool attacker_is_white);

// The moves after which the side then to move is in check, in their order.
MoveVector filter_checking_moves(const Position& pos, const MoveVector& moves);

// ---------------------------------------------------------------------------
// Profitable forced attack
// ---------------------------------------------------------------------------

// The checking first moves whose sequence of checks (up to max_moves, at
// most 4, of the attacker) wins the most over the present evaluation; value
// 0 and no moves when no check gains. Mates are not counted here.
MateSearchResult find_profitable_forced_attack(const Position& pos, int max_moves, std::uint64_t node_budget);

// The value of the position for the attacker: the attacker may stop or go
// on checking, the defender tries every reply; the static evaluation
// through `cache` judges the end, a mate is +-30000.
int forced_attack_minimax(const Position& pos, bool attacker_is_white, EvalCache& cache, int plies,
                          std::uint64_t& nodes, std::uint64_t node_budget, std::uint8_t& aborted);

}  // namespace tavofish
