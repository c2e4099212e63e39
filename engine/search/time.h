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

struct SearchLimits;

// The time a clocked move's search may take: its budget less the share
// kept for the final move choice that follows it (ChoiceShareDivisor),
// at least 1 ms. A fixed move time, a depth or an infinite search keeps its
// movetime_ms as it is.
std::int64_t search_allowance_ms(const SearchLimits& limits);

// A clocked move's search leaves this fraction (1/N) of the budget to the
// final move choice: the exact values its rules may need are searched in it.
constexpr std::int64_t ChoiceShareDivisor = 20;

// The steady clock reading at which the final move choice of a search with
// these limits, whose move's time started at start_ns (its "go", or the
// "ponderhit" that turned a pondering into the move), stops its rules: the
// move's budget and ClockedChoiceMarginMs for a move on the clock, its time
// budget and FixedMoveTimeChoiceMarginMs for a fixed move time (the budget
// capped at a million seconds, so that no value overflows the reading); 0,
// no deadline, for a depth, a node count or an infinite search. The whole
// move, search and choice, keeps within its budget and that margin.
std::int64_t final_choice_deadline_ns(std::int64_t start_ns, const SearchLimits& limits);

// The most a move may run past its budget, from its "go" (or "ponderhit")
// to its "bestmove": the last step that crosses a deadline, never time to
// plan with.
constexpr std::int64_t move_overrun_margin_ms(std::int64_t budget_ms) { return 25 + budget_ms / 50; }

// How far past its budget the final choice of a clocked move may run its
// rules: the rules' own work after a search that took its whole allowance.
constexpr std::int64_t ClockedChoiceMarginMs = 10;

// How far past its budget the final choice of a fixed move time may run its
// rules: the answer still comes within the budget and 50 ms.
constexpr std::int64_t FixedMoveTimeChoiceMarginMs = 30;

// The part of the clock a move never spends: the answer has to reach the
// other side before the flag falls.
constexpr std::int64_t ClockReserveMs = 50;

}  // namespace tavofish
