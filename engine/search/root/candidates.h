#pragma once

// The candidate set and the opening castling rule, run after every completed
// iteration. The candidate set marks the five best root moves, corrected by
// seven repairs that each bring in the best root move of one strategic or
// tactical kind that missed the top five; move ordering at the root searches
// the marked moves first in the following iterations. The castling rule
// prefers castling of almost the same score to a quiet early queen sortie
// that the opponent can harass.

#include <cstddef>
#include <span>

#include "engine/judges/assessment.h"
#include "engine/search/searcher.h"

namespace tavofish {

// The test a repair asks of a root move (the searcher gives the root tables
// and the kept facts).
using CandidateRepairTest = bool (*)(Searcher& s, const Position& root, const Move& m);

struct CandidateRepair {
    const char* name;
    CandidateRepairTest test;
};

// The seven repairs in the order they run.
std::span<const CandidateRepair> candidate_repairs();

// One repair: the first root move that passes its test and is not yet a
// candidate takes the place of the candidate at `slot` (never the best
// move, never position 0); `slot` then points before the evicted place.
void apply_candidate_repair(Searcher& s, const SearchResult& result, const Position& root, int& slot,
                            CandidateRepairTest test);

// Rebuilds the candidate set from the result's sorted root moves when the
// search is timed, at depth 4 or more, asks one line and has a piece other
// than kings and pawns; otherwise the set stays as it was.
void build_candidate_set(Searcher& s, const SearchResult& result, const Position& root);

// The index of the first root move from `first` on that castles, scores at
// least `top_score` - 16 and does not lose more than 80 of static
// evaluation; root_moves.size() when none.
std::size_t find_near_best_castling(const std::vector<RootMove>& root_moves, std::size_t first, int top_score,
                                    Searcher& s, const Position& root);

// In the opening, a best move that is a quiet queen sortie the opponent can
// harass gives way to a castling move of almost the same score, which is
// scored one above it and reported with its own line.
void prefer_early_castling(Searcher& s, SearchResult& result, const Position& root,
                           const CriticalAssessment& assessment);

}  // namespace tavofish
