/*
 * Runs several independent searches of one position, one per slot, and reports how deep they got.
 * Slots 1 and up run on their own threads with 16 MiB stacks, and slot 0 runs on the calling
 * thread. Each slot owns its searcher and writes only its own result and progress, so the threads
 * share only the position and the stop flag. Build slots with make_helper_slot, run them with
 * run_helper_slots, and read depths only after that call returns.
 */
#include "engine/uci/helper_slots.h"

#include <algorithm>

#include "engine/uci/uci_engine.h"

namespace tavofish::front {

bool start_search_thread(pthread_t& thread, std::function<void()> job) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    // Every ply of the search keeps a position copy and its move buffers in
    // its frame; the default 8 MiB stack is not enough at full depth.
    pthread_attr_setstacksize(&attr, 16 * 1024 * 1024);
    // pthread_create passes a single pointer, so the job moves to the heap; it is deleted here
    // only when no thread was created to receive it.
    auto* heap_job = new std::function<void()>(std::move(job));
    const int rc = pthread_create(&thread, &attr, search_thread_main, heap_job);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        delete heap_job;
        thread = pthread_t{};
        return false;
    }
    return true;
}

HelperSlot make_helper_slot(int hash_mb, int style, const SearchLimits& limits) {
    HelperSlot slot;
    slot.searcher = std::make_unique<Searcher>();
    slot.searcher->set_hash_size(hash_mb);
    slot.searcher->set_style(style);
    slot.limits = limits;
    return slot;
}

namespace {

void run_slot(HelperSlot& slot, const Position& pos, const std::atomic<bool>* stop) {
    std::vector<SearchInfo>& progress = slot.progress;
    slot.result = slot.searcher->search(pos, slot.limits, stop,
                                        [&progress](const SearchInfo& info) { progress.push_back(info); });
}

}  // namespace

void run_helper_slots(std::vector<HelperSlot>& slots, const Position& pos, const std::atomic<bool>* stop,
                      const ThreadLauncher& launcher, const std::function<void(int)>& on_thread_failure) {
    std::vector<pthread_t> threads;
    threads.reserve(slots.size());
    for (std::size_t i = 1; i < slots.size(); ++i) {
        HelperSlot* slot = &slots[i];
        pthread_t thread{};
        if (launcher(thread, [slot, &pos, stop] { run_slot(*slot, pos, stop); })) {
            threads.push_back(thread);
        } else {
            if (on_thread_failure) on_thread_failure(int(i));
            // A failed launch still searches the slot, serially, before slot 0 starts.
            run_slot(*slot, pos, stop);
        }
    }
    if (!slots.empty()) run_slot(slots[0], pos, stop);
    // Joining here means callers read every slot's result and progress only after all writes have
    // finished.
    for (pthread_t thread : threads) pthread_join(thread, nullptr);
}

int helper_slot_depth(const HelperSlot& slot) {
    return slot.progress.empty() ? slot.result.info.depth : slot.progress.back().depth;
}

int common_slot_depth(const std::vector<HelperSlot>& slots) {
    // The fold starts at MaxSearchPly, so an empty list yields MaxSearchPly, and slot depths 7, 5,
    // 9 yield 5.
    int depth = MaxSearchPly;
    for (const HelperSlot& slot : slots) depth = std::min(depth, helper_slot_depth(slot));
    return depth;
}

}  // namespace tavofish::front
