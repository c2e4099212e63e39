#include "engine/choice/final_move.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "engine/choice/choice_test_positions.h"
#include "engine/choice/rule_test_support.h"
#include "engine/search/time.h"

namespace tavofish {
namespace {

using namespace testing_support;

using choice_test::FreeQueen;

TEST(FinalMove, GuardsFollowOnlyACompleteSearch) {
    // Complete: the cascade takes the free queen.
    std::vector<std::string> lines = final_choice_lines(FreeQueen, {{"e1e2", 0}, {"d1d5", -10}}, false);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "info string hierarchie materielle: dame libre prise par d1d5 see_900");
    EXPECT_EQ(lines[1].rfind("info depth 12 multipv 1 score cp -10 ", 0), 0u) << lines[1];
    EXPECT_EQ(lines[2], "bestmove d1d5");

    // Cut short: no cascade, but the clock-pressure rules take the queen.
    lines = final_choice_lines(FreeQueen, {{"e1e2", 0}, {"d1d5", -10}}, true);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "info string hierarchie materielle pendule: prise sûre prioritaire d1d5");
    EXPECT_EQ(lines[2], "bestmove d1d5");

    // Imposed: neither the cascade nor the rule that takes an offered piece.
    lines = final_choice_lines(FreeQueen, {{"e1e2", 0}, {"d1d5", -10}}, false, "e1e2");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "bestmove e1e2");
}

// Past the move's choice deadline the choice runs no rule: the searched
// move is played as it stands, the imposed move as imposed.
TEST(FinalMove, NoRuleRunsPastTheHardTimeLimit) {
    TestEngine e;
    const Position pos = from_fen(FreeQueen);
    const SearchResult result = hand_result(pos, {{"e1e2", 0}, {"d1d5", -10}});
    struct Case {
        const char* label;
        std::int64_t deadline_ns;
        bool interrupted;
        const char* forced;
        const char* bestmove;
    };
    const Case cases[] = {
        {"no deadline: the guards take the queen", 0, false, nullptr, "bestmove d1d5"},
        {"deadline ahead: the guards take the queen", steady_clock_ns() + 3'600'000'000'000, false, nullptr,
         "bestmove d1d5"},
        {"deadline passed: the searched move", 1, false, nullptr, "bestmove e1e2"},
        {"deadline passed, search cut short: the searched move", 1, true, nullptr, "bestmove e1e2"},
        {"deadline passed, imposed move: the imposed move", 1, false, "d1d5", "bestmove d1d5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        e.out.str("");
        e.engine.choice_deadline_ns = c.deadline_ns;
        SearchResult r = result;
        r.interrupted = c.interrupted;
        const Move imposed = c.forced ? find_move(pos, c.forced) : NoMove;
        e.engine.send_bestmove(choose_final_move(e.engine.choice_io(), pos, r, imposed));
        const std::vector<std::string> lines = lines_of(e.out.str());
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), c.bestmove);
        if (c.deadline_ns == 1) {
            for (const std::string& line : lines) EXPECT_EQ(line.rfind("info string", 0), std::string::npos) << line;
        }
    }
}

}  // namespace
}  // namespace tavofish
