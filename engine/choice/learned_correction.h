#pragma once

// The learned correction of the final move choice: a fixed list of
// situations in which the search is known to go wrong (a queen left where it
// can be won, a capture that leaves more hanging, a passive defence while the
// enemy closes in, a passed pawn not pushed, a king that must walk in an
// ending), each with the move that corrects it. The first situation that
// matches and finds its correction proposes it; the caller decides whether
// to play it. Nothing is written and nothing changes. With it, the later
// review that keeps the search's top move against a learned or risky choice.

#include "engine/board/position.h"
#include "engine/choice/choice_state.h"

namespace tavofish {

class RuleContext;

// The correction proposed for the chosen move, or NoMove. The proposal is,
// as a rule, a root move; it may be a legal move outside the root list (a
// minor piece challenging an attacker of the king) or the chosen move itself
// (an en passant capture, a king walking toward enemy pawns). `reference`,
// when given, is set to NoMove on entry and receives the proposal of the
// three defensive regrouping rules, which vouch for their move.
Move learned_correction_move(RuleContext& ctx, const Move& chosen, Move* reference = nullptr);

// The top root move kept against a learned or risky choice that the
// search scored more than 32 lower.
Move higher_calculation_kept(RuleContext& ctx, const ChoiceState& state);

}  // namespace tavofish
