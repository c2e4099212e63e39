#pragma once

// Move tests shared by the final move choice and the opening-book gate of the
// "go" command. Each reads a position and a move, evaluates with the given
// searcher where it must, and changes nothing but the searcher's evaluation
// cache.

#include "engine/board/position.h"
#include "engine/search/searcher.h"

namespace tavofish {

// Whether `m` keeps the material balance and most of the value of the
// alternative it is weighed against: the opponent's best capture after it
// wins at most a pawn, and its evaluation (mover's view) is at least
// `base - margin`. False for the no-move.
bool reply_keeps_material(Searcher& searcher, const Position& pos, int base, const Move& m, int margin);

// A pawn push to the seventh rank that hangs material, while the same pawn
// could take an enemy pawn safely instead: the best such capture, or NoMove.
Move safe_pawn_capture_instead_of_push(Searcher& searcher, const Position& pos, const Move& chosen);

// A weak quiet opening move before castling: the developing move to play
// instead (Nf3 once both centre pawns have moved, the e2 knight or the f1
// bishop, then castling), or NoMove. It may return the chosen move itself.
Move opening_development_alternative(Searcher& searcher, const Position& pos, const Move& chosen);

}  // namespace tavofish
