#include "engine/choice/material_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/choice/final_move.h"
#include "engine/choice/rule_test_support.h"

namespace tavofish {
namespace {

using namespace testing_support;

TEST(MaterialRules, MinorKeptBeforeTwoPawnsOnAForcedMove) {
    // The imposed Bxc6 is taken back by dxc6: the best quiet root move is
    // played, however low its score.
    constexpr char Fen[] = "4k3/3p4/2p5/1B6/8/8/8/6K1 w - - 0 30";
    const std::vector<std::string> lines = final_choice_lines(Fen, {{"b5c6", 50}, {"g1h1", -500}, {"g1f1", -400}}, false, "b5c6");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "info string hierarchie materielle finale: piece mineure conservee avant deux pions par g1f1");
    EXPECT_EQ(lines[1].rfind("info depth 12 multipv 1 score cp -400 ", 0), 0u) << lines[1];
    EXPECT_EQ(lines[2], "bestmove g1f1");
}

TEST(MaterialRules, SafeQueenTradeAnnouncedWithTheSameMove) {
    constexpr char Fen[] = "3q2k1/8/8/8/8/8/8/3Q2K1 w - - 0 30";
    const std::vector<std::string> lines = final_choice_lines(Fen, {{"d1d8", 0}, {"g1h1", -10}}, true);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "info string hierarchie materielle finale: echange de dames sur preserve par d1d8");
    EXPECT_EQ(lines[1], "bestmove d1d8");

    // Before the fortieth ply the rule waits.
    const std::vector<std::string> early = final_choice_lines("3q2k1/8/8/8/8/8/8/3Q2K1 w - - 0 20", {{"d1d8", 0}, {"g1h1", -10}}, true);
    ASSERT_EQ(early.size(), 1u);
    EXPECT_EQ(early[0], "bestmove d1d8");
}

TEST(MaterialRules, AttackedMinorEvacuatedByCapture) {
    // exd5 or the attacked a2 bishop takes the knight.
    constexpr char Fen[] = "r5k1/8/8/3n4/4P3/8/B7/6K1 w - - 0 30";
    check_rule(attacked_minor_evacuated_by_capture,
               {
                   {"Bxd5 instead of exd5", Fen, {{"e4d5", 0}, {"a2d5", -20}}, "e4d5", "a2d5"},
                   {"Bxd5 33 below", Fen, {{"e4d5", 0}, {"a2d5", -33}}, "e4d5", "0000"},
                   {"the bishop not attacked", "6k1/8/8/3n4/4P3/8/B7/6K1 w - - 0 30", {{"e4d5", 0}, {"a2d5", -20}},
                    "e4d5", "0000"},
               });
}

TEST(MaterialRules, FreePawnBeforeCalmPush) {
    constexpr char Fen[] = "6k1/8/8/3p4/8/8/7P/3R2K1 w - - 0 30";
    check_rule(free_pawn_before_calm_push,
               {
                   {"Rxd5 instead of h3", Fen, {{"h2h3", 0}, {"d1d5", -100}}, "h2h3", "d1d5"},
                   {"Rxd5 121 below", Fen, {{"h2h3", 0}, {"d1d5", -121}}, "h2h3", "0000"},
                   {"the pawn defended", "6k1/8/4p3/3p4/8/8/7P/3R2K1 w - - 0 30", {{"h2h3", 0}, {"d1d5", -100}},
                    "h2h3", "0000"},
               });
}

// The losing capture rule in the shape of the other rules: the loss it
// measures is left out.
Move losing_capture_refused_move(RuleContext& ctx, const Move& chosen) {
    int loss = 0;
    return losing_capture_refused(ctx, chosen, loss);
}

TEST(MaterialRules, LosingCaptureRefusedAfterAnInterruptedSearch) {
    // Rxd5 loses the rook to exd5 (a swing of 400); Rd2 and Kh1 lose
    // nothing, and Rd2 scores higher.
    constexpr char Fen[] = "6k1/8/4p3/3p4/8/8/8/3R2K1 w - - 0 30";
    const std::vector<HandRoot> roots = {{"d1d5", 0}, {"g1h1", -100}, {"d1d2", -20}};
    // The last two fields: the search depth and whether it was cut short.
    check_rule(losing_capture_refused_move,
               {
                   {"Rd2 instead of Rxd5", Fen, roots, "d1d5", "d1d2", 12, true},
                   {"a search that ended", Fen, roots, "d1d5", "0000", 12, false},
                   {"both 481 below", Fen, {{"d1d5", 0}, {"g1h1", -481}, {"d1d2", -481}}, "d1d5", "0000", 12, true},
                   {"a capture that loses nothing", "6k1/8/8/3p4/8/8/8/3R2K1 w - - 0 30", roots, "d1d5", "0000", 12,
                    true},
               });

    // In the sequence the line carries the swing; a material guard that
    // fired earlier silences the rule.
    SequenceRun r = run_rows(Fen, roots, "d1d5", false, clock_to_mate_defence_rows(), {}, true);
    EXPECT_EQ(r.out,
              "info string securite materielle pendule: prise perdant 400 cp sur une autre ligne refusee; alternative "
              "d1d2\n");
    EXPECT_EQ(r.move, "d1d2");
    r = run_rows(Fen, roots, "d1d5", false, clock_to_mate_defence_rows(), [](ChoiceState& s) { s.material_guard_fired = true; },
                 true);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.move, "d1d5");
    r = run_rows(Fen, roots, "d1d5", false, clock_to_mate_defence_rows());
    EXPECT_EQ(r.out, "");
}

}  // namespace
}  // namespace tavofish
