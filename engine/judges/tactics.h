#pragma once

// Tactical questions about one candidate move: does it attack two pieces at
// once, open a line onto a valuable piece, set up a pawn fork or a second
// pawn capture, let the opponent fork us with a pawn, or strip a guard from
// the enemy king's shelter in front of a battery.
//
// Every judge takes a position whose side to move is the mover and a legal
// move of that side, works on copies, keeps no state and answers false (or
// 0) for a move with a negative square. Cheap preconditions come first so
// that ordinary moves are turned away before any position is copied.

#include <algorithm>

#include "engine/board/attacks.h"
#include "engine/board/movegen.h"
#include "engine/board/position.h"

namespace tavofish {

// ---------------------------------------------------------------------------
// Move kinds the judges share
// ---------------------------------------------------------------------------

// No capture flag, an empty destination and no promotion letter.
bool is_quiet_move(const Position& pos, const Move& m);

// The largest `gain(after)` over the positions after the quiet moves of
// `pos` that give no check, asked in generation order; 0 when none is
// larger.
template <class Gain>
int best_quiet_move_value(const Position& pos, Gain&& gain) {
    MoveList moves;
    generate_legal(pos, moves);
    int best = 0;
    for (const Move& m : moves) {
        if (!is_quiet_move(pos, m)) continue;
        const Position after = position_after_move(pos, m);
        if (in_check(after)) continue;
        best = std::max(best, gain(after));
    }
    return best;
}

// A "capture" in the look-aheads' sense: the capture flag, an occupied
// destination or a promotion letter.
bool is_capture_or_promotion(const Position& pos, const Move& m);

// The move lands on `square` taking something there (flag or occupant).
bool recaptures_on(const Position& pos, const Move& m, int square);

// Sum of piece values of one colour, kings left out.
int material_without_kings(const Board& board, bool white);

// ---------------------------------------------------------------------------
// Double attacks and lines
// ---------------------------------------------------------------------------

// After the move at least two enemy pieces other than pawns (the king
// counts) are attacked by the moved piece, by the castled rook or along a
// line through the vacated square, and at least one of those attacks is new.
bool creates_double_attack(const Position& pos, const Move& m);

// A slider of the given colour and an enemy knight, bishop, rook or queen
// face each other along a line through `square` (the square itself is not
// looked at).
bool vacated_square_unmasks_attack(bool white, const Position& pos, int square);

// A quiet pawn push that unmasks such a line and whose pawn then attacks an
// enemy piece other than the king.
bool pawn_push_discovers_and_attacks(const Position& pos, const Move& m);

// ---------------------------------------------------------------------------
// Pawn forks and pawn captures
// ---------------------------------------------------------------------------

// A pawn move after which, were the opponent to pass, a pawn on the same or a
// neighbouring file could make a double attack.
bool pawn_move_prepares_fork(const Position& pos, const Move& m);

// A pawn capture that does not lose material after which the same pawn could
// take a piece and then attack another.
bool pawn_capture_threatens_followup(const Position& pos, const Move& m);

// The follow-up threat holds and no recapture that does not lose material
// removes it.
bool pawn_capture_wins_material(const Position& pos, const Move& m);

// Material (0..900) the opponent wins after the move with a forking pawn
// capture that we cannot answer.
int opponent_pawn_fork_gain_after_move(const Position& pos, const Move& m);

// ---------------------------------------------------------------------------
// King shelter
// ---------------------------------------------------------------------------

// A capture that removes a guard of an enemy king's shelter pawn which an own
// rook or queen battery then attacks.
bool capture_builds_battery_on_king_shelter(const Position& pos, const Move& m);

}  // namespace tavofish
