// The checking-sacrifice verification: its trigger, the capture searched
// instead, the shares of the sub-search, the verified score, the replacement
// of the iteration's line and the bound on nested verifications.

#include "engine/search/root/verification.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>

#include "engine/judges/judge_test_support.h"
#include "engine/board/movegen.h"
#include "engine/search/search_test_support.h"
#include "engine/tasks/task_threads.h"

namespace tavofish {
namespace {

using namespace testing_support;

// Bxf7+ Kxf7 loses a bishop for a pawn (-235); with a knight on f7 it
// gives a bishop for a knight (-15).
constexpr char BishopTakesPawn[] = "6k1/5p2/8/8/2B5/8/8/4K3 w - - 0 1";
constexpr char BishopTakesKnight[] = "6k1/5n2/8/8/2B5/8/8/4K3 w - - 0 1";

TEST(CheckingSacrificeVerification, Trigger) {
    struct Case {
        const char* label;
        const char* fen;
        const char* move;
        int depth;
        int multipv;
        bool expected;
    };
    const Case cases[] = {
        {"a checking capture losing 235 at depth 3", BishopTakesPawn, "c4f7", 3, 1, true},
        {"losing only 15 by exchange", BishopTakesKnight, "c4f7", 3, 1, false},
        {"depth 2 never verifies", BishopTakesPawn, "c4f7", 2, 1, false},
        {"depth 1 never verifies", BishopTakesPawn, "c4f7", 1, 1, false},
        {"two lines never verify", BishopTakesPawn, "c4f7", 5, 2, false},
        {"a check that takes nothing", BishopTakesPawn, "c4d5", 3, 1, false},
        {"a losing capture without check", "7k/5p2/8/8/2B5/8/8/4K3 w - - 0 1", "c4f7", 3, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const Position pos = from_fen(c.fen);
        SearchLimits limits;
        limits.multipv = c.multipv;
        EXPECT_EQ(checking_sacrifice_triggers(pos, limits, c.depth, {find_move(pos, c.move)}), c.expected);
    }
    // An empty line triggers nothing.
    EXPECT_FALSE(checking_sacrifice_triggers(from_fen(BishopTakesPawn), SearchLimits{}, 4, {}));
}

TEST(CheckingSacrificeVerification, AlternativeCapture) {
    struct Case {
        const char* label;
        const char* fen;
        const char* searchmove;  // "" for all
        const char* expected;    // "" for none
    };
    const Case cases[] = {
        {"only a pawn to take", "6k1/5p2/8/1p6/2B5/8/8/4K3 w - - 0 1", "", ""},
        {"only a losing capture of a knight", "6k1/1p3p2/n7/8/2B5/8/8/4K3 w - - 0 1", "", ""},
        {"the free knight, not the losing capture", "6k1/1p3p2/n7/7n/2B5/8/8/4K2R w - - 0 1", "", "h1h5"},
        {"the highest exchange value wins", "6k1/5p2/8/r6n/2B5/8/8/R3K2R w - - 0 1", "", "a1a5"},
        {"equal values: the first in move order", "6k1/5p2/8/n6n/2B5/8/8/R3K2R w - - 0 1", "", "a1a5"},
        {"searchmoves holds no capture", "6k1/5p2/8/n7/2B5/8/8/R3K3 w - - 0 1", "e1e2", ""},
        {"searchmoves keeps the capture", "6k1/5p2/8/n7/2B5/8/8/R3K3 w - - 0 1", "a1a5", "a1a5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const Position pos = from_fen(c.fen);
        MoveVector searchmoves;
        if (*c.searchmove) searchmoves.push_back(find_move(pos, c.searchmove));
        const Move got = verification_alternative(pos, legal_moves(pos), find_move(pos, "c4f7"), searchmoves);
        EXPECT_EQ(got.is_none() ? std::string() : move_to_uci(got), c.expected);
    }
}

TEST(CheckingSacrificeVerification, SubSearchShares) {
    struct Case {
        const char* label;
        std::int64_t movetime, elapsed;
        std::uint64_t nodes, used;
        std::int64_t expected_time;
        std::uint64_t expected_nodes;
    };
    const Case cases[] = {
        {"900 of 1000 ms left: 300 ms; 6000 nodes left: 2000", 1000, 100, 10000, 4000, 300, 2000},
        {"1 ms left: 1 ms; 5 nodes left: 1", 1000, 999, 10000, 9995, 1, 1},
        {"time exceeded: 1 ms; nodes exceeded: 1", 1000, 1500, 10000, 12000, 1, 1},
        {"6 nodes left: 2", 1000, 0, 10000, 9994, 333, 2},
        {"no limits: no shares", 0, 500, 0, 4000, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        SearchLimits limits;
        limits.movetime_ms = c.movetime;
        limits.nodes = c.nodes;
        limits.searchmoves = {Move{12, 28}};
        limits.full_window_moves = {Move{12, 20}};
        limits.multipv = 1;
        limits.infinite = true;
        limits.clock_ms = 5000;
        const SearchLimits sub = verification_limits(limits, 7, c.used, c.elapsed);
        EXPECT_EQ(sub.movetime_ms, c.expected_time);
        EXPECT_EQ(sub.nodes, c.expected_nodes);
        EXPECT_EQ(sub.depth, 6);
        EXPECT_TRUE(sub.searchmoves.empty());
        EXPECT_EQ(sub.full_window_moves, limits.full_window_moves);
        EXPECT_EQ(sub.multipv, 1);
        EXPECT_FALSE(sub.infinite);
        EXPECT_EQ(sub.clock_ms, 5000);
    }
}

// The move's clock reading stays with the move's own search: a sub-search
// gets its share as a time of its own, counted from its start.
TEST(CheckingSacrificeVerification, SubSearchTimesItsOwnShare) {
    SearchLimits limits;
    limits.movetime_ms = 1000;
    limits.clock_start_ns = 123'456'789;
    const SearchLimits sub = verification_limits(limits, 7, 0, 100);
    EXPECT_EQ(sub.movetime_ms, 300);
    EXPECT_EQ(sub.clock_start_ns, 0);
}

TEST(CheckingSacrificeVerification, VerifiedScore) {
    auto s = make_searcher();
    s->root.clear();
    const Move a{0, 32};
    s->root.knowledge_bonus[a.from][a.to] = 20;
    EXPECT_EQ(verification_score(*s, a, -30), 50);
    // The opponent mated after the capture: the mate alone counts.
    EXPECT_EQ(verification_score(*s, a, -29996), 29996);
    EXPECT_EQ(verification_score(*s, a, 29990), -29990);
}

// The position of the sacrifice Bxf7+ with a free knight on a5 for the rook.
constexpr char SacrificeWithFreeKnight[] = "6k1/5p2/8/n7/2B5/8/8/R3K3 w - - 0 1";

struct Iteration {
    int v;
    MoveVector pv;
};

Iteration sacrifice_line(const Position& pos) { return {-500, {find_move(pos, "c4f7"), Move{sq("g8"), sq("f7")}}}; }

TEST(CheckingSacrificeVerification, BetterCaptureReplacesTheLine) {
    const Position pos = from_fen(SacrificeWithFreeKnight);
    auto s = make_searcher();
    s->root.clear();
    s->limits.depth = 3;
    s->root_moves = {RootMove{find_move(pos, "c4f7"), -500, 1, {}}, RootMove{find_move(pos, "a1a5"), -600, 2, {}}};
    Iteration it = sacrifice_line(pos);
    verify_checking_sacrifice(*s, pos, legal_moves(pos), 3, it.v, it.pv);

    const Move a = find_move(pos, "a1a5");
    EXPECT_EQ(s->verifications, 1u);
    EXPECT_GT(s->nodes, 0u);
    EXPECT_GT(it.v, 0);  // a knight up
    ASSERT_FALSE(it.pv.empty());
    EXPECT_EQ(it.pv.front(), a);
    ASSERT_EQ(s->root_moves.size(), 1u);
    EXPECT_EQ(s->root_moves[0].move, a);
    EXPECT_EQ(s->root_moves[0].score, it.v);
    EXPECT_EQ(s->root_moves[0].order, 1);
    EXPECT_EQ(s->root_moves[0].pv, it.pv);
    EXPECT_EQ(s->root.order_bonus[a.from][a.to], VerifiedCaptureOrderBonus);
}

TEST(CheckingSacrificeVerification, NothingChangesWithoutABetterScoreOrAfterAStop) {
    const Position pos = from_fen(SacrificeWithFreeKnight);
    const MoveVector legal = legal_moves(pos);
    const Move a = find_move(pos, "a1a5");
    {
        SCOPED_TRACE("the sacrifice scores better");
        auto s = make_searcher();
        s->root.clear();
        s->root.order_bonus[a.from][a.to] = 700'000;
        s->root_moves = {RootMove{find_move(pos, "c4f7"), 5000, 1, {}}};
        Iteration it = sacrifice_line(pos);
        it.v = 5000;
        const MoveVector before = it.pv;
        verify_checking_sacrifice(*s, pos, legal, 4, it.v, it.pv);
        EXPECT_EQ(s->verifications, 1u);
        EXPECT_EQ(it.v, 5000);
        EXPECT_EQ(it.pv, before);
        EXPECT_EQ(s->root_moves.size(), 1u);
        EXPECT_EQ(s->root.order_bonus[a.from][a.to], 700'000);  // never lowered
    }
    {
        SCOPED_TRACE("an outside stop drops the sub-search");
        auto s = make_searcher();
        s->root.clear();
        const std::atomic<bool> stop{true};
        s->external_stop = &stop;
        Iteration it = sacrifice_line(pos);
        verify_checking_sacrifice(*s, pos, legal, 4, it.v, it.pv);
        EXPECT_EQ(it.v, -500);
        EXPECT_EQ(it.pv.front(), find_move(pos, "c4f7"));
        EXPECT_FALSE(s->stopped);  // the caller's own latch is not shared
    }
    {
        SCOPED_TRACE("a searcher at the nesting bound does not verify");
        auto s = make_searcher();
        s->root.clear();
        s->verification_level = MaxVerificationNesting;
        Iteration it = sacrifice_line(pos);
        verify_checking_sacrifice(*s, pos, legal, 4, it.v, it.pv);
        EXPECT_EQ(s->verifications, 0u);
        EXPECT_EQ(s->nodes, 0u);
        EXPECT_EQ(it.v, -500);
    }
}

// A stop given before the verification starts builds no sub-search: no
// verification is counted, no node searched, and the line stands; without a
// stop the same verification runs.
TEST(CheckingSacrificeVerification, AStopGivenBeforeBuildsNoSubSearch) {
    const Position pos = from_fen(SacrificeWithFreeKnight);
    const MoveVector legal = legal_moves(pos);
    for (bool stopped : {true, false}) {
        SCOPED_TRACE(stopped);
        auto s = make_searcher();
        s->root.clear();
        s->limits.depth = 3;
        const std::atomic<bool> stop{stopped};
        s->external_stop = &stop;
        Iteration it = sacrifice_line(pos);
        verify_checking_sacrifice(*s, pos, legal, 3, it.v, it.pv);
        EXPECT_EQ(s->verifications, stopped ? 0u : 1u);
        EXPECT_EQ(s->nodes == 0, stopped);
        EXPECT_EQ(it.v == -500, stopped);
        EXPECT_EQ(it.pv.front() == find_move(pos, "c4f7"), stopped);
    }
}

// Both sides have a checking bishop sacrifice that uncovers an attack on the
// enemy queen (Bxh7+ with the rook behind on d1, ...Bxh2+ with the rook
// behind on e8) and a knight to win with a pawn: after bxa5 Black's best
// line starts with its own sacrifice, so its sub-search verifies in turn.
constexpr char MirroredSacrifices[] = "3qr1k1/6pp/8/np2b3/NP6/3B4/5PPP/3RQ1K1 w - - 0 1";

// Runs `work` on a thread with the search thread's 16 MiB stack.
void run_on_search_stack(const std::function<void()>& work) {
    front::TaskThread thread;
    ASSERT_TRUE(front::start_search_thread(thread, work));
    thread.join();
}

TEST(CheckingSacrificeVerification, NestedVerificationsStopAtTheBound) {
    const Position pos = from_fen(MirroredSacrifices);
    const MoveVector legal = legal_moves(pos);
    std::uint64_t from_top = 0, from_first_level = 0;
    run_on_search_stack([&] {
        for (int level : {0, 1}) {
            auto s = make_searcher();
            s->root.clear();
            s->verification_level = level;
            int v = -500;
            MoveVector pv = {find_move(pos, "d3h7"), Move{sq("g8"), sq("h7")}};
            verify_checking_sacrifice(*s, pos, legal, 5, v, pv);
            (level == 0 ? from_top : from_first_level) = s->verifications;
        }
    });
    // From the top the sub-search verifies Black's sacrifice too (a third
    // searcher on the stack); one level down it is at the bound and only
    // iterates.
    EXPECT_GE(from_top, 2u);
    EXPECT_EQ(from_first_level, 1u);
}

TEST(CheckingSacrificeVerification, RunsInsideARealSearch) {
    // Black to move after bxa5: its line starts with ...Bxh2+ from depth 3.
    const Position pos = from_fen("3qr1k1/6pp/8/Pp2b3/N7/3B4/5PPP/3RQ1K1 b - - 0 1");
    auto s = make_searcher();
    SearchLimits limits;
    limits.depth = 4;
    SearchResult result;
    run_on_search_stack([&] { result = s->search(pos, limits, nullptr, {}); });
    EXPECT_GE(s->verifications, 1u);
    EXPECT_GT(s->verification_nodes, 0u);
    EXPECT_FALSE(result.interrupted);
    EXPECT_EQ(result.info.nodes, s->nodes);
}

}  // namespace
}  // namespace tavofish
