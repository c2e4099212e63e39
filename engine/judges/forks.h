#pragma once

// Recognisers of forks: one piece attacking two enemy pieces at once.

#include "engine/board/position.h"

namespace tavofish {

// A knight move (or a promotion to a knight) after which the knight attacks
// the enemy king and anything else, or two other enemy pieces worth 200 or
// more together. Asked for every move of the tree search's ordering.
bool knight_fork_after_move(const Position& pos, const Move& m);

}  // namespace tavofish
