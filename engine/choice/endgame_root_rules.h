#pragma once

// Endgame replacement rules of the final move choice that take their move
// from the root moves of the search: a safe check by the same minor piece, a
// queen capture with check whose king recapture runs into a fork, the pawn
// that stops a knight fork kept, the shield pawn kept in a queen ending, a
// deflecting check that wins the queen, the last minor piece kept when
// behind, a minor capture that opens queen checks refused, the pawn that
// blocks an advanced enemy pawn kept defended, a check before a promotion
// race, a minor piece offered to uncover a stronger attack; and, against
// enemy passed pawns and in rook endings, the king in front of a protected
// passer, a piece kept with counterplay, a pawn near promotion taken, the
// searched rook check kept, a rook trade into a lost race refused and an
// active rook preferred to an even king walk.
//
// Each rule returns a copy of a root entry (flags included) or NoMove and
// writes nothing. The base of a rule is the chosen move's root score, or the
// search score when the search did not list it. Candidates are walked in
// root-list order; a later one replaces the pick only with a strictly
// greater value unless the rule orders them otherwise.

#include "engine/board/position.h"

namespace tavofish {

class RuleContext;

// In a minor-piece ending, a safe check by the piece the chosen move moves.
Move safe_minor_check_with_tempo(RuleContext& ctx, const Move& chosen);
// A queen taking a knight or bishop with check, against a chosen move that
// leaves mate danger, when the only recaptures are by the queen or by the
// king into a knight or bishop fork.
Move avoid_capture_check_queen_fork(RuleContext& ctx, const Move& chosen);
// Another piece moves instead of a pawn whose push lets an enemy knight
// check and fork on a square the pawn guarded.
Move pawn_stop_knight_fork_alternative(RuleContext& ctx, const Move& chosen);
// With queens on, a knight or bishop brought to the king instead of a
// capture by the pawn beside the own king next to the enemy king.
Move keep_shield_pawn_queen_ending(RuleContext& ctx, const Move& chosen);
// A bishop or rook check with one to four replies, after each of which the
// enemy queen can be taken.
Move deflection_check_wins_queen(RuleContext& ctx, const Move& chosen);
// When 250 or more behind, the last minor piece moves elsewhere instead of
// offering its trade.
Move keep_last_minor_alternative(RuleContext& ctx, const Move& chosen);
// Instead of a minor-piece capture that opens queen checks, the move that
// allows the fewest.
Move refuse_minor_capture_allowing_queen_check(RuleContext& ctx, const Move& chosen);
// A move that keeps the own pawn blocking an advanced enemy pawn on its
// square and defended.
Move blockade_advanced_passed_pawn(RuleContext& ctx, const Move& chosen);
// A safe piece check before a capture while an enemy passed pawn runs.
Move check_before_promotion_race(RuleContext& ctx, const Move& chosen);
// A knight or bishop offered to uncover an attack on a rook or queen.
Move piece_offer_for_stronger_attack(RuleContext& ctx, const Move& chosen);

// The king steps in front of a protected advanced enemy passed pawn
// instead of a quiet knight or bishop move.
Move king_in_front_of_protected_passer(RuleContext& ctx, const Move& chosen);
// The knight or bishop that would be lost moves safely with
// counterplay while an enemy passed pawn runs.
Move piece_kept_with_counterplay(RuleContext& ctx, const Move& chosen);
// A pawn near promotion captured at once.
Move pawn_near_promotion_captured(RuleContext& ctx, const Move& chosen);
// The searched rook check kept against a king move scored 150 lower.
Move active_rook_check_kept(RuleContext& ctx, const Move& chosen);
// A rook trade into a lost pawn race refused.
Move rook_trade_race_refused(RuleContext& ctx, const Move& chosen);
// An active rook move with tempo instead of an even king walk.
Move active_rook_before_king_walk(RuleContext& ctx, const Move& chosen);

}  // namespace tavofish
