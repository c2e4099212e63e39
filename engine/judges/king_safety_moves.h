#pragma once

// Judges of a candidate move about the mover's king and about trading the
// last rooks. Each returns a fixed score in centipawns for one idea, 0 when
// the idea does not apply. Penalties are positive numbers that the callers
// subtract or cap a move's standing with; two judges are bonuses.
//
// Own and enemy are reckoned from the colour of the moving piece, the side
// to move. Every judge takes a position and a move, tests its cheap board
// conditions before copying any position, works on copies and keeps no
// state; a move with a negative square gives 0.

#include "engine/board/position.h"

namespace tavofish {

// ---------------------------------------------------------------------------
// Penalties
// ---------------------------------------------------------------------------

// A knight or bishop capture beside our castled king that an enemy pawn
// retakes, opening a line at the king: 220 when the recapture lands in front
// of the king with no pawn of ours behind it and an enemy rook or queen
// bearing on it, 192 when an enemy rook on its back rank then hits our pawn
// on the opened file, 64 when a rook on its back rank can reach that file.
int minor_capture_opens_line_to_own_king(const Position& pos, const Move& m);

// A quiet piece move that takes a guard away from a rook (320), bishop (275)
// or knight (260) near our king on the back rank, which the enemy queen then
// takes with no recapture of ours.
int move_leaves_king_side_piece_to_queen(const Position& pos, const Move& m);

// After the move an enemy rook takes a pawn on our second rank and stays
// there unchallenged: 192 + 16 per knight, bishop or pawn of ours it then
// attacks, at most 240.
int move_allows_rook_to_second_rank(const Position& pos, const Move& m);

// A rook move, with one rook each and at least 80 down in material, that
// lets the rooks come off (180, or 240..360 when our king retakes in a pure
// rook ending), wins our rook to a check (320..520) or trades it at once
// (180, or 80 + half the deficit up to 320).
int rook_trade_penalty_when_behind(const Position& pos, const Move& m);

// ---------------------------------------------------------------------------
// Bonuses
// ---------------------------------------------------------------------------

// A quiet knight, bishop, rook or queen move that newly guards attacked
// pieces of ours in the king's zone: 44 for one, +8 when the piece comes
// nearer the king, at most 64.
int move_defends_king_zone(const Position& pos, const Move& m);

// A quiet non-pawn move after which shelter pawns near our king that the
// enemy could win are covered: 88 per pawn, +16 when the king itself moves,
// at most 120.
int move_guards_king_shelter_pawn(const Position& pos, const Move& m);

}  // namespace tavofish
