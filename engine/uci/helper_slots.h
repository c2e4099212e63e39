#pragma once

// Helper searches of the timed and partitioned tasks: one slot per search
// (its own searcher, limits, result and progress records), the thread
// launcher that starts them and the run that joins them.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <pthread.h>
#include <vector>

#include "engine/board/position.h"
#include "engine/search/searcher.h"

namespace tavofish::front {

// Starts `job` on a new joinable thread with a 16 MiB stack, through
// search_thread_main; false (and the job dropped unrun) when the thread
// cannot be created.
bool start_search_thread(pthread_t& thread, std::function<void()> job);

// How the tasks create their helper threads; tests put one in that fails.
using ThreadLauncher = std::function<bool(pthread_t&, std::function<void()>)>;

// One helper search. The searcher lives on the heap (it is large); the
// helper writes only its own result and progress records.
struct HelperSlot {
    std::unique_ptr<Searcher> searcher;
    SearchLimits limits;
    SearchResult result;
    std::vector<SearchInfo> progress;
};

// A slot with a fresh searcher whose table holds `hash_mb` megabytes.
HelperSlot make_helper_slot(int hash_mb, int style, const SearchLimits& limits);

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
