// The views the front end hands down to the final choice and the search
// tasks, and the "bestmove" line it composes from a final choice.

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "engine/judges/judge_test_support.h"
#include "engine/uci/uci_engine.h"

namespace tavofish {
namespace {

using testing_support::find_move;

// Runs a whole command script through a UciEngine at construction, so each test reads the engine's
// state and output after every command was processed; in and out are declared before engine, so
// they exist before the engine is built with them.
struct ViewEngine {
    std::istringstream in;
    std::ostringstream out;
    front::UciEngine engine{in, out};

    explicit ViewEngine(const std::string& commands) : in(commands) { engine.run(); }
};

TEST(EngineViews, ChoiceViewCarriesTheOptions) {
    ViewEngine v(
        "setoption name UCI_LimitStrength value true\n"
        "setoption name UCI_Elo value 1450\n"
        "setoption name Tavo Explain value true\n"
        "setoption name Tavo Explain Top value 3\n"
        "setoption name MultiPV value 4\n"
        "position startpos moves e2e4 e7e5\n");
    front::UciEngine& e = v.engine;
    // Set by hand after run(), so the view must reflect the value the engine holds when
    // choice_io() is called, not one read from a command.
    e.choice_deadline_ns = 1234;
    const ChoiceIo io = e.choice_io();
    EXPECT_TRUE(io.limit_strength);
    EXPECT_EQ(io.elo, 1450);
    EXPECT_TRUE(io.explain);
    EXPECT_EQ(io.explain_top, 3);
    EXPECT_EQ(io.multipv, 4);
    EXPECT_EQ(io.choice_deadline_ns, 1234);
    // Address comparisons: the view must refer to the engine's own searcher, rng and history, not
    // to copies.
    EXPECT_EQ(&io.searcher, &e.searcher);
    EXPECT_EQ(&io.rng, &e.rng);
    // Two plies, from the "moves e2e4 e7e5" of the position command.
    ASSERT_EQ(io.history.size(), 2u);
    EXPECT_EQ(&io.history, &e.history);
    // Lines written through the view are the engine's output lines.
    io.send_line("info string one");
    EXPECT_EQ(v.out.str(), "info string one\n");
}

TEST(EngineViews, TaskViewCarriesTheHelperOptionsAndAnswers) {
    ViewEngine v(
        "setoption name Hash value 24\n"
        "setoption name Threads value 3\n"
        "setoption name Tavo Style value 70\n");
    front::UciEngine& e = v.engine;
    const front::TaskIo io = e.task_io();
    EXPECT_EQ(io.hash_mb, 24);
    EXPECT_EQ(io.threads, 3);
    EXPECT_EQ(io.style, 70);
    EXPECT_EQ(&io.stop, &e.stop);
    EXPECT_EQ(&io.helper_tables, &e.helper_tables);
    // No Tavo Explain option is set in this script, so the choice view inside the task view keeps
    // explain off.
    EXPECT_FALSE(io.choice.explain);
    // The task's answer is the front end's "bestmove" line.
    const Position start;
    // NoMove as the ponder move leaves the line without a " ponder" part.
    io.answer(FinalChoice{find_move(start, "e2e4"), NoMove});
    EXPECT_EQ(v.out.str(), "bestmove e2e4\n");
}

TEST(EngineViews, BestmoveLine) {
    const Position start;
    // The ponder move g8f6 is looked up in the position after g1f3, since it is Black's reply
    // there.
    const Position after = position_after_move(start, find_move(start, "g1f3"));
    struct Case {
        const char* label;
        FinalChoice choice;
        const char* line;
    };
    // A choice without a move is written as "bestmove 0000".
    const Case cases[] = {
        {"move alone", {find_move(start, "g1f3"), NoMove}, "bestmove g1f3"},
        {"move and ponder move", {find_move(start, "g1f3"), find_move(after, "g8f6")}, "bestmove g1f3 ponder g8f6"},
        {"no move", {NoMove, NoMove}, "bestmove 0000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(front::bestmove_line(c.choice), c.line);
    }
}

}  // namespace
}  // namespace tavofish
