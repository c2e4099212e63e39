#include "engine/choice/rule_context.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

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
    EXPECT_EQ(ctx.root_entry(listed), &ctx.roots()[1]);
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

// The search wants b2c3 (taking back the knight); f1e1 lets the knight
// escape with a check. Both scores read alike, but f1e1's is only a bound.
constexpr char KnightInside[] = "r3kb1r/pp1n1ppp/4p3/2pp4/3P4/2n2N2/PPP2PPP/R1B2RK1 w kq - 0 11";

SearchResult knight_inside_result(const Position& pos) {
    SearchResult result = hand_result(pos, {{"b2c3", -234}, {"f1e1", -234}, {"h2h3", -234}}, 4);
    result.root_moves[1].kind = ScoreKind::Upper;
    result.root_moves[2].kind = ScoreKind::Upper;
    return result;
}

// A rule that takes f1e1 when it scores within 32 of the first root move,
// and says so first.
Move near_top_rule(RuleContext& ctx) {
    const Move m = find_move(ctx.pos, "f1e1");
    if (ctx.base(m) < ctx.roots().front().score - 32) return NoMove;
    ctx.io.send_line("info string test par f1e1");
    return m;
}

TEST(RuleContext, AReplacementRestsOnExactScores) {
    const Position pos = from_fen(KnightInside);
    const SearchResult result = knight_inside_result(pos);
    TestEngine t;
    RuleContext ctx(t.engine.choice_io(), pos, result);
    const Move b2c3 = find_move(pos, "b2c3"), f1e1 = find_move(pos, "f1e1");

    // The bound passes the margin; the move's own search shows the loss, the
    // rule runs again on it and no longer fires: nothing is written.
    int runs = 0;
    EXPECT_TRUE(ctx.settle(b2c3, [&] {
        ++runs;
        return near_top_rule(ctx);
    }));
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(t.out.str(), "");
    EXPECT_EQ(ctx.scores_verified(), 1);
    const RootMove* e = ctx.root_entry(f1e1);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->kind, ScoreKind::Exact);
    EXPECT_LT(e->score, -234 - 32);
    EXPECT_EQ(e->pv.front(), f1e1);
    // The search's own list is left as it was; an untouched bound stays one.
    EXPECT_EQ(result.root_moves[1].kind, ScoreKind::Upper);
    EXPECT_EQ(ctx.root_entry(find_move(pos, "h2h3"))->kind, ScoreKind::Upper);

    // Asked again, the exact value is known: no further search, same answer.
    EXPECT_TRUE(ctx.settle(b2c3, [&] { return near_top_rule(ctx); }));
    EXPECT_EQ(ctx.scores_verified(), 1);

    // A rule that keeps the move, or proposes a move with an exact score,
    // writes its lines at once.
    EXPECT_TRUE(ctx.settle(b2c3, [&] {
        ctx.io.send_line("info string garde");
        return b2c3;
    }));
    EXPECT_EQ(t.out.str(), "info string garde\n");
}

TEST(RuleContext, NoReplacementWithoutTimeToVerify) {
    const Position pos = from_fen(KnightInside);
    const SearchResult result = knight_inside_result(pos);
    TestEngine t;
    ChoiceIo io = t.engine.choice_io();
    io.choice_deadline_ns = 1;  // long past
    RuleContext ctx(io, pos, result);
    const Move b2c3 = find_move(pos, "b2c3"), h2h3 = find_move(pos, "h2h3");

    // The bound cannot be searched again: the rule does not fire and its
    // line is dropped.
    EXPECT_FALSE(ctx.settle(b2c3, [&] { return near_top_rule(ctx); }));
    EXPECT_EQ(t.out.str(), "");
    EXPECT_EQ(ctx.scores_verified(), 0);
    EXPECT_EQ(ctx.root_entry(find_move(pos, "f1e1"))->kind, ScoreKind::Upper);

    // A bound the test reads as the judged move's score holds it back too.
    EXPECT_FALSE(ctx.settle(h2h3, [&] { return b2c3; }));
    // Past the deadline even a rule on exact scores is not asked.
    int runs = 0;
    EXPECT_FALSE(ctx.settle(NoMove, [&] {
        ++runs;
        ctx.io.send_line("info string exact par b2c3");
        return b2c3;
    }));
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(t.out.str(), "");
}

TEST(RuleContext, NoReplacementThatLosesMaterialAgainstTheSearch) {
    const Position pos = from_fen(KnightInside);
    TestEngine t;
    // Exact scores: b2c3 searched, a1b1 and h2h3 close behind, f1e1 more
    // than half a pawn below it.
    const SearchResult result = hand_result(pos, {{"b2c3", -100}, {"a1b1", -130}, {"h2h3", -150}, {"f1e1", -151}});
    RuleContext ctx(t.engine.choice_io(), pos, result);
    const auto m = [&](const char* uci) { return find_move(pos, uci); };
    const auto proposing = [&](const char* uci) {
        return [&ctx, &m, uci] {
            ctx.io.send_line(std::string("info string test par ") + uci);
            return m(uci);
        };
    };
    EXPECT_FALSE(ctx.settle(m("b2c3"), proposing("f1e1")));
    EXPECT_EQ(t.out.str(), "");
    EXPECT_TRUE(ctx.settle(m("b2c3"), proposing("h2h3")));
    EXPECT_EQ(t.out.str(), "info string test par h2h3\n");
    // Within a pawn of the judged move, but not of the searched one: a chain
    // of rules does not slide away from the search.
    EXPECT_TRUE(ctx.loses_material(m("a1b1"), m("f1e1")));
    EXPECT_FALSE(ctx.loses_material(m("a1b1"), m("h2h3")));
    EXPECT_FALSE(ctx.loses_material(m("b2c3"), m("b2c3")));
    // A move off the root list has no searched value to compare.
    EXPECT_FALSE(ctx.loses_material(m("b2c3"), m("a2a3")));

    // A searched move that gives up material along its line (Bb5 cxb5) is no
    // measure: declining it keeps material.
    const Position bishop = from_fen("4k3/8/2p5/8/8/8/4B3/4K3 w - - 0 1");
    const SearchResult offer = hand_result(bishop, {{"e2b5", 0, {"c6b5"}}, {"e1d1", -300}});
    TestEngine u;
    RuleContext offered(u.engine.choice_io(), bishop, offer);
    EXPECT_TRUE(offered.settle(find_move(bishop, "e2b5"), [&] { return find_move(bishop, "e1d1"); }));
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

TEST(RuleContext, LeastKeyRootKeepsTheLeastKeyThenTheHigherScore) {
    auto root = [](int from, int score) {
        RootMove rm;
        rm.move = Move(from, from + 8);
        rm.score = score;
        return rm;
    };
    const RootMove a = root(8, 10), b = root(9, 30), c = root(10, 30), d = root(11, 50);
    struct Case {
        const char* label;
        std::vector<std::pair<const RootMove*, int>> offers;
        Move expected;
    };
    const std::vector<Case> cases = {
        {"nothing offered", {}, NoMove},
        {"a smaller key wins over a higher score", {{&d, 2}, {&a, 1}}, a.move},
        {"a larger key never replaces", {{&a, 1}, {&d, 2}}, a.move},
        {"equal keys: the higher score", {{&a, 1}, {&b, 1}}, b.move},
        {"equal keys and scores: the earlier move", {{&b, 1}, {&c, 1}}, b.move},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.label);
        LeastKeyRoot<int> pick;
        for (const auto& [rm, key] : t.offers) pick.offer(*rm, key);
        EXPECT_EQ(pick.move(), t.expected);
        EXPECT_EQ(pick.empty(), t.offers.empty());
    }
    // A pair orders by its first field, then by its second.
    LeastKeyRoot<std::pair<int, int>> pair_pick;
    pair_pick.offer(d, {1, 5});
    pair_pick.offer(a, {1, 3});
    pair_pick.offer(b, {2, 0});
    EXPECT_EQ(pair_pick.move(), a.move);
    EXPECT_EQ(pair_pick.key, (std::pair<int, int>{1, 3}));
}

TEST(RuleContext, ChoiceAndSafeCandidateGates) {
    // The d5 pawn, guarded by e6, attacks c4.
    const Position pos = from_fen("4k3/8/4p3/3p4/8/8/Q7/6K1 w - - 0 1");
    SearchResult result = hand_result(pos, {{"a2a3", 0}, {"a2d5", -50}, {"a2c4", -60}});
    RuleContext ctx(shared_test_engine().choice_io(), pos, result);
    EXPECT_TRUE(has_choice(ctx, find_move(pos, "a2a3")));
    EXPECT_FALSE(has_choice(ctx, NoMove));
    struct Case {
        const char* label;
        const char* move;
        bool safe;
    };
    for (const Case c : {Case{"a quiet queen move nothing attacks", "a2a3", true},
                         Case{"a capture that loses the queen for a pawn", "a2d5", false},
                         Case{"a quiet move onto a square the pawn attacks", "a2c4", false}}) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(safe_candidate(ctx, find_move(pos, c.move)), c.safe);
    }
    // A single root move leaves nothing to choose.
    SearchResult single = hand_result(pos, {{"a2a3", 0}});
    RuleContext lone(shared_test_engine().choice_io(), pos, single);
    EXPECT_FALSE(has_choice(lone, find_move(pos, "a2a3")));
}

}  // namespace
}  // namespace tavofish
