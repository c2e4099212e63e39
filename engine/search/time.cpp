#include "engine/search/time.h"

#include <algorithm>
#include <chrono>

#include "engine/search/searcher.h"

namespace tavofish {

namespace {

// Above this clock a move gets a share of what is left; below it a small
// fixed slice (the clock is short and every move must still be made).
constexpr std::int64_t LongClockMs = 20'000;
constexpr std::int64_t ComfortableShortClockMs = 12'000;
constexpr std::int64_t ComfortableShortBudgetMs = 150;
constexpr std::int64_t ShortClockDivisor = 80;
constexpr std::int64_t MinimumShortBudgetMs = 25;
constexpr std::int64_t SmallIncrementLimitMs = 103;  // up to this, the increment caps at 25 ms

// Moves the remaining time is spread over when "movestogo" is not given:
// more once the game is long (from ply 80), when fewer pieces tend to be
// left and moves come faster.
constexpr int DefaultMovesToGo = 32;
constexpr int LateGameMovesToGo = 60;
constexpr int LateGamePly = 80;

}  // namespace

std::int64_t steady_clock_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::int64_t elapsed_ms_since(std::int64_t start_ns) {
    return (steady_clock_ns() - start_ns) / 1'000'000;
}

// ---------------------------------------------------------------------------
// The stop test
// ---------------------------------------------------------------------------

namespace {

// The tree polls the stop test at every eighth node: reading the clock is
// the costly part.
constexpr std::uint64_t PollInterval = 8;

}  // namespace

bool Searcher::should_stop() {
    if (stopped) return true;
    if (external_stop && external_stop->load(std::memory_order_relaxed)) return stopped = true;
    // The node limit holds for infinite searches too.
    if (limits.nodes != 0 && nodes >= limits.nodes) return stopped = true;
    if (limits.infinite || limits.movetime_ms < 1) return false;
    if (elapsed_ms_since(start_time) >= limits.movetime_ms) return stopped = true;
    return false;
}

bool Searcher::count_node_and_poll() {
    ++nodes;
    return nodes % PollInterval == 0 && should_stop();
}

// ---------------------------------------------------------------------------
// The time budget
// ---------------------------------------------------------------------------

std::int64_t time_budget_ms(std::int64_t remaining_ms, std::int64_t increment_ms, int moves_to_go,
                            bool moves_to_go_given, int game_ply) {
    if (remaining_ms <= 0) return 0;

    std::int64_t budget;
    if (remaining_ms > LongClockMs) {
        // Keep a tenth of the clock back, then spread the rest.
        const std::int64_t usable = remaining_ms - remaining_ms / 10;
        int divisor;
        if (moves_to_go_given)
            divisor = std::clamp(moves_to_go, 1, 200);
        else
            divisor = game_ply >= LateGamePly ? LateGameMovesToGo : DefaultMovesToGo;
        const std::int64_t share = std::max<std::int64_t>(usable / divisor + (3 * increment_ms) / 5, 1);
        budget = std::min(usable, share);
    } else {
        std::int64_t base = remaining_ms >= ComfortableShortClockMs
                                ? ComfortableShortBudgetMs
                                : std::max(remaining_ms / ShortClockDivisor, MinimumShortBudgetMs);
        if (increment_ms > 0) {
            const std::int64_t cap =
                increment_ms > SmallIncrementLimitMs ? increment_ms / 4 : MinimumShortBudgetMs;
            base = std::min(base, cap);
        }
        budget = base;
    }

    // Never plan to spend time the clock does not hold: the minimum slice of
    // 25 ms would otherwise lose on time with a few milliseconds left.
    const std::int64_t reserve = std::min(ClockReserveMs, remaining_ms / 2);
    return std::clamp<std::int64_t>(budget, 1, remaining_ms - reserve);
}

}  // namespace tavofish
