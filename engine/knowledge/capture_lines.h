#pragma once

// Capture lines and the shared predicates of the later families: a capture
// followed two to four plies deep along the recaptures it invites. A line
// is a chain of existence tests over the legal moves of successive
// positions; the first complete line found gives the bonus. The knight fork
// predicate the later families also share, knight_fork_after_move, is in
// forks.h.

#include "engine/board/position.h"

namespace tavofish {

// ---------------------------------------------------------------------------
// Shared predicates
// ---------------------------------------------------------------------------

// The safe squares (minor_piece_safe_squares) of all the side's bishops.
int bishop_safe_squares_total(const bool& white, const Position& pos);

// How damaged the side's pawns are: 2 per extra pawn on a file, 1 per pawn
// island, and every pawn on a file whose pawns are isolated. 0 without
// pawns; a lone pawn gives 2.
int pawn_structure_counts(const Position& pos, bool white);

// The piece on the square attacks some pawn of the side opposite to `white`.
bool pawn_on_square_attacks_enemy_pawn(const Board& board, bool white, int square);

// ---------------------------------------------------------------------------
// Recognisers
// ---------------------------------------------------------------------------

// A central minor trade: queen retakes, queen retakes, pawn retakes. 224.
int minor_trade_draws_queen_recapture(const Position& pos, const Move& m);

// Knight takes knight with check: bishop retakes, a rook takes a rook, the
// queen retakes it, and a bishop wins the first bishop back. 256.
int checking_knight_trade_bishop_line(const Position& pos, const Move& m);

// A knight takes a minor that an own bishop could also have taken, keeping
// the pair where the pawns stand on that bishop's colour, and a pawn must
// retake. 192.
int knight_takes_minor_keeping_bishop_pair(const Position& pos, const Move& m);

// A minor trade: the queen retakes, a knight move uncovers our queen on it
// while hitting an enemy minor, and when that knight is taken our queen
// takes theirs. 320.
int minor_trade_then_knight_unmasks_queen_attack(const Position& pos, const Move& m);

// A minor takes a pawn: a pawn recapture met by a queen capture of a central
// pawn with the centre held (272), or a queen recapture met by a pawn
// capture that keeps hitting pawns (304).
int minor_grabs_pawn_with_recapture_support(const Position& pos, const Move& m);

// Rook takes pawn; a pawn retakes and the queen takes a minor near the
// enemy king. 320.
int rook_takes_pawn_then_queen_wins_minor(const Position& pos, const Move& m);

// Queen trade: a bishop retakes and a knight attacks it from a square no
// enemy pawn hits. 224.
int queen_trade_bishop_recapture_knight_follow_up(const Position& pos, const Move& m);

// A pawn capture leaves its file to two own rooks whose way to the seventh
// is free, or only blocked by a queen that would be lost retaking. 240.
int pawn_capture_half_opens_rook_file(const Position& pos, const Move& m);

// Rook takes rook; the queen retakes and the second rook steps to the first
// one's square, hitting her. 448.
int rook_trade_queen_recapture_met_by_rook(const Position& pos, const Move& m);

// Rook takes rook; the other enemy rook retakes from its file, and an own
// rook enters the seventh or eighth rank along that file. 416.
int rook_trade_leads_to_back_rank_entry(const Position& pos, const Move& m);

// A minor for a pawn: a rook retakes, and with two connected passed pawns a
// rook takes a pawn on the seventh or eighth rank. 432.
int minor_for_pawn_rook_recapture_with_connected_passers(const Position& pos, const Move& m);

}  // namespace tavofish
