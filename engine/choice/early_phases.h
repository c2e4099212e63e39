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

// The re-entering rules are asked in this order: the defensive capture
// below, four guard rules (the line opened onto the enemy queen, the king
// sheltered in a queen ending, the advanced enemy pawn taken, the bishop
// kept off the edge), then the minor piece kept and the queen trade into
// doubled pawns below.

// After a search cut short, a defensive capture instead of a queen check
// that walks away from our own king while the enemy queen stands near it.
Move defensive_capture_over_decorative_check(RuleContext& ctx, const Move& chosen);
// A quiet move instead of a knight or bishop taking a pawn that a pawn
// takes back.
Move minor_piece_kept_before_two_pawns(RuleContext& ctx, const Move& chosen);
// After a search cut short, a quiet pawn move instead of a queen move
// that lets the queens come off into doubled pawns.
Move queen_trade_into_doubled_pawns(RuleContext& ctx, const Move& chosen);

// ---------------------------------------------------------------------------
// Early and clock-pressure rules
// ---------------------------------------------------------------------------

// After a search cut short, a near-best move instead of a checking capture
// that gives up material.
Move checking_sacrifice_refused(RuleContext& ctx, const Move& chosen);
// A move that leaves the enemy a smaller quiet threat.
Move calm_threat_reduced(RuleContext& ctx, const Move& chosen);
// A move that offers no queen trade while the trade is unwelcome.
Move queen_trade_deficit_refused(RuleContext& ctx, const Move& chosen);
// A near-best move instead of a pawn push that lets the enemy win material.
Move losing_push_avoided(RuleContext& ctx, const Move& chosen);
// Castling in the opening within a margin that shrinks with the depth.
Move king_brought_to_safety(RuleContext& ctx, const Move& chosen);
// Development instead of moving the same minor piece again.
Move redeployment_avoided(RuleContext& ctx, const Move& chosen);

// The early rules: the checking sacrifice refused, the bishop pair kept,
// castling instead of a king walk and the pawn tension kept. Then the
// clock-pressure rules, which the caller runs only after a search cut short:
// three guard rules (the sound capture first, the fragile minor move, the
// premature pawn chase) and the five rules above from the calm threat on.
extern const std::array<SequenceRow, 4> EarlyRows;
extern const std::array<SequenceRow, 8> ClockPressureRows;

// ---------------------------------------------------------------------------
// The review of the learned correction
// ---------------------------------------------------------------------------

// Asks the learned correction about the chosen move, then plays its proposal
// or refuses it, one line either way (none without a proposal); keeps the
// correction's reference and whether it was accepted in the state.
void review_learned_correction(SequenceCall& call);

// Over a call without an imposed move, after the re-entering rules have
// passed: the early rules, the clock-pressure rules after a search cut
// short, then the review of the learned correction (skipped past the
// choice's deadline).
void run_early_phases(SequenceCall& call);

}  // namespace tavofish
