#pragma once

// The phases of the final move choice that run before the main sequence,
// only when the caller imposed no move: the re-entering rules (the first
// that fires restarts the whole choice with its move imposed), the early
// rules, the clock-pressure rules after a search cut short, and the review
// of the learned correction, which plays its proposal or says why not.

#include <array>

#include "engine/board/position.h"
#include "engine/choice/rule_sequence.h"

namespace tavofish {

class RuleContext;

// ---------------------------------------------------------------------------
// Re-entering rules
// ---------------------------------------------------------------------------

// The move of the first re-entering rule that fires, with the text of its
// line; NoMove and null when none fires.
struct Reentry {
    Move move = NoMove;
    const char* line = nullptr;
};
Reentry reentering_rule(SequenceCall& call);

// 1. After a search cut short, a defensive capture instead of a queen check
// that walks away from our own king while the enemy queen stands near it.
Move defensive_capture_over_decorative_check(RuleContext& ctx, const Move& chosen);
// 6. A quiet move instead of a knight or bishop taking a pawn that a pawn
// takes back.
Move minor_piece_kept_before_two_pawns(RuleContext& ctx, const Move& chosen);
// 7. After a search cut short, a quiet pawn move instead of a queen move
// that lets the queens come off into doubled pawns.
Move queen_trade_into_doubled_pawns(RuleContext& ctx, const Move& chosen);

// ---------------------------------------------------------------------------
// Early and clock-pressure rules
// ---------------------------------------------------------------------------

// 8. After a search cut short, a near-best move instead of a checking capture
// that gives up material.
Move checking_sacrifice_refused(RuleContext& ctx, const Move& chosen);
// 15. A move that leaves the enemy a smaller quiet threat.
Move calm_threat_reduced(RuleContext& ctx, const Move& chosen);
// 16. A move that offers no queen trade while the trade is unwelcome.
Move queen_trade_deficit_refused(RuleContext& ctx, const Move& chosen);
// 17. A near-best move instead of a pawn push that lets the enemy win material.
Move losing_push_avoided(RuleContext& ctx, const Move& chosen);
// 18. Castling in the opening within a margin that shrinks with the depth.
Move king_brought_to_safety(RuleContext& ctx, const Move& chosen);
// 19. Development instead of moving the same minor piece again.
Move redeployment_avoided(RuleContext& ctx, const Move& chosen);

// Rules 8 to 11, and rules 12 to 19 (the caller runs these only after a
// search cut short).
extern const std::array<SequenceRow, 4> EarlyRows;
extern const std::array<SequenceRow, 8> ClockPressureRows;

// ---------------------------------------------------------------------------
// The review of the learned correction
// ---------------------------------------------------------------------------

// Asks the learned correction about the chosen move, then plays its proposal
// or refuses it, one line either way (none without a proposal); keeps the
// correction's reference and whether it was accepted in the state.
void review_learned_correction(SequenceCall& call);

// Phases 2 to 4 in order over a call without an imposed move.
void run_early_phases(SequenceCall& call);

}  // namespace tavofish
