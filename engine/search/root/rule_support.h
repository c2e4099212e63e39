#pragma once

// Small helpers shared by the root rules after the iterations (candidate
// set, castling rule, overrides and final-move rules).

#include <algorithm>
#include <cstdlib>

#include "engine/board/attacks.h"
#include "engine/board/mate_score.h"
#include "engine/board/movegen.h"
#include "engine/search/root/features.h"
#include "engine/search/searcher.h"

namespace tavofish::root_rules {

// A capture by flag or by an occupied destination.
inline bool takes_something(const Position& pos, const Move& m) {
    return (m.flags & MoveCapture) || (m.to >= 0 && pos.board[m.to] != 0);
}

// The opponent is in check after the move (played on a copy).
inline bool move_gives_check(const Position& pos, const Move& m) { return in_check(position_after_move(pos, m)); }

inline bool allowed(const SearchLimits& limits, const Move& m) {
    return limits.searchmoves.empty() ||
           std::find(limits.searchmoves.begin(), limits.searchmoves.end(), m) != limits.searchmoves.end();
}

// What the recogniser answers about the root move: the result the root pass
// kept when it asks that recogniser of every move, else asked now.
inline int recogniser_value(const Searcher& s, const Position& root, const Move& m, RootRecogniser r) {
    if (root_call_condition(r) == RootCallCondition::Always)
        if (const RootMoveRecord* record = s.root.record(m)) return record->results[r];
    return ask_root_recogniser(r, root, m);
}

// The one-move line of a move that is not searched with its own line.
inline void set_single_move_line(SearchResult& result, const Move& m) {
    result.best_move = m;
    result.ponder_move = NoMove;
    result.info.pv.assign(1, m);
}

// The result takes the line and score of a root move, which stays in place.
inline void take_root_move_line(SearchResult& result, const RootMove& r) {
    result.best_move = r.move;
    result.ponder_move = r.pv.size() >= 2 ? r.pv[1] : NoMove;
    result.info.score = r.score;
    result.info.pv = r.pv;
}

}  // namespace tavofish::root_rules
