#pragma once

// Material rules of the final move choice: the two rooks' recapture kept,
// the heavy pieces kept screened, an offered piece taken, a losing capture
// refused after a search cut short, an attacked minor piece evacuated by a
// capture, a minor piece kept before two pawns, a safe queen trade and a
// free pawn taken; with the measures of the chosen move's exposure that the
// material rules read.
//
// Each rule judges the chosen move in the light of the search result and
// returns a copy of a root move (or of a legal move), or NoMove; none
// writes anything. Candidates are the root moves in order, the chosen move
// excluded unless a rule says otherwise, and a later one replaces the pick
// only with a strictly greater value.

#include "engine/board/position.h"
#include "engine/choice/rule_sequence.h"

namespace tavofish {

class RuleContext;

// A quiet rook move instead of one that lets the two rooks' recapture
// go; `loss` receives the chosen move's loss (0 below 300).
Move two_rooks_recapture_kept(RuleContext& ctx, const Move& chosen, int& loss);
// The measures taken once the king-safety rules are done and before the
// material guards: the chosen move's and the searched move's exposure, and
// whether the learned correction rescued an exposed queen. They are taken
// here, once, so that the heavy-piece screen, the material debt rule and
// the later review of the learned correction all read the move as the
// king-safety rules left it.
void measure_exposures(SequenceCall& call);
// A move that keeps the heavy pieces covered instead of a quiet move that
// leaves one to be taken (`chosen_exposure` as measured just before it).
Move heavy_piece_screen_kept(RuleContext& ctx, const Move& chosen, int chosen_exposure);
// Take an enemy piece offered for nothing.
Move offered_piece_taken(RuleContext& ctx, const Move& chosen);
// After a search cut short, a capture that loses material three plies
// on is replaced by the move that loses least; `loss` receives that swing.
Move losing_capture_refused(RuleContext& ctx, const Move& chosen, int& loss);
// A knight or bishop attacked where it stands takes on the square of
// the chosen pawn capture instead, safely.
Move attacked_minor_evacuated_by_capture(RuleContext& ctx, const Move& chosen);
// The highest quiet root move instead of a minor piece taking a pawn
// that a pawn takes back.
Move minor_kept_before_two_pawns(RuleContext& ctx, const Move& chosen);
// From ply 40 with few pieces left, the best safe capture of the queen,
// which may be the chosen move itself.
Move safe_queen_trade_kept(RuleContext& ctx, const Move& chosen);
// A free pawn taken instead of a calm pawn push.
Move free_pawn_before_calm_push(RuleContext& ctx, const Move& chosen);

}  // namespace tavofish
