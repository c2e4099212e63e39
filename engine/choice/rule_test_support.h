#pragma once

// Test support of the replacement rules: one engine for the tests, a search
// result built by hand from a position and scored root moves, and the check
// that a rule answers the same move for a fixture and for its colour mirror.

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "engine/judges/judge_test_support.h"
#include "engine/choice/choice_state.h"
#include "engine/choice/final_move.h"
#include "engine/choice/rule_context.h"
#include "engine/choice/rule_sequence.h"
#include "engine/uci/uci_engine.h"

namespace tavofish::testing_support {

// An engine whose output the test reads. Its searcher gives the static
// evaluations; nothing searches.
struct TestEngine {
    std::istringstream in;
    std::ostringstream out;
    front::UciEngine engine{in, out};
};

inline front::UciEngine& shared_test_engine() {
    static TestEngine* e = new TestEngine;
    return e->engine;
}

// One root move of a hand-built result: its UCI text, score and (when not
// empty) its principal variation after the move, as UCI texts.
struct HandRoot {
    const char* uci;
    int score;
    std::vector<const char*> line = {};
};

// The search result with these root moves, best first as given; the search
// score and principal variation are the first root move's. `mirror` reads
// every UCI text from the other side (for the colour-mirrored fixture).
inline SearchResult hand_result(const Position& pos, const std::vector<HandRoot>& roots, int depth = 12,
                                bool mirror = false) {
    SearchResult r;
    int order = 0;
    for (const HandRoot& s : roots) {
        RootMove rm;
        rm.move = find_move(pos, mirror ? mirrored_uci(s.uci) : s.uci);
        rm.score = s.score;
        rm.order = ++order;
        rm.pv.push_back(rm.move);
        Position p = pos;
        if (!rm.move.is_none()) p = position_after_move(pos, rm.move);
        for (const char* text : s.line) {
            const Move m = find_move(p, mirror ? mirrored_uci(text) : text);
            if (m.is_none()) break;
            rm.pv.push_back(m);
            p = position_after_move(p, m);
        }
        r.root_moves.push_back(rm);
    }
    if (!r.root_moves.empty()) {
        r.best_move = r.root_moves[0].move;
        r.info.score = r.root_moves[0].score;
        r.info.pv = r.root_moves[0].pv;
        if (r.root_moves[0].pv.size() > 1) r.ponder_move = r.root_moves[0].pv[1];
    }
    r.info.depth = depth;
    return r;
}

using RuleFunction = Move (*)(RuleContext&, const Move&);

// One fixture of a rule: the position, the root list, the chosen move and
// the move the rule must answer ("0000" for none).
struct RuleCase {
    const char* label;
    const char* fen;
    std::vector<HandRoot> roots;
    const char* chosen;
    const char* expected;
    int depth = 12;
    bool interrupted = false;
    int search_score_override = 0;  // 0: the first root score
};

inline std::string run_rule(RuleFunction rule, const RuleCase& c, bool mirror) {
    const Position pos = mirror ? mirrored_fen(c.fen) : from_fen(c.fen);
    SearchResult result = hand_result(pos, c.roots, c.depth, mirror);
    result.interrupted = c.interrupted;
    if (c.search_score_override) result.info.score = c.search_score_override;
    RuleContext ctx(shared_test_engine().choice_io(), pos, result);
    const std::string text = mirror ? mirrored_uci(c.chosen) : c.chosen;
    Move chosen = NoMove;
    for (const Move& m : ctx.legal())
        if (move_to_uci(m) == text) chosen = m;
    return move_to_uci(rule(ctx, chosen));
}

// The rule answers each case as written and its colour mirror.
inline void check_rule(RuleFunction rule, std::initializer_list<RuleCase> cases) {
    for (const RuleCase& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(run_rule(rule, c, false), c.expected);
        const std::string none = "0000";
        EXPECT_EQ(run_rule(rule, c, true), c.expected == none ? none : mirrored_uci(c.expected)) << "mirrored";
    }
}

// The lines of a text, without their line ends.
inline std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Every line the final choice writes for a hand-built result. `interrupted`
// skips the guard cascade, so that the main sequence judges the searched
// move itself.
inline std::vector<std::string> final_choice_lines(const char* fen, const std::vector<HandRoot>& roots,
                                                   bool interrupted, const char* forced = nullptr) {
    static TestEngine* e = new TestEngine;
    e->out.str("");
    const Position pos = from_fen(fen);
    SearchResult result = hand_result(pos, roots);
    result.interrupted = interrupted;
    const Move imposed = forced ? find_move(pos, forced) : NoMove;
    e->engine.send_bestmove(choose_final_move(e->engine.choice_io(), pos, result, imposed));
    return lines_of(e->out.str());
}

// The engine of the sequence runs, its output and game history emptied.
inline TestEngine& sequence_engine() {
    static TestEngine* e = new TestEngine;
    e->out.str("");
    e->engine.history.clear();
    return *e;
}

// The rows of the main sequence before the row named `end`, and those from
// the row named `first` to the last.
inline std::span<const SequenceRow> main_rows_before(RuleName end) {
    std::size_t n = 0;
    while (n < MainRows.size() && MainRows[n].rule != end) ++n;
    return std::span<const SequenceRow>(MainRows).first(n);
}
inline std::span<const SequenceRow> main_rows_from(RuleName first) {
    return std::span<const SequenceRow>(MainRows).subspan(main_rows_before(first).size());
}

// The main sequence's rows of defence, activity, material guards and
// development, which run before the losing capture refused on the clock.
inline std::span<const SequenceRow> defence_to_development_rows() {
    return main_rows_before(RuleName::LosingCaptureRefused);
}
// Its rows from the losing capture refused on the clock to the end.
inline std::span<const SequenceRow> clock_to_mate_defence_rows() {
    return main_rows_from(RuleName::LosingCaptureRefused);
}

// What a run of sequence rows leaves: the move, the lines written and the
// working state.
struct SequenceRun {
    std::string move;
    std::string out;
    ChoiceState state;
};

// Runs rows over a hand-built result with the given chosen move; `setup`
// prepares the working state as earlier phases would have left it.
inline SequenceRun run_rows(const char* fen, const std::vector<HandRoot>& roots, const char* chosen, bool forced,
                            std::span<const SequenceRow> rows = defence_to_development_rows(),
                            const std::function<void(ChoiceState&)>& setup = {}, bool interrupted = false) {
    TestEngine& e = sequence_engine();
    const Position pos = from_fen(fen);
    SearchResult result = hand_result(pos, roots);
    result.interrupted = interrupted;
    RuleContext ctx(e.engine.choice_io(), pos, result);
    ChoiceState state;
    state.forced = forced;
    state.chosen = find_move(pos, chosen);
    state.forced_advanced_pawn_capture = forced && is_forced_advanced_pawn_capture(pos, state.chosen);
    if (setup) setup(state);
    SequenceCall call{ctx, state};
    run_sequence(call, rows);
    return {move_to_uci(state.chosen), e.out.str(), state};
}

}  // namespace tavofish::testing_support
