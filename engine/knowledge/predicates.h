#pragma once

// Shared predicates of the recognisers: questions about a square, a move or
// a board that several recognisers ask and none of which is a bonus itself.

#include <span>

#include "engine/board/position.h"
#include "engine/judges/x_rays.h"

namespace tavofish {

// ---------------------------------------------------------------------------
// Pawn questions
// ---------------------------------------------------------------------------

// No pawn of the other side stands ahead of the square (toward rank 8 for
// White) on its own file or a neighbouring one. What stands on the square
// itself is not looked at; a square off the board is never passed.
bool pawn_is_passed(const Board& board, int square, bool white);
bool pawn_is_passed(const Position& pos, int square, bool white);

// A quiet pawn move (capture flag clear, empty to-square) after which the
// pawn attacks an enemy pawn: a lever.
bool pawn_move_attacks_enemy_pawn(const Position& pos, const Move& m);

// The weak squares of one colour in front of a king castled on a wing:
// holes no own pawn holds or guards, worse without the own bishop of that
// colour, with the enemy's, and when the enemy already attacks them. 0 to 44.
int castled_king_colour_complex_score(const Position& pos, bool white);

// ---------------------------------------------------------------------------
// Centre, passers and the ending
// ---------------------------------------------------------------------------

// How many of d4, e4, d5 and e5 the piece on the square attacks; 0 for an
// empty square (a piece never attacks its own square).
int centre_squares_attacked(const Position& pos, int square);

// A quiet pawn move to the mover's sixth or seventh rank with no enemy pawn
// ahead of the to-square on its file or a neighbouring one: the push makes
// (or advances) a passed pawn. The tree search asks it of every move, so it
// reads the letters only.
bool pawn_push_creates_passer(const Position& pos, const Move& m);

// The king distance from the square to the nearest front square (the square
// one step ahead) of a pawn of the side not to move; 8 when there is none.
int nearest_pawn_distance(const Position& pos, int square);

// The first legal move of the position, in generation order, from `from` to
// `to`; the no-move (both squares -1) when the position has none.
Move find_legal_move_by_squares(const Position& pos, int from, int to);

// A pawn of the side opposite to the mover attacks the square.
bool enemy_pawn_attacks_square(const Position& pos, bool mover_white, int square);

// A board's material and pawn structure as seen from one side: material
// (kings left out), 35 per passed pawn more than the other side, and 90 for
// the bishop pair against a lone bishop and knight when the lone bishop's
// side has pawns on both wings (minus 90 the other way round). The balance
// is meaningful when fewer than 11 pieces other than kings are left or the
// bishop pair decides.
struct StructureBalance {
    int balance = 0;
    bool meaningful = false;
};
StructureBalance material_structure_balance(bool white, const Board& board);

// How active the side's king would be on the square: near the centre and
// far up the board, close to passed enemy pawns (to stop them) and to its
// own passed pawns (to escort them), near the nearest pawns of either side.
// Distances are king paths that do not step on the side's own pawns.
// `minors` is the number of knights and bishops on the board: with none the
// king counts for more.
int king_activity_score(const Position& pos, bool white, int minors, int square);

// ---------------------------------------------------------------------------
// Knight geometry
// ---------------------------------------------------------------------------

// A knight on `start` reaches one of the targets in one to three jumps over
// an empty board. A knight already on a target reaches it in two (a jump
// away and back); no targets: false.
bool knight_route_exists(std::span<const int> targets, int start);

}  // namespace tavofish
