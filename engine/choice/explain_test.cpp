/*
 * Tests the explain report's builders on hand-made data, and its two entry points through a
 * TestEngine whose output is captured in out. The builder tests pin exact strings: the factor
 * clamp, the order value at its floor and cap, and which tags and numbers appear, in what order.
 * The entry-point tests check that nothing is written with the option off and count each stage's
 * lines. They also follow where the chosen move's score and line come from.
 */
#include "engine/choice/explain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "engine/board/movegen.h"
#include "engine/choice/rule_test_support.h"
#include "engine/knowledge/mate_patterns.h"

namespace tavofish {
namespace {

using namespace testing_support;

TEST(Explain, NamesAndOrderValues) {
    EXPECT_EQ(dominant_factor_name(0), "aucun");
    EXPECT_EQ(dominant_factor_name(3), "apres_echange_dames");
    // 6 and -1 lie outside 0..5 and clamp to the last and the first name.
    EXPECT_EQ(dominant_factor_name(6), "evolution");
    EXPECT_EQ(dominant_factor_name(-1), "aucun");
    EXPECT_EQ(explain_order_value(-2501), -60000);
    // -2500 is not below the threshold, yet 24 x -2500 is -60000 as well.
    EXPECT_EQ(explain_order_value(-2500), -60000);
    EXPECT_EQ(explain_order_value(100), 2400);
    // 24 x 7500 is exactly the cap of 180000; 8000 would give 192000 and is capped.
    EXPECT_EQ(explain_order_value(7500), 180000);
    EXPECT_EQ(explain_order_value(8000), 180000);
}

TEST(Explain, EvaluationAndAssessmentLines) {
    EXPECT_EQ(explain_evaluation_line(-35), "info string reflexion etape 1 evaluation initiale -35 cp");
    CriticalAssessment a;
    a.king_shelter = 12;
    a.material = -100;
    a.material_without_queens = -80;
    a.pawn_structure = 5;
    a.mobility_gain = -7;
    // 6 clamps to 5, giving facteur_evolution. exchange_choice stays false, so choix_echange is
    // absent.
    a.dominant_factor = 6;
    a.dynamic = true;
    a.structure_choice = true;
    a.forced_sequence_end = true;
    EXPECT_EQ(explain_assessment_line(a),
              "info string reflexion etape 1 bilan_critique roi_12 materiel_-100 apres_dames_-80 pions_5 "
              "evolution_-7 facteur_evolution directive_dynamique choix_structure fin_sequence_forcee");
    // A default assessment with factor -3: every number prints as 0, the factor clamps to aucun,
    // and with dynamic false the directive is static.
    CriticalAssessment s;
    s.dominant_factor = -3;
    s.exchange_choice = true;
    EXPECT_EQ(explain_assessment_line(s),
              "info string reflexion etape 1 bilan_critique roi_0 materiel_0 apres_dames_0 pions_0 evolution_0 "
              "facteur_aucun directive_statique choix_echange");
}

TEST(Explain, RecognisedMotifLines) {
    const std::vector<std::string> none = explain_motif_lines({});
    ASSERT_EQ(none.size(), 1u);
    EXPECT_EQ(none[0], "info string reflexion etape 2 memoire aucun motif reconnu");

    const Position pos = from_fen("4k3/8/8/8/8/8/4P3/4K3 w - - 0 1");
    Motif plain;
    plain.kind = MotifPawnKeySquares;
    plain.moves = {find_move(pos, "e1d2"), find_move(pos, "e1f2")};
    Motif mate;
    mate.kind = MotifNamedMatePicture;
    // Value 1 gives mat_en_1, and the pattern name joins the motif name with '_'. With no moves,
    // the line ends in a bare " candidats".
    mate.value = 1;
    mate.has_mate_pattern = 1;
    mate.mate_pattern = 0;
    Motif gain;
    gain.kind = MotifProfitableForcedAttack;
    gain.gain = 320;
    const std::vector<std::string> lines = explain_motif_lines({plain, mate, gain});
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "info string reflexion etape 2 memoire " + std::string(motif_name(MotifPawnKeySquares)) +
                            " candidats e1d2 e1f2");
    EXPECT_EQ(lines[1], "info string reflexion etape 2 memoire " + std::string(motif_name(MotifNamedMatePicture)) +
                            "_" + std::string(mate_pattern_name(0)) + " mat_en_1 candidats");
    EXPECT_EQ(lines[2], "info string reflexion etape 2 memoire " +
                            std::string(motif_name(MotifProfitableForcedAttack)) + " gain_garanti_320cp candidats");
}

TEST(Explain, CandidateMoveLine) {
    const Position pos = from_fen("4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1");
    ExplainCandidate c;
    c.move = find_move(pos, "e4d5");
    // -2501 is below -2500, so the order value is the floor of -60000.
    c.tactic = -2501;
    c.facts.gives_check = true;
    c.facts.is_capture = true;
    c.facts.captured_value = 100;
    c.facts.prepares_pawn_fork = true;  // no tag
    c.facts.creates_skewer = true;
    c.facts.has_follow_up = true;
    c.facts.follow_up_gain = 120;
    c.facts.follow_up_capture_value = 320;
    c.facts.battery_on_shelter = true;
    c.facts.see = 100;
    c.facts.reply_count = 7;
    // A zero is still written, as danger_reprise_0. king_defence and candidate stay 0 and are left
    // out, while motif_prior -4 is written.
    c.facts.best_enemy_capture_after = 0;
    c.facts.best_own_capture_after_null = 35;
    c.quiet_threat = 12;
    c.motif_prior = -4;
    // The tags follow the table's field order: echec, prise_100, enfilade, the follow-up pair,
    // then defense_detruite.
    EXPECT_EQ(explain_candidate_line(2, c),
              "info string reflexion etape 3 candidat 2 e4d5 note_-2501 ordre_-60000 echec prise_100 enfilade "
              "menace_echec_force_gain_120 cible_320 defense_detruite see_100 reponses_7 danger_reprise_0 "
              "gain_prepare_35 menace_calme_adverse_12 memoire_position_-4");
    ExplainCandidate q;
    q.move = find_move(pos, "e1d2");
    // 8000 caps the order value at 180000. With no flags set, only the always-written numbers and
    // the two nonzero extras follow the note.
    q.tactic = 8000;
    q.king_defence = 44;
    q.candidate = 9100;
    EXPECT_EQ(explain_candidate_line(1, q),
              "info string reflexion etape 3 candidat 1 e1d2 note_8000 ordre_180000 see_0 reponses_0 "
              "danger_reprise_0 gain_prepare_0 menace_calme_adverse_0 renfort_roi_44 position_critique_9100");
}

TEST(Explain, CandidatesOrderedByTacticsStably) {
    TestEngine t;
    const Position pos = from_fen("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3");
    // The tactic scores come from the real judges on this position, so the test checks only the
    // ordering, not the values.
    const std::vector<ExplainCandidate> c = explain_candidates(t.engine.searcher, pos, detect_motifs(pos));
    ASSERT_EQ(c.size(), legal_moves(pos).size());
    const MoveVector legal = legal_moves(pos);
    // A move's place in legal_moves, the same generation order that explain_candidates starts
    // from.
    auto index = [&](const Move& m) { return std::find(legal.begin(), legal.end(), m) - legal.begin(); };
    for (std::size_t i = 1; i < c.size(); ++i) {
        ASSERT_GE(c[i - 1].tactic, c[i].tactic);
        if (c[i - 1].tactic == c[i].tactic) {
            EXPECT_LT(index(c[i - 1].move), index(c[i].move));
        }
    }
}

TEST(Explain, BeforeSearch) {
    const Position pos = from_fen("4k3/8/8/8/8/8/4P3/4K3 w - - 0 1");
    TestEngine t;
    // With explain as TestEngine leaves it, nothing may be written.
    explain_before_search(t.engine.choice_io(), pos);
    EXPECT_EQ(t.out.str(), "");

    t.engine.explain = true;
    t.engine.explain_top = 1;
    explain_before_search(t.engine.choice_io(), pos);
    const std::vector<std::string> lines = lines_of(t.out.str());
    // Two stage 1 lines, at least one stage 2 line and one stage 3 line.
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0].rfind("info string reflexion etape 1 evaluation initiale ", 0), 0u);
    EXPECT_EQ(lines[1].rfind("info string reflexion etape 1 bilan_critique roi_", 0), 0u);
    int stage2 = 0, stage3 = 0;
    for (const std::string& l : lines) {
        stage2 += l.rfind("info string reflexion etape 2 memoire ", 0) == 0;
        stage3 += l.rfind("info string reflexion etape 3 candidat 1 ", 0) == 0;
    }
    EXPECT_GE(stage2, 1);
    EXPECT_EQ(stage3, 1);
    // No other line may appear: explain_top 1 limits stage 3 to the best candidate.
    EXPECT_EQ(int(lines.size()), 2 + stage2 + stage3);

    // No legal move: no stage 3 line.
    TestEngine m;
    m.engine.explain = true;
    // The side to move has no legal move, so the candidate list is empty, while stages 1 and 2 may
    // still print.
    explain_before_search(m.engine.choice_io(), from_fen("7k/6Q1/6K1/8/8/8/8/8 b - - 0 1"));
    for (const std::string& l : lines_of(m.out.str())) EXPECT_EQ(l.find("etape 3"), std::string::npos) << l;
}

TEST(Explain, AfterSearch) {
    const Position pos = from_fen("4k3/8/8/8/8/8/4P3/4K3 w - - 0 1");
    // Roots e2e4 40, e1d2 10 and e2e3 5 at depth 9; only the first root carries a line.
    SearchResult r = hand_result(pos, {{"e2e4", 40, {"e8d7", "e1d2"}}, {"e1d2", 10}, {"e2e3", 5}}, 9);
    r.info.nodes = 123456;
    TestEngine t;
    // The option is off here, so even a legal chosen move sends nothing.
    explain_after_search(t.engine.choice_io(), pos, r, r.best_move);
    EXPECT_EQ(t.out.str(), "");

    t.engine.explain = true;
    t.engine.explain_top = 2;
    // e1d2 is a root, so stage 5 takes its score of 10 and its own line, not the search's 40.
    explain_after_search(t.engine.choice_io(), pos, r, find_move(pos, "e1d2"));
    EXPECT_EQ(t.out.str(),
              "info string reflexion etape 4 calcul 1 e2e4 evaluation_40cp\n"
              "info string reflexion etape 4 calcul 2 e1d2 evaluation_10cp\n"
              "info string reflexion etape 5 choix e1d2 profondeur_9 evaluation_10cp noeuds_123456 pv e1d2\n");

    // A move outside the root list: the search score and line; the line
    // stops at its first entry that is not legal.
    t.out.str("");
    // Only the first root is listed now, and the output was cleared just above, so the check
    // covers this call alone.
    t.engine.explain_top = 1;
    r.info.pv.push_back(find_move(pos, "e1d2"));  // White again after e8d7 e1d2: not legal
    // e1f2 is legal but not a root, so stage 5 falls back to the search's score of 40 and its pv,
    // and line_text drops the appended entry.
    explain_after_search(t.engine.choice_io(), pos, r, find_move(pos, "e1f2"));
    EXPECT_EQ(t.out.str(),
              "info string reflexion etape 4 calcul 1 e2e4 evaluation_40cp\n"
              "info string reflexion etape 5 choix e1f2 profondeur_9 evaluation_40cp noeuds_123456 pv e2e4 e8d7 "
              "e1d2\n");

    // On the rules' root list, a bound shows its sign before the number.
    t.out.str("");
    t.engine.explain_top = 3;
    // A copy, so r.root_moves keeps its exact kinds and only the copy marks bounds.
    std::vector<RootMove> roots = r.root_moves;
    roots[1].kind = ScoreKind::Upper;
    roots[2].kind = ScoreKind::Lower;
    explain_after_search(t.engine.choice_io(), pos, r, roots, r.best_move);
    const std::vector<std::string> lines = lines_of(t.out.str());
    // Three stage 4 lines and one stage 5 line.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "info string reflexion etape 4 calcul 1 e2e4 evaluation_40cp");
    EXPECT_EQ(lines[1], "info string reflexion etape 4 calcul 2 e1d2 evaluation_≤10cp");
    EXPECT_EQ(lines[2], "info string reflexion etape 4 calcul 3 e2e3 evaluation_≥5cp");
}

}  // namespace
}  // namespace tavofish
