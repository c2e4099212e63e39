#pragma once

// The move heuristic and the move prior: the recognisers condensed into one
// number per move. The heuristic adds the catalogue's heuristic terms,
// subtracts its penalties, adds an outpost and a bishop-pair term of its own
// and clamps to +-120; the prior adds the centre, opening, shelter and
// development changes of the move and a bonus for every motif that
// recommends it. Both are pure; both answer 0 for a move whose squares are
// off the board or whose from-square is empty.

#include <vector>

#include "engine/board/position.h"
#include "engine/knowledge/motifs/motifs.h"

namespace tavofish {

// ---------------------------------------------------------------------------
// The heuristic
// ---------------------------------------------------------------------------

// -120 to 120.
int move_heuristic_score(const Position& pos, const Move& m);

// The heuristic's parts before the clamp, for traces and tests.
struct HeuristicParts {
    int bonuses = 0;      // the sum of the bonus terms
    int penalties = 0;    // the sum of the penalty terms, subtracted
    int outpost = 0;      // a pawn move that hands the enemy knights an outpost: -2 per point
    int bishop_pair = 0;  // 20 for winning the bishop-pair balance in an open position
};
HeuristicParts move_heuristic_parts(const Position& pos, const Move& m);

// The clamped sum of the parts.
int heuristic_from_parts(const HeuristicParts& parts);

// The two terms of the heuristic's own.
int heuristic_outpost_term(const Position& pos, const Move& m);
int heuristic_bishop_pair_term(const Position& pos, const Move& m);

// ---------------------------------------------------------------------------
// The prior
// ---------------------------------------------------------------------------

// -80 to 220; at most 180 for a move that neither checks, captures nor
// promotes. `motifs` is the motif list of the position.
int move_prior_score(const Position& pos, const Move& m, const std::vector<Motif>& motifs);

// The prior with the position's own motif list, built for this one call:
// for reports and single moves; a search builds the list once.
int move_prior_with_motifs(const Position& pos, const Move& m);

// What one motif adds to the prior of a move it recommends (0 when it does
// not recommend the move, and for the skipped kind).
int motif_prior_bonus(const Motif& motif, const Move& m);

// The heuristic's share of the prior: a negative (or zero) heuristic counts
// half, rounded toward zero.
constexpr int prior_heuristic_share(int heuristic) { return heuristic <= 0 ? heuristic / 2 : heuristic; }

}  // namespace tavofish
