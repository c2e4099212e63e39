#pragma once

// Small board judgements shared by the replacement rules of the final move
// choice: checking replies, tests on a list of replies, distances to the
// centre, a bare-board attack test, king shelter, and rook- and pawn-ending
// measures. None changes its arguments, keeps state or writes output.
//
// Own and enemy are seen from the side that makes the move given as
// argument (the side to move of the position). Piece letters are compared
// without regard to colour unless a colour is named. Operations that test a
// move's validity answer 0 or false for a move with a negative square; the
// others expect a legal move of the position.

#include <span>

#include "engine/board/attacks.h"
#include "engine/board/position.h"
#include "engine/choice/rule_context.h"
#include "engine/board/move_words.h"

namespace tavofish {

// ---------------------------------------------------------------------------
// The common gates of the rules
// ---------------------------------------------------------------------------

// The move takes nothing (castling and promotions without capture included).
inline bool quiet(const Position& pos, const Move& m) { return !is_capture(pos, m); }
// A real chosen move (with its flags) and at least two root moves to choose
// from.
inline bool has_choice(RuleContext& ctx, const Move& chosen) {
    return is_real_move(chosen) && ctx.root_count() >= 2;
}
// The move neither gives check nor threatens mate.
inline bool calm(const MoveFacts& f) { return !f.gives_check && !f.threatens_mate; }

// The most the opponent may win by a capture after a proposed move: a pawn.
inline constexpr int SafeGain = 100;
// Material a proposed move may lose along its own line without counting.
inline constexpr int LineLossBound = 79;

// Safe in the rules' usual sense: loses nothing at once (a capture), the
// opponent wins at most a pawn after it and its line loses less than 80.
bool safe_candidate(RuleContext& ctx, const Move& p);

// ---------------------------------------------------------------------------
// Counting pieces
// ---------------------------------------------------------------------------

// Pieces other than kings and pawns, both colours.
int piece_count(const Board& b);
// A piece of this kind (a lower-case letter) of either colour stands on the
// board.
bool any_of_kind(const Board& b, char kind);

// ---------------------------------------------------------------------------
// Counting checks
// ---------------------------------------------------------------------------

// The opponent's legal replies after the move that give check.
int checking_replies_after_move(const Position& pos, const Move& m);
// The side to move's legal moves that give check.
int count_checking_moves(const Position& pos);
// The opponent's legal queen moves after the move that give check.
int queen_checks_after_move(const Position& pos, const Move& m);

// ---------------------------------------------------------------------------
// Tests on a list of replies (`after` is the position the list belongs to)
// ---------------------------------------------------------------------------

// A reply takes on the move's to-square with a bishop.
bool bishop_recapture_exists(std::span<const Move> replies, const Position& after, const Move& m);
// A reply takes on the move's to-square with a bishop or a knight.
bool minor_recapture_exists(std::span<const Move> replies, const Position& after, const Move& m);
// A move of the list is a capture that loses nothing by exchange and gives check.
bool has_safe_checking_capture(std::span<const Move> moves, const Position& pos);
// After the move a queen takes on its to-square, and the mover can then take
// that queen on the same square.
bool offers_queen_exchange_on_target(const Position& pos, const Move& m);
// After the move the opponent wins a queen: a capture of it with an
// exchange value above 299.
bool allows_queen_capture(const Position& pos, const Move& m);
// 320 when the side to move can take a knight or bishop, whatever the
// exchange; else 0.
int minor_piece_capturable(const Position& pos);
// After the move the opponent has an en passant capture.
bool en_passant_reply_available(const Position& pos, const Move& m);

// ---------------------------------------------------------------------------
// Geometry
// ---------------------------------------------------------------------------

// The first square from a1 holding exactly this letter (colour included), or -1.
int find_piece_square(const Position& pos, char letter);
// Steps (file plus rank difference) to the nearest of d4, e4, d5, e5: 0..6.
int centre_distance(int sq);
// King steps to the nearest of d4, e4, d5, e5: 0..3.
int centre_chebyshev_distance(int sq);
// The piece on `a` attacks `b` on this bare board (pawns by their colour's
// capture direction, sliders through empty squares only).
bool board_piece_attacks(const Board& board, int a, int b);
// Squares a bishop on `sq` would reach, the first occupied square of each
// diagonal included: 13 from d4 on an empty board, 7 from a corner.
int diagonal_reach(const Position& pos, int sq);
// The four lines through a square, as (file step, rank step); each is
// walked in both senses.
constexpr int LineDirectionCount = 4;
constexpr int LineDirections[LineDirectionCount][2] = {{1, 0}, {0, 1}, {1, 1}, {1, -1}};

// The rules' material scale: pawn 100, knight 320, bishop 335, rook 500,
// queen 900; a king (any other letter) 2000, enough to outweigh any trade
// without swamping the sums it enters.
int piece_value_by_letter(char letter);

// ---------------------------------------------------------------------------
// King shelter
// ---------------------------------------------------------------------------

// After the move, the side's pawns next to (or on a square touching) its
// king, each weighted by its file: a 12, b 14, c 16, d 18, e 18, f 16, g 14,
// h 12. 0 without that king.
int king_pawn_shelter_after_move(const Position& pos, bool white, const Move& m);
// The move's score (root score, or minus the evaluation after it), plus 80
// per point of shelter after it, less 25 per checking reply.
int king_move_safety_score(RuleContext& ctx, const Move& m);

// ---------------------------------------------------------------------------
// Minor-piece contest
// ---------------------------------------------------------------------------

// A quiet knight or bishop move (other than `excluded`) that attacks an enemy
// bishop, rook, knight or queen within three king steps of `own_king`
// (any distance when `own_king` is negative) which attacks it back, while at
// most one enemy piece attacks the moved piece's square.
bool minor_challenges_king_attacker(const Position& pos, const Move& excluded, bool mover_white, int own_king,
                                    const Move& m);

// ---------------------------------------------------------------------------
// Rook and pawn endings
// ---------------------------------------------------------------------------

// With only rooks (one side or more each) besides kings and pawns, a quiet
// king step forward or toward the centre: 72 per rank gained plus 24 per
// step of centre distance gained, at most 144; 0 otherwise.
int rook_ending_king_activity(const Position& pos, const Move& m);
// A quiet rook move that ends right behind an own pawn.
bool rook_behind_own_pawn(const Position& pos, const Move& m);
// With two rooks each, a quiet rook move after which the opponent's rook
// takes a minor piece, our pawn retakes the rook and their other rook takes
// ours for nothing: the minor piece's value (knight 320, bishop 330), 0 when
// no such line exists.
int two_rooks_exchange_loss(const Position& pos, const Move& m);
// The side not to move has a passed pawn on its sixth rank or beyond (with
// `with_king`: one next to its own king).
bool opponent_advanced_passed_pawn(const Position& pos, bool with_king);
// With one rook each and no minor piece or queen, the move lets the rooks
// come off so that the opponent's king takes our recapturing pawn and their
// passed pawn then runs first: 700 + 50 per move it is away from queening
// under 7 when we have no passed pawn, 350 + 80 per move of lead otherwise;
// 0 when no such line exists.
int rook_trade_pawn_race_loss(const Position& pos, const Move& m);
// Moves the side's most advanced passed pawn needs to promote (a double step
// counted), 99 when the side has none.
int passed_pawn_promotion_distance(const Position& pos, bool white);
// A rook move that hits `enemy_pawn` along a line, scored for the pawns it
// defends (450 each), how far back it stands (80 per rank under the sixth)
// and the line (500 along a rank, 200 along a file); the best line, 0 when
// none hits that pawn first.
int rook_attacks_chain_base(const Position& pos, char enemy_pawn, const Move& m);
// Each side has exactly one rook.
bool has_single_rooks(const Board& b);
// With exactly one rook each, 1 when the rook move takes the enemy rook or
// offers it a trade (the enemy rook can take ours and we take back), else 0.
int rook_trade_bonus_single_rooks(const Position& pos, const Move& m);

}  // namespace tavofish
