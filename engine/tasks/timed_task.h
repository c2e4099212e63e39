#pragma once

// The timed verification task: a short first search on a private searcher
// ranks the root moves, the candidate screen names at most five of them, and
// each candidate is searched in depth on a helper thread of its own for the
// rest of the budget; the best of them goes to the final move choice.

#include <chrono>
#include <cstdint>
#include <vector>

#include "engine/board/position.h"
#include "engine/search/searcher.h"
#include "engine/tasks/helper_slots.h"
#include "engine/tasks/ponder_signal.h"
#include "engine/tasks/task_io.h"

namespace tavofish::front {

// The first search's limits: depth at most 4, every root move, and a short
// allowance (350 ms under a budget of 875, else two fifths of it, at most 2 s).
SearchLimits timed_first_search_limits(const SearchLimits& limits);

// When the first search completed no iteration (or kept no root moves), its
// root moves become every legal move ranked by a quick score: captures by
// exchange value + 200000, promotions + 400000, checks + 300000, captures of
// a pawn on its seventh rank that lose nothing + 1000000, minus the
// evaluation after the move. Then the root moves are sorted best first.
void repair_first_result(Searcher& searcher, const Position& pos, const MoveVector& legal, SearchResult& first);

struct TimedTask {
    using Clock = std::chrono::steady_clock;

    TaskIo io;
    Position position;
    SearchLimits limits;
    MoveVector legal_moves;
    ThreadLauncher launcher = start_search_thread;
    // Steady clock reading (steady_clock_ns) of the "go"; 0: the task's start.
    std::int64_t go_ns = 0;

    void operator()();

    // The task started by "go ponder": the first search and the screen as
    // for the move, then every candidate searched on its helper thread
    // with the move's limits but no time limit. On "ponderhit" the searches go on, and end when
    // the move's budget, counted from the hit, has run out; the move is then
    // chosen as by operator(). When the pondering ends without a hit, they
    // end at once and the move comes from them without rules that take
    // time. No "bestmove" before the pondering ends.
    void ponder(const PonderSignal& signal);

    // The first search and the candidate screen, the first search stopped
    // by `stop`. False when `stop` was set when it returned (`first` holds
    // its result, and the candidates are not screened).
    bool rank_candidates(Clock::time_point start, const std::atomic<bool>* stop, SearchResult& first,
                         MoveVector& candidates);
    // When the move's clock started: the "go" (`go_ns`), else now.
    Clock::time_point go_time() const;
    // The "candidats globaux" line when explaining.
    void send_candidates_line(const SearchResult& first, const MoveVector& candidates) const;

    // After the screen: the result handed to the final move choice (its info
    // is the line printed). With under 100 ms left, or one candidate, the
    // first result itself; otherwise the merge of the candidate searches.
    SearchResult verify(const SearchResult& first, const MoveVector& candidates, std::int64_t remaining_ms,
                        Clock::time_point start);

    // One slot per re-searched candidate: min(candidates, Threads, 5) slots,
    // each with an equal share of the hash and the time left.
    std::vector<HelperSlot> make_slots(const MoveVector& candidates, std::int64_t remaining_ms) const;

    // The merged result of the candidate searches (with the "profondeurs
    // candidats" line when explaining).
    SearchResult merge(const SearchResult& first, const MoveVector& candidates, std::vector<HelperSlot>& slots,
                       std::int64_t elapsed_ms);
};

}  // namespace tavofish::front
