#include "engine/choice/move_guards.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/choice/guard_rules.h"
#include "engine/choice/human_choice.h"
#include "engine/choice/rule_test_support.h"

namespace tavofish {
namespace {

using namespace testing_support;

// Black's queen on d5 stands free for the d1 rook.
constexpr char FreeQueen[] = "4k3/8/8/3q4/8/8/8/3RK3 w - - 0 1";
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
GuardRun run_guards(const char* fen, const std::vector<ScoredMove>& roots,
                    const std::function<void(front::UciEngine&, SearchResult&)>& setup = {}, int depth = 12) {
    TestEngine& e = guard_engine();
    const Position pos = from_fen(fen);
    SearchResult result = hand_result(pos, roots, depth);
    if (setup) setup(e.engine, result);
    RuleContext ctx(e.engine, pos, result);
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
    // 1.e4 with the better opening bonus, near the top.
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

}  // namespace
}  // namespace tavofish
