#pragma once

// The first half of the main rule sequence: active defence and king
// safety, activity, the material guards and the opening rules, as rows of
// the sequence table, with the rules that live only here.
//
// Each rule below judges the chosen move in the light of the search result
// and returns a copy of a root move (or of a legal move), or NoMove; none
// writes anything. Candidates are the root moves in order, the chosen move
// excluded, and a later one replaces the pick only with a strictly greater
// value.

#include <array>

#include "engine/board/position.h"
#include "engine/choice/rule_sequence.h"

namespace tavofish {

class RuleContext;

// A quiet minor-piece move that hits a heavy piece near our king with
// tempo, instead of a quiet move or a pawn grab by a minor piece or queen.
Move heavy_piece_tempo_defence(RuleContext& ctx, const Move& chosen);
// A quiet rook move instead of one that lets the two rooks' recapture
// go; `loss` receives the chosen move's loss (0 below 300).
Move two_rooks_recapture_kept(RuleContext& ctx, const Move& chosen, int& loss);
// A knight or bishop recapture instead of one by a pawn of the king's
// shield.
Move piece_recapture_before_shield_pawn(RuleContext& ctx, const Move& chosen);
// Take the advanced minor piece that a pawn push would only chase.
Move advanced_piece_exchange_before_chase(RuleContext& ctx, const Move& chosen);
// A queen counter-attack that defends the king's zone instead of a
// shield-pawn capture or the retreat of an attacked minor piece.
Move shield_pawn_queen_counterattack(RuleContext& ctx, const Move& chosen);
// Before a queen and two rooks bear on a castled king, the minor piece
// that blocks the queen's line stays near the king instead of a pawn grab.
Move castled_king_battery_blocker(RuleContext& ctx, const Move& chosen);
// A king-zone defence instead of a knight taking a wing pawn near our king.
Move poisoned_wing_pawn_refusal(RuleContext& ctx, const Move& chosen);
// Another move instead of a minor piece going straight back to where it
// came from (reads the game's move history).
Move back_and_forth_avoided(RuleContext& ctx, const Move& chosen);
// An active move instead of a passive retreat to the first rank.
Move first_rank_return_refusal(RuleContext& ctx, const Move& chosen);
// A rook move that covers the queen's entry squares beside our king.
Move rook_before_queen_entry(RuleContext& ctx, const Move& chosen);
// A move that keeps the heavy pieces covered instead of a quiet move that
// leaves one to be taken (`chosen_exposure` as measured just before it).
Move heavy_piece_screen_kept(RuleContext& ctx, const Move& chosen, int chosen_exposure);
// Take an enemy piece offered for nothing.
Move offered_piece_taken(RuleContext& ctx, const Move& chosen);
// Develop or castle instead of moving a pawn a second time before castling.
Move second_pawn_tempo_refusal(RuleContext& ctx, const Move& chosen);
// A rook move onto an open line instead of one behind an own pawn.
Move rook_file_unblocked(RuleContext& ctx, const Move& chosen);

// The measures taken once the king-safety rules are done and before the
// material guards: the chosen move's and the searched move's exposure, and
// whether the learned correction rescued an exposed queen. They are taken
// here, once, so that the heavy-piece screen, the material debt rule and
// the later review of the learned correction all read the move as the
// king-safety rules left it.
void measure_exposures(SequenceCall& call);

// The rows in order, with the measures between the king-shield rule and the
// heavy-piece screen.
extern const std::array<SequenceRow, 32> FirstHalfRows;

}  // namespace tavofish
