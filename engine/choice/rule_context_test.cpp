#include "engine/choice/rule_context.h"

#include <gtest/gtest.h>

#include "engine/board/exchange.h"
#include "engine/choice/final_move.h"
#include "engine/choice/rule_predicates.h"
#include "engine/choice/rule_test_support.h"

namespace tavofish {
namespace {

using namespace testing_support;

constexpr char Shelter[] = "6k1/5ppp/8/8/8/8/q4PPP/3Q3K w - - 0 30";

TEST(RuleContext, ScoresAndRootEntries) {
    const Position pos = from_fen(Shelter);
    SearchResult result = hand_result(pos, {{"d1d3", 10}, {"h1g1", -5}});
    result.info.score = 7;
    front::UciEngine& engine = shared_test_engine();
    RuleContext ctx(engine.choice_io(), pos, result);
    const Move listed = find_move(pos, "h1g1");
    const Move unlisted = find_move(pos, "d1d2");
    EXPECT_EQ(ctx.root_entry(listed), &result.root_moves[1]);
    EXPECT_EQ(ctx.root_entry(unlisted), nullptr);
    EXPECT_EQ(ctx.base(listed), -5);
    EXPECT_EQ(ctx.base(unlisted), 7);  // the search score
    EXPECT_EQ(ctx.score(listed), -5);
    // Off the list: minus the evaluation after the move, as root_move_score.
    EXPECT_EQ(ctx.score(unlisted), root_move_score(engine.searcher, pos, result, unlisted));
    EXPECT_EQ(ctx.score(unlisted), -engine.searcher.evaluate(position_after_move(pos, unlisted)));

    // A move without its flags is still looked up and probed.
    const Move bare(listed.from, listed.to);
    EXPECT_EQ(ctx.legal_form(bare).flags, listed.flags);
    EXPECT_EQ(ctx.gain_after(bare), best_capture_gain(position_after_move(pos, listed)));
    // Each probe is computed once: the same record comes back.
    EXPECT_EQ(&ctx.facts(listed), &ctx.facts(bare));
    // A move that is not legal gets the neutral answers.
    const Move illegal(sq("a1"), sq("a8"));
    EXPECT_TRUE(ctx.legal_form(illegal).is_none());
    EXPECT_FALSE(ctx.gives_check(illegal));
    EXPECT_EQ(ctx.facts(illegal).see, 0);
    EXPECT_EQ(ctx.danger(illegal), 0);

    EXPECT_EQ(king_move_safety_score(ctx, listed),
              -5 + 80 * 42 - 25 * checking_replies_after_move(pos, listed));
}

TEST(RuleContext, MateScoresAndFloors) {
    EXPECT_TRUE(is_mate_score(29000));
    EXPECT_TRUE(is_mate_score(-29000));
    EXPECT_FALSE(is_mate_score(28999));
    EXPECT_EQ(floored(-30000), -28999);
    EXPECT_EQ(floored(-120), -120);
    CandidatePick pick;
    EXPECT_TRUE(pick.offer(Move(1, 2), 5));
    EXPECT_FALSE(pick.offer(Move(3, 4), 5));  // a tie keeps the earlier move
    EXPECT_TRUE(pick.offer(Move(5, 6), 6));
    EXPECT_EQ(pick.move, Move(5, 6));
}

}  // namespace
}  // namespace tavofish
