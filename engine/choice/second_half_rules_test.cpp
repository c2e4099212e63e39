#include "engine/choice/second_half_rules.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "engine/choice/final_move.h"
#include "engine/choice/rule_test_support.h"

namespace tavofish {
namespace {

using namespace testing_support;

// Black's queen on d5 stands free for the d1 rook.
constexpr char FreeQueen[] = "4k3/8/8/3q4/8/8/8/3RK3 w - - 0 1";

TEST(SecondHalfRules, FreeQueenWonForAPiece) {
    // The capture is scored too low for the earlier material rules.
    std::vector<std::string> lines = final_choice_lines(FreeQueen, {{"e1e2", 0}, {"d1d5", -1000}}, true);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "info string hierarchie materielle finale: dame gagnee contre piece par d1d5 see_900");
    EXPECT_EQ(lines[2], "bestmove d1d5");

    // A mate score: the rule stands aside.
    lines = final_choice_lines(FreeQueen, {{"e1e2", 29500}, {"d1d5", -1000}}, true);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "bestmove e1e2");

    // The chosen move is the capture: nothing to replace.
    lines = final_choice_lines(FreeQueen, {{"d1d5", -1000}, {"e1e2", -2000}}, true);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "bestmove d1d5");
}

TEST(SecondHalfRules, MinorKeptBeforeTwoPawnsOnAForcedMove) {
    // The imposed Bxc6 is taken back by dxc6: the best quiet root move is
    // played, however low its score.
    constexpr char Fen[] = "4k3/3p4/2p5/1B6/8/8/8/6K1 w - - 0 30";
    const std::vector<std::string> lines = final_choice_lines(Fen, {{"b5c6", 50}, {"g1h1", -500}, {"g1f1", -400}}, false, "b5c6");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "info string hierarchie materielle finale: piece mineure conservee avant deux pions par g1f1");
    EXPECT_EQ(lines[1].rfind("info depth 12 multipv 1 score cp -400 ", 0), 0u) << lines[1];
    EXPECT_EQ(lines[2], "bestmove g1f1");
}

TEST(SecondHalfRules, SafeQueenTradeAnnouncedWithTheSameMove) {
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

TEST(SecondHalfRules, KingBroughtCloserAmongAllLegalKingMoves) {
    // Only Kf1 was searched; Kd2 comes two steps nearer the a5 pawn and is
    // scored by the evaluation after it.
    constexpr char Fen[] = "7k/8/8/p7/8/8/8/4K3 w - - 0 30";
    const std::vector<std::string> lines = final_choice_lines(Fen, {{"e1f1", 0}}, true);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "info string finale sans dames: roi rapproche des pions passes par e1d2");
    EXPECT_EQ(lines.back(), "bestmove e1d2");
}

TEST(SecondHalfRules, ForcedMateAvoidedOnAForcedMove) {
    // After the imposed Ng5, Ra1 mates. Ne1 scores higher than h3 but still
    // allows Ra1, threatening Rxe1 mate; h3 removes the danger.
    constexpr char Fen[] = "r5k1/8/8/8/8/5N2/5PPP/6K1 w - - 0 30";
    std::vector<std::string> lines = final_choice_lines(Fen, {{"f3g5", 0}, {"h2h3", -50}, {"f3e1", -30}}, false, "f3g5");
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "info string autorite tactique finale: mat force adverse evite ou retarde; defense h2h3");
    EXPECT_EQ(lines.back(), "bestmove h2h3");

    // An imposed king move walks into the mate (the c7 bishop covers h2).
    // f3 still lets Black threaten mate: as no king move, it does not
    // qualify; f4 removes the danger altogether and does.
    constexpr char King[] = "r5k1/2b5/8/8/8/7P/5PP1/6K1 w - - 0 30";
    lines = final_choice_lines(King, {{"g1h1", 0}, {"f2f3", -10}}, false, "g1h1");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "bestmove g1h1");
    lines = final_choice_lines(King, {{"g1h1", 0}, {"f2f3", -10}, {"f2f4", -300}}, false, "g1h1");
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "info string autorite tactique finale: mat force adverse evite ou retarde; defense f2f4");
    EXPECT_EQ(lines.back(), "bestmove f2f4");
    // Among moves without danger, the higher score.
    lines = final_choice_lines(King, {{"g1h1", 0}, {"f2f3", -10}, {"g1f1", -200}, {"f2f4", -300}}, false, "g1h1");
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "info string autorite tactique finale: mat force adverse evite ou retarde; defense g1f1");
}

TEST(SecondHalfRules, NoChosenMoveEndsInBestmove0000) {
    const std::vector<std::string> lines = final_choice_lines("4k3/8/8/8/8/8/4P3/4K3 w - - 0 30", {}, true);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "bestmove 0000");
}

TEST(SecondHalfRules, AttackedMinorEvacuatedByCapture) {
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

TEST(SecondHalfRules, FreePawnBeforeCalmPush) {
    constexpr char Fen[] = "6k1/8/8/3p4/8/8/7P/3R2K1 w - - 0 30";
    check_rule(free_pawn_before_calm_push,
               {
                   {"Rxd5 instead of h3", Fen, {{"h2h3", 0}, {"d1d5", -100}}, "h2h3", "d1d5"},
                   {"Rxd5 121 below", Fen, {{"h2h3", 0}, {"d1d5", -121}}, "h2h3", "0000"},
                   {"the pawn defended", "6k1/8/4p3/3p4/8/8/7P/3R2K1 w - - 0 30", {{"h2h3", 0}, {"d1d5", -100}},
                    "h2h3", "0000"},
               });
}

TEST(SecondHalfRules, DoubleStepEnPassantRefused) {
    // e4 lets dxe3 en passant.
    constexpr char Fen[] = "4k3/8/8/8/3p4/8/4P3/6K1 w - - 0 30";
    check_rule(double_step_en_passant_refused,
               {
                   {"e3 instead of e4", Fen, {{"e2e4", 0}, {"e2e3", -50}}, "e2e4", "e2e3"},
                   {"e3 251 below", Fen, {{"e2e4", 0}, {"e2e3", -251}}, "e2e4", "0000"},
                   {"a single step chosen", Fen, {{"e2e3", 0}, {"g1h1", -50}}, "e2e3", "0000"},
               });
}

TEST(SecondHalfRules, ActiveRookCheckKept) {
    constexpr char Fen[] = "6k1/5pp1/7p/8/8/8/8/3R2K1 w - - 0 30";
    check_rule(active_rook_check_kept,
               {
                   {"Rd8+ 200 above Kh1", Fen, {{"d1d8", 100}, {"g1h1", -100}}, "g1h1", "d1d8"},
                   {"Rd8+ 149 above Kh1", Fen, {{"d1d8", 49}, {"g1h1", -100}}, "g1h1", "0000"},
                   {"a rook move chosen", Fen, {{"d1d8", 100}, {"d1d2", -100}}, "d1d2", "0000"},
               });
}

TEST(SecondHalfRules, RowsInSequenceOrder) {
    int expected = 54;
    for (const SequenceRow& row : SecondHalfRows) {
        EXPECT_EQ(row.rule, expected++);
        EXPECT_EQ(std::string(row.line).rfind("info string ", 0), 0u) << row.rule;
    }
    EXPECT_EQ(expected, 96);
}

}  // namespace
}  // namespace tavofish
