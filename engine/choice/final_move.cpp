#include "engine/choice/final_move.h"

#include "engine/board/movegen.h"
#include "engine/choice/choice_state.h"
#include "engine/choice/early_phases.h"
#include "engine/choice/explain.h"
#include "engine/choice/move_guards.h"
#include "engine/choice/rule_context.h"
#include "engine/choice/rule_sequence.h"
#include "engine/board/move_words.h"
#include "engine/search/info_line.h"

namespace tavofish {

namespace {

const RootMove* find_root_move(const SearchResult& result, const Move& m) {
    for (const RootMove& rm : result.root_moves)
        if (rm.move == m) return &rm;
    return nullptr;
}

// The rule phases after the entry move and the re-entering rules: without
// an imposed move the early and clock-pressure rules and the review of the
// learned correction; then, imposed move or not, the main sequence (on an
// imposed move only the rows marked to run on one).
void run_rule_phases(SequenceCall& call) {
    if (!call.state.forced) run_early_phases(call);
    run_sequence(call, MainRows);
}

}  // namespace

int root_move_score(Searcher& searcher, const Position& pos, const SearchResult& result, const Move& m) {
    if (const RootMove* rm = find_root_move(result, m)) return rm->score;
    return -searcher.evaluate(position_after_move(pos, m));
}

FinalChoice choose_final_move(const ChoiceIo& io, const Position& pos, const SearchResult& result, const Move& forced) {
    // One context for the whole decision: every probe of a move is paid once.
    RuleContext ctx(io, pos, result);
    ChoiceState state;
    state.forced = !forced.is_none();
    state.forced_advanced_pawn_capture = state.forced && is_forced_advanced_pawn_capture(pos, forced);

    // Entry: the forced move, the searched move of a search cut short or
    // of a move already past the choice's deadline, or the searched move
    // after the guards.
    if (state.forced)
        state.chosen = forced;
    else if (result.interrupted || ctx.out_of_time())
        state.chosen = result.best_move;
    else
        state.chosen = apply_move_guards(ctx);
    SequenceCall call{ctx, state};

    // A re-entering rule announces its move and restarts the choice with it
    // imposed; the inner call writes everything else and decides.
    if (!state.forced) {
        Reentry reentry;
        if (!ctx.settle(state.chosen, [&] {
                reentry = reentering_rule(call);
                return reentry.move;
            }))
            reentry = Reentry{};
        if (is_real_move(reentry.move)) {
            announce(ctx, reentry.line, reentry.move);
            return choose_final_move(io, pos, result, reentry.move);
        }
    }
    run_rule_phases(call);
    const Move chosen = state.chosen;

    // On the way out, first one extra info line when another move than the
    // searched one is played (with a single line of analysis).
    if (!chosen.is_none() && !(chosen == result.best_move) && io.multipv <= 1) {
        SearchInfo info = result.info;
        if (const RootMove* rm = ctx.root_entry(chosen)) {
            info.score = rm->score;
            // A root move the search never reached has no line: the move
            // alone stands for it.
            info.pv = !rm->pv.empty() && rm->pv.front() == chosen ? rm->pv : MoveVector{chosen};
        } else {
            info.score = -io.searcher.evaluate(position_after_move(pos, chosen));
            info.pv = {chosen};
        }
        info.multipv = 1;
        print_search_info(io.out, pos, info);
    }

    // Then the last stages of the explain report.
    explain_after_search(io, pos, result, ctx.roots(), chosen);

    // Last, the move, with the ponder move of the searched line when the
    // searched move is played.
    FinalChoice choice;
    choice.move = !chosen.is_none() ? chosen : NoMove;
    if (!chosen.is_none() && chosen == result.best_move && !result.ponder_move.is_none()) {
        // The ponder move is given as the legal move it is after the best move.
        const Position after = position_after_move(pos, result.best_move);
        for (const Move& l : legal_moves(after))
            if (l == result.ponder_move) {
                choice.ponder = l;
                break;
            }
    }
    return choice;
}

}  // namespace tavofish
