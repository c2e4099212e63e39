#pragma once

// The working state of one final move choice: the move it holds and the
// flags that its rules leave for later rules. One record per decision,
// owned by that decision.

#include "engine/board/position.h"

namespace tavofish {

struct ChoiceState {
    // The move the choice holds; the move finally played.
    Move chosen = NoMove;
    // The caller imposed the move (the first book candidate).
    bool forced = false;
    // The imposed move takes an advanced enemy pawn off the rim files safely.
    bool forced_advanced_pawn_capture = false;
    // The learned correction's reference move and whether it was accepted.
    Move reference = NoMove;
    bool learned_accepted = false;
    // Rule flags: castling played by a rule, a pin or fork played, a
    // material guard that fired and has not been overruled since.
    bool castled_by_rule = false;
    bool pin_or_fork_played = false;
    bool material_guard_fired = false;
    // Measured once, after the king-safety rules: what the opponent can win
    // after the chosen and after the searched move.
    int chosen_exposure = 0;
    int best_exposure = 0;
    // The learned correction saved an exposed queen by a capture.
    bool learned_queen_rescue = false;
    // The move of the safe activity rule, or NoMove.
    Move safe_activity_move = NoMove;
    // The chosen move was valid when the late group of the sequence opened.
    bool group_open = false;
};

// Whether an imposed move takes an enemy pawn off the a- and h-files far
// enough up the board and safely enough that no material guard should
// second-guess it: a pawn taking a pawn on its owner's fifth rank or beyond
// with an exchange value of at least 0, or a knight or bishop taking one on
// its sixth rank or beyond at a loss below 251.
bool is_forced_advanced_pawn_capture(const Position& pos, const Move& forced);

}  // namespace tavofish
