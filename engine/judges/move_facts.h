#pragma once

// The tactical facts of one move, gathered in a single record: does it give
// check, what does it take, what does it threaten, what can the opponent
// take afterwards, does it set up a fork, a pin, a discovered attack or a
// mating idea. The root search scores and filters its moves with it, the
// final move choice gates its replacements on it, the reports quote it and
// the safety judges start from it.
//
// Everything is judged for the side to move of the given position (the
// mover). The position and the move are read only; every look-ahead works
// on its own copy.

#include <cstdint>

#include "engine/board/position.h"

namespace tavofish {

// ---------------------------------------------------------------------------
// The record
// ---------------------------------------------------------------------------

// Twenty one-byte truth values, then seven signed 32-bit integers. The
// value-initialised record (all zero) is the answer for a move that is not a
// move. A quiet move here is one that neither captures, nor checks, nor
// promotes; the fields marked "quiet only" stay 0 for every other move.
struct MoveFacts {
    bool gives_check = false;                    // the opponent is in check after the move
    bool is_capture = false;                     // capture flag or occupied destination
    bool is_promotion = false;                   // promotion letter set
    bool threatens_mate = false;                 // quiet only: mate in one if the opponent passed
    bool leaves_opponent_piece_hanging = false;  // quiet only: the opponent then owns a hanging piece
    bool discovered_attack = false;              // the vacated square opens one of our lines
    bool knight_fork = false;
    bool double_attack = false;
    bool prepares_pawn_fork = false;
    bool pawn_push_uncovers_attack = false;
    bool pawn_capture_follow_up = false;
    bool single_reply_check = false;  // check with exactly one legal reply
    // The moved slider newly pins an enemy piece. Also read as "creates_x_ray"
    // by the final move choice and its explanations.
    bool creates_pin = false;
    // The moved slider newly skewers an enemy piece; the final move choice
    // reads it as the second x-ray flag.
    bool creates_skewer = false;
    bool line_attack = false;            // a pinned piece leaves its line with a threat
    bool forced_recapture_wins = false;  // the one reply retakes, and then we win more back
    bool has_follow_up = false;          // quiet only: follow_up_gain above 49
    bool mating_follow_up = false;       // a losing pawn grab that a mate justifies
    bool moved_piece_attacks = false;    // the moved piece hits an enemy piece that cannot move
    bool battery_on_shelter = false;     // a capture that opens a battery on the king's shelter
    std::int32_t captured_value = 0;     // captures only; en passant counts a pawn
    std::int32_t see = 0;                // captures only: static exchange value
    std::int32_t reply_count = 0;        // the opponent's legal moves after the move
    std::int32_t best_enemy_capture_after = 0;     // the opponent's best capture gain after the move
    std::int32_t best_own_capture_after_null = 0;  // quiet only: our best capture gain if they passed
    std::int32_t follow_up_gain = 0;               // quiet only: gain of the prepared forcing check
    // Quiet only: the value of the piece that the prepared follow-up takes.
    // Also called follow_up_target_value by the final move choice.
    std::int32_t follow_up_capture_value = 0;
};

// ---------------------------------------------------------------------------
// Building the record
// ---------------------------------------------------------------------------

// The facts of a move of the side to move. The move is expected to come from
// the legal moves of the position; a move with a negative square gives the
// all-zero record. Costly (reply generation, exchange look-aheads, one- and
// two-ply checking searches for quiet moves): compute it once per root move
// or candidate and keep the record; the tree search never calls it.
MoveFacts analyse_move_tactics(const Position& pos, const Move& m);

// The lighter record the root search takes under a set move time. It differs
// only for quiet moves: threatens_mate is asked only when E >= 220, the
// capture after a pass (O) only for a move that pins or when E >= 320 (0
// otherwise), and leaves_opponent_piece_hanging reads O > 79 instead of the
// hanging-piece test.
MoveFacts analyse_move_tactics_light(const Position& pos, const Move& m);

// ---------------------------------------------------------------------------
// Reading the record (cheap, pure)
// ---------------------------------------------------------------------------

// How forcing and profitable the move is: a weighted sum of the facts plus
// fixed terms for each tactical motif, below 40000. The all-zero record
// scores 540 (the term for an opponent without replies).
int tactic_score(const MoveFacts& f);

// A quiet double attack that leaves a piece hanging, wins at least a pawn
// were the opponent to pass, carries one more tactical motif and scores at
// least 4000.
bool is_strong_tactic(const MoveFacts& f);

// The bonus of a strong tactic, min(tactic_score / 25, 180) (160 to 180);
// zero for any other move.
int strong_tactic_bonus(const MoveFacts& f);

}  // namespace tavofish
