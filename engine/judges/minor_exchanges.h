#pragma once

// Trades of a knight or bishop for a knight or bishop, judged by the
// recapture sequence that may follow on the square.

#include "engine/board/position.h"

namespace tavofish {

// Knights and bishops count as equal in a trade when their values differ by
// no more than this.
constexpr int EvenMinorTradeMargin = 20;

// A knight or bishop takes a knight or bishop, and some six-ply recapture
// sequence on that square (minor, minor, rook, rook, pawn) leaves the mover
// a protected passed pawn on its fourth rank or beyond: 384.
int minor_exchange_sequence_wins_protected_passer(const Position& pos, const Move& m);

}  // namespace tavofish
