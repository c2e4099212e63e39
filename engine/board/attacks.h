#pragma once

// Geometric questions about a position: attacked squares, attacks of one
// piece, pawn attacks, check, king squares and captures. Pure functions that
// never change their arguments.

#include "engine/board/position.h"

namespace tavofish {

// Some piece of the given colour attacks the square (which may hold anything).
bool is_square_attacked(const Position& pos, int sq, bool by_white);
bool is_square_attacked(const Board& board, int sq, bool by_white);

// The piece on `from` attacks `to` (its own pieces included: it defends them).
bool piece_attacks_square(const Position& pos, int from, int to);
bool piece_attacks_square(const Board& board, int from, int to);

// A pawn of the given colour attacks the square.
bool pawn_attacks_square(const Position& pos, int sq, bool by_white);
bool pawn_attacks_square(const Board& board, int sq, bool by_white);

// The side to move's king is attacked, or that king is missing.
bool in_check(const Position& pos);

// First square from a1 upward holding that colour's king, or -1.
int king_square(const Position& pos, bool white);
int king_square(const Board& board, bool white);

bool is_capture(const Position& pos, const Move& m);

}  // namespace tavofish
