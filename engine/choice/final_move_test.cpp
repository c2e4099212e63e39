#include "engine/choice/final_move.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "engine/choice/rule_test_support.h"

namespace tavofish {
namespace {

using namespace testing_support;

// Black's queen on d5 stands free for the d1 rook.
constexpr char FreeQueen[] = "4k3/8/8/3q4/8/8/8/3RK3 w - - 0 1";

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

    // Imposed: neither the cascade nor rule 44.
    lines = final_choice_lines(FreeQueen, {{"e1e2", 0}, {"d1d5", -10}}, false, "e1e2");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "bestmove e1e2");
}

}  // namespace
}  // namespace tavofish
