#pragma once

// The second half of the main rule sequence: a losing capture refused
// under clock pressure, the last review of a learned correction, the final
// material rules, the endgame rules and, last of all, the defence against
// a forced mate, as rows of the sequence table, with the rules that live
// only here.
//
// Each rule below judges the chosen move in the light of the search result
// and returns a copy of a root move (or of a legal move), or NoMove; none
// writes anything. Candidates are the root moves in order, the chosen move
// excluded unless a rule says otherwise, and a later one replaces the pick
// only with a strictly greater value.

#include <array>

#include "engine/board/position.h"
#include "engine/choice/choice_state.h"
#include "engine/choice/rule_sequence.h"

namespace tavofish {

class RuleContext;

// After a search cut short, a capture that loses material three plies
// on is replaced by the move that loses least; `loss` receives that swing.
Move losing_capture_refused(RuleContext& ctx, const Move& chosen, int& loss);
// A knight or bishop attacked where it stands takes on the square of
// the chosen pawn capture instead, safely.
Move attacked_minor_evacuated_by_capture(RuleContext& ctx, const Move& chosen);
// The top root move kept against a learned or risky choice that the
// search scored more than 32 lower.
Move higher_calculation_kept(RuleContext& ctx, const ChoiceState& state);
// The highest quiet root move instead of a minor piece taking a pawn
// that a pawn takes back.
Move minor_kept_before_two_pawns(RuleContext& ctx, const Move& chosen);
// From ply 40 with few pieces left, the best safe capture of the queen,
// which may be the chosen move itself.
Move safe_queen_trade_kept(RuleContext& ctx, const Move& chosen);
// Without queens, the king brought closer to the enemy pawns, among
// every legal king move.
Move king_closer_to_passed_pawns(RuleContext& ctx, const Move& chosen);
// The king steps in front of a protected advanced enemy passed pawn
// instead of a quiet knight or bishop move.
Move king_in_front_of_protected_passer(RuleContext& ctx, const Move& chosen);
// The knight or bishop that would be lost moves safely with
// counterplay while an enemy passed pawn runs.
Move piece_kept_with_counterplay(RuleContext& ctx, const Move& chosen);
// A free pawn taken instead of a calm pawn push.
Move free_pawn_before_calm_push(RuleContext& ctx, const Move& chosen);
// A pawn near promotion captured at once.
Move pawn_near_promotion_captured(RuleContext& ctx, const Move& chosen);
// The searched rook check kept against a king move scored 150 lower.
Move active_rook_check_kept(RuleContext& ctx, const Move& chosen);
// A rook trade into a lost pawn race refused.
Move rook_trade_race_refused(RuleContext& ctx, const Move& chosen);
// An active rook move with tempo instead of an even king walk.
Move active_rook_before_king_walk(RuleContext& ctx, const Move& chosen);
// A forcing queen move instead of a passive quiet minor-piece move.
Move forced_queen_activity(RuleContext& ctx, const Move& chosen);
// A pawn double step that allows an en passant capture refused.
Move double_step_en_passant_refused(RuleContext& ctx, const Move& chosen);
// A defensive minor-piece move instead of a decorative one.
Move defensive_minor_preferred(RuleContext& ctx, const Move& chosen);
// A move that avoids or delays the opponent's forced mate; runs on an
// imposed move too, and last of all, so that no later rule can undo it.
Move forced_mate_avoided(RuleContext& ctx, const Move& chosen);

// The rows in order, the forced-mate defence last.
extern const std::array<SequenceRow, 42> SecondHalfRows;

}  // namespace tavofish
