#pragma once

// The rules of movement: pseudo-legal and legal moves in a fixed order,
// making moves on copies, the null move, and moves given as UCI text.

#include <string>

#include "engine/board/position.h"

namespace tavofish {

// ---------------------------------------------------------------------------
// Generation, in the fixed order: origin squares a1..h8, each piece's moves in
// its direction order, castling after the king's steps, promotions q r b n.
// ---------------------------------------------------------------------------

MoveVector pseudo_legal_moves(const Position& pos, bool captures_only);
MoveVector legal_moves(const Position& pos);

// The same lists into a fixed-capacity buffer, for the hot paths.
void generate_pseudo_legal(const Position& pos, MoveList& out, bool captures_only);
void generate_legal(const Position& pos, MoveList& out);
int count_legal_moves(const Position& pos);

// A pseudo-legal move of `pos` leaves the mover's king safe.
bool is_legal_pseudo_move(const Position& pos, const Move& m);

// ---------------------------------------------------------------------------
// Making moves (never unmade: successors are copies)
// ---------------------------------------------------------------------------

// The move must come from the generator for this position.
void make_move(Position& pos, const Move& m);
Position position_after_move(const Position& pos, const Move& m);
Position position_after_null_move(const Position& pos);

// Plays the legal move whose UCI text equals `text`; sets last_move_forced
// when the side to move had one legal move, or at most two while in check.
bool apply_uci_move(Position& pos, const std::string& text);

}  // namespace tavofish
