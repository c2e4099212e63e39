#pragma once

// Recognisers of the opening and of the pawn cover in front of the king:
// which piece comes out first and where, which moves waste time before
// castling, and which pawn moves loosen the king's shelter. The opening-book
// gate refuses a book move that scores too high on the three penalties.

#include "engine/board/position.h"

namespace tavofish {

// Ply count of a game position: 0 before White's first move.
int opening_ply_count(const Position& pos);

// Few plies played and no more men exchanged than plies played.
bool opening_gate_holds(const Position& pos);

// Knights and bishops of a side still on b1, c1, f1, g1 (b8, c8, f8, g8).
int home_minor_count(const Board& board, bool white);

// The usual developing move of the first moves, or a penalty for bringing
// out the queen, rook or king early (the only recogniser here with negative
// values).
int opening_move_bonus(const Position& pos, const Move& m);

// A rook, wing-pawn or knight move that spends a tempo while the king still
// waits on its home square and the minors are at home.
int premature_move_before_castling_penalty(const Position& pos, const Move& m);

// A pawn push in front of a king castled to the c- or g-file while the enemy
// keeps its queen and enough pieces to attack the opened king.
int king_cover_pawn_push_score(const Position& pos, const Move& m);

// An f- or g-pawn push near an uncastled (or centrally castled) king while
// the enemy keeps its queen and attackers.
int f_g_pawn_push_near_king_penalty(const Position& pos, const Move& m);

// A minor leaves home to guard an own developed minor that the enemy attacks.
int opening_minor_development_bonus(const Position& pos, const Move& m);

// A minor develops towards the centre while the enemy queen is already out:
// the queen will be a target, so minors first.
int opening_minor_develops_before_queen(const Position& pos, const Move& m);

// A one-square pawn push from home while a minor could develop against the
// enemy queen, unless the push itself hits that queen.
int opening_pawn_push_instead_of_development(const Position& pos, const Move& m);

// A developed minor moves again while other minors still wait at home.
int repeated_minor_move_penalty(const Position& pos, const Move& m);

// The queen, out early and attacked, loses more time running from the attack.
int harassed_early_queen_penalty(const Position& pos, const Move& m);

// An attacked queen retreats to its own first rank, where it is safe.
int queen_regroups_on_back_rank(const Position& pos, const Move& m);

// The castled king steps from an attacked g1 (g8) into the corner.
int king_steps_to_corner_under_attack(const Position& pos, const Move& m);

// An early queen sortie, backed by another piece, against b7 or f7 (b2, f2)
// and the enemy minors.
int opening_early_queen_raid(const Position& pos, const Move& m);

// A minor still at home develops once the opening is over but the board is
// still full.
int late_minor_development_bonus(const Position& pos, const Move& m);

// A minor from near home takes a pawn in the centre during the opening.
int opening_minor_takes_central_pawn(const Position& pos, const Move& m);

// A wing or f-pawn push in a full middlegame while minors are still at home.
int flank_pawn_push_penalty(const Position& pos, const Move& m);

// A pawn chases an enemy minor while the king is uncastled, the enemy keeps
// its queen and most own minors are at home.
int undeveloped_pawn_chase_penalty(const Position& pos, const Move& m);

}  // namespace tavofish
