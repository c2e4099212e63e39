#pragma once

// Recognisers of the ending: endgame technique with few pieces left.

#include "engine/board/position.h"

namespace tavofish {

// A rook move, with little material left, to a file without pawns from
// which the rook looks down a clear path at the enemy king shut in on its
// back rank by its own pieces: 44 plus 4 per file between rook and king, at
// most 64. Move ordering reads it at every node.
int rook_open_file_cuts_king(const Position& pos, const Move& m);

}  // namespace tavofish
