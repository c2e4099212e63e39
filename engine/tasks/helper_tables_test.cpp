// The tables kept for the tasks' private searchers, and the main table sized
// only when first needed.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <set>

#include "engine/board/movegen.h"
#include "engine/search/transposition_table.h"
#include "engine/tasks/helper_slots.h"
#include "engine/tasks/partitioned_task.h"
#include "engine/tasks/task_test_support.h"

namespace tavofish {
namespace {

bool all_empty(const TTable& table) {
    for (const TTEntry& e : table)
        if (e.is_occupied() || e.key != 0) return false;
    return true;
}

void fill_used(TTable& table) {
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
        TTable table = tables.take(c.first);
        ASSERT_EQ(table.size(), c.first);
        EXPECT_TRUE(all_empty(table));
        fill_used(table);
        const TTEntry* memory = table.data();
        tables.give_back(std::move(table));
        EXPECT_EQ(tables.kept_count(), 1u);
        std::atomic<bool> stop{c.stopped};
        if (c.empty_after) tables.empty_used(&stop);
        TTable again = tables.take(c.second);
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
    TTable used = tables.take(1024);
    fill_used(used);
    const TTEntry* used_memory = used.data();
    tables.give_back(std::move(used));
    const TTable next = tables.take(1024);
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
                std::vector<TTable> taken;
                for (int i = 0; i < k; ++i)
                    taken.push_back(tables.take(tt_entry_count_for_megabytes(std::max(hash / k, 1))));
                EXPECT_EQ(tables.kept_count(), kept - std::size_t(k));
                for (auto& t : taken) tables.give_back(std::move(t));
                EXPECT_EQ(tables.kept_count(), kept);
            }
        }
    }
}

Position position_of(const char* fen) {
    Position pos;
    EXPECT_TRUE(set_fen(pos, fen));
    return pos;
}

// A searcher given back after a search and lent again is the same object,
// not a new one, and searches exactly as a new searcher does: its memories of
// the earlier search (histories, killers, cache, root tables, generation)
// are gone, whether it was renewed after its move, or only when taken again
// because a stop cut that short.
TEST(HelperTables, LentAgainASearcherSearchesLikeANewOne) {
    struct Case {
        const char* earlier;
        const char* fen;
        int depth;
        bool renewed_after_move;
    };
    const Case cases[] = {
        {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
         "r1bq1rk1/pp2bppp/2n1pn2/2pp4/3P4/2PBPN2/PP1N1PPP/R1BQ1RK1 w - - 0 8", 4, true},
        {"r1bq1rk1/pp2bppp/2n1pn2/2pp4/3P4/2PBPN2/PP1N1PPP/R1BQ1RK1 w - - 0 8",
         "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 3, false},
        {"r1bq1rk1/pp2bppp/2n1pn2/2pp4/3P4/2PBPN2/PP1N1PPP/R1BQ1RK1 w - - 0 8",
         "r1bq1rk1/pp2bppp/2n1pn2/2pp4/3P4/2PBPN2/PP1N1PPP/R1BQ1RK1 w - - 0 8", 4, false},
    };
    const std::size_t entries = tt_entry_count_for_megabytes(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen);
        const Position pos = position_of(c.fen);
        SearchLimits limits;
        limits.depth = c.depth;

        auto fresh = std::make_unique<Searcher>();
        fresh->tt.resize(entries);
        fresh->set_style(60);
        const SearchResult expected = fresh->search(pos, limits, nullptr, {});

        front::HelperTables tables;
        tables.prepare({entries}, 1);
        ASSERT_EQ(tables.kept_searcher_count(), 1u);
        std::unique_ptr<Searcher> lent = tables.take_searcher();
        const Searcher* memory = lent.get();
        lent->tt = tables.take(entries);
        lent->set_style(40);
        SearchLimits earlier_limits;
        earlier_limits.depth = 4;
        lent->search(position_of(c.earlier), earlier_limits, nullptr, {});
        ASSERT_GT(lent->nodes, 0u);
        tables.give_back(std::move(lent->tt));
        tables.give_back_searcher(std::move(lent));
        std::atomic<bool> stop{!c.renewed_after_move};
        tables.empty_used(&stop);

        std::unique_ptr<Searcher> again = tables.take_searcher();
        EXPECT_EQ(again.get(), memory);
        EXPECT_EQ(tables.kept_searcher_count(), 0u);
        EXPECT_EQ(again->eval.entries.size(), DefaultEvalCacheEntries);
        again->tt = tables.take(entries);
        again->set_style(60);
        const SearchResult result = again->search(pos, limits, nullptr, {});
        EXPECT_EQ(result.best_move, expected.best_move);
        EXPECT_EQ(result.info.score, expected.info.score);
        EXPECT_EQ(result.info.depth, expected.info.depth);
        EXPECT_EQ(result.info.nodes, expected.info.nodes);
        EXPECT_EQ(result.info.pv, expected.info.pv);
        EXPECT_EQ(result.root_moves.size(), expected.root_moves.size());
    }
}

// Readied at "isready" with the threads they will run on, the searchers and
// tables serve an analysis that a "stop" cuts short at once: the task builds
// no searcher and allocates no table on the way to its answer, and gives all
// of them back.
TEST(HelperTables, ReadiedSearchersServeAnAnalysisStoppedAtOnce) {
    for (int threads : {2, 4, 8}) {
        SCOPED_TRACE(threads);
        testing_support::EngineFixture f;
        f.in.str("setoption name Hash value 8\nsetoption name Threads value " + std::to_string(threads) +
                 "\nisready\n");
        f.engine->run();
        front::HelperTables& tables = f.engine->helper_tables;
        const std::size_t kept_tables = tables.kept_count();
        ASSERT_EQ(tables.kept_searcher_count(), front::task_searcher_count(threads));
        ASSERT_EQ(front::task_searcher_count(threads), 1u + std::size_t(std::min(threads, 5)));
        // The threads the task will run on wait ready too.
        EXPECT_GE(front::idle_search_thread_count(), 1 + front::task_searcher_count(threads));

        std::set<const Searcher*> readied;
        {
            std::vector<std::unique_ptr<Searcher>> all;
            while (tables.kept_searcher_count() > 0) all.push_back(tables.take_searcher());
            for (auto& s : all) {
                readied.insert(s.get());
                tables.give_back_searcher(std::move(s));
            }
            tables.empty_used(nullptr);
        }

        const Position pos = position_of("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1");
        const MoveVector legal = legal_moves(pos);
        const auto groups = front::partition_root_moves(pos, legal);
        SearchLimits limits;
        limits.infinite = true;
        f.engine->stop.store(true);
        front::PartitionedTask task{f.engine->task_io(), pos, limits, legal, 2, {groups[0], groups[1]}};
        task();
        const auto lines = f.lines();
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back().rfind("bestmove ", 0), 0u) << lines.back();
        EXPECT_EQ(tables.kept_count(), kept_tables);
        ASSERT_EQ(tables.kept_searcher_count(), readied.size());
        std::vector<std::unique_ptr<Searcher>> after;
        while (tables.kept_searcher_count() > 0) after.push_back(tables.take_searcher());
        for (const auto& s : after) EXPECT_TRUE(readied.count(s.get()));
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
