#pragma once

// King-safety and active-defence rules of the final move choice: a heavy
// piece near our king attacked with tempo, recaptures and counter-attacks
// that keep the king's shield, the blocker kept before a queen-and-rooks
// battery, a poisoned wing pawn refused, the queen's entry squares covered,
// forcing queen play and a defensive minor piece preferred to passive
// moves, and the defence against a forced mate.
//
// Each rule judges the chosen move in the light of the search result and
// returns a copy of a root move (or of a legal move), or NoMove; none
// writes anything. Candidates are the root moves in order, the chosen move
// excluded unless a rule says otherwise, and a later one replaces the pick
// only with a strictly greater value.

#include "engine/board/position.h"

namespace tavofish {

class RuleContext;

// A quiet minor-piece move that hits a heavy piece near our king with
// tempo, instead of a quiet move or a pawn grab by a minor piece or queen.
Move heavy_piece_tempo_defence(RuleContext& ctx, const Move& chosen);
// A knight or bishop recapture instead of one by a pawn of the king's
// shield.
Move piece_recapture_before_shield_pawn(RuleContext& ctx, const Move& chosen);
// A queen counter-attack that defends the king's zone instead of a
// shield-pawn capture or the retreat of an attacked minor piece.
Move shield_pawn_queen_counterattack(RuleContext& ctx, const Move& chosen);
// Before a queen and two rooks bear on a castled king, the minor piece
// that blocks the queen's line stays near the king instead of a pawn grab.
Move castled_king_battery_blocker(RuleContext& ctx, const Move& chosen);
// A king-zone defence instead of a knight taking a wing pawn near our king.
Move poisoned_wing_pawn_refusal(RuleContext& ctx, const Move& chosen);
// A rook move that covers the queen's entry squares beside our king.
Move rook_before_queen_entry(RuleContext& ctx, const Move& chosen);
// A forcing queen move instead of a passive quiet minor-piece move.
Move forced_queen_activity(RuleContext& ctx, const Move& chosen);
// A defensive minor-piece move instead of a decorative one.
Move defensive_minor_preferred(RuleContext& ctx, const Move& chosen);
// A move that avoids or delays the opponent's forced mate; runs on an
// imposed move too, and last of all, so that no later rule can undo it.
Move forced_mate_avoided(RuleContext& ctx, const Move& chosen);

}  // namespace tavofish
