#pragma once

// The root search's own rules after its iterations. The overrides bring
// another root move to the front when a chess pattern asks for it (a battery
// capture, the Lucena bridge, a defensive motif, a tie break, a bishop
// ending plan); the final-move rules of a finished search then prefer a move
// of a higher motive class or a forcing tactic, and replace a best move that
// allows a mate at once. The rules are silent: they write no output.

#include <cstddef>
#include <span>
#include <vector>

#include "engine/search/searcher.h"

namespace tavofish {

// ---------------------------------------------------------------------------
// Overrides (after every iteration, and at the end of a finished search)
// ---------------------------------------------------------------------------

// Moves root_moves[index] to the front (those before it shift down) and makes
// it the result's move, with its score and line.
void promote_root_move(SearchResult& result, std::size_t index);

// Among the moves tied at the top score, the first capture that builds a
// battery on the enemy king's shelter (a checking one when the best move
// checks) becomes the best move with a one-move line.
void prefer_battery_capture(SearchResult& result, const Position& root);

// The bridge-building or checking move of a Lucena motif of the side to
// move, within 96 of the top score, is promoted at the top score.
void prefer_lucena_bridge(SearchResult& result, const Position& root, const std::vector<Motif>& motifs);

// A move a defensive motif (wrong bishop, Philidor, Vancura) recommends and
// that holds is promoted; every accepted move scores 0, every other non-mate
// move -1 or lower, and the result reports 0.
void prefer_defensive_motif(SearchResult& result, const Position& root, const std::vector<Motif>& motifs);

// Among the moves tied at the top score: the rook-pawn sequence first, then
// the split passers' double step, then a move of an unproven wrong-bishop
// motif.
void break_score_tie(Searcher& s, SearchResult& result, const Position& root);

// Unless the top move checks, threatens mate or takes a rook or queen, a
// safe bishop move near the enemy king or a pawn push of the opposite-bishop
// ending within 64 of the top score is promoted with its own score.
void prefer_bishop_ending_plan(Searcher& s, SearchResult& result, const Position& root);

// ---------------------------------------------------------------------------
// Final-move rules (at the end of a finished search)
// ---------------------------------------------------------------------------

// The number of knights, bishops, rooks and queens of both colours.
int count_pieces_beyond_pawns(const Position& pos);

// The motive class of a move, 0 to 14; a higher class takes precedence.
int move_motive_class(Searcher& s, const Position& root, int piece_count, const Move& m);

// The motive class table as data: each class with its test.
struct MotiveClassRow {
    int motive_class;
    bool (*test)(Searcher& s, const Position& root, int piece_count, const Move& m);
};
std::span<const MotiveClassRow> motive_class_rows();

// A legal move of a higher motive class than the best move that passes the
// acceptance test replaces it, within a score margin by class when it is a
// root move. Moves after which the opponent mates at once are never taken.
void prefer_by_motive_class(SearchResult& result, const Position& root, Searcher& s, const SearchLimits& limits);

// From depth 5, a quiet harmless best move gives way to a safe check that
// double-attacks and pins (true: the caller then skips the mate-reply
// replacement) or else to a knight move preparing a fork. True as well when
// the result has no best move. Moves after which the opponent mates at once
// are never taken.
bool prefer_forcing_tactic(SearchResult& result, const Position& root, Searcher& s, const SearchLimits& limits);

// A best move after which the opponent mates at once gives way to the first
// root move without that mark, else to the first such legal move.
void replace_excluded_best(SearchResult& result, const Searcher& s, const MoveVector& legal,
                           const SearchLimits& limits);

// The index of the first root move without the mate-reply mark and within
// searchmoves (when given); root_moves.size() when none.
std::size_t find_allowed_root_move(const std::vector<RootMove>& root_moves, const SearchLimits& limits,
                                   const Searcher& s);
// The same over a list of moves; moves.size() when none.
std::size_t find_allowed_root_move_in_list(const MoveVector& moves, const SearchLimits& limits, const Searcher& s);

// ---------------------------------------------------------------------------
// The two sequences the depth loop runs
// ---------------------------------------------------------------------------

// After every completed iteration: the candidate set, the castling rule and
// the five overrides.
void apply_iteration_rules(Searcher& s, const Position& root, SearchResult& result);

// At the end of a finished search: the four gated overrides, then the three
// final-move rules.
void apply_final_rules(Searcher& s, const Position& root, const MoveVector& legal, SearchResult& result);

}  // namespace tavofish
