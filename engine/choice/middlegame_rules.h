#pragma once

// Replacement rules of the final move choice for middlegame and opening
// decisions: piece activity, development and pawn tempi. Each looks at the chosen move in the light of the search
// result and returns one replacement, a copy of a root entry (flags
// included), or NoMove; none writes anything. Candidates are walked in
// root-list order and a later one replaces the pick only with a strictly
// greater value, so ties keep the earlier entry.

#include "engine/board/position.h"

namespace tavofish {

class RuleContext;

// When we stand worse, a quiet move that prepares a winning series of checks.
Move forcing_checks_defence_move(RuleContext& ctx, const Move& chosen);
// An active king move in a rook ending instead of a purposeless rook move.
Move rook_shuttle_alternative(RuleContext& ctx, const Move& chosen);
// Take an advanced enemy pawn, or castle instead of a modest pawn grab.
Move castle_or_take_advanced_pawn(RuleContext& ctx, const Move& chosen);
// Keep the rooks instead of a pointless checking rook capture of a pawn.
Move keep_rooks_instead_of_rook_check_capture(RuleContext& ctx, const Move& chosen);
// A pin or fork by a minor piece that wins material at once.
Move pin_or_fork_first(RuleContext& ctx, const Move& chosen);
// Do not trade off the single rooks.
Move keep_last_rook_alternative(RuleContext& ctx, const Move& chosen);
// No weakening push of a pawn in front of the own king.
Move keep_king_shield_alternative(RuleContext& ctx, const Move& chosen);
// A move that loses less material along its line; `debt` receives the
// chosen move's loss when a move is returned, 0 otherwise.
Move material_debt_alternative(RuleContext& ctx, const Move& chosen, int& debt);
// Save an attacked piece before a slow pawn move.
Move save_attacked_piece_first(RuleContext& ctx, const Move& chosen);
// Develop instead of a pawn capture that lets the queens come off with check.
Move avoid_central_liquidation_alternative(RuleContext& ctx, const Move& chosen);
// Take a free central pawn instead of a wing pawn move.
Move free_central_pawn_capture(RuleContext& ctx, const Move& chosen);
// An active rook file, bishop diagonal, knight outpost or queen
// centralisation without material debt instead of a pawn or queen move.
Move safe_activity_alternative(RuleContext& ctx, const Move& chosen);
// No quiet queen retreat from the own king while the enemy queen is close.
Move keep_queen_near_king_alternative(RuleContext& ctx, const Move& chosen);

// Take the advanced minor piece that a pawn push would only chase.
Move advanced_piece_exchange_before_chase(RuleContext& ctx, const Move& chosen);
// Another move instead of a minor piece going straight back to where it
// came from (reads the game's move history).
Move back_and_forth_avoided(RuleContext& ctx, const Move& chosen);
// An active move instead of a passive retreat to the first rank.
Move first_rank_return_refusal(RuleContext& ctx, const Move& chosen);
// Develop or castle instead of moving a pawn a second time before castling.
Move second_pawn_tempo_refusal(RuleContext& ctx, const Move& chosen);
// A rook move onto an open line instead of one behind an own pawn.
Move rook_file_unblocked(RuleContext& ctx, const Move& chosen);
// A pawn double step that allows an en passant capture refused.
Move double_step_en_passant_refused(RuleContext& ctx, const Move& chosen);

}  // namespace tavofish
