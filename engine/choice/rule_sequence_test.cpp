#include "engine/choice/rule_sequence.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "engine/choice/final_move.h"
#include "engine/choice/material_rules.h"
#include "engine/choice/middlegame_rules.h"
#include "engine/choice/choice_test_positions.h"
#include "engine/choice/rule_test_support.h"

namespace tavofish {
namespace {

using namespace testing_support;

// Nd4 drops the knight to cxd4.
constexpr char Debt[] = "4k3/8/8/2p5/8/8/4N3/4K3 w - - 0 1";
// The d3 knight alone guards e1 against Re1 mate, and the c4 pawn attacks it.
constexpr char BackRank[] = "4r1k1/5ppp/8/8/2p5/3N4/P4PPP/6K1 w - - 0 30";
// Black's rook attacks the undefended queen on e2; Ne4 blocks the file.
constexpr char QueenOnFile[] = "4r1k1/5pp1/7p/8/8/3P4/P2NQPPP/6K1 w - - 0 30";

const SequenceRow& row_of(RuleName rule) {
    for (const SequenceRow& row : MainRows)
        if (row.rule == rule) return row;
    ADD_FAILURE() << "no row " << static_cast<int>(rule);
    return MainRows[0];
}

TEST(MainSequence, TableOrderTextsAndGates) {
    // Every rule from the heavy-piece defence to the development group in
    // order, the measuring row just before the heavy-piece screen, and the
    // safe activity rule followed by its debt check.
    std::vector<RuleName> names;
    for (const SequenceRow& row : defence_to_development_rows()) names.push_back(row.rule);
    std::vector<RuleName> expected;
    for (int n = static_cast<int>(RuleName::HeavyPieceTempoDefence); n <= static_cast<int>(RuleName::QueenKeptNearKing);
         ++n)
        expected.push_back(static_cast<RuleName>(n));
    EXPECT_EQ(names, expected);
    EXPECT_EQ(&row_of(RuleName::ExposureMeasures) + 1, &row_of(RuleName::HeavyPieceScreenKept));
    EXPECT_EQ(&row_of(RuleName::SafeActivity) + 1, &row_of(RuleName::SafeActivityDebt));

    // Every rule row announces its move on an "info string " line.
    for (const SequenceRow& row : defence_to_development_rows()) {
        if (!row.propose) continue;
        EXPECT_EQ(std::string(row.line).rfind("info string ", 0), 0u) << row.line;
        if (row.other_line) {
            EXPECT_EQ(std::string(row.other_line).rfind("info string ", 0), 0u) << row.line;
        }
    }
    EXPECT_STREQ(row_of(RuleName::ForcingChecksDefence).line, "info string defense active: menace d echecs forces choisie par ");
    EXPECT_STREQ(row_of(RuleName::HeavyPieceTempoDefence).line, "info string defense active: pièce lourde proche du roi attaquée avec tempo par ");
    EXPECT_STREQ(row_of(RuleName::MaterialDebt).other_line,
                 "info string hierarchie materielle finale refusee: materiel non sauve au prix du mat");
    EXPECT_EQ(row_text(row_of(RuleName::TwoRooksRecaptureKept).line, -35),
              "info string tactique des deux tours: abandon de recapture de -35 cp refuse; liaison preservee par ");
    EXPECT_EQ(row_text(row_of(RuleName::SafeActivityDebt).line, 220), "info string activite refusee: dette materielle de 220 cp; alternative ");

    // On an imposed move only the measures, the heavy-piece screen and the
    // material debt rule run.
    ChoiceState forced;
    forced.forced = true;
    forced.chosen = Move(12, 28);
    forced.group_open = true;
    std::set<RuleName> running;
    for (const SequenceRow& row : defence_to_development_rows())
        if (row_may_run(row, forced)) running.insert(row.rule);
    EXPECT_EQ(running, (std::set<RuleName>{RuleName::ExposureMeasures, RuleName::HeavyPieceScreenKept,
                                           RuleName::MaterialDebt}));

    // A pin or fork played silences the rules from the offered piece taken
    // to the free central pawn; an accepted learned correction silences the
    // pin-or-fork rule and the safe activity rule. With no activity move set,
    // the activity debt check never runs here.
    ChoiceState pinned;
    pinned.pin_or_fork_played = true;
    pinned.group_open = true;
    ChoiceState learned;
    learned.learned_accepted = true;
    learned.group_open = true;
    const std::set<RuleName> silenced_by_pin_or_fork = {
        RuleName::OfferedPieceTaken,         RuleName::AttackedPieceSavedFirst, RuleName::SecondPawnTempoRefused,
        RuleName::CentralLiquidationRefused, RuleName::FreeCentralPawn,         RuleName::SafeActivityDebt};
    const std::set<RuleName> silenced_by_learned = {RuleName::PinOrForkFirst, RuleName::SafeActivity,
                                                    RuleName::SafeActivityDebt};
    for (const SequenceRow& row : defence_to_development_rows()) {
        EXPECT_EQ(row_may_run(row, pinned), !silenced_by_pin_or_fork.count(row.rule)) << row.line;
        EXPECT_EQ(row_may_run(row, learned), !silenced_by_learned.count(row.rule)) << row.line;
    }
}

TEST(MainSequence, MaterialDebtOnAnImposedMove) {
    const std::vector<HandRoot> roots = {{"e2d4", -200, {"c5d4"}}, {"e2c3", -250}};
    const SequenceRun r = run_rows(Debt, roots, "e2d4", true);
    EXPECT_EQ(r.move, "e2c3");
    const Position pos = from_fen(Debt);
    const SearchResult result = hand_result(pos, roots);
    RuleContext ctx(sequence_engine().engine.choice_io(), pos, result);
    int debt = 0;
    material_debt_alternative(ctx, result.best_move, debt);
    EXPECT_GE(debt, 80);
    EXPECT_EQ(r.out,
              "info string hierarchie materielle finale: abandon de " + std::to_string(debt) + " cp refuse; alternative e2c3\n");
    EXPECT_TRUE(r.state.material_guard_fired);
}

TEST(MainSequence, ImposedAdvancedPawnCaptureIsNotSecondGuessed) {
    // exd4 takes a pawn on Black's fifth rank; Bxa1 follows along its line.
    constexpr char Fen[] = "4k3/8/8/8/3p4/4P3/1b6/N3K3 w - - 0 1";
    const std::vector<HandRoot> roots = {{"e3d4", 0, {"b2a1"}}, {"a1c2", -50}};
    SequenceRun r = run_rows(Fen, roots, "e3d4", true);
    EXPECT_TRUE(r.state.forced_advanced_pawn_capture);
    EXPECT_EQ(r.move, "e3d4");
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(r.state.material_guard_fired);
    // The same move without the flag: the debt rule replaces it.
    r = run_rows(Fen, roots, "e3d4", true, defence_to_development_rows(), [](ChoiceState& s) { s.forced_advanced_pawn_capture = false; });
    EXPECT_EQ(r.move, "a1c2");
    EXPECT_TRUE(r.state.material_guard_fired);
}

TEST(MainSequence, ForcedAdvancedPawnCapture) {
    struct Case {
        const char* label;
        const char* fen;
        const char* move;
        bool expected;
    } cases[] = {
        {"a pawn takes on Black's fifth rank", "4k3/8/8/8/3p4/4P3/8/4K3 w - - 0 1", "e3d4", true},
        {"on Black's fourth rank", "4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1", "e4d5", false},
        {"on the a-file", "4k3/8/8/8/p7/1P6/8/4K3 w - - 0 1", "b3a4", false},
        {"a knight on Black's sixth rank", "4k3/8/8/8/8/3p4/8/2N1K3 w - - 0 1", "c1d3", true},
        {"a knight on Black's fifth rank", "4k3/8/8/8/3p4/8/2N5/4K3 w - - 0 1", "c2d4", false},
        {"a bishop given for the pawn, -235", "4k3/8/8/8/4p3/3p4/8/4KB2 w - - 0 1", "f1d3", true},
        {"a rook", "4k3/8/8/8/8/3p4/8/3RK3 w - - 0 1", "d1d3", false},
        {"not a capture", "4k3/8/8/8/3p4/4P3/8/4K3 w - - 0 1", "e3e4", false},
        {"Black takes on White's fifth rank", "4k3/8/4p3/3P4/8/8/8/4K3 b - - 0 1", "e6d5", true},
        {"Black takes on White's third rank", "4k3/8/8/8/4p3/3P4/8/4K3 b - - 0 1", "e4d3", false},
    };
    for (const Case& c : cases) {
        const Position pos = from_fen(c.fen);
        EXPECT_EQ(is_forced_advanced_pawn_capture(pos, find_move(pos, c.move)), c.expected) << c.label;
    }
    EXPECT_FALSE(is_forced_advanced_pawn_capture(from_fen(Debt), NoMove));
}

TEST(MainSequence, MaterialDebtRefusedBeforeAMate) {
    // Saving the knight with Nb4 lets Re1 mate: the refusal names no move,
    // the chosen move stays and the guard still counts as fired.
    const std::vector<HandRoot> roots = {{"a2a3", 0, {"c4d3"}}, {"d3b4", -100}};
    for (const bool forced : {false, true}) {
        const SequenceRun r = run_rows(BackRank, roots, "a2a3", forced);
        EXPECT_EQ(r.move, "a2a3");
        EXPECT_EQ(r.out, "info string hierarchie materielle finale refusee: materiel non sauve au prix du mat\n");
        EXPECT_TRUE(r.state.material_guard_fired);
    }
}

TEST(MainSequence, HeavyPieceScreen) {
    const Position pos = from_fen(QueenOnFile);
    auto screen = [&](const std::vector<HandRoot>& roots, int exposure) {
        const SearchResult result = hand_result(pos, roots);
        RuleContext ctx(sequence_engine().engine.choice_io(), pos, result);
        return move_to_uci(heavy_piece_screen_kept(ctx, result.best_move, exposure));
    };
    // The queen's flight scores higher; the block keeps it where it is.
    EXPECT_EQ(screen({{"a2a3", 0}, {"e2f3", -20}, {"d2e4", -60}}, 900), "d2e4");
    EXPECT_EQ(screen({{"a2a3", 0}, {"e2f3", -20}, {"e2d1", -10}}, 900), "e2d1");
    EXPECT_EQ(screen({{"a2a3", 0}, {"e2f3", -20}, {"d2e4", -60}}, 499), "0000");
    EXPECT_EQ(screen({{"a2a3", 0}, {"e2f3", -950}}, 900), "0000");

    // Through the rows: the exposure is measured before the screen reads it.
    const SequenceRun r = run_rows(QueenOnFile, {{"a2a3", 0}, {"e2f3", -20}, {"d2e4", -60}}, "a2a3", false);
    EXPECT_EQ(r.state.chosen_exposure, 900);
    EXPECT_EQ(r.out.rfind("info string securite materielle finale: ecran de piece lourde conserve par d2e4\n", 0), 0u)
        << r.out;
    EXPECT_EQ(r.move, "d2e4");
}

TEST(MainSequence, TwoRooksLineCarriesTheChosenLoss) {
    // Rb1 lets Rxe4 dxe4 Rxb1: the bishop, 330.
    constexpr char Fen[] = "1r2r1k1/5ppp/8/8/4B3/3P4/5PPR/5RK1 w - - 0 1";
    const Position pos = from_fen(Fen);
    const SearchResult result = hand_result(pos, {{"f1b1", 0}, {"f1e1", -100}});
    RuleContext ctx(sequence_engine().engine.choice_io(), pos, result);
    int loss = 0;
    EXPECT_EQ(move_to_uci(two_rooks_recapture_kept(ctx, result.best_move, loss)), "f1e1");
    EXPECT_EQ(loss, 330);
    const SequenceRow& row = row_of(RuleName::TwoRooksRecaptureKept);
    const SequenceRow rows[] = {row};
    const SequenceRun r = run_rows(Fen, {{"f1b1", 0}, {"f1e1", -100}}, "f1b1", false, rows);
    EXPECT_EQ(r.out,
              "info string tactique des deux tours: abandon de recapture de 330 cp refuse; liaison preservee par f1e1\n");
    // More than the loss below.
    const SearchResult far = hand_result(pos, {{"f1b1", 0}, {"f1e1", -331}});
    RuleContext far_ctx(sequence_engine().engine.choice_io(), pos, far);
    EXPECT_TRUE(two_rooks_recapture_kept(far_ctx, far.best_move, loss).is_none());
    EXPECT_EQ(loss, 0);
}

TEST(MainSequence, BackAndForthNeedsTwoMovesOfHistory) {
    // After 1.Nf3 Nf6, Ng1 would undo White's move.
    constexpr char Fen[] = "rnbqkb1r/pppppppp/5n2/8/8/5N2/PPPPPPPP/RNBQKB1R w KQkq - 2 2";
    const Position pos = from_fen(Fen);
    const SearchResult result = hand_result(pos, {{"f3g1", 0}, {"b1c3", -50}});
    TestEngine& e = sequence_engine();
    auto rule = [&] {
        RuleContext ctx(e.engine.choice_io(), pos, result);
        return move_to_uci(back_and_forth_avoided(ctx, result.best_move));
    };
    e.engine.history = {Move(6, 21), Move(62, 45)};  // g1f3 g8f6
    EXPECT_EQ(rule(), "b1c3");
    e.engine.history = {Move(62, 45)};
    EXPECT_EQ(rule(), "0000");
    e.engine.history = {Move(1, 18), Move(62, 45)};  // b1c3 g8f6: the knight came from elsewhere
    EXPECT_EQ(rule(), "0000");
    e.engine.history.clear();
}

TEST(MainSequence, SafeActivityIntoDebtWritesTwoLines) {
    // The activity row proposes a move that runs into debt along its line
    // (a stand-in for the activity rule, which itself refuses such moves);
    // the debt check that follows it replaces it at once.
    const std::vector<HandRoot> roots = {{"e1d2", 0}, {"e2d4", -50, {"c5d4"}}, {"e2c3", -40}};
    SequenceRow activity = row_of(RuleName::SafeActivity);
    activity.propose = [](SequenceCall& call) {
        return Proposal{find_move(call.ctx.pos, "e2d4")};
    };
    const SequenceRow rows[] = {activity, row_of(RuleName::SafeActivityDebt)};
    const SequenceRun r = run_rows(Debt, roots, "e1d2", false, rows, [](ChoiceState& s) { s.group_open = true; });

    const Position pos = from_fen(Debt);
    const SearchResult result = hand_result(pos, roots);
    RuleContext ctx(sequence_engine().engine.choice_io(), pos, result);
    int debt = 0;
    EXPECT_EQ(move_to_uci(material_debt_alternative(ctx, find_move(pos, "e2d4"), debt)), "e1d2");
    EXPECT_EQ(r.out,
              "info string activite sure: colonne, diagonale ou avant-poste prefere sans dette materielle par e2d4\n"
              "info string activite refusee: dette materielle de " +
                  std::to_string(debt) + " cp; alternative e1d2\n");
    EXPECT_EQ(r.move, "e1d2");
    EXPECT_EQ(move_to_uci(r.state.safe_activity_move), "e2d4");
    EXPECT_TRUE(r.state.material_guard_fired);

    // An activity move without debt: one line, and the guard flag cleared.
    activity.propose = [](SequenceCall& call) { return Proposal{find_move(call.ctx.pos, "e2c3")}; };
    const SequenceRow clean_rows[] = {activity, row_of(RuleName::SafeActivityDebt)};
    const SequenceRun clean = run_rows(Debt, roots, "e1d2", false, clean_rows, [](ChoiceState& s) {
        s.group_open = true;
        s.material_guard_fired = true;
    });
    EXPECT_EQ(clean.out,
              "info string activite sure: colonne, diagonale ou avant-poste prefere sans dette materielle par e2c3\n");
    EXPECT_FALSE(clean.state.material_guard_fired);
}

using choice_test::FreeQueen;

TEST(MainSequence, FreeQueenWonForAPiece) {
    // The capture is scored too low for the earlier material rules; the
    // searched Kf2 gives up the rook along its line, so the capture is not
    // measured against it.
    std::vector<std::string> lines = final_choice_lines(FreeQueen, {{"e1f2", 0, {"d5d1"}}, {"d1d5", -1000}}, true);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "info string hierarchie materielle finale: dame gagnee contre piece par d1d5 see_900");
    EXPECT_EQ(lines[2], "bestmove d1d5");

    // Scored 1000 below, the capture would lose material against the
    // searched move: no rule plays it.
    lines = final_choice_lines(FreeQueen, {{"e1e2", 0}, {"d1d5", -1000}}, true);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "bestmove e1e2");

    // A mate score: the rule stands aside.
    lines = final_choice_lines(FreeQueen, {{"e1e2", 29500}, {"d1d5", -1000}}, true);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "bestmove e1e2");

    // The chosen move is the capture: nothing to replace.
    lines = final_choice_lines(FreeQueen, {{"d1d5", -1000}, {"e1e2", -2000}}, true);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "bestmove d1d5");
}

TEST(MainSequence, NoChosenMoveEndsInBestmove0000) {
    const std::vector<std::string> lines = final_choice_lines("4k3/8/8/8/8/8/4P3/4K3 w - - 0 30", {}, true);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "bestmove 0000");
}

// Each rule's line through the rows from the losing capture refused on the
// clock to the end, from a chosen move that no earlier row of those replaces.
TEST(MainSequence, LinesThroughTheSequence) {
    struct Case {
        const char* fen;
        std::vector<HandRoot> roots;
        const char* chosen;
        const char* line;
    } cases[] = {
        {"7B/8/8/8/4k3/4p3/6K1/8 w - - 0 30", {{"h8g7", 0}, {"g2f1", -50}, {"g2h3", -30}}, "h8g7",
         "info string finale sans dames: roi devant le pion passe protege par g2f1"},
        {"6k1/8/6p1/8/3N4/p7/8/6K1 w - - 0 30", {{"d4f5", 0}, {"d4b5", -50}, {"d4b3", -30}}, "d4f5",
         "info string finale sans dames: piece conservee avec contre-jeu contre le pion passe par d4b5"},
        {"6k1/8/8/8/8/1p6/8/2N3K1 w - - 0 30", {{"g1f2", 0}, {"c1b3", -50}}, "g1f2",
         "info string finale: pion proche de la promotion capture sans delai par c1b3"},
        {"3r4/8/4k3/8/4P3/7p/8/3R2K1 w - - 0 30", {{"d1d5", 0}, {"d1f1", -50}, {"g1h2", -300}}, "d1d5",
         "info string finale de tours: liquidation vers une course de pions perdante refusee; tour conservee par d1f1"},
        {"6k1/p4ppp/8/8/8/7P/4rPP1/3R2K1 w - - 0 30", {{"g1h2", 0}, {"d1a1", -5}, {"d1d7", -10}}, "g1h2",
         "info string finale de tours: tour active avec tempo preferee a une marche egale du roi par d1d7"},
        {"r7/2q2ppk/7p/8/8/8/5PPP/1N1Q2K1 w - - 0 30", {{"b1a3", 0}, {"d1d2", -5}, {"d1e2", -10}}, "b1a3",
         "info string securite du roi: activite forcee de la dame avant coup mineur passif par d1e2"},
        {"r5k1/5ppp/3r4/8/3N4/7P/5PP1/2B3K1 w - - 0 30", {{"c1e3", 0}, {"d4b5", -50}, {"c1d2", -10}}, "c1e3",
         "info string defense critique: piece mineure defensive preferee au redeploiement decoratif par d4b5"},
        {"6k1/5pp1/7p/8/3Q4/8/2q2PPP/6K1 w - - 0 30", {{"d4e3", 0}, {"d4d8", -50}}, "d4e3",
         "info string securite du roi finale: dame infiltrée repoussee avec tempo par d4d8"},
        {"4r1k1/8/8/8/4N3/8/6K1/8 w - - 0 30", {{"g2f2", 0}, {"e4c3", -50}}, "g2f2",
         "info string finale sans dames: piece attaquee sauvee avant marche du roi par e4c3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const SequenceRun r = run_rows(c.fen, c.roots, c.chosen, false, clock_to_mate_defence_rows());
        const std::vector<std::string> lines = lines_of(r.out);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0], c.line);
        const std::string played = c.line;
        EXPECT_EQ(r.move, played.substr(played.rfind(' ') + 1));
        // An imposed move runs none of these rules.
        EXPECT_EQ(run_rows(c.fen, c.roots, c.chosen, true, clock_to_mate_defence_rows()).out.find(c.line), std::string::npos);
    }
}

TEST(MainSequence, ClockToMateDefenceRowsInOrder) {
    int expected = static_cast<int>(RuleName::LosingCaptureRefused);
    for (const SequenceRow& row : clock_to_mate_defence_rows()) {
        EXPECT_EQ(static_cast<int>(row.rule), expected++) << row.line;
        EXPECT_EQ(std::string(row.line).rfind("info string ", 0), 0u) << row.line;
    }
    EXPECT_EQ(expected, static_cast<int>(RuleName::ForcedMateAvoided) + 1);
}

}  // namespace
}  // namespace tavofish
