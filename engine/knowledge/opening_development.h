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

}  // namespace tavofish
