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

// The time a search may run: its budget, except before its first completed
// iteration. A budget drawn from a clock with a small increment can be far
// less than the first iteration of a sharp position costs, and a search
// stopped then can only answer with an unsearched move. So while no
// iteration has completed and the clock holds at least ten budgets, the
// search goes on, up to a tenth of the clock. A fixed move time comes
// without a clock and is kept as it is.
std::int64_t time_allowance_ms(const Searcher& s) {
    const std::int64_t tenth_of_clock = s.limits.clock_ms / 10;
    if (!s.iteration_completed && tenth_of_clock >= s.limits.movetime_ms) return tenth_of_clock;
    return s.limits.movetime_ms;
}

}  // namespace

bool Searcher::should_stop() {
    if (stopped) return true;
    if (external_stop && external_stop->load(std::memory_order_relaxed)) return stopped = true;
    // The node limit holds for infinite searches too.
    if (limits.nodes != 0 && nodes >= limits.nodes) return stopped = true;
    if (limits.infinite || limits.movetime_ms < 1) return false;
    if (elapsed_ms_since(start_time) >= time_allowance_ms(*this)) return stopped = true;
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
        // Three fifths of the increment, (3 x increment) / 5 truncated, taken
        // apart so that no increment a "go" line can carry overflows; once it
        // reaches the rest of the usable time the budget is the usable time,
        // as a clock is clamped below.
        const std::int64_t spread = usable / divisor;
        const std::int64_t from_increment = 3 * (increment_ms / 5) + (3 * (increment_ms % 5)) / 5;
        budget = from_increment >= usable - spread ? usable
                                                   : std::max<std::int64_t>(spread + from_increment, 1);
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

std::int64_t search_allowance_ms(const SearchLimits& limits) {
    if (limits.clock_ms <= 0 || limits.movetime_ms < 1) return limits.movetime_ms;
    return std::max<std::int64_t>(limits.movetime_ms - limits.movetime_ms / ChoiceShareDivisor, 1);
}

std::int64_t final_choice_deadline_ns(std::int64_t start_ns, const SearchLimits& limits) {
    constexpr std::int64_t LongestLimitMs = 1'000'000'000;
    if (limits.infinite || limits.movetime_ms < 1) return 0;
    // The rules may run a little past the budget the search kept to, and no
    // further: a fixed move time by its own margin, a clocked move by the
    // time its rules take after a search that spent its whole allowance.
    const std::int64_t margin_ms = limits.clock_ms <= 0 ? FixedMoveTimeChoiceMarginMs : ClockedChoiceMarginMs;
    return start_ns + (std::min(limits.movetime_ms, LongestLimitMs) + margin_ms) * 1'000'000;
}

}  // namespace tavofish
