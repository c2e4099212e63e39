#pragma once

// Time for a move: the budget a "go" command's clock values give, and the
// steady clock the stop test measures it with. The stop test itself is
// Searcher::should_stop (searcher.h), whose body lives in time.cpp.

#include <cstdint>

namespace tavofish {

// Monotonic clock reading in nanoseconds from a fixed origin.
std::int64_t steady_clock_ns();

// Milliseconds elapsed since a steady_clock_ns() reading, truncated.
std::int64_t elapsed_ms_since(std::int64_t start_ns);

// The time for one move from the clock of the side to move.
//   remaining_ms, increment_ms  the side to move's clock and increment
//   moves_to_go                 "movestogo", 30 when absent or unreadable
//   moves_to_go_given           whether the command carried "movestogo"
//   game_ply                    plies played: 2 x fullmove - 2, +1 for Black
// 0 when the clock is at or below 0; otherwise at least 1, and never more
// than the clock holds less a reserve (ClockReserveMs, or half the clock
// when that is smaller) for the engine's own overhead.
std::int64_t time_budget_ms(std::int64_t remaining_ms, std::int64_t increment_ms, int moves_to_go,
                            bool moves_to_go_given, int game_ply);

// The part of the clock a move never spends: the answer has to reach the
// other side before the flag falls.
constexpr std::int64_t ClockReserveMs = 50;

}  // namespace tavofish
