#pragma once

// Helper searches of the timed and partitioned tasks: one slot per search
// (its own searcher, limits, result and progress records), the tables and
// searchers they borrow, and the run that starts them on the task threads
// and joins them.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/board/position.h"
#include "engine/search/searcher.h"
#include "engine/tasks/task_threads.h"

namespace tavofish::front {

// One helper search. The searcher lives on the heap (it is large); the
// helper writes only its own result and progress records, one per completed
// iteration in increasing depth.
struct HelperSlot {
    std::unique_ptr<Searcher> searcher;
    SearchLimits limits;
    SearchResult result;
    std::vector<SearchInfo> progress;
    // Steady clock reading (steady_clock_ns) at which the helper's time is
    // up, 0 for none: a helper whose thread starts late counts the delay
    // against its move time.
    std::int64_t deadline_ns = 0;
};

// The transposition tables of the tasks' private searchers, and the
// searchers themselves, kept between moves so that no move pays for
// allocating them. The tables are parts of a few kept areas of memory, lent
// to a searcher for one run and given back: the two tasks never run at once,
// so the same areas serve the tables of either. Used parts are emptied, and
// used searchers made new again, after the move (or, when that was cut
// short, when they are next lent).
// Used by the search thread only (or by one thread it starts and joins while
// it leaves them alone), or by the command thread while no search thread
// runs. Every lent table is given back before the areas are released.
class HelperTables {
public:
    // Keeps at least one area able to hold each count of entries (an area
    // serves one count), allocating the missing ones, and at least
    // `searchers` searchers; empties every kept area and renews every kept
    // searcher.
    void prepare(const std::vector<std::size_t>& area_entries, std::size_t searchers = 0);
    // A table of exactly `entries` empty entries, lent from a kept area
    // where no lent table lies: where the fewest entries need emptying, then
    // in the smallest area; else from a new area of its size. A table lies at
    // a multiple of its size from the area's start, so that a table of
    // whole huge pages starts on one.
    TTable take(std::size_t entries);
    // Takes back a table a search has used (a table with memory of its own
    // becomes a kept area).
    void give_back(TTable table);
    // A searcher in the state of a new one, with an empty table and its
    // evaluation cache sized: a kept one when there is one (renewed first
    // when it is still used), else a new one.
    std::unique_ptr<Searcher> take_searcher();
    // Takes back a searcher a search has used, without its table (give the
    // table back on its own).
    void give_back_searcher(std::unique_ptr<Searcher> searcher);
    // Empties the used parts of the areas, a slice at a time, then renews
    // the used searchers, one at a time, until `stop` (may be null) is set.
    // Lent tables are left alone.
    void empty_used(const std::atomic<bool>* stop);
    // Some kept table or searcher is still used (empty_used has work).
    bool has_used() const;
    // Frees every kept area and searcher.
    void release() {
        areas_.clear();
        searchers_.clear();
    }
    // The kept areas, and the entries they hold together.
    std::size_t kept_count() const { return areas_.size(); }
    std::size_t kept_entries() const;
    std::size_t kept_searcher_count() const { return searchers_.size(); }

private:
    struct KeptSearcher {
        std::unique_ptr<Searcher> searcher;
        bool used = false;
    };
    std::vector<KeptSearcher> searchers_;
    // Entries [from, to) of an area.
    struct Span {
        std::size_t from = 0;
        std::size_t to = 0;
    };
    struct Area {
        TTable memory;
        std::vector<Span> lent;  // parts lent out as tables
        std::vector<Span> used;  // parts that may hold data, none of them lent
    };
    std::vector<Area> areas_;

    // Empties the used entries of `area` within [from, to).
    static void empty_span(Area& area, std::size_t from, std::size_t to);
};

// The areas the timed and partitioned tasks' tables are lent from with the
// given options: one for a timed move's first search, and one that holds
// every helper table of a move at once, as large as the largest set of
// helper tables either task takes (the partitioned task's groups take no
// more than a timed move's helpers). So the kept memory is one move's peak:
// the first search's table is given back used before the helpers start, and
// having an area of its own spares the helpers emptying it on the move's
// time.
std::vector<std::size_t> task_table_entry_counts(int hash_mb, int threads);

// The private searchers the timed and partitioned tasks use at once with the
// given thread count (none for one thread).
std::size_t task_searcher_count(int threads);

// Puts a used searcher back in the state of a new one, its table left empty,
// keeping the memory of its evaluation cache (emptied) and of its lines.
void renew_searcher(Searcher& searcher);

// A slot with a fresh searcher whose table holds `hash_mb` megabytes, both
// taken from `tables` when given.
HelperSlot make_helper_slot(int hash_mb, int style, const SearchLimits& limits, HelperTables* tables = nullptr);

// Gives the slots' tables and searchers back to `tables`.
void give_back_slot_tables(std::vector<HelperSlot>& slots, HelperTables& tables);

// Runs every slot's search: slots 1.. on helper threads in order (a slot
// whose thread cannot be created is searched at once on the calling thread,
// after `on_thread_failure` with its index), then slot 0 on the calling
// thread, then joins the threads in creation order.
void run_helper_slots(std::vector<HelperSlot>& slots, const Position& pos, const std::atomic<bool>* stop,
                      const ThreadLauncher& launcher, const std::function<void(int)>& on_thread_failure);

// The depth a slot reached: its last progress record's, else its result's.
int helper_slot_depth(const HelperSlot& slot);

// The depth all slots reached: the smallest slot depth, at most 96.
int common_slot_depth(const std::vector<HelperSlot>& slots);

}  // namespace tavofish::front
