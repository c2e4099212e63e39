#pragma once

// Helpers shared by the tests of the root rules: a searcher with empty root
// tables and results built from root moves given by UCI text and score.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/judges/judge_test_support.h"
#include "engine/search/searcher.h"

namespace tavofish::testing_support {

struct ScoredUci {
    const char* uci;
    int score;
};

// A result whose root moves are the given legal moves with their scores, in
// the given order, each with a two-move line (the move and a filler that
// stands for the reply); the first is the best move with its score and line.
inline SearchResult result_of(const Position& pos, const std::vector<ScoredUci>& moves, int depth = 6) {
    SearchResult r;
    int order = 1;
    for (const ScoredUci& m : moves) {
        const Move move = find_move(pos, m.uci);
        r.root_moves.push_back(RootMove{move, m.score, order++, {move, Move{0, 1}}});
    }
    if (!r.root_moves.empty()) {
        r.best_move = r.root_moves.front().move;
        r.ponder_move = r.root_moves.front().pv[1];
        r.info.score = r.root_moves.front().score;
        r.info.pv = r.root_moves.front().pv;
    }
    r.info.depth = depth;
    return r;
}

// A searcher with cleared root tables (no search has run on it).
inline std::unique_ptr<Searcher> rule_searcher() {
    auto s = std::make_unique<Searcher>();
    s->root.clear();
    return s;
}

inline std::vector<std::string> root_order(const SearchResult& r) {
    std::vector<std::string> out;
    for (const RootMove& m : r.root_moves) out.push_back(move_to_uci(m.move));
    return out;
}

}  // namespace tavofish::testing_support
