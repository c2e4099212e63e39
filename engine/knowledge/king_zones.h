#pragma once

// Recognisers of the squares around the kings and of king and rook activity
// once the board has thinned out.

#include "engine/board/position.h"

namespace tavofish {

// In a rook ending, the rook climbs its file to a square where an enemy
// pawn that chases it away would leave another pawn unprotected. 384.
int rook_advance_in_rook_ending(const Position& pos, const Move& m);

// Without queens and with 8 to 18 men, the king steps nearer the centre
// (192), or sideways towards a safe square nearer it (176).
int king_centralisation_in_queenless_ending(const Position& pos, const Move& m);

// A quiet knight move after which a rook check mates (640) or forces a rook
// to take on the checking square where the knight takes back (512).
int knight_move_prepares_rook_mate(const Position& pos, const Move& m);

// Without knights, rooks and queens, the bishop newly eyes an empty square
// beside the enemy king next to an own pawn. 448.
int bishop_joins_pawn_near_enemy_king(const Position& pos, const Move& m);

// A rook on the far ranks attacks an enemy minor piece and the pawn it
// protects. 448.
int rook_attacks_minor_defending_pawn(const Position& pos, const Move& m);

// How a pawn move changes the weak colour complexes around both castled
// kings: the mover's own holes count twice. May be negative.
int pawn_move_bishop_colour_balance(const Position& pos, const Move& m);

// The bishop takes a knight that guarded the squares of the other bishop's
// colour around the castled enemy king. 72 to 88.
int bishop_takes_knight_near_king(const Position& pos, const Move& m);

// A safe knight on the far ranks hits two or more pawns of the castled
// king's shelter. 104 to 112.
int knight_attacks_castled_king_shelter(const Position& pos, const Move& m);

// The knight eyes a square near the enemy king that no enemy pawn holds
// yet. 88.
int knight_eyes_square_near_castled_king(const Position& pos, const Move& m);

}  // namespace tavofish
