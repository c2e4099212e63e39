#pragma once

// The guard cascade: after a search that ran to its end, with no move
// imposed by the caller, a fixed sequence of guards judges the searched best
// move with static tests (exchanges, the opponent's best capture and quiet
// threat after a move, mate threats, opening bonuses). The first guard that
// fires replaces the move and announces it in one French line; when none
// fires, the limited-strength human choice has the last word.

#include <array>

#include "engine/board/position.h"

namespace tavofish {

class RuleContext;

// The guards asked in a fixed order right after the free queen, each with
// the line that announces its move.
struct FixedOrderGuard {
    Move (*rule)(RuleContext&, const Move&);
    const char* line;
};
extern const std::array<FixedOrderGuard, 5> FixedOrderGuards;

// Far ahead in material, instead of a capture that loses material by
// exchange: the near-best move after which the opponent wins at most 80 and
// the evaluation stays highest (the higher root score, then the earlier
// move, on equal evaluations). NoMove when the step does not apply.
Move material_conversion_move(RuleContext& ctx, const Move& best);

// The move to continue with: the best move of the search, or the move of the
// first guard that fires (its line written), or the human choice.
Move apply_move_guards(RuleContext& ctx);

}  // namespace tavofish
