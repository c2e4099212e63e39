#pragma once

// Guard rules of the final move choice: self-contained judgements of the
// move about to be played. Each looks at the chosen move in the light of
// the search result and returns one replacement (a copy of a root move or of
// a legal move, flags included) or NoMove. A rule writes no justification
// line; its caller does, with its own text. The only output of this file is
// the pair of explain lines of `queen_line_opening_move`.
//
// Candidates are walked in root-list order (or generation order for the
// legal moves); a later candidate replaces the pick only with a strictly
// greater value, so ties keep the earlier move.

#include <vector>

#include "engine/board/position.h"
#include "engine/search/searcher.h"

namespace tavofish {

class RuleContext;

// ---------------------------------------------------------------------------
// Rules (called with the decision's context and the chosen move)
// ---------------------------------------------------------------------------

// A sound capture instead of a quiet or unsound chosen move.
Move safe_capture_first(RuleContext& ctx, const Move& chosen);
// A pawn move that opens a line of an own piece onto the enemy queen.
Move queen_line_opening_move(RuleContext& ctx, const Move& chosen);
// In a queen ending, a king move that shelters the king.
Move queen_ending_king_shelter_move(RuleContext& ctx, const Move& chosen);
// The capture of an advanced enemy pawn instead of a quiet move.
Move advanced_pawn_capture_move(RuleContext& ctx, const Move& chosen);
// An active answer instead of a bishop retreat to the edge.
Move bishop_edge_retreat_alternative(RuleContext& ctx, const Move& chosen);
// Development instead of giving the bishop pair for a knight.
Move bishop_pair_keeping_alternative(RuleContext& ctx, const Move& chosen);
// Castling instead of a voluntary king step from its home square.
Move castling_instead_of_king_walk(RuleContext& ctx, const Move& chosen);
// Another move of the same pawn instead of a capture that undoubles the
// opponent's pawns.
Move keep_pawn_tension_alternative(RuleContext& ctx, const Move& chosen);
// A safer move instead of a knight or bishop move that can be punished.
Move fragile_minor_move_alternative(RuleContext& ctx, const Move& chosen);
// Development or castling instead of a pawn chasing an enemy minor too early.
Move premature_pawn_chase_alternative(RuleContext& ctx, const Move& chosen);

// ---------------------------------------------------------------------------
// Shared operations
// ---------------------------------------------------------------------------

struct QueenCapture {
    Move move = NoMove;
    int see = 0;
};

// The legal capture of a queen that wins more than 299 by exchange and after
// which no reply mates, the best by exchange value (the earlier on ties);
// NoMove and 0 when there is none.
QueenCapture find_free_queen_capture(const Position& pos);

// The first castling root move within `margin` of `top`, after which the
// opponent wins at most a pawn and the evaluation drops at most 80; the end
// of the list when none fits.
std::vector<RootMove>::const_iterator find_safe_castling_move(const std::vector<RootMove>& roots, int top,
                                                              int margin, Searcher& searcher,
                                                              const Position& pos);

// A capture of a knight or bishop that loses nothing by exchange, or of a
// rook or queen that loses nothing or, with check, at most 100. Captures of
// pawns (en passant included) are never "sound" in this sense: they are
// judged by the rules about pawns.
bool is_sound_capture(const Position& pos, const Move& m);
// Its exchange test, by the kind of piece taken ('n', 'b', 'r', 'q'; any
// other kind is never sound).
bool is_sound_exchange(char captured_kind, int see, bool gives_check);

// A queen move after which the enemy queen can take it on its square.
bool offers_queen_trade(const Position& pos, const Move& m);

// A knight from b1/g1 or bishop from c1/f1 (b8/g8, c8/f8) developed off the
// rim and off its first rank: the larger of the opening and late
// development bonuses, at least 40; 0 for every other move.
int development_bonus(const Position& pos, const Move& m);

// A capture, a promotion, a check, a move leaving an enemy piece hanging or
// a move threatening mate in one.
bool is_forcing_move(const Position& pos, const Move& m);

}  // namespace tavofish
