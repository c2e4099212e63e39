#pragma once

// Recognisers of knight routes: a knight move judged by where the knight can
// jump next and what it would hit, guard or stop there.

#include "engine/board/position.h"

namespace tavofish {

// A lone knight, without rooks or queens on the board, steps back to the
// edge on its way to a square that guards two own pawns. 608.
int lone_knight_edge_route_guards_pawns(const Position& pos, const Move& m);

// Without queens and with the king off its first rank, the knight can jump
// on to an unchallengeable square hitting enemy units. 348 to 384.
int knight_prepares_outpost_jump_queenless(const Position& pos, const Move& m);

// The knight newly guards the advance square of an enemy central pawn that
// no other enemy pawn covers (not in a quiet opening). 288.
int knight_stops_central_pawn_advance(const Position& pos, const Move& m);

// The knight can jump on to a safe square hitting the base of an enemy
// central pawn chain. 128.
int knight_route_to_pawn_chain_attack(const Position& pos, const Move& m);

// A knight retreat that frees the c- or f-pawn to support a central pawn
// an enemy pawn could otherwise attack. 176.
int knight_retreat_unblocks_bishop_pawn(const Position& pos, const Move& m);

// A pawn-supported central knight hitting an enemy minor and two pawns. 176.
int knight_move_attacks_pawns_and_minor(const Position& pos, const Move& m);

// Without queens, the knight eyes a pawn-supported outpost on the fifth or
// sixth rank next to an enemy piece. 64 to 80.
int knight_move_to_outpost_queenless(const Position& pos, const Move& m);

// The knight comes within two jumps of an outpost that was three or four
// away and from which it would hit enemy units. 72 to 80.
int knight_approaches_outpost_with_targets(const Position& pos, const Move& m);

}  // namespace tavofish
