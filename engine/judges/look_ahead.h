#pragma once

// Short look-aheads around one move: what it wins or risks in captures over
// the next one to three plies, and what it threatens one or two moves on
// (mate in one, a forcing check, a mate after a losing capture, a piece that
// leaves a pin with a threat, an attacked piece that cannot move, a pawn run
// that the defending king still catches).
//
// Every operation takes a position whose side to move is the mover (and a
// legal move of that side where it asks for one), works on copies and
// changes nothing; a move with a negative square gives 0 or false. They
// generate legal moves at every node of their look-ahead, so they are meant
// for a handful of calls per root move or decision; inside the tree only
// side_has_hanging_piece, move_threatens_mate_in_one and
// pinned_piece_moves_with_threat are asked, and only near the root or before
// a reduction.

#include <span>
#include <utility>

#include "engine/board/position.h"

namespace tavofish {

// ---------------------------------------------------------------------------
// Exchange look-aheads (centipawns, never negative)
// ---------------------------------------------------------------------------

// What a quiet move gives up by not taking a piece (not a pawn) it could take
// now with an exchange gain of 220 or more, once the target steps away.
int forgone_capture_gain(const Position& pos, const Move& m);

// The opponent's best exchange gain after the move on any square other than
// the move's destination.
int best_capture_gain_elsewhere(const Position& pos, const Move& m);

// How much a capture can lose once the opponent answers with captures: the
// worst material swing over three plies of non-losing captures, each side
// free to stop.
int three_ply_capture_swing(const Position& pos, const Move& m);

// The second-best exchange gain the moved piece would have if the opponent
// did nothing: the value of a double attack.
int double_attack_gain(const Position& pos, const Move& m);

// The opponent's best capture (gain 220 or more) made by a piece that the
// moved piece attacks, less what we take back.
int attacked_piece_counter_capture_gain(const Position& pos, const Move& m);

// The best gain a quiet move of the side to move threatens, counted only for
// moves that leave the opponent a hanging piece.
int best_quiet_move_threat_gain(const Position& pos);

// The side to move owns a knight, bishop, rook or queen whose cheapest
// attacker wins 80 or more by exchange. Pawns never hang in this sense.
bool side_has_hanging_piece(const Position& pos);

// The most the side to move can force with one check that leaves the
// opponent between one and six replies.
int best_check_sequence_gain(const Position& pos);

// What a knight or bishop move loses when an enemy capture on its square, our
// pawn recapture and a safe enemy recapture follow.
int minor_move_pawn_recapture_loss(const Position& pos, const Move& m);

// ---------------------------------------------------------------------------
// Follow-ups and mate tests
// ---------------------------------------------------------------------------

// A non-checking move after which, were the opponent to pass, the mover has a
// mate in one.
bool move_threatens_mate_in_one(const Position& pos, const Move& m);

// What a forcing check prepared by a quiet move would win were the opponent
// to pass: the pair (gain, value of the piece the best capture takes). Both 0
// unless the move is quiet, gives no check and no plain capture of 320 or
// more is already available.
std::pair<int, int> quiet_move_follow_up_gain(const Position& pos, const Move& m);

// A heavy piece (or king) takes a pawn at a loss of 100 or more, and some
// recapture runs into a mate: at once, or after a check with at most four
// replies each of which allows a mate in one.
bool losing_pawn_capture_mate_follow_up(const Position& pos, const Move& m);

// The moved piece was pinned to a more valuable own piece (not the king) and
// leaves the pin with a check, a discovered line or an attack on a piece
// worth more than itself.
bool pinned_piece_moves_with_threat(const Position& before, const Position& after, const Move& m);

// After the move (`after`), the moved piece attacks an enemy knight, bishop,
// rook or queen that has no move in the opponent's reply list.
bool attacks_immobile_piece(const Position& after, const Move& m, bool mover_white,
                            std::span<const Move> replies);

// In a pure pawn ending, a quiet push of a passed pawn with a free path that
// the defending king reaches no later than one move after the pawn.
bool king_catches_passed_pawn(const Position& pos, const Move& m);

}  // namespace tavofish
