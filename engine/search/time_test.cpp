#include "engine/search/time.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <limits>
#include <memory>
#include <string>

#include "engine/search/searcher.h"

namespace tavofish {
namespace {

TEST(TimeBudget, WorkedBudgets) {
    struct Case {
        const char* label;
        std::int64_t remaining, increment;
        int moves_to_go;
        bool moves_to_go_given;
        int game_ply;
        std::int64_t expected;
    };
    const Case cases[] = {
        // Long clocks: 90 per cent of the clock spread over the moves to go.
        {"60 s, early game: 54000 / 32", 60'000, 0, 30, false, 10, 1'687},
        {"60 s, from ply 80: 54000 / 60", 60'000, 0, 30, false, 80, 900},
        {"60 s, ply 79 is still early", 60'000, 0, 30, false, 79, 1'687},
        {"60 s with 2 s increment: + 3/5 of it", 60'000, 2'000, 30, false, 10, 2'887},
        {"movestogo 0 divides by 1", 60'000, 0, 0, true, 10, 54'000},
        {"movestogo 10", 60'000, 0, 10, true, 10, 5'400},
        {"movestogo above 200 divides by 200", 60'000, 0, 500, true, 10, 270},
        {"just above 20 s", 20'001, 0, 30, false, 10, 562},
        {"a huge increment is capped by the usable time", 25'000, 100'000, 30, false, 10, 22'500},
        // Short clocks: a small fixed slice.
        {"20 s without increment", 20'000, 0, 30, false, 10, 150},
        {"12 s still gets 150", 12'000, 0, 30, false, 10, 150},
        {"just under 12 s: clock / 80", 11'999, 0, 30, false, 10, 149},
        {"4 s: 4000 / 80", 4'000, 0, 30, false, 10, 50},
        {"1 s: at least 25", 1'000, 0, 30, false, 10, 25},
        {"4 s with a small increment: capped at 25", 4'000, 100, 30, false, 10, 25},
        {"4 s with 160 ms increment: a quarter of it", 4'000, 160, 30, false, 10, 40},
        {"an increment of 103 still caps at 25", 4'000, 103, 30, false, 10, 25},
        {"an increment of 104 caps at 26", 4'000, 104, 30, false, 10, 26},
        // No clock.
        {"nothing left", 0, 0, 30, false, 10, 0},
        {"a negative clock", -5, 1'000, 30, false, 10, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(time_budget_ms(c.remaining, c.increment, c.moves_to_go, c.moves_to_go_given,
                                 c.game_ply),
                  c.expected);
    }
}

// The budget never spends what the clock does not hold: it keeps a reserve
// of 50 ms, or half the clock when that is less, and is at least 1 ms.
TEST(TimeBudget, NeverMoreThanTheClockHolds) {
    struct Case {
        const char* label;
        std::int64_t remaining;
        std::int64_t expected;
    };
    const Case cases[] = {
        {"10 ms left: half of it", 10, 5},
        {"40 ms left: half of it", 40, 20},
        {"60 ms left: the usual 25 fits", 60, 25},
        {"75 ms left: 25 fits beside the reserve", 75, 25},
        {"2 ms left", 2, 1},
        {"1 ms left: still a positive budget", 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(time_budget_ms(c.remaining, 0, 30, false, 10), c.expected);
        EXPECT_EQ(time_budget_ms(c.remaining, 1'000, 30, false, 10), c.expected);
    }
    for (std::int64_t remaining = 1; remaining <= 30'000; remaining += 7) {
        const std::int64_t budget = time_budget_ms(remaining, 5'000, 1, true, 0);
        ASSERT_GE(budget, 1) << remaining;
        ASSERT_LT(budget, remaining > 1 ? remaining : 2) << remaining;
    }
}

// A clocked move's search leaves a twentieth of the budget to the final
// choice; a fixed move time, a depth or an infinite search keeps its time.
TEST(SearchAllowance, ClockedSearchLeavesTheChoiceItsShare) {
    struct Case {
        const char* label;
        std::int64_t clock, movetime, expected;
    };
    const Case cases[] = {
        {"2,047 ms of a 60 s clock", 60'000, 2'047, 2'047 - 102},
        {"a 50 ms slice", 20'000, 50, 48},
        {"a 1 ms budget stays 1 ms", 100, 1, 1},
        {"a fixed move time", 0, 990, 990},
        {"no time limit", 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        SearchLimits limits;
        limits.clock_ms = c.clock;
        limits.movetime_ms = c.movetime;
        EXPECT_EQ(search_allowance_ms(limits), c.expected);
        // The choice's deadline never lies before the search's allowance ends.
        if (c.movetime >= 1) {
            EXPECT_GE(final_choice_deadline_ns(0, limits), search_allowance_ms(limits) * 1'000'000);
        }
    }
}

// Any clock and increment a "go" line can carry (values saturate at the
// 64-bit limits when read) gives the budget of the formula computed without
// overflow: checked against the same formula in 128-bit arithmetic.
TEST(TimeBudget, ExtremeClocksAndIncrementsFollowTheFormula) {
    constexpr std::int64_t Max = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t Min = std::numeric_limits<std::int64_t>::min();
    auto wide = [](std::int64_t remaining, std::int64_t increment, int divisor) -> std::int64_t {
        const __int128 usable = remaining - remaining / 10;
        __int128 share = usable / divisor + (3 * __int128(increment)) / 5;
        if (share < 1) share = 1;
        const __int128 budget = share < usable ? share : usable;
        const __int128 reserve = std::min<std::int64_t>(ClockReserveMs, remaining / 2);
        return std::int64_t(std::clamp<__int128>(budget, 1, remaining - reserve));
    };
    const std::int64_t clocks[] = {20'001, 50'000, 3'600'000, Max / 3, Max - 1, Max};
    const std::int64_t increments[] = {0,       1,           4,           7,       -7,       2'000,
                                       Max / 3, Max / 3 + 1, Max - 4,     Max,     Min + 1, Min,
                                       -50'000, Min / 3,     Max / 5 * 3, -Max / 2};
    for (std::int64_t clock : clocks)
        for (std::int64_t increment : increments)
            for (int moves_to_go : {1, 30, 200}) {
                SCOPED_TRACE(std::to_string(clock) + " + " + std::to_string(increment) + " / " +
                             std::to_string(moves_to_go));
                EXPECT_EQ(time_budget_ms(clock, increment, moves_to_go, true, 10), wide(clock, increment, moves_to_go));
            }
    // The increment that overflowed once: all the usable time of 50 s.
    EXPECT_EQ(time_budget_ms(50'000, Max, 30, false, 10), 45'000);
    EXPECT_EQ(time_budget_ms(50'000, Min, 30, false, 10), 1);
    // Short clocks read the increment only through a quarter of it.
    EXPECT_EQ(time_budget_ms(10'000, Max, 30, false, 10), 125);
    EXPECT_EQ(time_budget_ms(10'000, Min, 30, false, 10), 125);
}

TEST(TimeBudget, SteadyClockMovesForward) {
    const std::int64_t a = steady_clock_ns();
    const std::int64_t b = steady_clock_ns();
    EXPECT_LE(a, b);
    EXPECT_GE(elapsed_ms_since(a), 0);
}

}  // namespace
}  // namespace tavofish

// ---------------------------------------------------------------------------
// The stop test
// ---------------------------------------------------------------------------

namespace tavofish {
namespace {

TEST(StopTest, NodeLimit) {
    auto s = std::make_unique<Searcher>();
    s->limits.nodes = 100;
    s->nodes = 99;
    EXPECT_FALSE(s->should_stop());
    s->nodes = 100;
    EXPECT_TRUE(s->should_stop());
    EXPECT_TRUE(s->stopped);

    // The tree polls every eighth node: the first poll at or after node 100
    // is on entering node 104.
    s = std::make_unique<Searcher>();
    s->limits.nodes = 100;
    while (!s->count_node_and_poll()) ASSERT_LT(s->nodes, 1'000u);
    EXPECT_EQ(s->nodes, 104u);
    EXPECT_TRUE(s->stopped);
}

TEST(StopTest, InfiniteSearches) {
    // Long past its allowance, but infinite: only the node limit stops it.
    auto s = std::make_unique<Searcher>();
    s->limits.infinite = true;
    s->limits.movetime_ms = 1;
    s->start_time = steady_clock_ns() - 10'000'000'000;
    EXPECT_FALSE(s->should_stop());
    s->limits.nodes = 50;
    s->nodes = 50;
    EXPECT_TRUE(s->should_stop());
}

TEST(StopTest, TimeLimit) {
    auto s = std::make_unique<Searcher>();
    s->start_time = steady_clock_ns() - 10'000'000'000;  // ten seconds ago
    s->limits.movetime_ms = 0;
    EXPECT_FALSE(s->should_stop()) << "no time limit below 1 ms";
    s->limits.movetime_ms = 60'000;
    EXPECT_FALSE(s->should_stop());
    s->limits.movetime_ms = 9'000;
    EXPECT_TRUE(s->should_stop());
}

// Before its first iteration completes a search that has a clock holding at
// least ten budgets may run up to a tenth of the clock; a fixed move time, a
// shorter clock, the node limit and the stop flag keep their meaning.
TEST(StopTest, FirstIterationMayUseATenthOfAClockWithTimeToSpare) {
    struct Case {
        const char* label;
        std::int64_t clock, budget, elapsed;
        bool completed;
        bool stops;
    };
    const Case cases[] = {
        {"10 s clock, 25 ms budget, 600 ms spent", 10'000, 25, 600, false, false},
        {"... and after the first iteration", 10'000, 25, 600, true, true},
        {"a tenth of the clock spent", 10'000, 25, 1'000, false, true},
        {"within the budget", 10'000, 25, 10, false, false},
        {"sixteen budgets: a tenth", 400, 25, 28, false, false},
        {"fewer than ten budgets: the budget", 249, 25, 25, false, true},
        {"fixed move time: no clock", 0, 25, 600, false, true},
        {"long clock, large budget", 100'000, 2'000, 5'000, false, false},
        {"long clock, large budget, a tenth spent", 100'000, 2'000, 10'000, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto s = std::make_unique<Searcher>();
        s->limits.clock_ms = c.clock;
        s->limits.movetime_ms = c.budget;
        s->iteration_completed = c.completed;
        s->start_time = steady_clock_ns() - c.elapsed * 1'000'000;
        EXPECT_EQ(s->should_stop(), c.stops);
    }

    auto s = std::make_unique<Searcher>();
    s->limits.clock_ms = 10'000;
    s->limits.movetime_ms = 25;
    s->start_time = steady_clock_ns() - 600'000'000;
    s->limits.nodes = 1'000;
    s->nodes = 1'000;
    EXPECT_TRUE(s->should_stop()) << "node limit";
    s = std::make_unique<Searcher>();
    s->limits.clock_ms = 10'000;
    s->limits.movetime_ms = 25;
    s->start_time = steady_clock_ns() - 600'000'000;
    std::atomic<bool> flag{true};
    s->external_stop = &flag;
    EXPECT_TRUE(s->should_stop()) << "stop flag";
}

// A search given the reading its move's clock started at, the arrival of its
// "go", counts its allowance from there: five seconds already gone leave a
// one-second move no iteration past the first, and its result reports the
// time since that reading.
TEST(StopTest, ClockCountsFromTheGivenStart) {
    auto s = std::make_unique<Searcher>();
    SearchLimits limits;
    limits.movetime_ms = 1'000;
    limits.clock_start_ns = steady_clock_ns() - 5'000'000'000;
    const SearchResult result = s->search(Position(), limits, nullptr, nullptr);
    EXPECT_FALSE(result.best_move.is_none());
    EXPECT_LE(result.info.depth, 1);
    EXPECT_GE(result.info.time_ms, 5'000);
}

TEST(StopTest, StopFlagLatches) {
    auto s = std::make_unique<Searcher>();
    std::atomic<bool> flag{false};
    s->external_stop = &flag;
    EXPECT_FALSE(s->should_stop());
    flag = true;
    EXPECT_TRUE(s->should_stop());
    flag = false;
    EXPECT_TRUE(s->should_stop()) << "the latch holds until the next search clears it";
}

}  // namespace
}  // namespace tavofish
