#pragma once

// The phases of the root search after its set-up. Searcher::search runs them
// in order; each may end the search with an interrupted result.

#include "engine/search/searcher.h"

namespace tavofish {

// Marks the result as the answer of a search cut short: interrupted, its time
// taken now, a one-move line and root list when it has none. Returns a copy;
// the result keeps the changes.
SearchResult make_interrupted_result(SearchResult& result, const Searcher& searcher);

// Copies the searcher's node count and table counters into `info`.
void record_search_counters(SearchInfo& info, const Searcher& searcher);

// The answer of a search stopped before its first iteration completed. The
// unfinished iteration's root moves searched so far (`iteration_started`:
// the searcher's root moves belong to this search) give their best exactly
// scored move; with none, the first move of the root order the knowledge
// pass set is played, never the first move generated, with a static score
// marked as no search's. The answer is reported once through the callback,
// at depth 0 and marked as no completed iteration, so that the move comes
// with a line; the result stays at depth 0 and interrupted.
SearchResult make_unfinished_result(SearchResult& result, Searcher& searcher, const Position& pos,
                                    bool iteration_started, const ProgressCallback& progress);

// The first move of the root order: the order alpha-beta gives the root's
// allowed moves from the root tables alone (no table move); the no-move
// when none is allowed.
Move first_root_order_move(Searcher& searcher, const Position& pos);

// How the root pass ended: the tables are ready for the iterations, a stop
// test fired, or a proven mate answered the search (in `result`).
enum class RootPassEnd { Ready, Stopped, Answered };

// Scores every root move with the chess knowledge before the first iteration:
// the move facts, the root assessment and motifs, the tactical rules, the
// recogniser verdicts, knowledge and order bonuses in the root tables. A
// proven mate of the side to move fills `result` and reports it once.
RootPassEnd prepare_root_knowledge(Searcher& searcher, const Position& pos, const MoveVector& legal,
                                   SearchResult& result, const ProgressCallback& progress);

// Before the first iteration of the deepening, each root motif raises the
// order bonus of the moves it recommends to its kind's bonus and adds its
// kind's knowledge offset (limited to -96..96). False when a stop test fired meanwhile.
bool seed_motif_bonuses(Searcher& searcher, const Position& pos);

// Iterative deepening from depth 1 (the second half of Searcher::search).
// `legal` is the root's legal-move list.
SearchResult run_iterative_deepening(Searcher& searcher, const Position& pos, const MoveVector& legal,
                                     SearchResult& result, const ProgressCallback& progress);

}  // namespace tavofish
