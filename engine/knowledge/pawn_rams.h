#pragma once

// Recognisers of pawn rams, wing levers and flank pushes: pushes that ram an
// enemy pawn and prepare knight outposts beside it, levers on the wings
// while the centre is calm, pushes that take squares from enemy minor
// pieces, double pushes on the flank away from the own king, pawns fixed on
// the own bishop's colour, and central pushes judged by an exchange line.

#include "engine/board/position.h"

namespace tavofish {

// A supported push to the fifth rank that rams an enemy pawn, with squares
// beside it that no enemy pawn guards: 72 plus 6 per such square, less 36
// when no own knight can get there within three jumps.
int pawn_ram_push_knight_outpost_score(const Position& pos, const Move& m);

// A supported lever on the wing while no pawn tension holds the centre.
// At most 112.
int wing_pawn_push_with_stable_centre(const Position& pos, const Move& m);

// With minor pieces on both sides, a push that takes squares from which an
// enemy knight or bishop would hit an own minor: 96 for one, 112 for two.
int pawn_push_denies_minor_squares(const Position& pos, const Move& m);

// A double push beside an own pawn on the flank away from the own king,
// against enemy pawns in the centre: 84 to 104.
int flank_double_push_beside_own_pawn(const Position& pos, const Move& m);

// A rook pawn's double step on the flank away from the own king, against
// an unmoved enemy knight pawn, with an advanced own centre pawn. 108.
int rook_pawn_double_push_away_from_king(const Position& pos, const Move& m);

// A double push that stops in front of an enemy pawn and stays guarded,
// also against the en passant capture, while the centre is calm. 132.
int pawn_double_push_blocks_enemy_pawn(const Position& pos, const Move& m);

// The ram push with a knight route, played with the bishop pair and queens
// on against a king still in the centre while the own king is castled. 280.
int outpost_pawn_push_vs_uncastled_king(const Position& pos, const Move& m);

// A central ram push with a knight route, when no other move attacks or
// opens more and the push hits no piece. 88.
int central_pawn_push_gains_outposts(const Position& pos, const Move& m);

// Bishop against knight: a push that fixes an enemy pawn on the bishop's
// colour while the enemy has pawns on both wings. 112.
int bishop_vs_knight_pawn_fixing_push(const Position& pos, const Move& m);

// With the bishop pair, a c- or f-pawn takes a pawn toward the centre. 88.
int flank_pawn_captures_toward_centre(const Position& pos, const Move& m);

// A central push after which the exchange line pawn takes, bishop takes
// bishop, rook takes back, ends with a safe queen move hitting the rook. 96.
int central_pawn_push_exchange_line_with_queen(const Position& pos, const Move& m);

}  // namespace tavofish
