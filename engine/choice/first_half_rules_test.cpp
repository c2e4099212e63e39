#include "engine/choice/first_half_rules.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "engine/choice/middlegame_rules.h"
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

const SequenceRow& row_of(int rule, int nth = 0) {
    for (const SequenceRow& row : FirstHalfRows)
        if (row.rule == rule && nth-- == 0) return row;
    ADD_FAILURE() << "no row " << rule;
    return FirstHalfRows[0];
}

TEST(FirstHalfRules, TableOrderTextsAndGates) {
    // Every rule of this half in order, the measuring row just before the
    // heavy-piece screen, and the safe activity rule followed by its debt
    // check.
    std::vector<int> numbers;
    for (const SequenceRow& row : FirstHalfRows) numbers.push_back(row.rule);
    std::vector<int> expected;
    for (int n = 24; n <= 53; ++n) {
        if (n == 41) expected.push_back(0);
        expected.push_back(n);
        if (n == 52) expected.push_back(52);
    }
    EXPECT_EQ(numbers, expected);

    // Every rule row announces its move on an "info string " line.
    for (const SequenceRow& row : FirstHalfRows) {
        if (!row.propose) continue;
        EXPECT_EQ(std::string(row.line).rfind("info string ", 0), 0u) << row.rule;
        if (row.other_line) {
            EXPECT_EQ(std::string(row.other_line).rfind("info string ", 0), 0u) << row.rule;
        }
    }
    EXPECT_STREQ(row_of(25).line, "info string defense active: menace d echecs forces choisie par ");
    EXPECT_STREQ(row_of(24).line, "info string defense active: pièce lourde proche du roi attaquée avec tempo par ");
    EXPECT_STREQ(row_of(42).other_line,
                 "info string hierarchie materielle finale refusee: materiel non sauve au prix du mat");
    EXPECT_EQ(row_text(row_of(27).line, -35),
              "info string tactique des deux tours: abandon de recapture de -35 cp refuse; liaison preservee par ");
    EXPECT_EQ(row_text(row_of(52, 1).line, 220), "info string activite refusee: dette materielle de 220 cp; alternative ");

    // On an imposed move only the measures, the heavy-piece screen and the
    // material debt rule run.
    ChoiceState forced;
    forced.forced = true;
    forced.chosen = Move(12, 28);
    forced.group_open = true;
    std::set<int> running;
    for (const SequenceRow& row : FirstHalfRows)
        if (row_may_run(row, forced)) running.insert(row.rule);
    EXPECT_EQ(running, (std::set<int>{0, 41, 42}));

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
    for (const SequenceRow& row : FirstHalfRows) {
        EXPECT_EQ(row_may_run(row, pinned), !(row.rule >= 44 && row.rule <= 48) && !(&row == &row_of(52, 1)))
            << row.rule;
        EXPECT_EQ(row_may_run(row, learned), row.rule != 36 && row.rule != 52) << row.rule;
    }
}

TEST(FirstHalfRules, MaterialDebtOnAnImposedMove) {
    const std::vector<ScoredMove> roots = {{"e2d4", -200, {"c5d4"}}, {"e2c3", -250}};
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

TEST(FirstHalfRules, ImposedAdvancedPawnCaptureIsNotSecondGuessed) {
    // exd4 takes a pawn on Black's fifth rank; Bxa1 follows along its line.
    constexpr char Fen[] = "4k3/8/8/8/3p4/4P3/1b6/N3K3 w - - 0 1";
    const std::vector<ScoredMove> roots = {{"e3d4", 0, {"b2a1"}}, {"a1c2", -50}};
    SequenceRun r = run_rows(Fen, roots, "e3d4", true);
    EXPECT_TRUE(r.state.forced_advanced_pawn_capture);
    EXPECT_EQ(r.move, "e3d4");
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(r.state.material_guard_fired);
    // The same move without the flag: the debt rule replaces it.
    r = run_rows(Fen, roots, "e3d4", true, FirstHalfRows, [](ChoiceState& s) { s.forced_advanced_pawn_capture = false; });
    EXPECT_EQ(r.move, "a1c2");
    EXPECT_TRUE(r.state.material_guard_fired);
}

TEST(FirstHalfRules, ForcedAdvancedPawnCapture) {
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

TEST(FirstHalfRules, MaterialDebtRefusedBeforeAMate) {
    // Saving the knight with Nb4 lets Re1 mate: the refusal names no move,
    // the chosen move stays and the guard still counts as fired.
    const std::vector<ScoredMove> roots = {{"a2a3", 0, {"c4d3"}}, {"d3b4", -100}};
    for (const bool forced : {false, true}) {
        const SequenceRun r = run_rows(BackRank, roots, "a2a3", forced);
        EXPECT_EQ(r.move, "a2a3");
        EXPECT_EQ(r.out, "info string hierarchie materielle finale refusee: materiel non sauve au prix du mat\n");
        EXPECT_TRUE(r.state.material_guard_fired);
    }
}

TEST(FirstHalfRules, HeavyPieceScreen) {
    const Position pos = from_fen(QueenOnFile);
    auto screen = [&](const std::vector<ScoredMove>& roots, int exposure) {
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

TEST(FirstHalfRules, TwoRooksLineCarriesTheChosenLoss) {
    // Rb1 lets Rxe4 dxe4 Rxb1: the bishop, 330.
    constexpr char Fen[] = "1r2r1k1/5ppp/8/8/4B3/3P4/5PPR/5RK1 w - - 0 1";
    const Position pos = from_fen(Fen);
    const SearchResult result = hand_result(pos, {{"f1b1", 0}, {"f1e1", -100}});
    RuleContext ctx(sequence_engine().engine.choice_io(), pos, result);
    int loss = 0;
    EXPECT_EQ(move_to_uci(two_rooks_recapture_kept(ctx, result.best_move, loss)), "f1e1");
    EXPECT_EQ(loss, 330);
    const SequenceRow& row = row_of(27);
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

TEST(FirstHalfRules, BackAndForthNeedsTwoMovesOfHistory) {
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

TEST(FirstHalfRules, SafeActivityIntoDebtWritesTwoLines) {
    // The activity row proposes a move that runs into debt along its line
    // (a stand-in for the activity rule, which itself refuses such moves);
    // the debt check that follows it replaces it at once.
    const std::vector<ScoredMove> roots = {{"e1d2", 0}, {"e2d4", -200, {"c5d4"}}, {"e2c3", -250}};
    SequenceRow activity = row_of(52);
    activity.propose = [](SequenceCall& call) {
        return Proposal{find_move(call.ctx.pos, "e2d4")};
    };
    const SequenceRow rows[] = {activity, row_of(52, 1)};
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
    const SequenceRow clean_rows[] = {activity, row_of(52, 1)};
    const SequenceRun clean = run_rows(Debt, roots, "e1d2", false, clean_rows, [](ChoiceState& s) {
        s.group_open = true;
        s.material_guard_fired = true;
    });
    EXPECT_EQ(clean.out,
              "info string activite sure: colonne, diagonale ou avant-poste prefere sans dette materielle par e2c3\n");
    EXPECT_FALSE(clean.state.material_guard_fired);
}

}  // namespace
}  // namespace tavofish
