// The tables kept for the tasks' private searchers, and the main table sized
// only when first needed.

#include <gtest/gtest.h>

#include <atomic>

#include "engine/search/transposition_table.h"
#include "engine/tasks/helper_slots.h"
#include "engine/tasks/task_test_support.h"

namespace tavofish {
namespace {

bool all_empty(const std::vector<TTEntry>& table) {
    for (const TTEntry& e : table)
        if (e.is_occupied() || e.key != 0) return false;
    return true;
}

void fill_used(std::vector<TTEntry>& table) {
    for (TTEntry& e : table) {
        e.key = 77;
        e.depth = 5;
    }
}

// A table given back is handed out again, empty, at the size asked for,
// whether it was emptied after its move, partly (a stop came), or not at all.
TEST(HelperTables, GivenBackTablesComeBackEmptyAtTheAskedSize) {
    struct Case {
        std::size_t first;
        std::size_t second;
        bool empty_after;
        bool stopped;
    };
    const Case cases[] = {{4096, 4096, true, false}, {4096, 1024, false, false}, {1024, 4096, true, true},
                          {1024, 512, true, true},   {1u << 19, 1u << 19, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.first) + " then " + std::to_string(c.second));
        front::HelperTables tables;
        std::vector<TTEntry> table = tables.take(c.first);
        ASSERT_EQ(table.size(), c.first);
        EXPECT_TRUE(all_empty(table));
        fill_used(table);
        const TTEntry* memory = table.data();
        tables.give_back(std::move(table));
        EXPECT_EQ(tables.kept_count(), 1u);
        std::atomic<bool> stop{c.stopped};
        if (c.empty_after) tables.empty_used(&stop);
        std::vector<TTEntry> again = tables.take(c.second);
        ASSERT_EQ(again.size(), c.second);
        EXPECT_TRUE(all_empty(again));
        // A table large enough is reused, else a new one is made and the
        // smaller one stays kept.
        if (c.second <= c.first) {
            EXPECT_EQ(again.data(), memory);
        }
        EXPECT_EQ(tables.kept_count(), c.second <= c.first ? 0u : 1u);
    }
}

// Of two tables that fit, the one that needs no clearing is lent first.
TEST(HelperTables, EmptyTableLentBeforeAUsedOne) {
    front::HelperTables tables;
    tables.prepare({1024, 1024});
    std::vector<TTEntry> used = tables.take(1024);
    fill_used(used);
    const TTEntry* used_memory = used.data();
    tables.give_back(std::move(used));
    const std::vector<TTEntry> next = tables.take(1024);
    EXPECT_NE(next.data(), used_memory);
    EXPECT_TRUE(all_empty(next));
}

// Readied tables serve a timed move's first search, then every helper share,
// without a new allocation.
TEST(HelperTables, ReadiedTablesServeEveryShare) {
    for (int threads : {2, 8}) {
        for (int hash : {1, 24}) {
            SCOPED_TRACE(std::to_string(threads) + " threads, hash " + std::to_string(hash));
            front::HelperTables tables;
            tables.prepare(front::task_table_entry_counts(hash, threads));
            const std::size_t kept = tables.kept_count();
            EXPECT_EQ(int(kept), 1 + std::min(threads, 5));
            tables.prepare(front::task_table_entry_counts(hash, threads));
            EXPECT_EQ(tables.kept_count(), kept);  // nothing added twice
            for (int k = 2; k <= std::min(threads, 5); ++k) {
                std::vector<std::vector<TTEntry>> taken;
                for (int i = 0; i < k; ++i)
                    taken.push_back(tables.take(tt_entry_count_for_megabytes(std::max(hash / k, 1))));
                EXPECT_EQ(tables.kept_count(), kept - std::size_t(k));
                for (auto& t : taken) tables.give_back(std::move(t));
                EXPECT_EQ(tables.kept_count(), kept);
            }
        }
    }
}

// The engine sizes its main table at "isready" or "go", not at start nor at
// each "Hash" change.
TEST(HelperTables, MainTableSizedWhenFirstNeeded) {
    testing_support::EngineFixture f;
    EXPECT_TRUE(f.engine->searcher.tt.empty());
    f.in.str("setoption name Hash value 16\nsetoption name Threads value 4\n");
    f.engine->run();
    EXPECT_TRUE(f.engine->searcher.tt.empty());
    EXPECT_EQ(f.engine->helper_tables.kept_count(), 0u);

    testing_support::EngineFixture g;
    g.in.str("setoption name Hash value 16\nsetoption name Threads value 4\nisready\n");
    g.engine->run();
    EXPECT_EQ(g.engine->searcher.tt.size(), tt_entry_count_for_megabytes(16));
    EXPECT_EQ(g.engine->helper_tables.kept_count(), 5u);

    testing_support::EngineFixture h;
    h.in.str("setoption name OwnBook value false\nsetoption name Hash value 2\ngo depth 1\n");
    h.engine->run();
    EXPECT_EQ(h.engine->searcher.tt.size(), tt_entry_count_for_megabytes(2));
}

}  // namespace
}  // namespace tavofish
