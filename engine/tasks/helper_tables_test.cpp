// The tables kept for the tasks' private searchers, and the main table sized
// only when first needed.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <sstream>
#include <string>

#include "engine/board/movegen.h"
#include "engine/search/search_test_support.h"
#include "engine/search/transposition_table.h"
#include "engine/tasks/helper_slots.h"
#include "engine/tasks/partitioned_task.h"
#include "engine/tasks/timed_task.h"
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
        // A kept area large enough is lent again, else a table is lent from
        // a new area and the smaller one stays kept.
        if (c.second <= c.first) {
            EXPECT_EQ(again.data(), memory);
        }
        EXPECT_EQ(tables.kept_count(), c.second <= c.first ? 1u : 2u);
        tables.give_back(std::move(again));
    }
}

// Of two places that fit, in two areas or in one, the one that needs no
// emptying is lent first.
TEST(HelperTables, EmptyTableLentBeforeAUsedOne) {
    const std::vector<std::size_t> areas[] = {{1024, 1024}, {2048}};
    for (const auto& area : areas) {
        SCOPED_TRACE(area.size());
        front::HelperTables tables;
        tables.prepare(area);
        TTable used = tables.take(1024);
        fill_used(used);
        const TTEntry* used_memory = used.data();
        tables.give_back(std::move(used));
        TTable next = tables.take(1024);
        EXPECT_NE(next.data(), used_memory);
        EXPECT_TRUE(all_empty(next));
        EXPECT_EQ(tables.kept_entries(), 2048u);
        tables.give_back(std::move(next));
    }
}

struct Place {
    const TTEntry* begin;
    const TTEntry* end;
};

Place place_of(const TTable& table) { return Place{table.begin(), table.end()}; }

bool overlap(Place a, Place b) { return a.begin < b.end && b.begin < a.end; }

// The tables of one move that are held at once: a timed move's first table
// (given back used before its helpers start) with the helpers' tables, one
// per candidate searched, each an equal share of the hash; or an analysis's
// two groups, each half the hash. Takes them from `tables`, checks that each
// comes empty and apart from the others held with it, gives them back used,
// and returns the entries held at once.
std::size_t run_move_tables(front::HelperTables& tables, int hash, int first_mb, int helpers) {
    // With the last move's tables emptied, the helpers' tables lie apart
    // from the first search's, which they need not empty on the move's time.
    const bool emptied_before = !tables.has_used();
    std::vector<Place> held;
    std::size_t entries = 0;
    if (first_mb > 0) {
        TTable first = tables.take(tt_entry_count_for_megabytes(first_mb));
        EXPECT_TRUE(all_empty(first));
        fill_used(first);
        entries += first.size();
        if (emptied_before) held.push_back(place_of(first));
        tables.give_back(std::move(first));
    }
    std::vector<TTable> taken;
    for (int i = 0; i < helpers; ++i) {
        const std::size_t share = tt_entry_count_for_megabytes(std::max(hash / helpers, 1));
        TTable table = tables.take(share);
        EXPECT_EQ(table.size(), share);
        EXPECT_TRUE(all_empty(table)) << "helper " << i;
        for (const Place& other : held) EXPECT_FALSE(overlap(place_of(table), other)) << "helper " << i;
        fill_used(table);
        entries += table.size();
        held.push_back(place_of(table));
        taken.push_back(std::move(table));
    }
    for (TTable& table : taken) tables.give_back(std::move(table));
    return entries;
}

// Readied tables serve a timed move's first search and every helper share,
// and an analysis's groups, one move after another, without a new
// allocation; what they keep is no more than the most one move holds at
// once.
TEST(HelperTables, ReadiedTablesServeEveryShare) {
    for (int threads : {2, 4, 8}) {
        for (int hash : {1, 24, 100}) {
            SCOPED_TRACE(std::to_string(threads) + " threads, hash " + std::to_string(hash));
            front::HelperTables tables;
            tables.prepare(front::task_table_entry_counts(hash, threads));
            const std::size_t kept = tables.kept_entries();
            const std::size_t areas = tables.kept_count();
            tables.prepare(front::task_table_entry_counts(hash, threads));
            EXPECT_EQ(tables.kept_entries(), kept);  // nothing added twice
            std::size_t peak = 0;
            for (bool emptied_after : {true, false}) {
                for (int k = 2; k <= std::min(threads, 5); ++k) {
                    peak = std::max(peak, run_move_tables(tables, hash, std::max(hash / 2, 8), k));
                    if (emptied_after) tables.empty_used(nullptr);
                }
                peak = std::max(peak, run_move_tables(tables, hash, 0, 2));
                if (emptied_after) tables.empty_used(nullptr);
            }
            EXPECT_EQ(tables.kept_count(), areas);
            EXPECT_EQ(tables.kept_entries(), kept);
            EXPECT_LE(kept, peak);
        }
    }
}

// Readied for four or eight threads, the tables' resident memory is one
// move's peak: a timed move's first table (half the hash) with the largest
// set of its helpers' tables (an equal share each for two to five
// candidates; an analysis's two groups take no more), not a table for every
// share at once.
TEST(HelperTables, ResidentMemoryIsOneMovesPeak) {
#if !defined(__linux__) || defined(TAVO_SANITIZED_BUILD)
    GTEST_SKIP() << "measured on Linux without the sanitizers";
#else
    constexpr std::size_t MiB = std::size_t(1) << 20;
    auto table_bytes = [](int megabytes) { return tt_entry_count_for_megabytes(megabytes) * sizeof(TTEntry); };
    const int hash = 256;
    for (int threads : {4, 8}) {
        SCOPED_TRACE(threads);
        std::size_t helpers = 0;
        for (int k = 2; k <= std::min(threads, 5); ++k)
            helpers = std::max(helpers, std::size_t(k) * table_bytes(std::max(hash / k, 1)));
        const std::size_t peak = table_bytes(std::max(hash / 2, 8)) + helpers;
        front::HelperTables tables;
        const std::size_t before = testing_support::resident_bytes();
        tables.prepare(front::task_table_entry_counts(hash, threads));
        const std::size_t readied = testing_support::resident_bytes() - before;
        EXPECT_GE(readied, peak - 8 * MiB);
        EXPECT_LE(readied, peak + 8 * MiB) << readied / MiB << " MiB resident for a peak of " << peak / MiB;
    }
#endif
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

// The first "info depth" line of an engine's output, its time, speed and
// table fill masked.
std::string first_depth_line(const testing_support::EngineFixture& f) {
    for (const std::string& line : f.lines()) {
        if (line.rfind("info depth ", 0) != 0) continue;
        std::istringstream words(line);
        std::string masked;
        bool mask_next = false;
        for (std::string word; words >> word;) {
            masked += mask_next ? "_" : word;
            masked += ' ';
            mask_next = word == "time" || word == "nps" || word == "hashfull";
        }
        return masked;
    }
    return "";
}

// Runs a timed move (depth 3, so that its searches end the same way however
// fast the machine is) or an analysis to depth 4 on the engine's readied
// tables, from the engine's own threads.
void run_task(testing_support::EngineFixture& f, const Position& pos, bool timed) {
    f.out.str("");
    f.engine->stop.store(false);
    // A timed move says how deep its candidates were searched.
    f.engine->explain = timed;
    const MoveVector legal = legal_moves(pos);
    SearchLimits limits;
    if (timed) {
        limits.depth = 3;
        limits.movetime_ms = 60000;
        front::TimedTask task{f.engine->task_io(), pos, limits, legal};
        task();
    } else {
        limits.depth = 4;
        const auto groups = front::partition_root_moves(pos, legal);
        front::PartitionedTask task{f.engine->task_io(), pos, limits, legal, 2, {groups[0], groups[1]}};
        task();
    }
}

// The two tasks share the kept tables: a timed move, an analysis, then a
// timed move again, each finds its tables empty (also when the last move's
// emptying was cut short and left tables used), empties what it used after
// its answer, and allocates no table. The analysis, whose searches end at
// their depth, searches exactly as on a newly readied engine (a timed move's
// first search also ends on its allowance, which a loaded machine can
// reach, so its line is only checked for its depth).
TEST(HelperTablesThreads, TimedAnalysisTimedFindCleanTables) {
    const Position pos = position_of("2r3k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1");
    const std::string options = "setoption name Hash value 8\nsetoption name Threads value 4\nisready\n";
    testing_support::EngineFixture fresh;
    fresh.in.str(options);
    fresh.engine->run();
    run_task(fresh, pos, false);
    const std::string analysis = first_depth_line(fresh);
    ASSERT_EQ(analysis.rfind("info depth 4 ", 0), 0u) << analysis;

    for (bool leave_used : {false, true}) {
        SCOPED_TRACE(leave_used ? "emptying cut short" : "emptied after each answer");
        testing_support::EngineFixture f;
        f.in.str(options);
        f.engine->run();
        front::HelperTables& tables = f.engine->helper_tables;
        const std::size_t kept = tables.kept_entries();
        for (bool timed : {true, false, true}) {
            SCOPED_TRACE(timed ? "timed move" : "analysis");
            if (leave_used) {
                // What an emptying cut short by the next "go" leaves: the
                // tables of a timed move with two candidates (every kept
                // entry at this hash) used.
                EXPECT_EQ(run_move_tables(tables, 8, 8, 2), kept);
                ASSERT_EQ(tables.kept_entries(), kept);
                ASSERT_TRUE(tables.has_used());
            }
            run_task(f, pos, timed);
            if (timed) {
                EXPECT_EQ(first_depth_line(f).rfind("info depth 3 ", 0), 0u) << first_depth_line(f);
                const auto lines = f.lines();
                EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                                       [](const std::string& l) {
                                           return l.rfind("info string profondeurs candidats ", 0) == 0;
                                       }),
                          lines.end())
                    << "the candidates are searched on helpers";
            } else
                EXPECT_EQ(first_depth_line(f), analysis);
            EXPECT_EQ(f.lines().back().rfind("bestmove ", 0), 0u);
            EXPECT_FALSE(tables.has_used());
            EXPECT_EQ(tables.kept_entries(), kept);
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
    EXPECT_EQ(g.engine->helper_tables.kept_count(), 2u);

    testing_support::EngineFixture h;
    h.in.str("setoption name OwnBook value false\nsetoption name Hash value 2\ngo depth 1\n");
    h.engine->run();
    EXPECT_EQ(h.engine->searcher.tt.size(), tt_entry_count_for_megabytes(2));
}

}  // namespace
}  // namespace tavofish
