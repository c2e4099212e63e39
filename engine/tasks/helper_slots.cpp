#include "engine/tasks/helper_slots.h"

#include <algorithm>
#include <array>
#include <functional>
#include <memory>

#include "engine/search/time.h"

namespace tavofish::front {

namespace {

// Entries emptied between two looks at the stop flag (32 MiB).
constexpr std::size_t EmptySlice = std::size_t(1) << 20;

}  // namespace

void HelperTables::prepare(const std::vector<std::size_t>& entry_counts, std::size_t searchers) {
    std::vector<std::size_t> wanted = entry_counts;
    std::sort(wanted.begin(), wanted.end(), std::greater<>());
    std::vector<bool> matched(kept_.size(), false);
    for (std::size_t entries : wanted) {
        std::size_t pick = kept_.size();
        for (std::size_t i = 0; i < kept_.size(); ++i)
            if (!matched[i] && kept_[i].table.capacity() >= entries &&
                (pick == kept_.size() || kept_[i].table.capacity() < kept_[pick].table.capacity()))
                pick = i;
        if (pick == kept_.size()) {
            kept_.push_back(Kept{TTable(entries), 0});
            matched.push_back(true);
        } else {
            matched[pick] = true;
        }
    }
    while (searchers_.size() < searchers) {
        auto searcher = std::make_unique<Searcher>();
        searcher->eval.size_if_empty();
        searchers_.push_back(KeptSearcher{std::move(searcher), false});
    }
    empty_used(nullptr);
}

TTable HelperTables::take(std::size_t entries) {
    // An empty table first (nothing to clear), then the smallest.
    auto better = [&](const Kept& a, const Kept& b) {
        if ((a.used == 0) != (b.used == 0)) return a.used == 0;
        return a.table.capacity() < b.table.capacity();
    };
    std::size_t pick = kept_.size();
    for (std::size_t i = 0; i < kept_.size(); ++i)
        if (kept_[i].table.capacity() >= entries && (pick == kept_.size() || better(kept_[i], kept_[pick])))
            pick = i;
    if (pick == kept_.size()) return TTable(entries);
    Kept kept = std::move(kept_[pick]);
    kept_.erase(kept_.begin() + std::ptrdiff_t(pick));
    TTable& table = kept.table;
    const std::size_t used = std::min(kept.used, table.size());
    std::fill(table.begin(), table.begin() + std::ptrdiff_t(std::min(used, entries)), TTEntry{});
    // Shrinking writes nothing; growing within the capacity writes empty
    // entries.
    table.resize(entries);
    return std::move(table);
}

void HelperTables::give_back(TTable table) {
    if (table.capacity() == 0) return;
    const std::size_t used = table.size();
    kept_.push_back(Kept{std::move(table), used});
}

std::unique_ptr<Searcher> HelperTables::take_searcher() {
    if (searchers_.empty()) {
        auto searcher = std::make_unique<Searcher>();
        searcher->eval.size_if_empty();
        return searcher;
    }
    // A renewed one first (nothing to do), else the first used one.
    std::size_t pick = 0;
    for (std::size_t i = 0; i < searchers_.size(); ++i)
        if (!searchers_[i].used) {
            pick = i;
            break;
        }
    KeptSearcher kept = std::move(searchers_[pick]);
    searchers_.erase(searchers_.begin() + std::ptrdiff_t(pick));
    if (kept.used) renew_searcher(*kept.searcher);
    return std::move(kept.searcher);
}

void HelperTables::give_back_searcher(std::unique_ptr<Searcher> searcher) {
    if (!searcher) return;
    searcher->tt = TTable();
    searchers_.push_back(KeptSearcher{std::move(searcher), true});
}

void HelperTables::empty_used(const std::atomic<bool>* stop) {
    for (Kept& kept : kept_) {
        kept.used = std::min(kept.used, kept.table.size());
        while (kept.used > 0) {
            if (stop && stop->load(std::memory_order_relaxed)) return;
            const std::size_t from = kept.used > EmptySlice ? kept.used - EmptySlice : 0;
            std::fill(kept.table.begin() + std::ptrdiff_t(from), kept.table.begin() + std::ptrdiff_t(kept.used),
                      TTEntry{});
            kept.used = from;
        }
    }
    for (KeptSearcher& kept : searchers_) {
        if (!kept.used) continue;
        if (stop && stop->load(std::memory_order_relaxed)) return;
        renew_searcher(*kept.searcher);
        kept.used = false;
    }
}

bool HelperTables::has_used() const {
    for (const Kept& kept : kept_)
        if (kept.used > 0) return true;
    for (const KeptSearcher& kept : searchers_)
        if (kept.used) return true;
    return false;
}

void renew_searcher(Searcher& searcher) {
    // The cache's and the lines' memory outlive the searcher they belong to;
    // everything else is built anew, as for a new searcher.
    std::vector<EvalCacheEntry> cache = std::move(searcher.eval.entries);
    std::array<MoveVector, MaxSearchPly + 2> lines = std::move(searcher.pv_stack);
    std::destroy_at(&searcher);
    std::construct_at(&searcher);
    std::fill(cache.begin(), cache.end(), EvalCacheEntry{});
    searcher.eval.entries = std::move(cache);
    searcher.eval.size_if_empty();
    for (MoveVector& line : lines) line.clear();
    searcher.pv_stack = std::move(lines);
}

std::size_t task_searcher_count(int threads) {
    // The first search of a timed move, then one per helper search.
    return threads < 2 ? 0 : 1 + std::size_t(std::min(threads, 5));
}

std::vector<std::size_t> task_table_entry_counts(int hash_mb, int threads) {
    std::vector<std::size_t> counts;
    if (threads < 2) return counts;
    // The first search of a timed move, then one table per helper search,
    // each as large as the largest share it may serve (at least two helpers
    // share the hash): the helpers need not clear the first search's table
    // inside the move's time.
    counts.push_back(tt_entry_count_for_megabytes(std::max(hash_mb / 2, 8)));
    const int helpers = std::min(threads, 5);
    for (int i = 1; i <= helpers; ++i)
        counts.push_back(tt_entry_count_for_megabytes(std::max(hash_mb / std::max(i, 2), 1)));
    return counts;
}

HelperSlot make_helper_slot(int hash_mb, int style, const SearchLimits& limits, HelperTables* tables) {
    HelperSlot slot;
    slot.searcher = tables ? tables->take_searcher() : std::make_unique<Searcher>();
    if (tables)
        slot.searcher->tt = tables->take(tt_entry_count_for_megabytes(hash_mb));
    else
        slot.searcher->set_hash_size(hash_mb);
    slot.searcher->set_style(style);
    slot.limits = limits;
    return slot;
}

void give_back_slot_tables(std::vector<HelperSlot>& slots, HelperTables& tables) {
    for (HelperSlot& slot : slots)
        if (slot.searcher) {
            tables.give_back(std::move(slot.searcher->tt));
            tables.give_back_searcher(std::move(slot.searcher));
        }
}

namespace {

void run_slot(HelperSlot& slot, const Position& pos, const std::atomic<bool>* stop) {
    if (slot.deadline_ns != 0) {
        const std::int64_t now_ns = steady_clock_ns();
        const std::int64_t left_ms = std::max<std::int64_t>((slot.deadline_ns - now_ns) / 1'000'000, 1);
        const std::int64_t share_ms = slot.limits.movetime_ms;
        slot.limits.movetime_ms = share_ms >= 1 ? std::min(share_ms, left_ms) : left_ms;
    }
    // Only completed iterations are records: the line a search adds for the
    // move it plays (after a final rule, or when stopped before its first
    // iteration completed) must not pass for one in the merges.
    std::vector<SearchInfo>& progress = slot.progress;
    slot.result = slot.searcher->search(pos, slot.limits, stop, [&progress](const SearchInfo& info) {
        if (info.completed_iteration) progress.push_back(info);
    });
}

}  // namespace

void run_helper_slots(std::vector<HelperSlot>& slots, const Position& pos, const std::atomic<bool>* stop,
                      const ThreadLauncher& launcher, const std::function<void(int)>& on_thread_failure) {
    std::vector<TaskThread> threads;
    threads.reserve(slots.size());
    for (std::size_t i = 1; i < slots.size(); ++i) {
        HelperSlot* slot = &slots[i];
        TaskThread thread;
        if (launcher(thread, [slot, &pos, stop] { run_slot(*slot, pos, stop); })) {
            threads.push_back(std::move(thread));
        } else {
            if (on_thread_failure) on_thread_failure(int(i));
            run_slot(*slot, pos, stop);
        }
    }
    if (!slots.empty()) run_slot(slots[0], pos, stop);
    for (TaskThread& thread : threads) thread.join();
}

int helper_slot_depth(const HelperSlot& slot) {
    return slot.progress.empty() ? slot.result.info.depth : slot.progress.back().depth;
}

int common_slot_depth(const std::vector<HelperSlot>& slots) {
    int depth = MaxSearchPly;
    for (const HelperSlot& slot : slots) depth = std::min(depth, helper_slot_depth(slot));
    return depth;
}

}  // namespace tavofish::front
