#pragma once

// Mate scores, shared by the search, the transposition table, the final
// choice and the info lines. Mate in n plies from the root scores
// MateScore - n, being mated in n plies -(MateScore - n).

namespace tavofish {

constexpr int MateScore = 30'000;

// The lowest score a mate found by the search can have: no line is longer
// than 96 plies. The transposition table stores scores from this bound on as
// distances from the node, and the search keeps its bonuses off them.
constexpr int SearchMateBound = 29'904;

// The lowest score reported and judged as a mate, a wider band than the
// search's: the info line shows such a score as mate in moves, and the final
// choice and the task corrections leave such a best line alone.
constexpr int ReportedMateBound = 29'000;

// A score at `bound` or beyond it, for either side; by default a score shown
// as mate.
constexpr bool is_mate_score(int score, int bound = ReportedMateBound) { return score >= bound || score <= -bound; }

}  // namespace tavofish
