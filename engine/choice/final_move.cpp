#include "engine/choice/final_move.h"

#include "engine/board/movegen.h"
#include "engine/uci/info_line.h"
#include "engine/uci/uci_engine.h"

namespace tavofish {

namespace {

const RootMove* find_root_move(const SearchResult& result, const Move& m) {
    for (const RootMove& rm : result.root_moves)
        if (rm.move == m) return &rm;
    return nullptr;
}

// The rule phases that may replace the searched move: the re-entering and
// early rules, the clock-pressure rules, the learned correction and the main
// sequence. They join here with the chess knowledge they read; until then
// every phase keeps the move it is given.
Move apply_move_guards(front::UciEngine&, const Position&, const SearchResult& result) { return result.best_move; }
Move run_rule_phases(front::UciEngine&, const Position&, const SearchResult&, const Move& chosen, bool) {
    return chosen;
}

// The closing steps of the explain report join here with the explanations.
void explain_after_search(front::UciEngine&, const Position&, const SearchResult&, const Move&) {}

}  // namespace

int root_move_score(front::UciEngine& engine, const Position& pos, const SearchResult& result, const Move& m) {
    if (const RootMove* rm = find_root_move(result, m)) return rm->score;
    return -engine.searcher.evaluate(position_after_move(pos, m));
}

void choose_final_move(front::UciEngine& engine, const Position& pos, const SearchResult& result,
                       const Move& forced) {
    // Entry: the forced move, the searched move of a search cut short, or
    // the searched move after the guards.
    Move chosen;
    if (!forced.is_none())
        chosen = forced;
    else if (result.interrupted)
        chosen = result.best_move;
    else
        chosen = apply_move_guards(engine, pos, result);
    chosen = run_rule_phases(engine, pos, result, chosen, !forced.is_none());

    // Exit 1: one extra info line when another move than the searched one is
    // played (with a single line of analysis).
    if (!chosen.is_none() && !(chosen == result.best_move) && engine.multipv <= 1) {
        SearchInfo info = result.info;
        if (const RootMove* rm = find_root_move(result, chosen)) {
            info.score = rm->score;
            info.pv = rm->pv;
        } else {
            info.score = -engine.searcher.evaluate(position_after_move(pos, chosen));
            info.pv = {chosen};
        }
        info.multipv = 1;
        print_search_info(engine, pos, info);
    }

    // Exit 2: the last steps of the explain report.
    explain_after_search(engine, pos, result, chosen);

    // Exit 3: "bestmove", with the ponder move of the searched line.
    std::string line = "bestmove " + move_to_uci(!chosen.is_none() ? chosen : NoMove);
    if (!chosen.is_none() && chosen == result.best_move && !result.ponder_move.is_none()) {
        // The ponder move is written as the legal move it is after the best move.
        const Position after = position_after_move(pos, result.best_move);
        for (const Move& l : legal_moves(after))
            if (l == result.ponder_move) {
                line += " ponder " + move_to_uci(l);
                break;
            }
    }
    engine.send_line(line);
}

}  // namespace tavofish
