// The root rules of alpha-beta that read the root pass: the bonus of a root
// move within its cap, the fixed score of a move the opponent mates after,
// and the results kept per root move.

#include "engine/search/knowledge_rules.h"

#include <gtest/gtest.h>

#include <memory>

#include "engine/judges/judge_test_support.h"
#include "engine/search/search_test_support.h"
#include "engine/search/searcher.h"

namespace tavofish {
namespace {

using namespace testing_support;

// A quiet position without tactics: moves carry no recogniser verdict.
constexpr const char* NoTactics = "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1";

TEST(RootBonus, CappedFlooredAndCutForQuietMovesBesideAWinningPawnCapture) {
    auto s = make_searcher();
    const Position pos = from_fen(NoTactics);
    const Move m = find_move(pos, "e1d1");
    const int f = m.from, t = m.to;
    // The knowledge bonus counts in a narrow window and is capped at the base 120.
    s->root.knowledge_bonus[f][t] = 150;
    EXPECT_EQ(recogniser_root_bonus(*s, pos, m, 4, -50, 50, false), 120);
    // In a mate-score window a move without a knowledge feature gets none.
    EXPECT_EQ(recogniser_root_bonus(*s, pos, m, 4, -32000, 32000, false), 0);
    // A winning pawn capture elsewhere cuts a quiet move's cap to 48.
    s->root.best_pawn_capture_see = 80;
    EXPECT_EQ(recogniser_root_bonus(*s, pos, m, 4, -50, 50, false), 48);
    EXPECT_EQ(recogniser_root_bonus(*s, pos, m, 4, -50, 50, true), 120);  // a mate-threat mark keeps it
    s->root.follow_up_gain[f][t] = 300;
    EXPECT_EQ(recogniser_root_bonus(*s, pos, m, 4, -50, 50, false), 120);
    // A penalty below -900 stops at -900; a strong tactic forgets its penalty from depth 4.
    s->root.knowledge_bonus[f][t] = 0;
    s->root.tactical_adjust[f][t] = -1200;
    EXPECT_EQ(recogniser_root_bonus(*s, pos, m, 4, -50, 50, false), -900);
    s->root.tactical_adjust[f][t] = -300;
    EXPECT_EQ(recogniser_root_bonus(*s, pos, m, 4, -50, 50, false), -300);
    s->root.strong_tactic[f][t] = 1;
    EXPECT_EQ(recogniser_root_bonus(*s, pos, m, 4, -50, 50, false), 0);
    EXPECT_EQ(recogniser_root_bonus(*s, pos, m, 3, -50, 50, false), -300);
    // A fired feature level raises the cap to the level; a sacrifice with
    // follow-up to 700.
    s->root.tactical_adjust[f][t] = 0;
    s->root.strong_tactic[f][t] = 0;
    s->root.follow_up_gain[f][t] = 0;
    s->root.best_pawn_capture_see = 0;
    s->root.knowledge_bonus[f][t] = 1000;
    s->root.feature_level[f][t] = 448;
    s->root.feature_fired[f][t] = 1;
    EXPECT_EQ(recogniser_root_bonus(*s, pos, m, 4, -32000, 32000, false), 448);
    s->root.exchange_ok[f][t] = 1;
    EXPECT_EQ(recogniser_root_bonus(*s, pos, m, 4, -32000, 32000, false), 700);
}

TEST(RootBonus, MateReplyScoredWithoutSearchUnlessABonusApplies) {
    const Position pos = from_fen(NoTactics);
    const Move m = find_move(pos, "e1d1");
    for (const int adjust : {0, 40}) {
        auto s = make_searcher();
        s->root.mate_reply[m.from][m.to] = 1;
        s->root.tactical_adjust[m.from][m.to] = adjust;
        s->limits.searchmoves = {m};
        MoveVector pv;
        const std::uint64_t before = s->nodes;
        s->alpha_beta(pos, 2, 0, -32000, 32000, pv, NoMove, true, false);
        ASSERT_EQ(s->root_moves.size(), 1u);
        SCOPED_TRACE(adjust);
        if (adjust == 0) {
            EXPECT_EQ(s->root_moves[0].score, -29'987);
            EXPECT_EQ(s->nodes - before, 1u);  // the root alone
        } else {
            // Searched for real: no mate follows, and the bonus joins the score.
            EXPECT_GT(s->root_moves[0].score, -29'000);
            EXPECT_GT(s->nodes - before, 1u);
        }
    }
}

TEST(RootRecords, SearchKeepsOneRecordPerSearchedMoveAndPromotionsApart) {
    auto s = make_searcher();
    // A pawn about to promote: four promotions share one [from][to].
    const Position pos = from_fen("8/4P3/8/8/8/8/k7/4K3 w - - 0 1");
    SearchLimits limits;
    limits.depth = 2;
    s->search(pos, limits, nullptr, {});
    EXPECT_EQ(s->root.records.size(), legal_moves(pos).size());
    for (const Move& m : legal_moves(pos)) {
        const RootMoveRecord* record = s->root.record(m);
        ASSERT_NE(record, nullptr) << move_to_uci(m);
        EXPECT_EQ(record->move, m);
    }
    EXPECT_EQ(s->root.record(Move{0, 1}), nullptr);
    // With searchmoves, the other moves keep no record.
    const Move only = find_move(pos, "e1d2");
    limits.searchmoves = {only};
    s->search(pos, limits, nullptr, {});
    EXPECT_EQ(s->root.records.size(), 1u);
    EXPECT_NE(s->root.record(only), nullptr);
    EXPECT_EQ(s->root.record(find_move(pos, "e1f2")), nullptr);
}

}  // namespace
}  // namespace tavofish
