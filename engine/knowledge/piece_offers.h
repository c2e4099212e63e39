#pragma once

// Recognisers of quiet moves judged by what they offer or set up: a piece
// put where the enemy can take it and the line that follows the capture, a
// knight jump that prepares a fork or an outpost, a slider lining up a queen
// and a rook, and two king steps. Lines are chains of existence tests over
// the legal moves of successive positions; three recognisers let one side
// move twice through the side-swapped probe.

#include "engine/board/position.h"

namespace tavofish {

// The king steps next to a shelter pawn on the third rank that an enemy
// bishop attacks, with both queens on. 240.
int king_steps_to_guard_shelter_pawn(const Position& pos, const Move& m);

// An advanced pawn offered to an enemy bishop; after the capture an own
// bishop move gains two or more safe squares for the bishops. 192.
int pawn_push_lures_bishop_into_trade(const Position& pos, const Move& m);

// A quiet knight move after which, moving again, the knight would give a
// checking fork while an own minor can also take an enemy minor. 256.
int knight_move_threatens_checking_fork(const Position& pos, const Move& m);

// With the bishop pair, a knight offered to a bishop: pawn retakes and a
// rook must take again. 336.
int knight_offer_to_bishop_keeps_pair(const Position& pos, const Move& m);

// A knight offered to a pawn whose capture lets an own bishop take a minor it
// could not take before. 256.
int knight_offer_to_pawn_then_bishop_wins_minor(const Position& pos, const Move& m);

// A minor offered to a pawn; the pawn recapture leaves two advanced
// connected pawns, free in front, one of them passed. 336.
int minor_offer_to_pawn_yields_connected_pawns(const Position& pos, const Move& m);

// A bishop offered on a file without own pawns, near the enemy king in its
// half; a rook retakes the enemy bishop. 272.
int bishop_trade_lets_rook_recapture_on_open_file(const Position& pos, const Move& m);

// A minor leaves a rook's file, uncovering its attack on a minor on the
// enemy's back ranks, while itself hitting a queen or rook. 288.
int minor_move_discovers_rook_attack(const Position& pos, const Move& m);

// A bishop, rook or queen attacks the enemy queen with an enemy rook behind
// her on the line. 480.
int slider_skewers_queen_to_rook(const Position& pos, const Move& m);

// The king leaves the file of an own pawn the enemy can take, so that the
// recapture does not open a line to the king. 160.
int king_steps_off_file_before_pawn_exchange(const Position& pos, const Move& m);

// A knight fork of heavy pieces on the enemy's side, the bishop that takes
// it retaken by a rook. 416 on the sixth rank, 448 beyond.
int knight_forks_heavy_pieces_rook_backed(const Position& pos, const Move& m);

// With the bishop pair, a knight jumps to a central outpost hitting a pawn
// and a knight, leaving a pawn an enemy rook attacks on its old file. 512.
int knight_outpost_jump_with_bishop_pair(const Position& pos, const Move& m);

// The knight newly hits enemy pawns and the square an enemy pawn of another
// file could step to. 256.
int knight_move_covers_enemy_pawn_advance(const Position& pos, const Move& m);

// Of two knights that reach one square, the rear one goes, hitting an enemy
// bishop. 192.
int rear_knight_chosen_attacks_bishop(const Position& pos, const Move& m);

// A bishop leaves the square in front of an own pawn, hitting a rook or the
// queen, and the pawn can advance. 288.
int bishop_unblocks_pawn_attacking_heavy_piece(const Position& pos, const Move& m);

}  // namespace tavofish
