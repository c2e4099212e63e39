#include "engine/choice/move_guards.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/choice/guard_rules.h"
#include "engine/choice/human_choice.h"
#include "engine/choice/choice_test_positions.h"
#include "engine/choice/rule_test_support.h"

namespace tavofish {
namespace {

using namespace testing_support;

using choice_test::FreeQueen;
// After 1.e4 e5 2.Nf3: ...d5 loses the e5 pawn.
constexpr char PetroffMove[] = "rnbqkbnr/pppp1ppp/8/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq - 1 2";

struct GuardRun {
    std::string move;
    std::string out;
};

// One engine for these tests (an engine is costly to build), its output
// and options reset before each run.
TestEngine& guard_engine() {
    static TestEngine* e = new TestEngine;
    e->out.str("");
    e->engine.explain = false;
    e->engine.limit_strength = false;
    e->engine.elo = 2600;
    e->engine.rng.seed(1);
    return *e;
}

// Runs the cascade on a hand-built result.
GuardRun run_guards(const char* fen, const std::vector<HandRoot>& roots,
                    const std::function<void(front::UciEngine&, SearchResult&)>& setup = {}, int depth = 12) {
    TestEngine& e = guard_engine();
    const Position pos = from_fen(fen);
    SearchResult result = hand_result(pos, roots, depth);
    if (setup) setup(e.engine, result);
    RuleContext ctx(e.engine.choice_io(), pos, result);
    const Move m = apply_move_guards(ctx);
    return {move_to_uci(m), e.out.str()};
}

TEST(MoveGuards, NothingToJudgeIsSilent) {
    // No root list: the searched move stands, the free queen unannounced.
    GuardRun r = run_guards(FreeQueen, {}, [](front::UciEngine&, SearchResult& result) {
        result.best_move = Move(4, 12);  // e1e2
    });
    EXPECT_EQ(r.move, "e1e2");
    EXPECT_EQ(r.out, "");
    // A best move off the board.
    r = run_guards(FreeQueen, {{"e1e2", 0}, {"d1d5", -10}},
                   [](front::UciEngine&, SearchResult& result) { result.best_move = Move(-1, 12); });
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.move, "0000");
}

TEST(MoveGuards, FreeQueen) {
    // Announced with its exchange value, even when the search left it out.
    GuardRun r = run_guards(FreeQueen, {{"e1e2", 0}, {"d1d5", -10}});
    EXPECT_EQ(r.move, "d1d5");
    EXPECT_EQ(r.out, "info string hierarchie materielle: dame libre prise par d1d5 see_900\n");
    r = run_guards(FreeQueen, {{"e1e2", 0}, {"e1f2", -10}});
    EXPECT_EQ(r.out, "info string hierarchie materielle: dame libre prise par d1d5 see_900\n");
    // Already the searched move: nothing to announce.
    r = run_guards(FreeQueen, {{"d1d5", 900}, {"e1e2", 0}});
    EXPECT_EQ(r.move, "d1d5");
    EXPECT_EQ(r.out.find("dame libre"), std::string::npos) << r.out;
    // A mate score: the free queen and the quiet steps stand aside.
    r = run_guards(FreeQueen, {{"e1e2", 29990}, {"d1d5", 29980}});
    EXPECT_EQ(r.move, "e1e2");
    EXPECT_EQ(r.out, "");
}

TEST(MoveGuards, LosingPawnPush) {
    GuardRun r = run_guards(PetroffMove, {{"d7d5", -69}, {"b8c6", -70}});
    EXPECT_EQ(r.move, "b8c6");
    EXPECT_EQ(r.out, "info string securite: poussée de pion perdante évitée par b8c6\n");
    // More than 45 below the top: no alternative.
    r = run_guards(PetroffMove, {{"d7d5", -69}, {"b8c6", -115}});
    EXPECT_EQ(r.out.find("poussée de pion"), std::string::npos) << r.out;
    // A mate score.
    r = run_guards(PetroffMove, {{"d7d5", 29950}, {"b8c6", 29940}});
    EXPECT_EQ(r.move, "d7d5");
    EXPECT_EQ(r.out, "");
}

TEST(MoveGuards, CalmThreatIsExplained) {
    // With the explain option on, the threat after the best move is written
    // even when it is far below 300.
    GuardRun r = run_guards(StartFen, {{"g1f3", 20}, {"b1c3", 10}},
                            [](front::UciEngine& e, SearchResult&) { e.explain = true; });
    EXPECT_NE(r.out.find("info string garde menace calme g1f3_0cp\n"), std::string::npos) << r.out;
    // Off: nothing of it.
    r = run_guards(StartFen, {{"g1f3", 20}, {"b1c3", 10}});
    EXPECT_EQ(r.out.find("garde menace"), std::string::npos) << r.out;
}

TEST(MoveGuards, TournamentOpening) {
    // The king's pawn opening, with the better opening bonus, near the top.
    GuardRun r = run_guards(StartFen, {{"a2a3", 0}, {"e2e4", -10}});
    EXPECT_EQ(r.move, "e2e4");
    EXPECT_EQ(r.out, "info string ouverture de tournoi: e2e4\n");
    // The best move is the pick: the cascade ends silently, and at full
    // strength no number is drawn.
    std::mt19937_64 before;
    front::UciEngine* engine = nullptr;
    r = run_guards(StartFen, {{"e2e4", 10}, {"a2a3", 0}}, [&](front::UciEngine& e, SearchResult&) {
        e.limit_strength = true;
        e.elo = 2600;
        before = e.rng;
        engine = &e;
    });
    EXPECT_EQ(r.move, "e2e4");
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(engine->rng == before);
    // Too far below the top.
    r = run_guards(StartFen, {{"a2a3", 0}, {"e2e4", -50}});
    EXPECT_EQ(r.move, "a2a3");
    EXPECT_EQ(r.out, "");
}

TEST(MoveGuards, FixedOrderGuardsInOrder) {
    const char* const expected[] = {
        "info string hierarchie materielle: prise sûre prioritaire ",
        "info string tactique: ligne liberee sur la dame par ",
        "info string finale de dames: roi soustrait aux echecs par ",
        "info string ouverture: chasse de pion prématurée; développement par ",
        "info string finale lourde: liquidation RxP+ sans gain refusée; tours conservées par ",
    };
    ASSERT_EQ(FixedOrderGuards.size(), std::size(expected));
    for (std::size_t i = 0; i < FixedOrderGuards.size(); ++i) EXPECT_STREQ(FixedOrderGuards[i].line, expected[i]);
    EXPECT_EQ(FixedOrderGuards[0].rule, &safe_capture_first);

    // The sound capture first: the free knight within 60 of a king step.
    GuardRun r = run_guards("4k3/8/8/3n4/8/8/8/3RK3 w - - 0 1", {{"e1e2", 50}, {"d1d5", 0}});
    EXPECT_EQ(r.move, "d1d5");
    EXPECT_EQ(r.out, "info string hierarchie materielle: prise sûre prioritaire d1d5\n");
}

TEST(MoveGuards, UnprovenCheckingSacrifice) {
    // Qxf7+ Kxf7 gives the queen for a pawn.
    constexpr char Fen[] = "4k3/5p2/8/7Q/8/8/8/4K3 w - - 0 1";
    GuardRun r = run_guards(Fen, {{"h5f7", 50}, {"e1d2", 30}});
    EXPECT_EQ(r.move, "e1d2");
    EXPECT_EQ(r.out, "info string securite: sacrifice avec echec non prouve; alternative e1d2\n");
    r = run_guards(Fen, {{"h5f7", 50}, {"e1d2", 0}});
    EXPECT_EQ(r.out.find("sacrifice"), std::string::npos) << r.out;
}

TEST(MoveGuards, OpeningCastlingByDepth) {
    constexpr char Italian[] = "r1bqk1nr/pppp1ppp/2n5/2b1p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4";
    const std::string line = "info string ouverture: roi mis en sécurité par e1g1\n";
    // 45 below the top at depth 5 and more, 300 at depth 4, 500 below.
    EXPECT_EQ(run_guards(Italian, {{"d2d3", 30}, {"e1g1", 0}}).out, line);
    EXPECT_EQ(run_guards(Italian, {{"d2d3", 50}, {"e1g1", 0}}, {}, 5).out.find(line), std::string::npos);
    EXPECT_EQ(run_guards(Italian, {{"d2d3", 50}, {"e1g1", 0}}, {}, 4).out, line);
    EXPECT_EQ(run_guards(Italian, {{"d2d3", 301}, {"e1g1", 0}}, {}, 4).out.find(line), std::string::npos);
    EXPECT_EQ(run_guards(Italian, {{"d2d3", 50}, {"e1g1", 0}}, {}, 3).out, line);
    // 400 below is still within the step's reach at depth 3, but castling
    // would then lose material against the searched move: no rule plays it.
    EXPECT_EQ(run_guards(Italian, {{"d2d3", 400}, {"e1g1", 0}}, {}, 3).out, "");
}

TEST(MoveGuards, CalmThreatReduced) {
    // Re2 lets Black's knight threaten 500; h3 and Kg1 leave 180, Ra3 500.
    constexpr char Fen[] = "7k/8/8/8/1n6/8/7P/R3R2K w - - 0 30";
    GuardRun r = run_guards(Fen, {{"e1e2", 0}, {"a1a3", -5}, {"h2h3", -10}, {"e1f1", -20}},
                            [](front::UciEngine& e, SearchResult&) { e.explain = true; });
    EXPECT_EQ(r.move, "h2h3");
    EXPECT_EQ(r.out,
              "info string garde menace calme e1e2_500cp\n"
              "info string garde candidat h2h3 score_-10 menace_180 reprise_0\n"
              "info string garde candidat e1f1 score_-20 menace_180 reprise_0\n"
              "info string securite: menace tactique calme adverse réduite de 500 à 180 cp; alternative h2h3\n");
    // Below the score threshold (180 under the move at depth 9 and more).
    r = run_guards(Fen, {{"e1e2", 0}, {"h2h3", -181}});
    EXPECT_EQ(r.out.find("menace tactique"), std::string::npos) << r.out;
    // Below depth 9 the step reaches further, but no rule plays a move a
    // more than half a pawn below the searched one.
    r = run_guards(Fen, {{"e1e2", 0}, {"h2h3", -181}}, {}, 8);
    EXPECT_EQ(r.move, "e1e2");
    EXPECT_EQ(r.out, "");
}

TEST(MoveGuards, FragileMinorMaterialDebtAndLastRook) {
    // Nd4 walks into cxd4: a fragile knight jump.
    // (Alternatives 300 below stay out of the calm-threat step's reach.)
    GuardRun r = run_guards("4k3/8/8/2p5/8/8/4N3/4K3 w - - 0 1", {{"e2d4", -200, {"c5d4"}}, {"e2c3", -500}});
    EXPECT_EQ(r.out, "info string securite: saut de piece mineure tactiquement fragile; alternative e2c3\n");
    // Rd4 loses the rook along its line.
    r = run_guards("4k3/8/8/2p5/8/8/8/3RK3 w - - 0 1", {{"d1d4", -200, {"c5d4"}}, {"d1d2", -500}});
    EXPECT_EQ(r.move, "d1d2");
    EXPECT_EQ(r.out, "info string hierarchie materielle: abandon de 500 cp refuse; alternative d1d2\n");
    // Rxd8+ trades the last rooks.
    r = run_guards("3r2k1/5ppp/8/8/8/8/5PPP/3RK3 w - - 0 1", {{"d1d8", 30}, {"h2h3", -20}});
    EXPECT_EQ(r.out, "info string contre-jeu: échange de la dernière tour refusé; conservation par h2h3\n");
}

TEST(MoveGuards, OpeningRedeployment) {
    // After 1.e4 e5 2.Bc4 Nf6, Be2 moves the same bishop again.
    constexpr char Fen[] = "rnbqkb1r/pppp1ppp/5n2/4p3/2B1P3/8/PPPP1PPP/RNBQK1NR w KQkq - 2 3";
    GuardRun r = run_guards(Fen, {{"c4e2", 20}, {"b1c3", -30}});
    EXPECT_EQ(r.move, "b1c3");
    EXPECT_EQ(r.out, "info string developpement: redéploiement évité par b1c3\n");
}

TEST(MoveGuards, MaterialConversion) {
    // Far ahead, Qxe6 gives the queen for a pawn (h6 leaves Black's king a
    // square, so the capture threatens no mate). In the cascade the
    // calm-threat and debt steps usually answer such a capture first.
    constexpr char Fen[] = "6k1/5pp1/4p2p/8/8/8/5PPP/3RQ1K1 w - - 0 1";
    TestEngine& e = guard_engine();
    const Position pos = from_fen(Fen);
    auto conversion = [&](const std::vector<HandRoot>& roots) {
        const SearchResult result = hand_result(pos, roots);
        RuleContext ctx(e.engine.choice_io(), pos, result);
        return move_to_uci(material_conversion_move(ctx, result.best_move));
    };
    // The best evaluation after the move: Qe5 (1284) before Qe4 (1277).
    EXPECT_EQ(conversion({{"e1e6", 0}, {"e1e4", -10}, {"e1e5", -20}}), "e1e5");
    // More than 80 below the top, Qe5 is no candidate.
    EXPECT_EQ(conversion({{"e1e6", 0}, {"e1e4", -10}, {"e1e5", -81}}), "e1e4");
    // Ra1 and Qc3 leave the same evaluation: the higher root score, then
    // the earlier move.
    EXPECT_EQ(conversion({{"e1e6", 0}, {"d1a1", -10}, {"e1c3", -5}}), "e1c3");
    EXPECT_EQ(conversion({{"e1e6", 0}, {"e1c3", -10}, {"d1a1", -10}}), "e1c3");
    EXPECT_EQ(conversion({{"e1e6", 0}, {"d1a1", -10}, {"e1c3", -10}}), "d1a1");
    // Not a losing capture.
    EXPECT_EQ(conversion({{"e1e4", 0}, {"d1a1", -10}}), "0000");
    // Below Elo 2000 under the strength limit the step stands aside.
    e.engine.limit_strength = true;
    e.engine.elo = 1999;
    EXPECT_EQ(conversion({{"e1e6", 0}, {"e1e4", -10}, {"e1e5", -20}}), "0000");
    e.engine.elo = 2000;
    EXPECT_EQ(conversion({{"e1e6", 0}, {"e1e4", -10}, {"e1e5", -20}}), "e1e5");
}

}  // namespace
}  // namespace tavofish
