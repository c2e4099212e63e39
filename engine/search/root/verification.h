#pragma once

// The checking-sacrifice verification of the depth loop: when an iteration's
// line starts with a capture that gives check and loses material by
// exchange, the best safe capture of a piece is searched instead by a
// separate, complete root search of the position after it, and takes the
// sacrifice's place when it scores better.

#include <cstdint>

#include "engine/search/searcher.h"

namespace tavofish {

// Verifications nest at most this deep: the sub-search of a verification at
// this level iterates without verifying. Each level holds a searcher, a
// 16 MB table and a whole search stack on the search thread.
inline constexpr int MaxVerificationNesting = 2;

// The table size of a verification's sub-searcher, in megabytes.
inline constexpr int VerificationHashMegabytes = 16;

// The order bonus of a capture that won its verification.
inline constexpr std::int32_t VerifiedCaptureOrderBonus = 600'000;

// The iteration's line calls for a verification: depth 3 or more, one line
// asked, and a first move that captures, gives check and loses 100 or more
// by static exchange (a mating follow-up does not excuse it here).
bool checking_sacrifice_triggers(const Position& pos, const SearchLimits& limits, int depth,
                                 const MoveVector& pv);

// The capture searched instead of the sacrifice `p0`: among the root moves
// (in their order, within `searchmoves` when it is not empty) the first with
// the highest non-negative exchange value that takes a knight, bishop, rook
// or queen. The no-move when none does.
Move verification_alternative(const Position& pos, const MoveVector& legal, const Move& p0,
                              const MoveVector& searchmoves);

// The limits of the sub-search at iteration depth `depth`: one line, no
// searchmoves, one depth less, a third of the nodes left (1 when 5 or fewer
// are left) and a third of the time left (at least 1 ms), given the nodes
// used and the milliseconds elapsed so far.
SearchLimits verification_limits(const SearchLimits& limits, int depth, std::uint64_t nodes_used,
                                 std::int64_t elapsed_ms);

// The score of the alternative capture `a` for the side to move, from the
// sub-search's score `t` of the position after it: its knowledge bonus
// minus t, the bonus left out when t is a mate score.
int verification_score(const Searcher& searcher, const Move& a, int t);

// Runs the verification for an iteration of depth `depth` whose line is `pv`
// with score `v`; a better alternative replaces pv, v and the searcher's
// root moves (by itself alone) and raises its order bonus. Nothing happens
// when the trigger does not hold, no alternative exists, the searcher is at
// the nesting bound, or an outside stop ended the sub-search.
void verify_checking_sacrifice(Searcher& searcher, const Position& pos, const MoveVector& legal, int depth,
                               int& v, MoveVector& pv);

}  // namespace tavofish
