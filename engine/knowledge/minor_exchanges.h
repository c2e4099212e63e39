#pragma once

// Recognisers of minor-piece exchanges: trades of knights and bishops and
// the recapture sequences that follow them.

#include "engine/board/position.h"

namespace tavofish {

// A knight or bishop takes a knight or bishop, and some six-ply recapture
// sequence on that square (minor, minor, rook, rook, pawn) leaves the mover
// a protected passed pawn on its fourth rank or beyond: 384.
int minor_exchange_sequence_wins_protected_passer(const Position& pos, const Move& m);

}  // namespace tavofish
