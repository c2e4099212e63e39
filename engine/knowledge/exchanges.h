#pragma once

// Recognisers of exchanges: a capture that starts a trade, judged by what
// the enemy's recapture on the same square leads to.

#include "engine/board/position.h"

namespace tavofish {

// A central pawn takes a pawn, and every pawn recapture can be met by a pawn
// push that attacks the recapturing pawn's neighbour: a lever answers the
// recapture. 608.
int pawn_exchange_answers_recapture_with_lever(const Position& pos, const Move& m);

// A pawn takes a knight or bishop, doubling itself and leaving its file to
// the own rook or queen, and gains an advanced central square no enemy pawn
// can contest. 400.
int pawn_takes_minor_opens_file_for_rook(const Position& pos, const Move& m);

// A minor trade where a rook recaptures from a file without pawns, and the
// mover's rook can then take that file. 416.
int minor_trade_draws_rook_recapture(const Position& pos, const Move& m);

// With two rooks each, a rook takes a pawn and a rook recapture lets the
// mover trade rooks on that square. 480.
int rook_takes_pawn_allows_rook_trade(const Position& pos, const Move& m);

// A queen trade that draws a rook recapture, a rook retake and the enemy
// king onto the square. 640.
int queen_trade_draws_king_recapture(const Position& pos, const Move& m);

// A rook trade whose pawn recapture splits the enemy pawns into one more
// island. 512. (No caller yet.)
int rook_trade_forces_pawn_island(const Position& pos, const Move& m);

// A minor trade in a full middlegame against an enemy with an isolated
// central pawn. 224. (No caller yet.)
int minor_trade_against_isolated_pawn(const Position& pos, const Move& m);

// A minor trade whose every recapture is made by a central pawn that is
// isolated afterwards. 256.
int minor_trade_forces_isolated_pawn(const Position& pos, const Move& m);

}  // namespace tavofish
