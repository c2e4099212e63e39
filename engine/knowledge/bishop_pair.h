#pragma once

// Recognisers of the bishop pair, bishop trades and knight manoeuvres: a
// knight on the stop square of a passed pawn, knights that back or follow a
// bishop trade, bishops that keep the pair or use it against a hemmed-in
// enemy bishop, and minor pieces in the first moves of a game.

#include "engine/board/position.h"

namespace tavofish {

// The knight newly controls the empty stop square of an advanced, passed and
// unaccompanied enemy pawn. 112 when from the stop square it would also hit
// another enemy pawn, else 72.
int knight_controls_passer_stop_square(const Position& pos, const Move& m);

// The knight newly covers a square (off the d/e files, relative rank 3+) on
// which an own bishop would meet an enemy bishop it did not attack before:
// a bishop trade offered under the knight's cover. 104.
int knight_supports_bishop_trade_offer(const Position& pos, const Move& m);

// A bishop offered to the enemy bishop, taken back by a pawn, after which own
// knights jump to squares the lost enemy bishop used to watch. 128 or 144.
int bishop_trade_offer_with_pawn_recapture(const Position& pos, const Move& m);

// A knight advance that survives the queen trade: after the enemy queen
// takes ours and the knight retakes, it finds an unchallengeable square in
// one jump (144) or two (112).
int knight_advance_survives_queen_reply(const Position& pos, const Move& m);

// The only bishop takes, facing an enemy bishop of its colour, and held two
// squares of that colour in front of the own pawns. 192.
int bishop_capture_controls_colour_centre(const Position& pos, const Move& m);

// The bishop newly attacks one enemy bishop while the other is hemmed in by
// three or more of its own pawns on its colour. 156 to 176.
int bishop_attacks_restricted_enemy_bishop(const Position& pos, const Move& m);

// One of two bishops, attacked by a minor piece, escapes with check to a
// square only the king attacks. 176.
int attacked_bishop_escapes_with_safe_check(const Position& pos, const Move& m);

// In the first moves, a knight (240) or bishop (192) blocks a check near the
// centre where no cheaper piece can take it.
int opening_check_blocked_by_minor(const Position& pos, const Move& m);

// One of two bishops, attacked by a minor or a pawn, retreats where no minor
// or pawn can take it: 176 + 6 per safe square there, at most 224.
int attacked_bishop_retreats_keeping_pair(const Position& pos, const Move& m);

// A knight retreat, still guarding its old square, that gives the only
// bishop at least as many safe squares. 112.
int knight_retreat_frees_own_bishop(const Position& pos, const Move& m);

// A knight developed from its home square, where the trade knight-takes,
// pawn-retakes, bishop-takes opens the pawn's file for a rook on the first
// rank. 208.
int knight_development_trade_opens_rook_file(const Position& pos, const Move& m);

}  // namespace tavofish
