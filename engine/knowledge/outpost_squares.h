#pragma once

// Recognisers of outpost squares: squares in or near the enemy's half that
// a pawn supports and no opposing pawn can challenge. Moves that occupy,
// prepare, support or contest such a square, for the mover or against the
// enemy.

#include "engine/board/position.h"

namespace tavofish {

// A pawn capture from an advanced square leaves behind an unchallengeable
// square that an own knight can take. 384.
int pawn_capture_frees_outpost_for_knight(const Position& pos, const Move& m);

// The bishop hits an enemy knight that guards a central square both sides'
// knights eye. 400.
int bishop_hits_knight_guarding_knight_target(const Position& pos, const Move& m);

// A single push after which one more step would support an own knight on an
// unchallengeable square in the enemy half. 448.
int pawn_push_prepares_knight_outpost_support(const Position& pos, const Move& m);

// A piece newly guards the square an enemy knight needs on its way to an
// outpost in the mover's half. 16 to 26.
int piece_guards_knight_route_to_outpost(const Position& pos, const Move& m);

// A pawn move that raises the mover's own knight outpost term: the gain,
// at most 24.
int pawn_move_knight_outpost_gain(const Position& pos, const Move& m);

// A piece newly attacks an enemy knight that eyes an outpost. 20 for a
// minor piece, 16 for a rook or queen.
int piece_attacks_knight_eyeing_outpost(const Position& pos, const Move& m);

// A rook settles on an unchallengeable square that two pawns support:
// 26 on a file without pawns, 22 with pawns of one side, 18 with both.
int rook_to_outpost_square(const Position& pos, const Move& m);

// How much a knight, bishop or pawn move improves the mover's outpost
// occupation and knight reach, with a bonus for a knight that lands on an
// outpost hitting an enemy piece. At least 0.
int minor_move_eval_gain(const Position& pos, const Move& m);

// The bishop can next hit the enemy minor that guards a square an own knight
// could occupy. 72 on the fourth rank, 80 further up.
int bishop_prepares_attack_on_outpost_guard(const Position& pos, const Move& m);

// A pawn move that gives an advanced rook its second supporting pawn. 104.
int pawn_move_supports_rook_outpost(const Position& pos, const Move& m);

// A lever against the pawn that holds an enemy minor on its outpost: 112
// for a central outpost, 96 on the b- or g-file.
int pawn_lever_against_outpost_support(const Position& pos, const Move& m);

// A minor piece newly covers the squares an enemy knight could jump to in
// the mover's half: 72 for one square, 96 for two or more.
int minor_move_denies_knight_squares(const Position& pos, const Move& m);

}  // namespace tavofish
