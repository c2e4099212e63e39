#pragma once

// Endgame replacement rules of the final move choice that look for their
// move among all legal moves of the position, not only the root moves: a
// queen check that wins material, a queen check against an infiltrated
// queen, saving a minor piece before a king walk, delaying a wing break in a
// pawn ending, a far-advanced pawn pushed instead of a passive move, a pawn
// attacked by the enemy king defended, a rook check against two advanced
// neighbouring pawns, a queen move that cuts the opponent's checks, and a
// rook attack on the base of a pawn chain.
//
// Each rule returns a copy of a legal move (flags included) or NoMove and
// writes nothing, except `advance_pawn_before_passive_king`, which reports
// every pawn it examines when "Tavo Explain" is on. Candidates are walked in
// generation order; a later one replaces the pick only with a strictly
// greater value. Scores are `root_move_score`: the root score, or minus the
// evaluation after a move the search did not list. Six rules act only from
// the fortieth ply of the game on.

#include "engine/board/position.h"

namespace tavofish {

class RuleContext;

// The first ply at which the late endgame rules act.
constexpr int EndgameRulesPly = 40;

// A quiet queen check after which every reply loses material: the check of
// the best worst-case outcome, when that outcome is at least 100 (a bishop
// counts 330 here; a check without replies mates and counts as the best
// outcome of all).
Move queen_check_winning_material(RuleContext& ctx, const Move& chosen);
// A queen check that chases an enemy queen from the own first two ranks
// near the king, instead of a quiet queen move.
Move repel_infiltrated_queen_move(RuleContext& ctx, const Move& chosen);
// Without queens, a minor piece saved instead of a king move that lets it go.
Move save_piece_before_king_walk(RuleContext& ctx, const Move& chosen);
// In a pawn ending, the king brought nearer the enemy pawns before an a- or
// h-pawn move.
Move delay_wing_break_alternative(RuleContext& ctx, const Move& chosen);
// A far-advanced pawn pushed instead of a passive rook or king move.
Move advance_pawn_before_passive_king(RuleContext& ctx, const Move& chosen);
// Without queens, the king move that guards an own pawn the enemy king
// attacks; may be the chosen move itself.
Move defend_pawn_attacked_by_king(RuleContext& ctx, const Move& chosen);
// A rook check instead of a king move while two neighbouring enemy pawns
// stand deep in the own half.
Move contain_connected_pawns_move(RuleContext& ctx, const Move& chosen);
// Instead of the king taking a queen or rook into many checks, a queen move
// that cuts them by three or more and can be defended where it lands.
Move queen_interposition_against_checks(RuleContext& ctx, const Move& chosen);
// In a rook ending, a rook move that attacks the base of an enemy pawn
// chain at least 100 better than the chosen rook move; never the chosen move.
Move attack_pawn_chain_base_move(RuleContext& ctx, const Move& chosen);

// Without queens, the king brought closer to the enemy pawns, among
// every legal king move.
Move king_closer_to_passed_pawns(RuleContext& ctx, const Move& chosen);

}  // namespace tavofish
