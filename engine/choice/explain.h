#pragma once

// The explain report: with the "Tavo Explain" option on, the engine narrates
// its thinking in five stages of "info string" lines, each tagged with its
// stage number ("etape 1" to "etape 5"). Stages 1 to 3 come before the search
// (the evaluation and assessment of the position, the motifs it recognises,
// the candidate moves ranked by their tactics), stages 4 and 5 after the
// final move choice (the best root moves as calculated, then the move played
// with its depth, evaluation, nodes and line). With the
// option off nothing is computed and nothing is written.
//
// The line builders below are pure functions of their data, so the texts can
// be checked without a search.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/judges/assessment.h"
#include "engine/judges/move_facts.h"
#include "engine/board/position.h"
#include "engine/choice/choice_io.h"
#include "engine/knowledge/motifs/motifs.h"
#include "engine/search/searcher.h"

namespace tavofish {

// Stages 1 to 3, on the command thread before the search starts.
void explain_before_search(const ChoiceIo& io, const Position& pos);

// Stages 4 and 5, after the rules and before "bestmove", on the search's
// root list.
void explain_after_search(const ChoiceIo& io, const Position& pos, const SearchResult& result, const Move& chosen);
// The same on the root list the rules read (with the values they had
// searched again). A score that is only a bound shows "≤" (no better than)
// or "≥" (at least) before its number.
void explain_after_search(const ChoiceIo& io, const Position& pos, const SearchResult& result,
                          const std::vector<RootMove>& roots, const Move& chosen);

// ---------------------------------------------------------------------------
// The lines, as data and builders
// ---------------------------------------------------------------------------

// One legal move of stage 3 with what is said about it.
struct ExplainCandidate {
    Move move = NoMove;
    MoveFacts facts;
    int tactic = 0;         // tactic_score of the facts
    int quiet_threat = 0;   // the opponent's best quiet threat after the move
    int king_defence = 0;   // move_defends_king_zone
    int motif_prior = 0;    // the move's prior from the position's motifs
    int candidate = 0;      // score_candidate
};

// The name of a dominant factor, the value clamped to 0..5.
std::string_view dominant_factor_name(int factor);

// The order value of a tactic score: -60000 below -2500, else
// min(24 x score, 180000).
int explain_order_value(int tactic);

std::string explain_evaluation_line(int evaluation);
std::string explain_assessment_line(const CriticalAssessment& a);
// The stage 2 lines of a motif list (one line saying none for an empty list).
std::vector<std::string> explain_motif_lines(const std::vector<Motif>& motifs);
// The stage 3 line of the candidate in place `rank` (1-based).
std::string explain_candidate_line(int rank, const ExplainCandidate& c);
// The candidate records of every legal move, highest tactic score first;
// equal scores keep the generation order.
std::vector<ExplainCandidate> explain_candidates(Searcher& searcher, const Position& pos,
                                                 const std::vector<Motif>& motifs);

}  // namespace tavofish
