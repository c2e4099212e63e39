#pragma once

// Bundles of middlegame patterns: each recogniser holds several small named
// patterns, chosen by the moving piece and the kind of move and tried in a
// fixed order; the first that matches gives the value.

#include "engine/board/position.h"

namespace tavofish {

// Patterns of a strong centre: the pawn exchange that keeps an advanced
// central pawn (288), the developing check with queen and pawns ready (224),
// a bishop retreat that frees a knight's outpost jump (288), a rook behind
// an advanced own man facing an enemy piece (184), castling next to the
// enemy queen (288).
int multi_pattern_middlegame_bonus(const Position& pos, const Move& m);

// Patterns of pawn play: a central push whose recapture loses a defended
// piece (304), a minor takes a pawn and the recapture walks into a pawn fork
// (336), a pawn exchange that ends in a minor's advanced outpost (208), a
// rook pawn push that takes a forking square from a knight (160), a flank
// push hitting a minor against an enemy centre (288 or 336).
int pawn_play_patterns_bonus(const Position& pos, const Move& m);

}  // namespace tavofish
