#pragma once

// Geometric questions about a position: attacked squares, attacks of one
// piece, pawn attacks, check, king squares and captures. Pure functions that
// never change their arguments.

#include "engine/board/board_bits.h"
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

// First square from a1 upward holding that colour's king, or -1.
inline int king_square(const Position& pos, bool white) {
    const Bitboard kings = pos.bits.pieces(colour_index(white), SlotKing);
    return kings ? lsb(kings) : -1;
}
int king_square(const Board& board, bool white);

// The side to move's king is attacked, or that king is missing. The king is
// looked up on the board's bitboards rather than trusting the king fields:
// judges build boards with imagined pieces and still ask this question.
// Inline: the search asks it at every node.
inline bool in_check(const Position& pos) {
    const int ks = king_square(pos, pos.white_to_move);
    if (ks < 0) return true;
    return is_attacked_by(pos.bits, ks, colour_index(!pos.white_to_move), pos.bits.occupied);
}

// The move is flagged a capture or lands on a letter. Inline: move ordering
// asks it several times per move.
inline bool is_capture(const Position& pos, const Move& m) {
    if (m.flags & MoveCapture) return true;
    if (m.to < 0 || m.to > 63) return false;
    return pos.board[m.to] != 0;
}

}  // namespace tavofish
