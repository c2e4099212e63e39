#pragma once

// Evaluation terms: king safety, threats and opening rules,
// with the attack-count map they share, and the three pawn-storm values that
// the search uses. Values are for one side S (White when `white`).

#include "engine/eval/eval_context.h"
#include "engine/board/position.h"

namespace tavofish {

// ---------------------------------------------------------------------------
// Attack counts
// ---------------------------------------------------------------------------

// Adds 1 to the counter of every square attacked by each piece of the named
// colour; the map is not cleared first.
void attack_count_map(const Position& pos, bool white, int map[64]);

// ---------------------------------------------------------------------------
// Terms of the evaluation
// ---------------------------------------------------------------------------

// S's attack on the opponent's king (0..90); 0 in the opening phase. With
// null maps it builds its own.
int king_attack_score(const Position& pos, bool white, const int* white_map, const int* black_map);
int king_attack_score(const EvalContext& x, bool white, const int* white_map, const int* black_map);

// 120 for a supported pawn pair storming the opponent's castled king.
int supported_pawn_storm_bonus(const Position& pos, bool white);
int supported_pawn_storm_bonus(const EvalContext& x, bool white);

// Attacked and loose knights, bishops, rooks and queens of S, a penalty
// (0..120); 0 in the opening phase. With null maps it builds its own.
int threatened_pieces_penalty(const Position& pos, bool white, const int* white_map, const int* black_map);
int threatened_pieces_penalty(const EvalContext& x, bool white, const int* white_map, const int* black_map);

// Development lead of S, castled, against a king kept in the centre.
int development_lead_against_central_king(const Position& pos, bool white);
int development_lead_against_central_king(const EvalContext& x, bool white);

// Supported central pawns bearing on the squares around an uncastled-side
// king on its first two ranks (0..16).
int central_pawn_pressure_on_king(const Position& pos, bool white);
int central_pawn_pressure_on_king(const EvalContext& x, bool white);

// The king's shelter and activity (every king on the board, for its side).
MgEg king_square_value(const EvalContext& x, int sq);

// The opening rules of S (centre control, centre pawns, development,
// castling, rooks, early queen), into the middlegame sum: White's value is
// added and Black's subtracted.
int opening_rules_value(const EvalContext& x, bool white);

// ---------------------------------------------------------------------------
// The same terms under the names other subsystems call them by
// ---------------------------------------------------------------------------

// The pawn shelter of S's king: the middlegame king value of these terms
// (pawns in front, castled square, files without own pawns); 0 in the
// opening phase and without a king.
int king_pawn_shelter_score(const Position& pos, bool white);

// S's opening rules counted against S: minus opening_rules_value, so that
// the evaluation's opening step is the opponent's value minus S's.
int opening_development_score(const Position& pos, bool white);

// ---------------------------------------------------------------------------
// Pawn storms used by the search
// ---------------------------------------------------------------------------

// Advanced S pawns in front of the opponent's king (0..240).
int pawn_storm_score(const Position& pos, bool white);

// 120 for a supported one-step pawn push at the opponent's castled king.
int pawn_push_near_castled_king(const Position& pos, const Move& move);

// The penalty of a pawn-takes-pawn next to the mover's own king: zero, 80,
// 88 or 96 by the weight of the opponent's pieces that bear on it.
int pawn_capture_near_own_king(const Position& pos, const Move& move);

}  // namespace tavofish
