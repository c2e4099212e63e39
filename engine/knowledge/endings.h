#pragma once

// Recognisers of the ending: king and pawn endings and endgame technique
// with few pieces left. Several take their sides from the side to move (S)
// rather than from the moving piece; their callers pass moves of the side to
// move, so S is the mover.

#include "engine/board/position.h"

namespace tavofish {

// Without queens and with a lone bishop, a pawn steps off the bishop's
// colour (10) or onto it (-8), unless the push makes a passed pawn.
int pawn_move_off_own_bishop_colour(const Position& pos, const Move& m);

// A king move in a pawn ending: 4 per king move the mover keeps against the
// best reply (at most 8 counted, so at most 32), less 6 per step away from
// the nearest enemy pawn.
int king_move_in_pawn_ending_score(const Position& pos, const Move& m);

// Five men, one pawn against two: a pawn push that leaves the pawn to be
// stopped without a lever (-160), or a king move nearer the enemy pawns'
// path (28 per step) that does not stand where a pawn push hits it.
int two_pawns_vs_one_ending_move_score(const Position& pos, const Move& m);

// The three fixed king manoeuvres of five-man pawn endings, one pawn
// against two: the king to the corner square (260), the rook pawn's king
// route around the enemy c- or f-pawn (240), and the king's way home in
// front of its rook pawn (220).
int kp_ending_king_to_corner_square(const Position& pos, const Move& m);
int kp_ending_rook_pawn_king_route(const Position& pos, const Move& m);
int kp_ending_rook_pawn_home_king_route(const Position& pos, const Move& m);

// Five men, two pawns against one: a push after whose exchanges the own
// king still catches the last enemy pawn. 280.
int kp_ending_breakthrough_push(const Position& pos, const Move& m);

// Pawn majorities on both wings: a king move that keeps its mobility (12,
// else 4), or a pawn move that gives up a wing for nothing (-14).
int pawn_ending_majority_move_score(const Position& pos, const Move& m);

// Two split passed pawns at home, a rook pawn and the pawn two files in:
// the inner pawn's double step while the enemy king is far away. 144.
int pawn_ending_split_passers_double_step(const Position& pos, const Move& m);

// A double step in a pawn ending that leaves the pawn a target when the
// single step was there. 0 or -48.
int pawn_double_step_weakness_penalty(const Position& pos, const Move& m);

// A push that invites a pawn exchange after which the recapturing pawn is
// passed: 24 plus 6 per rank of the recapture square beyond the second, at
// most 60.
int pawn_ending_exchange_creates_passer(const Position& pos, const Move& m);

// Without rooks and queens, how much more active the king becomes: the
// change of its activity score, -64 to 64.
int king_activity_delta_ending(const Position& pos, const Move& m);

// A rook move, with little material left, to a file without pawns from
// which the rook looks down a clear path at the enemy king shut in on its
// back rank by its own pieces: 44 plus 4 per file between rook and king, at
// most 64. Move ordering reads it at every node.
int rook_open_file_cuts_king(const Position& pos, const Move& m);

}  // namespace tavofish
