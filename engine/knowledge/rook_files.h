#pragma once

// Recognisers of rook files and pawn-structure plans: rooks taking, offering
// or doubling on a file, a rook behind a passed pawn, a queen joining two
// rooks, and pawn moves that build an outpost, prepare a neighbour's
// advance, strike at the enemy chain or worsen the enemy's structure.

#include "engine/board/position.h"

namespace tavofish {

// A rook on a file without pawns facing an enemy rook: 384 when another own
// piece already covers the file's square on the enemy's first rank, else 192.
int rook_challenges_rook_on_open_file(const Position& pos, const Move& m);

// The queen lines up with two own rooks on its rank or file. 160.
int queen_joins_rook_battery(const Position& pos, const Move& m);

// A pawn move that makes an advanced square, unchallengeable and watched by a
// rook from behind, guarded by two own pawns. 288.
int pawn_move_builds_advanced_outpost(const Position& pos, const Move& m);

// A single push guarding the advance square of a neighbour pawn that an
// enemy pawn watches, on a file where own rooks or queens stand without own
// pawns: 192 with one such piece, 224 with more.
int pawn_push_supports_neighbour_advance(const Position& pos, const Move& m);

// The rook advances on a file without own pawns, in front of the own queen,
// with the other rook guarding the square it left. 256.
int rook_advances_on_file_with_rook_backing(const Position& pos, const Move& m);

// Without queens and with few pieces left, a guarded pawn move hitting the
// enemy minor that attacked the pawn. 448.
int queenless_pawn_push_attacks_minor(const Position& pos, const Move& m);

// A lever against a pawn whose defender stands on a file held by two own
// rooks and no own pawn. 336.
int pawn_lever_with_doubled_rooks_behind(const Position& pos, const Move& m);

// A rook offered to the doubled enemy rooks of a file, retaken by a rook. 512.
int rook_offers_trade_with_recapture(const Position& pos, const Move& m);

// A rook on a file without pawns hitting an enemy minor or reaching the
// enemy side; an enemy rook that comes to the file is taken. 352.
int rook_open_file_attack_on_minor(const Position& pos, const Move& m);

// A lever whose pawn recapture worsens the enemy's pawn structure:
// 240 + 32 per point of damage, at most 400.
int pawn_lever_damages_enemy_structure(const Position& pos, const Move& m);

// The pawn takes the square an enemy pawn of the same file would push to:
// 320 for a double push, 288 otherwise.
int pawn_move_blocks_enemy_push(const Position& pos, const Move& m);

// With two rooks, a rook goes behind an own pawn that faces an enemy pawn
// on the file. 240.
int rook_moves_behind_own_pawn(const Position& pos, const Move& m);

// The rook stands behind an own passed pawn on the sixth (320) or seventh
// (360) rank with nothing between them.
int rook_behind_advanced_passed_pawn(const Position& pos, const Move& m);

// A flank pawn storm from the a-, b- or c-file, with a neighbour pawn near:
// 192 to 272 by the lever it makes, the rook behind it and the queens.
int flank_pawn_storm_push(const Position& pos, const Move& m);

}  // namespace tavofish
