#pragma once

// Recognisers of sacrifices and recapture lines: captures and offers judged
// by the recaptures they allow, a few plies deep. Material balance here is
// the mover's piece values minus the enemy's, kings left out.

#include "engine/board/position.h"

namespace tavofish {

// A minor takes a minor that stood guard over two or more advanced enemy
// pawns, at least one without a neighbour: 72 + 12 per pawn + 8 per loose
// one, at most 112.
int minor_capture_attacks_loose_pawns(const Position& pos, const Move& m);

// The rook takes a minor; pawn takes, rook retakes, an enemy rook takes a
// minor and a pawn retakes, with the material kept within 20. 220.
int rook_takes_minor_sequence_holds_material(const Position& pos, const Move& m);

// An even trade of minors or queens, without check and with nothing bigger
// to take, where every recapture costs the enemy: doubled pawns, holes, open
// files or a queen dragged out. The cheapest recapture's damage, 72 to 240.
int even_trade_recapture_damage_score(const Position& pos, const Move& m);

// Bishop takes bishop with the pair and the king at home; the pawn that
// retakes uncovers an enemy rook behind it. 360.
int bishop_trade_pawn_recapture_uncovers_enemy_rook(const Position& pos, const Move& m);

// A knight or bishop offered to the king or a pawn, after which an own
// capture follows with check or on the same square. 208 to 336.
int minor_decoy_followed_by_checking_capture(const Position& pos, const Move& m);

// The rook gives itself for a minor or a pawn and a pawn or the queen
// retakes: 128 to 384 by the recapture and the structure it leaves.
int exchange_sacrifice_pawn_recapture_score(const Position& pos, const Move& m);

// A rook sacrifice answered by a pawn recapture that makes a passed pawn on
// the seventh or eighth rank (304), or a rook for a minor followed by a minor
// taking a central pawn (240).
int rook_sacrifice_yields_passed_pawn(const Position& pos, const Move& m);

}  // namespace tavofish
