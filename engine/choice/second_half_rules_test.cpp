#include "engine/choice/second_half_rules.h"

#include <gtest/gtest.h>

#include <functional>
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

// Rule 54 in the shape of the other rules: the loss it measures is left out.
Move losing_capture_refused_move(RuleContext& ctx, const Move& chosen) {
    int loss = 0;
    return losing_capture_refused(ctx, chosen, loss);
}

TEST(SecondHalfRules, LosingCaptureRefusedAfterAnInterruptedSearch) {
    // Rxd5 loses the rook to exd5 (a swing of 400); Rd2 and Kh1 lose
    // nothing, and Rd2 scores higher.
    constexpr char Fen[] = "6k1/8/4p3/3p4/8/8/8/3R2K1 w - - 0 30";
    const std::vector<ScoredMove> roots = {{"d1d5", 0}, {"g1h1", -100}, {"d1d2", -20}};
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
    SequenceRun r = run_rows(Fen, roots, "d1d5", false, SecondHalfRows, {}, true);
    EXPECT_EQ(r.out,
              "info string securite materielle pendule: prise perdant 400 cp sur une autre ligne refusee; alternative "
              "d1d2\n");
    EXPECT_EQ(r.move, "d1d2");
    r = run_rows(Fen, roots, "d1d5", false, SecondHalfRows, [](ChoiceState& s) { s.material_guard_fired = true; },
                 true);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.move, "d1d5");
    r = run_rows(Fen, roots, "d1d5", false, SecondHalfRows);
    EXPECT_EQ(r.out, "");
}

TEST(SecondHalfRules, HigherCalculationKept) {
    // In check from the e2 rook: Kd1 was chosen, the searched Kxe2 scores
    // 100 more.
    constexpr char Check[] = "4k3/8/8/8/8/8/4r3/R3K3 w - - 0 30";
    // g4 moves two ranks beside the own king.
    constexpr char Storm[] = "4k3/8/8/8/8/8/5PPP/3Q2K1 w - - 0 30";
    struct Case {
        const char* label;
        const char* fen;
        std::vector<ScoredMove> roots;
        const char* chosen;
        std::function<void(ChoiceState&, const Position&)> setup;
        const char* expected;
    } cases[] = {
        {"in check, 100 below", Check, {{"e1e2", 100}, {"e1d1", 0}}, "e1d1", {}, "e1e2"},
        {"in check, 32 below", Check, {{"e1e2", 32}, {"e1d1", 0}}, "e1d1", {}, "0000"},
        {"the learned reference itself", Check, {{"e1e2", 100}, {"e1d1", 0}}, "e1d1",
         [](ChoiceState& s, const Position& pos) {
             s.learned_accepted = true;
             s.reference = find_move(pos, "e1d1");
         },
         "0000"},
        {"a reference not accepted", Check, {{"e1e2", 100}, {"e1d1", 0}}, "e1d1",
         [](ChoiceState& s, const Position& pos) { s.reference = find_move(pos, "e1d1"); }, "e1e2"},
        {"a material guard fired", Check, {{"e1e2", 100}, {"e1d1", 0}}, "e1d1",
         [](ChoiceState& s, const Position&) { s.material_guard_fired = true; }, "0000"},
        // The searched h3 leaves far more to take than the chosen g4.
        {"the searched move far more exposed", Storm, {{"h2h3", 50}, {"g2g4", 0}}, "g2g4",
         [](ChoiceState& s, const Position&) {
             s.learned_accepted = true;
             s.best_exposure = 300;
         },
         "0000"},
        {"a pawn storm after an accepted correction", Storm, {{"h2h3", 50}, {"g2g4", 0}}, "g2g4",
         [](ChoiceState& s, const Position&) { s.learned_accepted = true; }, "h2h3"},
        {"a pawn storm without one", Storm, {{"h2h3", 50}, {"g2g4", 0}}, "g2g4", {}, "0000"},
        {"the quiet queen move of the activity rule", Storm, {{"h2h3", 50}, {"d1d4", 0}}, "d1d4",
         [](ChoiceState& s, const Position& pos) { s.safe_activity_move = find_move(pos, "d1d4"); }, "h2h3"},
        {"another quiet queen move", Storm, {{"h2h3", 50}, {"d1d4", 0}}, "d1d4",
         [](ChoiceState& s, const Position& pos) { s.safe_activity_move = find_move(pos, "d1d3"); }, "0000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const Position pos = from_fen(c.fen);
        const SearchResult result = hand_result(pos, c.roots);
        RuleContext ctx(shared_test_engine().choice_io(), pos, result);
        ChoiceState state;
        state.chosen = find_move(pos, c.chosen);
        if (c.setup) c.setup(state, pos);
        EXPECT_EQ(move_to_uci(higher_calculation_kept(ctx, state)), c.expected);
    }

    const SequenceRun r = run_rows(Check, {{"e1e2", 100}, {"e1d1", 0}}, "e1d1", false, SecondHalfRows);
    EXPECT_EQ(r.out.substr(0, r.out.find('\n') + 1),
              "info string apprentissage refuse: calcul superieur preserve par e1e2\n");
    EXPECT_EQ(r.move, "e1e2");
}

TEST(SecondHalfRules, KingInFrontOfProtectedPasser) {
    // Black's e3 pawn stands next to its king; Kf1 comes in front of it,
    // Kh3 only nearer the pawn.
    constexpr char Fen[] = "7B/8/8/8/4k3/4p3/6K1/8 w - - 0 30";
    check_rule(king_in_front_of_protected_passer,
               {
                   {"Kf1 instead of Bg7", Fen, {{"h8g7", 0}, {"g2f1", -100}, {"g2h3", -50}}, "h8g7", "g2f1"},
                   {"Kf1 401 below", Fen, {{"h8g7", 0}, {"g2f1", -401}, {"g2h3", -50}}, "h8g7", "0000"},
                   {"a rook on the board", "7B/r7/8/8/4k3/4p3/6K1/8 w - - 0 30",
                    {{"h8g7", 0}, {"g2f1", -100}}, "h8g7", "0000"},
                   {"the pawn without its king", "k6B/8/8/8/8/4p3/6K1/8 w - - 0 30", {{"h8g7", 0}, {"g2f1", -100}},
                    "h8g7", "0000"},
                   {"a king move chosen", Fen, {{"g2h3", 0}, {"g2f1", -100}}, "g2h3", "0000"},
               });
}

TEST(SecondHalfRules, PieceKeptWithCounterplay) {
    // Black's a3 pawn runs; Nf5 drops the knight to gxf5, Nb5 hits the
    // pawn, Nb3 only retreats.
    constexpr char Fen[] = "6k1/8/6p1/8/3N4/p7/8/6K1 w - - 0 30";
    check_rule(piece_kept_with_counterplay,
               {
                   {"Nb5 instead of Nf5", Fen, {{"d4f5", 0}, {"d4b5", -100}, {"d4b3", -50}}, "d4f5", "d4b5"},
                   {"Nb5 401 below", Fen, {{"d4f5", 0}, {"d4b5", -401}, {"d4b3", -50}}, "d4f5", "0000"},
                   {"the knight safe on f5", "6k1/8/8/8/3N4/p7/8/6K1 w - - 0 30", {{"d4f5", 0}, {"d4b5", -100}},
                    "d4f5", "0000"},
                   {"no advanced passed pawn", "6k1/8/6p1/8/p2N4/8/8/6K1 w - - 0 30", {{"d4f5", 0}, {"d4b5", -100}},
                    "d4f5", "0000"},
               });
}

TEST(SecondHalfRules, PawnNearPromotionCaptured) {
    // Black's b3 pawn is two steps from queening; Nxb3 takes it.
    constexpr char Fen[] = "6k1/8/8/8/8/1p6/8/2N3K1 w - - 0 30";
    check_rule(pawn_near_promotion_captured,
               {
                   {"Nxb3 instead of Kf2", Fen, {{"g1f2", 0}, {"c1b3", -300}}, "g1f2", "c1b3"},
                   {"Nxb3 701 below", Fen, {{"g1f2", 0}, {"c1b3", -701}}, "g1f2", "0000"},
                   {"the capture chosen", Fen, {{"c1b3", 0}, {"g1f2", -300}}, "c1b3", "0000"},
                   // The a4 king guards b3: the knight would be lost.
                   {"a capture that loses the knight", "8/8/8/8/k7/1p6/8/2N3K1 w - - 0 30",
                    {{"g1f2", 0}, {"c1b3", -300}}, "g1f2", "0000"},
               });
}

TEST(SecondHalfRules, RookTradeRaceRefused) {
    // Rd5 lets Rxd5 exd5 Kxd5, and the h3 pawn then queens first.
    constexpr char Fen[] = "3r4/8/4k3/8/4P3/7p/8/3R2K1 w - - 0 30";
    check_rule(rook_trade_race_refused,
               {
                   {"Rf1 instead of Rd5", Fen, {{"d1d5", 0}, {"d1f1", -100}, {"g1h2", -300}}, "d1d5", "d1f1"},
                   // The loss of 950 widens the window to 900 at most.
                   {"both 901 below", Fen, {{"d1d5", 0}, {"d1f1", -901}, {"g1h2", -901}}, "d1d5", "0000"},
                   {"a rook move that offers nothing", Fen, {{"d1f1", 0}, {"g1h2", -100}}, "d1f1", "0000"},
                   {"a single root move", Fen, {{"d1d5", 0}}, "d1d5", "0000"},
               });
}

TEST(SecondHalfRules, ActiveRookBeforeKingWalk) {
    // Rd7 prepares Rd8+ Re8 Rxe8; Ra1 scores higher but prepares no check.
    constexpr char Fen[] = "6k1/p4ppp/8/8/8/7P/4rPP1/3R2K1 w - - 0 30";
    check_rule(active_rook_before_king_walk,
               {
                   {"Rd7 instead of Kh2", Fen, {{"g1h2", 0}, {"d1a1", -5}, {"d1d7", -10}}, "g1h2", "d1d7"},
                   {"Rd7 13 below", Fen, {{"g1h2", 0}, {"d1a1", -5}, {"d1d7", -13}}, "g1h2", "0000"},
                   {"a rook move chosen", Fen, {{"d1a1", 0}, {"d1d7", -10}}, "d1a1", "0000"},
                   {"a knight on the board", "6k1/p4ppp/8/8/8/7P/4rPP1/3R2KN w - - 0 30",
                    {{"g1h2", 0}, {"d1a1", -5}, {"d1d7", -10}}, "g1h2", "0000"},
               });
}

TEST(SecondHalfRules, ForcedQueenActivity) {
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

TEST(SecondHalfRules, DefensiveMinorPreferred) {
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

// Each rule's line through the second half of the sequence, from a chosen
// move that no earlier row of that half replaces.
TEST(SecondHalfRules, LinesThroughTheSequence) {
    struct Case {
        const char* fen;
        std::vector<ScoredMove> roots;
        const char* chosen;
        const char* line;
    } cases[] = {
        {"7B/8/8/8/4k3/4p3/6K1/8 w - - 0 30", {{"h8g7", 0}, {"g2f1", -100}, {"g2h3", -50}}, "h8g7",
         "info string finale sans dames: roi devant le pion passe protege par g2f1"},
        {"6k1/8/6p1/8/3N4/p7/8/6K1 w - - 0 30", {{"d4f5", 0}, {"d4b5", -100}, {"d4b3", -50}}, "d4f5",
         "info string finale sans dames: piece conservee avec contre-jeu contre le pion passe par d4b5"},
        {"6k1/8/8/8/8/1p6/8/2N3K1 w - - 0 30", {{"g1f2", 0}, {"c1b3", -300}}, "g1f2",
         "info string finale: pion proche de la promotion capture sans delai par c1b3"},
        {"3r4/8/4k3/8/4P3/7p/8/3R2K1 w - - 0 30", {{"d1d5", 0}, {"d1f1", -100}, {"g1h2", -300}}, "d1d5",
         "info string finale de tours: liquidation vers une course de pions perdante refusee; tour conservee par d1f1"},
        {"6k1/p4ppp/8/8/8/7P/4rPP1/3R2K1 w - - 0 30", {{"g1h2", 0}, {"d1a1", -5}, {"d1d7", -10}}, "g1h2",
         "info string finale de tours: tour active avec tempo preferee a une marche egale du roi par d1d7"},
        {"r7/2q2ppk/7p/8/8/8/5PPP/1N1Q2K1 w - - 0 30", {{"b1a3", 0}, {"d1d2", -5}, {"d1e2", -10}}, "b1a3",
         "info string securite du roi: activite forcee de la dame avant coup mineur passif par d1e2"},
        {"r5k1/5ppp/3r4/8/3N4/7P/5PP1/2B3K1 w - - 0 30", {{"c1e3", 0}, {"d4b5", -100}, {"c1d2", -10}}, "c1e3",
         "info string defense critique: piece mineure defensive preferee au redeploiement decoratif par d4b5"},
        {"6k1/5pp1/7p/8/3Q4/8/2q2PPP/6K1 w - - 0 30", {{"d4e3", 0}, {"d4d8", -50}}, "d4e3",
         "info string securite du roi finale: dame infiltrée repoussee avec tempo par d4d8"},
        {"4r1k1/8/8/8/4N3/8/6K1/8 w - - 0 30", {{"g2f2", 0}, {"e4c3", -100}}, "g2f2",
         "info string finale sans dames: piece attaquee sauvee avant marche du roi par e4c3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const SequenceRun r = run_rows(c.fen, c.roots, c.chosen, false, SecondHalfRows);
        const std::vector<std::string> lines = lines_of(r.out);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0], c.line);
        const std::string played = c.line;
        EXPECT_EQ(r.move, played.substr(played.rfind(' ') + 1));
        // An imposed move runs none of these rules.
        EXPECT_EQ(run_rows(c.fen, c.roots, c.chosen, true, SecondHalfRows).out.find(c.line), std::string::npos);
    }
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
