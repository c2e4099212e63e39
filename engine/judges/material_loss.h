#pragma once

// How much material a candidate move loses. The first estimate,
// unanswered_material_loss_after_move, is a six-ply material-only minimax
// over captures, promotions and check evasions after the move.
// material_loss_along_line combines it with the exchange look-aheads and the
// move facts into one loss figure and then checks that figure against the
// line the search expects: material the opponent really collects on the
// line is reported, while forcing play by the mover afterwards, or mate of
// the opponent, cancels the loss.
//
// Both judge the move for the side to move, read their arguments only and
// work on copies. Material-only scores count mate as 30000 and no king.

#include <span>

#include "engine/board/position.h"
#include "engine/judges/move_facts.h"

namespace tavofish {

// Material of `white`'s side minus the other side's, kings left out.
int signed_material_for_side(bool white, const Position& pos);

// The material the side to move ends up behind after the move once the
// opponent answers with six plies of captures, promotions and evasions
// (mate counts 30000); 0 when the opponent has no winning capture, for
// promotions and for checks other than a knight or bishop check that can
// be taken.
int unanswered_material_loss_after_move(const Position& pos, const Move& m);

// The material the mover stays down when the move is played and the line
// (usually the move's principal variation; the move is put in front when the
// line does not start with it) is replayed: 0, or at least 80. 0 for a move
// with a negative square and for promotions. Meant for a few calls per
// decision, never inside the tree.
int material_loss_along_line(const Position& pos, const Move& m, std::span<const Move> line);
// The same with the move's facts (analyse_move_tactics of the move) already
// at hand.
int material_loss_along_line(const Position& pos, const Move& m, std::span<const Move> line,
                             const MoveFacts& facts);

}  // namespace tavofish
