#pragma once

// Recognisers of the middlegame centre, pins and exchanges: a central pawn
// step that forks, a pawn that gives up the centre, a slider that pins, a
// bishop finding a better diagonal beside the queen, and exchanges judged
// by the material and structure they leave.

#include "engine/board/position.h"

namespace tavofish {

// A single step to the fourth rank in the centre that forks an enemy pawn
// and a minor piece (or two pawns), supported, with plenty of pieces on the
// board. 176.
int central_pawn_step_to_fourth_rank(const Position& pos, const Move& m);

// A minor piece takes a pawn; every pawn recapture walks into a pawn fork
// that wins the piece back. 96.
int minor_takes_pawn_regained_by_pawn_fork(const Position& pos, const Move& m);

// A pawn leaving the centre loses its grip on the centre squares, worse when
// it also closes the file of a rook that could use it. -48 to 0.
int pawn_leaves_centre_penalty(const Position& pos, const Move& m);

// A bishop, rook or queen move that pins an enemy piece: 288 for a pinned
// queen, 240 for a rook, 192 for a minor piece.
int slider_move_pins_piece(const Position& pos, const Move& m);

// A bishop advances to a central diagonal with more safe squares, where it
// lines up with the own queen. At most 72.
int bishop_move_to_better_diagonal(const Position& pos, const Move& m);

// A trade offered or taken, judged by the material and pawn structure once
// the recaptures are played: 76 or 28 when it favours the mover, negative
// when it does not. -76 to 76.
int exchange_structure_balance_score(const Position& pos, const Move& m);

// A queen trade where every recapture is by a pawn that leaves the enemy
// with an isolated pawn in the centre. 112.
int queen_trade_spoils_recapturing_structure(const Position& pos, const Move& m);

}  // namespace tavofish
