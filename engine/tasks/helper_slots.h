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
// allocating them. A searcher borrows an empty table for one run and gives
// it back; used tables are emptied, and used searchers made new again, after
// the move (or, when that was cut short, when they are next taken).
// Used by the search thread only (or by one thread it starts and joins while
// it leaves them alone), or by the command thread while no search thread
// runs.
class HelperTables {
public:
    // Keeps at least one table able to hold each count of entries (a table
    // serves one count at a time), allocating the missing ones, and at least
    // `searchers` searchers; empties every kept table and renews every kept
    // searcher.
    void prepare(const std::vector<std::size_t>& entry_counts, std::size_t searchers = 0);
    // A table of exactly `entries` empty entries: among the kept tables that
    // can hold them an empty one first, then the smallest; else a new one.
    TTable take(std::size_t entries);
    // Takes back a table a search has used.
    void give_back(TTable table);
    // A searcher in the state of a new one, with an empty table and its
    // evaluation cache sized: a kept one when there is one (renewed first
    // when it is still used), else a new one.
    std::unique_ptr<Searcher> take_searcher();
    // Takes back a searcher a search has used, without its table (give the
    // table back on its own).
    void give_back_searcher(std::unique_ptr<Searcher> searcher);
    // Empties the used tables, a slice at a time, then renews the used
    // searchers, one at a time, until `stop` (may be null) is set.
    void empty_used(const std::atomic<bool>* stop);
    // Some kept table or searcher is still used (empty_used has work).
    bool has_used() const;
    // Frees every kept table and searcher.
    void release() {
        kept_.clear();
        searchers_.clear();
    }
    std::size_t kept_count() const { return kept_.size(); }
    std::size_t kept_searcher_count() const { return searchers_.size(); }

private:
    struct KeptSearcher {
        std::unique_ptr<Searcher> searcher;
        bool used = false;
    };
    std::vector<KeptSearcher> searchers_;
    struct Kept {
        TTable table;
        std::size_t used = 0;  // entries [0, used) may hold data
    };
    std::vector<Kept> kept_;
};

// The entry counts the timed and partitioned tasks ask for with the given
// options: the first search's table, then one per helper search for the
// largest helper tables (every smaller share fits in them).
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
