/*
 * Lends fixed-size transposition tables out of a few kept memory areas, keeps reusable searchers,
 * and runs helper searches on task threads. prepare sizes the areas and searchers ahead of time.
 * take and give_back move a span of an area from its lent list to its used list, and empty_used
 * later clears used spans in slices and renews used searchers between moves. make_helper_slot
 * draws a searcher and a table from the pool, run_helper_slots runs the slots, and
 * give_back_slot_tables returns both to the pool.
 */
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

void HelperTables::prepare(const std::vector<std::size_t>& area_entries, std::size_t searchers) {
    // Largest counts first, each matched to the smallest unmatched kept area that fits, so a big
    // count is not left without an area a smaller count took. Starting empty with {1024, 1024},
    // the first count allocates an area and the second, finding it matched, allocates another.
    std::vector<std::size_t> wanted = area_entries;
    std::sort(wanted.begin(), wanted.end(), std::greater<>());
    std::vector<bool> matched(areas_.size(), false);
    for (std::size_t entries : wanted) {
        if (entries == 0) continue;
        std::size_t pick = areas_.size();
        for (std::size_t i = 0; i < areas_.size(); ++i)
            if (!matched[i] && areas_[i].memory.size() >= entries &&
                (pick == areas_.size() || areas_[i].memory.size() < areas_[pick].memory.size()))
                pick = i;
        // No unmatched area fits, so a new area of exactly this size is added, already matched so
        // that an equal later count cannot claim it.
        if (pick == areas_.size()) {
            areas_.push_back(Area{TTable(entries), {}, {}});
            matched.push_back(true);
        } else {
            matched[pick] = true;
        }
    }
    // Searchers are only added here, never dropped.
    while (searchers_.size() < searchers) {
        auto searcher = std::make_unique<Searcher>();
        searcher->eval.size_if_empty();
        searchers_.push_back(KeptSearcher{std::move(searcher), false});
    }
    // A null stop is never checked, so prepare clears every used entry and renews every used
    // searcher before returning.
    empty_used(nullptr);
}

void HelperTables::empty_span(Area& area, std::size_t from, std::size_t to) {
    std::vector<Span> kept;
    // Each used span is cut by [from, to): the overlap is cleared and the parts before and after
    // stay used. Used {0,100} emptied over [40,60) clears 40..59 and keeps {0,40} and {60,100}.
    for (const Span& used : area.used) {
        const std::size_t a = std::max(used.from, from);
        const std::size_t b = std::min(used.to, to);
        if (a >= b) {
            kept.push_back(used);
            continue;
        }
        std::fill(area.memory.begin() + a, area.memory.begin() + b, TTEntry{});
        if (used.from < a) kept.push_back(Span{used.from, a});
        if (b < used.to) kept.push_back(Span{b, used.to});
    }
    area.used = std::move(kept);
}

TTable HelperTables::take(std::size_t entries) {
    if (entries == 0) return TTable();
    // Where the fewest entries need emptying, then in the smallest area,
    // then first.
    std::size_t best_area = areas_.size();
    std::size_t best_from = 0;
    std::size_t best_cost = 0;
    for (std::size_t i = 0; i < areas_.size(); ++i) {
        const Area& area = areas_[i];
        // Starts step by the table's size, so 1024 entries in a 4096-entry area may start only at
        // 0, 1024, 2048 or 3072, and a tail shorter than `entries` is never lent.
        for (std::size_t from = 0; from + entries <= area.memory.size(); from += entries) {
            const std::size_t to = from + entries;
            bool free = true;
            for (const Span& lent : area.lent) free = free && (lent.to <= from || to <= lent.from);
            if (!free) continue;
            // The cost is the number of used entries inside the candidate, which empty_span must
            // clear on the caller's time.
            std::size_t cost = 0;
            for (const Span& used : area.used)
                cost += std::min(used.to, to) > std::max(used.from, from)
                            ? std::min(used.to, to) - std::max(used.from, from)
                            : 0;
            // The strict comparisons keep the earliest candidate when cost and area size tie.
            if (best_area == areas_.size() || cost < best_cost ||
                (cost == best_cost && area.memory.size() < areas_[best_area].memory.size())) {
                best_area = i;
                best_from = from;
                best_cost = cost;
            }
        }
    }
    // No free place in any area: a new area of exactly this size, lent from its start (best_from
    // stays 0).
    if (best_area == areas_.size()) areas_.push_back(Area{TTable(entries), {}, {}});
    Area& area = areas_[best_area];
    empty_span(area, best_from, best_from + entries);
    area.lent.push_back(Span{best_from, best_from + entries});
    // The table points into the area's memory; give_back later finds its area by that address and
    // its span by its start offset.
    return TTable::lent(area.memory.data() + best_from, entries);
}

void HelperTables::give_back(TTable table) {
    if (table.empty()) return;
    // A table with memory of its own becomes a whole new area marked used, so it is emptied before
    // it is lent.
    if (table.owns_memory()) {
        const std::size_t entries = table.size();
        areas_.push_back(Area{std::move(table), {}, {Span{0, entries}}});
        return;
    }
    for (Area& area : areas_) {
        const TTEntry* start = area.memory.data();
        // A table inside no kept area is ignored.
        if (table.data() < start || table.data() >= start + area.memory.size()) continue;
        const std::size_t from = std::size_t(table.data() - start);
        for (std::size_t i = 0; i < area.lent.size(); ++i)
            if (area.lent[i].from == from) {
                // The span leaves the lent list and counts as used until it is emptied.
                area.used.push_back(area.lent[i]);
                area.lent.erase(area.lent.begin() + std::ptrdiff_t(i));
                break;
            }
        return;
    }
}

std::size_t HelperTables::kept_entries() const {
    std::size_t entries = 0;
    for (const Area& area : areas_) entries += area.memory.size();
    return entries;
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
    // Renewal costs time here only when empty_used was stopped before reaching this searcher.
    if (kept.used) renew_searcher(*kept.searcher);
    return std::move(kept.searcher);
}

void HelperTables::give_back_searcher(std::unique_ptr<Searcher> searcher) {
    if (!searcher) return;
    // The searcher keeps no reference to the table; the table goes back through give_back.
    searcher->tt = TTable();
    searchers_.push_back(KeptSearcher{std::move(searcher), true});
}

void HelperTables::empty_used(const std::atomic<bool>* stop) {
    for (Area& area : areas_) {
        while (!area.used.empty()) {
            if (stop && stop->load(std::memory_order_relaxed)) return;
            Span& used = area.used.back();
            // Clears backwards from the span's end, at most EmptySlice entries between stop
            // checks. A span {0, 3<<20} is cleared as [2<<20,3<<20), [1<<20,2<<20), [0,1<<20),
            // then popped. A stop leaves the shortened span recorded, for the next call or take to
            // finish.
            const std::size_t from = used.to - used.from > EmptySlice ? used.to - EmptySlice : used.from;
            std::fill(area.memory.begin() + from, area.memory.begin() + used.to, TTEntry{});
            used.to = from;
            if (used.to == used.from) area.used.pop_back();
        }
    }
    // Searchers are renewed only after every area is empty; a stop here leaves the rest marked
    // used, and take_searcher renews them.
    for (KeptSearcher& kept : searchers_) {
        if (!kept.used) continue;
        if (stop && stop->load(std::memory_order_relaxed)) return;
        renew_searcher(*kept.searcher);
        kept.used = false;
    }
}

bool HelperTables::has_used() const {
    for (const Area& area : areas_)
        if (!area.used.empty()) return true;
    for (const KeptSearcher& kept : searchers_)
        if (kept.used) return true;
    return false;
}

void renew_searcher(Searcher& searcher) {
    // The cache's and the lines' memory outlive the searcher they belong to;
    // everything else is built anew, as for a new searcher.
    std::vector<EvalCacheEntry> cache = std::move(searcher.eval.entries);
    std::array<MoveVector, MaxSearchPly + 2> lines = std::move(searcher.pv_stack);
    // Rebuilding in place keeps the searcher's address; the two buffers moved out above keep their
    // allocations across it.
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

namespace {

// The entries of `count` helper tables, each with an equal share of the hash.
std::size_t helper_tables_entries(int hash_mb, int count) {
    // Each table gets hash_mb / count megabytes, at least 1, so hash 1 with count 3 gives three 1
    // MB tables.
    return std::size_t(count) * tt_entry_count_for_megabytes(std::max(hash_mb / count, 1));
}

}  // namespace

std::vector<std::size_t> task_table_entry_counts(int hash_mb, int threads) {
    std::vector<std::size_t> counts;
    if (threads < 2) return counts;
    // A timed move's first search: half the hash, at least 8 MiB.
    counts.push_back(tt_entry_count_for_megabytes(std::max(hash_mb / 2, 8)));
    // Its helpers: one per candidate searched, two to five; the partitioned
    // analysis: one per group, two.
    std::size_t helpers = helper_tables_entries(hash_mb, 2);
    // The largest total over 2..min(threads, 5) helpers is kept, since rounding hash / k down
    // makes the totals differ by k.
    for (int k = 3; k <= std::min(threads, 5); ++k) helpers = std::max(helpers, helper_tables_entries(hash_mb, k));
    counts.push_back(helpers);
    return counts;
}

HelperSlot make_helper_slot(int hash_mb, int style, const SearchLimits& limits, HelperTables* tables) {
    HelperSlot slot;
    slot.searcher = tables ? tables->take_searcher() : std::make_unique<Searcher>();
    // A pooled table has exactly the entries for hash_mb; without a pool the searcher sizes its
    // own table.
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
        // At least 1 ms is left even past the deadline. A deadline 250 ms away with a 400 ms share
        // gives 250; a share of 0 takes all 250.
        const std::int64_t left_ms = std::max<std::int64_t>((slot.deadline_ns - now_ns) / 1'000'000, 1);
        const std::int64_t share_ms = slot.limits.movetime_ms;
        slot.limits.movetime_ms = share_ms >= 1 ? std::min(share_ms, left_ms) : left_ms;
    }
    // Only completed iterations are records: the line a search adds for the
    // move it plays (after a final rule, or when stopped before its first
    // iteration completed) must not pass for one in the merges.
    std::vector<SearchInfo>& progress = slot.progress;
    slot.result = slot.searcher->search(pos, slot.limits, stop, [&progress](const SearchInfo& info) {
        // progress is written only by the slot's own search; callers read it after
        // run_helper_slots returns.
        if (info.completed_iteration) progress.push_back(info);
    });
}

}  // namespace

void run_helper_slots(std::vector<HelperSlot>& slots, const Position& pos, const std::atomic<bool>* stop,
                      const ThreadLauncher& launcher, const std::function<void(int)>& on_thread_failure) {
    std::vector<TaskThread> threads;
    threads.reserve(slots.size());
    // Slot 0 is left for the calling thread, so every helper starts before it.
    for (std::size_t i = 1; i < slots.size(); ++i) {
        HelperSlot* slot = &slots[i];
        TaskThread thread;
        if (launcher(thread, [slot, &pos, stop] { run_slot(*slot, pos, stop); })) {
            threads.push_back(std::move(thread));
        } else {
            if (on_thread_failure) on_thread_failure(int(i));
            // An inline run finishes this slot before later slots' threads are launched.
            run_slot(*slot, pos, stop);
        }
    }
    if (!slots.empty()) run_slot(slots[0], pos, stop);
    // The joins wait until slot 0 is done, so the calling thread never sits idle while helpers
    // search.
    for (TaskThread& thread : threads) thread.join();
}

int helper_slot_depth(const HelperSlot& slot) {
    // With no completed iteration, the result's depth is used instead.
    return slot.progress.empty() ? slot.result.info.depth : slot.progress.back().depth;
}

int common_slot_depth(const std::vector<HelperSlot>& slots) {
    // With no slots, MaxSearchPly itself is returned.
    int depth = MaxSearchPly;
    for (const HelperSlot& slot : slots) depth = std::min(depth, helper_slot_depth(slot));
    return depth;
}

}  // namespace tavofish::front
