#pragma once

// Safety questions about one candidate move: does it loosen the mover's
// centre pawns, let the opponent check the king safely or fork with a
// knight, expose the queen to a recapture, pass the test a book move must
// pass before it is played at once, set a queen trap, leave an enemy piece
// hanging, win on a pawn square after heavy exchanges, keep the initiative
// after a heavy-piece sacrifice, meet a strong tactic after every recapture,
// or fail to scare an enemy minor piece with a pawn.
//
// Each test takes a position whose side to move is the mover and a legal
// move of that side, works on copies, changes nothing and answers false (or
// 0) for a move with a negative square. Lists are scanned in generation
// order and an existence test stops at its first hit. The deeper ones (the
// queen trap, the rook's pawn sequence, the sacrifice follow-up and the
// strong-tactic test) are asked once per root move, never in the tree.

#include "engine/judges/move_facts.h"
#include "engine/board/position.h"

namespace tavofish {

// ---------------------------------------------------------------------------
// Centre pawns
// ---------------------------------------------------------------------------

// How much more the opponent threatens our d- and e-pawn on the fourth rank
// after the move than before it: the rise of the best capture (80 or more,
// from below 80), or 220 for a new checking queen capture of the pawn that
// cannot be taken back.
int central_pawn_threat_after_move(const Position& pos, const Move& m);

// The side to move's best winning capture on `square`, 120 more when it
// checks; 0 when none wins material.
int best_capture_threat_on_square(const Position& pos, int square);

// The side to move has a checking queen capture on `square` that the
// opponent cannot take back (a mate counts).
bool unrecapturable_queen_check_capture(const Position& pos, int square);

// ---------------------------------------------------------------------------
// King, queen and pawn moves
// ---------------------------------------------------------------------------

// A quiet king move (castling too) after which an enemy bishop, rook or
// queen can check with a quiet move and we cannot take the checker without
// losing material.
bool king_move_allows_safe_check(const Position& pos, const Move& m);

// A quiet pawn move that lets an enemy knight jump onto the vacated square,
// forking our queen and another piece, where we cannot take it safely.
bool pawn_push_allows_knight_fork(const Position& pos, const Move& m);

// A pawn capture that a knight or bishop from the enemy back rank retakes
// with an attack on our queen.
bool pawn_capture_recapture_hits_queen(const Position& pos, const Move& m);

// ---------------------------------------------------------------------------
// Material
// ---------------------------------------------------------------------------

// The test a book move must pass to be played at once: no capture losing
// more than a pawn without a mate behind it, no material hung that our own
// threat does not balance, no quiet threat of 400 or more left to the
// opponent that our threats do not balance.
bool move_passes_time_safety(const Position& pos, const Move& m);

// The thresholds of move_passes_time_safety, given the move's facts and the
// opponent's best quiet threat after the move.
bool time_safety_holds(const MoveFacts& facts, int opponent_quiet_threat);

// A quiet knight or bishop double attack that wins the queen: after the
// minor pieces are traded on its square the opponent can only trade queens,
// and the move loses nothing by the material look-ahead.
bool minor_move_queen_trap_check(const Position& pos, const Move& m);

// After the move the opponent owns a knight, bishop, rook or queen that we
// win by exchange with 80 or more.
bool move_leaves_hanging_piece(const Position& pos, const Move& m);

// A rook takes a pawn, and after three heavy recaptures on that square we
// still win there: a cheaper piece retakes, or a quiet move brings one up.
bool rook_takes_pawn_sequence_check(const Position& pos, const Move& m);

// A king, queen or rook sacrifice (a losing capture of a minor or better, or
// a king or queen check with fewer than five replies) after every recapture
// of which we keep a check, a mate threat or a gain.
bool heavy_piece_sacrifice_has_follow_up(const Position& pos, const Move& m);

// Every recapture of the moved piece runs into a strong tactic: a fork,
// double attack, discovered attack, pin, skewer or line attack scoring above
// 6199 (above 4799 for a capture that loses nothing). Also called
// move_allows_strong_tactic by the partitioned analysis of the front end.
bool recapture_meets_strong_tactic(const Position& pos, const Move& m);

// A quiet pawn move attacking an enemy knight or bishop that has a counter:
// the opponent can promote or reach its seventh rank with a pawn, or the
// attacked piece can take something elsewhere without loss.
bool pawn_attack_on_minor_has_counter(const Position& pos, const Move& m);

}  // namespace tavofish
