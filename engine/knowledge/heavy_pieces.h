#pragma once

// Recognisers of queen and rook activity, king attack and forks: rooks
// doubling on a file, a queen closing in on the enemy king or lining up
// behind a bishop, a minor piece taking a bishop with check near a castled
// king, and knight forks prepared by the queen or backed by it.

#include "engine/board/position.h"

namespace tavofish {

// The rook doubles behind another own rook on a file without own pawns
// whose way ahead meets an enemy piece or runs through the seventh rank. 40.
int rook_joins_rook_on_open_file(const Position& pos, const Move& m);

// The queen, without check and with no cheaper attacker hitting a heavy
// enemy piece, comes within three squares of the enemy king and newly hits
// its zone: 64 + 12 per new zone square + 8 per zone pawn hit, at most 120.
int queen_approaches_enemy_king_zone(const Position& pos, const Move& m);

// A knight or bishop takes a bishop with check while the enemy king stands
// on its king's wing facing two or more own pawns. 92 to 112.
int minor_takes_bishop_checking_castled_king(const Position& pos, const Move& m);

// The queen, on a square no enemy attacks, lines up behind an own bishop
// toward two enemy minors (144) or newly hits one enemy minor while an own
// minor hits another (128).
int queen_forms_battery_or_double_attack(const Position& pos, const Move& m);

// The queen newly covers a square of the enemy's first two ranks, in line
// with it, from which a safe own knight would fork enemy pieces worth 1000
// or more. 208.
int queen_move_threatens_fork(const Position& pos, const Move& m);

// A knight fork of two rooks where the bishop that takes the knight is
// retaken by the queen. 240.
int knight_forks_rooks(const Position& pos, const Move& m);

}  // namespace tavofish
