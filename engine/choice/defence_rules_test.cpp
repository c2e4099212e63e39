#include "engine/choice/defence_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/choice/final_move.h"
#include "engine/choice/rule_test_support.h"

namespace tavofish {
namespace {

using namespace testing_support;

TEST(DefenceRules, ForcedMateAvoidedOnAForcedMove) {
    // After the imposed Ng5, Ra1 mates. Ne1 scores higher than h3 but still
    // allows Ra1, threatening Rxe1 mate; h3 removes the danger.
    constexpr char Fen[] = "r5k1/8/8/8/8/5N2/5PPP/6K1 w - - 0 30";
    std::vector<std::string> lines = final_choice_lines(Fen, {{"f3g5", 0}, {"h2h3", -50}, {"f3e1", -30}}, false, "f3g5");
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "info string autorite tactique finale: mat force adverse evite ou retarde; defense h2h3");
    EXPECT_EQ(lines.back(), "bestmove h2h3");

    // An imposed king move walks into the mate (the c7 bishop covers h2),
    // and its search says so. f3 still lets Black threaten mate: as no king
    // move, it does not qualify; f4 removes the danger altogether and does.
    constexpr char King[] = "r5k1/2b5/8/8/8/7P/5PP1/6K1 w - - 0 30";
    lines = final_choice_lines(King, {{"g1h1", -29990}, {"f2f3", -10}}, false, "g1h1");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "bestmove g1h1");
    lines = final_choice_lines(King, {{"g1h1", -29990}, {"f2f3", -10}, {"f2f4", -300}}, false, "g1h1");
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "info string autorite tactique finale: mat force adverse evite ou retarde; defense f2f4");
    EXPECT_EQ(lines.back(), "bestmove f2f4");
    // Among moves without danger, the higher score.
    lines = final_choice_lines(King, {{"g1h1", -29990}, {"f2f3", -10}, {"g1f1", -200}, {"f2f4", -300}}, false, "g1h1");
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "info string autorite tactique finale: mat force adverse evite ou retarde; defense g1f1");
}

TEST(DefenceRules, ForcedQueenActivity) {
    // Qe2 prepares Qe4+, forking the h7 king and the a8 rook; Qd2 prepares
    // nothing.
    constexpr char Fen[] = "r7/2q2ppk/7p/8/8/8/5PPP/1N1Q2K1 w - - 0 30";
    check_rule(forced_queen_activity,
               {
                   {"Qe2 instead of Na3", Fen, {{"b1a3", 0}, {"d1d2", -5}, {"d1e2", -10}}, "b1a3", "d1e2"},
                   {"Qe2 65 below", Fen, {{"b1a3", 0}, {"d1d2", -5}, {"d1e2", -65}}, "b1a3", "0000"},
                   {"no black queen", "r7/5ppk/7p/8/8/8/5PPP/1N1Q2K1 w - - 0 30",
                    {{"b1a3", 0}, {"d1d2", -5}, {"d1e2", -10}}, "b1a3", "0000"},
                   {"the king off its first two ranks", "r7/2q2ppk/7p/8/8/7K/5PPP/1N1Q4 w - - 0 30",
                    {{"b1a3", 0}, {"d1d2", -5}, {"d1e2", -10}}, "b1a3", "0000"},
                   {"a pawn move chosen", Fen, {{"h2h3", 0}, {"d1e2", -10}}, "h2h3", "0000"},
               });
}

TEST(DefenceRules, DefensiveMinorPreferred) {
    // Behind in material, Be3 decorates; Nb5 hits the loose d6 rook.
    constexpr char Fen[] = "r5k1/5ppp/3r4/8/3N4/7P/5PP1/2B3K1 w - - 0 30";
    check_rule(defensive_minor_preferred,
               {
                   {"Nb5 instead of Be3", Fen, {{"c1e3", 0}, {"d4b5", -100}, {"c1d2", -10}}, "c1e3", "d4b5"},
                   {"Nb5 121 below", Fen, {{"c1e3", 0}, {"d4b5", -121}, {"c1d2", -10}}, "c1e3", "0000"},
                   {"a black queen", "r4qk1/5ppp/3r4/8/3N4/7P/5PP1/2B3K1 w - - 0 30",
                    {{"c1e3", 0}, {"d4b5", -100}}, "c1e3", "0000"},
                   {"the attack chosen", Fen, {{"d4b5", 0}, {"c1e3", -10}}, "d4b5", "0000"},
               });
}

}  // namespace
}  // namespace tavofish
