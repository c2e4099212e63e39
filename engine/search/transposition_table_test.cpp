/*
 * Tests the transposition table and the evaluation cache through a Searcher. It covers how the
 * hash option in megabytes becomes an entry count and memory, how resizing, lent memory and moves
 * of a table behave, and how store, probe, replacement, ageing, mate-score rebasing and hashfull
 * work. The replacement tests expect every key to fall into a two-slot bucket b, held at slots 2*b
 * and 2*b+1, where b is the key modulo half the entry count. key_in_bucket builds its keys on that
 * layout. The resident-memory and huge-page checks run only on Linux, and none of the slow or
 * memory-measuring tests run under the address sanitizer.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "engine/search/search_test_support.h"
#include "engine/search/searcher.h"
#include "engine/search/transposition_table.h"

#if defined(__SANITIZE_ADDRESS__)
// TAVO_ASAN marks an address-sanitizer build; the large-allocation and memory-measuring tests
// below skip when it is set.
#define TAVO_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// Clang reports the sanitizer through __has_feature(address_sanitizer) instead of a predefined
// macro.
#define TAVO_ASAN 1
#endif
#endif

namespace tavofish {
namespace {

// Searchers are large: keep them off the test's stack.
std::unique_ptr<Searcher> sized_searcher(int megabytes) {
    // set_hash_size replaces the table with one of the requested size right away, so callers can
    // read s->tt as soon as this returns.
    auto s = std::make_unique<Searcher>();
    s->set_hash_size(megabytes);
    return s;
}

// A key that lands in bucket `bucket` of a table of `entries` entries, told
// apart from other keys of that bucket by `tag`.
std::uint64_t key_in_bucket(std::size_t entries, std::uint64_t bucket, std::uint64_t tag) {
    // Adding a multiple of entries/2 leaves the bucket unchanged. For 32,768 entries, bucket 17
    // with tag 1 gives key 16,401 and with tag 2 gives 32,785, and both land in slots 34 and 35.
    return bucket + tag * (entries / 2);
}

TEST(TranspositionTable, EntryCountFollowsTheHashOption) {
    struct Case {
        int megabytes;
        std::size_t entries;
    };
    // The count is clamped to the 1 MB size at the low end and the 1 GiB size at the high end, and
    // rounded down to a power of two in between. So 100 MB gives 2,097,152 entries, the same as 64
    // MB, and -5 or 0 give the 1 MB count.
    const Case cases[] = {{-5, 32'768},      {0, 32'768},         {1, 32'768},
                          {2, 65'536},       {16, 524'288},       {64, 2'097'152},
                          {100, 2'097'152},  {1024, 33'554'432},  {5000, 33'554'432}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.megabytes);
        EXPECT_EQ(tt_entry_count_for_megabytes(c.megabytes), c.entries);
    }
}

TEST(TranspositionTable, MemoryIsTheOptionsMegabytesForPowersOfTwo) {
    // At 32 bytes an entry, 32,768 entries fill exactly 1 MiB, which is why each power-of-two
    // option maps to that many whole mebibytes.
    EXPECT_EQ(sizeof(TTEntry), 32u);
    for (int mb : {1, 2, 16, 64, 256, 1024})
        EXPECT_EQ(tt_entry_count_for_megabytes(mb) * sizeof(TTEntry), std::size_t(mb) << 20) << mb;
}

TEST(TranspositionTable, SizedTablesHoldEmptyEntries) {
    for (int mb : {1, 16}) {
        SCOPED_TRACE(mb);
        auto s = sized_searcher(mb);
        // The searcher's table must agree with the free sizing function for the same option.
        ASSERT_EQ(s->tt.size(), tt_entry_count_for_megabytes(mb));
        EXPECT_EQ(s->tt.size() * sizeof(TTEntry), std::size_t(mb) << 20);
        for (const TTEntry& e : s->tt) {
            // An unused entry has depth -1, key 0, bound 0 and no move; every slot of a freshly
            // sized table must look like that.
            ASSERT_EQ(e.depth, -1);
            ASSERT_EQ(e.key, 0u);
            ASSERT_EQ(e.bound, 0);
            ASSERT_TRUE(e.move.is_none());
        }
        // With no entry in use, the per-mille reading is 0.
        EXPECT_EQ(s->hashfull(), 0);
    }
}

TEST(TranspositionTable, ResizingLosesContentsButKeepsGenerationAndCounters) {
    auto s = sized_searcher(1);
    // A generation other than the starting one shows that set_hash_size leaves tt_generation
    // alone.
    s->tt_generation = 7;
    s->tt_store(12345, Move(12, 28), 40, 5, BoundExact);
    ASSERT_NE(s->tt_probe(12345), nullptr);
    s->set_hash_size(2);
    EXPECT_EQ(s->tt.size(), 65'536u);
    EXPECT_EQ(s->tt_probe(12345), nullptr);
    EXPECT_EQ(s->tt_generation, 7);
    // Both probes are counted: the hit before the resize and the miss after it. The resize
    // therefore does not reset the counters.
    EXPECT_EQ(s->tt_probes, 2u);
    EXPECT_EQ(s->tt_hits, 1u);
}

TEST(TranspositionTable, LargestTableAllocatesOnce) {
#ifdef TAVO_ASAN
    GTEST_SKIP() << "1 GiB under the sanitizer is too slow; the sizing is tested above";
#else
    auto s = sized_searcher(1024);
    EXPECT_EQ(s->tt.size(), 33'554'432u);
    EXPECT_EQ(s->tt.size() * sizeof(TTEntry), std::size_t(1) << 30);
    // Reading the last entry shows that the whole 1 GiB buffer was filled with empty entries.
    EXPECT_EQ(s->tt.back().depth, -1);
    s->tt_store(99, Move(1, 18), 10, 3, BoundLower);
    EXPECT_NE(s->tt_probe(99), nullptr);
    s->set_hash_size(1);
    EXPECT_EQ(s->tt.size(), 32'768u);
    // A capacity no larger than the new size shows that the 1 GiB buffer was freed and not kept as
    // spare capacity.
    EXPECT_LE(s->tt.capacity(), 32'768u) << "the old table must be released";
#endif
}

TEST(TranspositionTable, ResidentMemoryFollowsTheOption) {
#if !defined(__linux__) || defined(TAVO_ASAN)
    GTEST_SKIP() << "measured on Linux without the sanitizer";
#else
    using testing_support::resident_bytes;
    auto s = sized_searcher(1);
    const std::size_t before = resident_bytes();
    s->set_hash_size(128);
    const std::size_t grown = resident_bytes();
    // Growing from 1 to 128 MB must add roughly 127 MiB of resident pages, because every entry is
    // written as empty when the table is created. The 120 to 140 MiB window leaves room for other
    // allocations.
    EXPECT_GE(grown - before, std::size_t(120) << 20);
    EXPECT_LE(grown - before, std::size_t(140) << 20);
    s->set_hash_size(1);
    // After shrinking, resident memory may exceed the starting level by at most 8 MiB.
    EXPECT_LE(resident_bytes(), before + (std::size_t(8) << 20)) << "the large table is given back";
#endif
}

#if defined(__linux__)
// The kernel offers huge pages on request.
bool kernel_has_huge_pages() {
    // The kernel marks the active transparent-huge-page mode by putting it in brackets on the
    // single line of this file.
    std::ifstream in("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string text;
    std::getline(in, text);
    // The modes always and madvise both let a mapping ask for huge pages, so either one counts.
    return text.find("[always]") != std::string::npos || text.find("[madvise]") != std::string::npos;
}

// The flags of the mapping that holds `address` ("VmFlags" of smaps), empty
// when no mapping holds it.
std::string mapping_flags_at(const void* address) {
    // Holds the address as an integer so it can be compared with the hex ranges of the mapping
    // headers.
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    std::ifstream in("/proc/self/smaps");
    std::string line;
    bool inside = false;
    while (std::getline(in, line)) {
        std::uintptr_t from = 0, to = 0;
        char dash = 0;
        std::istringstream range(line);
        // Only a mapping header parses as two hex numbers joined by a dash. A field line either
        // fails the parse or yields a character other than a dash, so it leaves the current
        // mapping unchanged.
        if (range >> std::hex >> from >> dash >> to && dash == '-') {
            // Each header decides whether the lines that follow, up to the next header, describe
            // the mapping that holds the address.
            inside = from <= at && at < to;
            continue;
        }
        // "VmFlags:" is eight characters long, so the remainder starts with a space. The appended
        // space puts one after the last flag too, which lets callers search for a space-delimited
        // flag such as " hg ".
        if (inside && line.rfind("VmFlags:", 0) == 0) return line.substr(8) + ' ';
    }
    return "";
}
#endif

// Tables of 2 MiB and more start on a huge page and ask the kernel for huge
// pages ("hg" among the mapping's flags); smaller ones are ordinary memory.
// Either way a table sized anew holds empty entries.
TEST(TranspositionTable, LargeTablesAskForHugePages) {
    for (int megabytes : {1, 2, 64}) {
        SCOPED_TRACE(megabytes);
        auto s = sized_searcher(megabytes);
        ASSERT_EQ(s->tt.size(), tt_entry_count_for_megabytes(megabytes));
        EXPECT_EQ(s->tt.front().depth, -1);
        EXPECT_EQ(s->tt.back().depth, -1);
        if (megabytes < 2) continue;
        // A table of 2 MiB or more must start on a 2 MiB boundary so that a huge page can back its
        // first bytes.
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(s->tt.data()) % (std::uintptr_t(2) << 20), 0u);
#if defined(__linux__)
        // The hg flag is looked for only when the kernel offers huge pages at all.
        if (kernel_has_huge_pages()) {
            EXPECT_NE(mapping_flags_at(s->tt.data()).find(" hg "), std::string::npos) << mapping_flags_at(s->tt.data());
        }
#endif
    }
}

// A lent table writes into its owner's memory and leaves it to the owner;
// a table of its own keeps its entries when moved or grown, and an emptied
// handle holds nothing.
TEST(TranspositionTable, LentTablesLeaveTheirMemoryToTheOwner) {
    TTable owner(1024);
    ASSERT_TRUE(owner.owns_memory());
    {
        // The lent view starts at owner entry 512, so its index 3 is owner entry 515.
        TTable lent = TTable::lent(owner.data() + 512, 256);
        EXPECT_FALSE(lent.owns_memory());
        ASSERT_EQ(lent.size(), 256u);
        EXPECT_EQ(lent.front().depth, -1);
        lent[3].key = 42;
        lent[3].depth = 7;
        TTable moved = std::move(lent);
        // Moving a table leaves the source empty, and the moved-to view still points into the
        // owner's memory.
        EXPECT_TRUE(lent.empty());
        EXPECT_EQ(moved.data(), owner.data() + 512);
    }
    // Both the lent view and its moved-to copy are gone by now, yet their writes remain in the
    // owner's entries.
    EXPECT_EQ(owner[515].key, 42u);
    EXPECT_EQ(owner[515].depth, 7);

    TTable taken = std::move(owner);
    EXPECT_TRUE(owner.empty());
    // A moved-from owner gives up ownership as well as its entries.
    EXPECT_FALSE(owner.owns_memory());
    EXPECT_EQ(taken[515].key, 42u);
    // Growing keeps existing entries at their indices, fills the added ones as empty, and leaves
    // the result owning its memory.
    taken.resize(2048);
    EXPECT_TRUE(taken.owns_memory());
    EXPECT_EQ(taken[515].key, 42u);
    EXPECT_EQ(taken.back().depth, -1);
}

TEST(TranspositionTable, EmptyTableIgnoresProbesAndStores) {
    // A default-constructed Searcher has an empty table: a store or probe on it changes nothing
    // and is not even counted.
    Searcher* s = new Searcher();
    s->tt_store(5, Move(1, 2), 3, 4, BoundExact);
    EXPECT_TRUE(s->tt.empty());
    EXPECT_EQ(s->tt_probe(5), nullptr);
    EXPECT_EQ(s->tt_probes, 0u);
    EXPECT_EQ(s->hashfull(), 0);
    delete s;
}

TEST(TranspositionTable, ProbeCountsHitsAndCollisions) {
    auto s = sized_searcher(1);
    const std::size_t n = s->tt.size();
    const std::uint64_t a = key_in_bucket(n, 17, 1), b = key_in_bucket(n, 17, 2), c = key_in_bucket(n, 17, 3);
    s->tt_store(a, Move(1, 2), 10, 3, BoundExact);
    s->tt_store(b, Move(3, 4), 20, 3, BoundExact);
    // Stores fill the empty slots in order: a takes slot 34, which is slot 0 of bucket 17, and b
    // takes slot 35.
    ASSERT_EQ(s->tt[34].key, a);
    ASSERT_EQ(s->tt[35].key, b);

    const TTEntry* hit = s->tt_probe(b);
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->score, 20);
    EXPECT_EQ(s->tt_probes, 1u);
    EXPECT_EQ(s->tt_hits, 1u);
    EXPECT_EQ(s->tt_collisions, 1u);  // slot 0 held a

    EXPECT_EQ(s->tt_probe(c), nullptr);
    EXPECT_EQ(s->tt_probes, 2u);
    EXPECT_EQ(s->tt_hits, 1u);
    // c matches neither slot, so both foreign keys count as collisions. That raises the count from
    // 1 to 3, while hits stay at 1.
    EXPECT_EQ(s->tt_collisions, 3u);
}

TEST(TranspositionTable, SameKeyShallowerStoreOfThisSearchKeepsScore) {
    auto s = sized_searcher(1);
    s->tt_generation = 3;
    s->tt_store(77, Move(8, 16), 50, 6, BoundExact);
    // A shallower store of the same key in the same generation keeps score, depth and bound, but
    // it still takes the new move.
    s->tt_store(77, Move(9, 17), -20, 2, BoundUpper);
    const TTEntry& e = s->tt[2 * 77];
    EXPECT_EQ(e.score, 50);
    EXPECT_EQ(e.depth, 6);
    EXPECT_EQ(e.bound, BoundExact);
    EXPECT_EQ(e.move, Move(9, 17));
    // No move: the stored move stays.
    s->tt_store(77, NoMove, -20, 2, BoundUpper);
    EXPECT_EQ(s->tt[2 * 77].move, Move(9, 17));
    EXPECT_EQ(s->tt[2 * 77].score, 50);
}

TEST(TranspositionTable, SameKeyEqualDepthOrOlderGenerationOverwrites) {
    auto s = sized_searcher(1);
    s->tt_store(77, Move(8, 16), 50, 6, BoundExact);
    // At equal depth the new store replaces score, bound and move together.
    s->tt_store(77, NoMove, -20, 6, BoundUpper);
    const TTEntry& e = s->tt[2 * 77];
    EXPECT_EQ(e.score, -20);
    EXPECT_EQ(e.bound, BoundUpper);
    EXPECT_TRUE(e.move.is_none()) << "overwriting with no move erases the move";

    s->tt_store(78, Move(8, 16), 50, 9, BoundExact);
    // The depth-9 entry was stored before the generation became 1. After the change, a same-key
    // store of depth 1 replaces it completely, generation included.
    s->tt_generation = 1;
    s->tt_store(78, Move(1, 2), 5, 1, BoundLower);
    EXPECT_EQ(s->tt[2 * 78].depth, 1);
    EXPECT_EQ(s->tt[2 * 78].score, 5);
    EXPECT_EQ(s->tt[2 * 78].generation, 1);
}

TEST(TranspositionTable, EmptySlotZeroTakesTheStoreBeforeSlotOneCopy) {
    auto s = sized_searcher(1);
    const std::size_t n = s->tt.size();
    const std::uint64_t k = key_in_bucket(n, 5, 1);
    // Slot 1 of bucket 5 (index 11) is given key k by hand, while slot 0 (index 10) stays empty.
    TTEntry& slot1 = s->tt[11];
    slot1.key = k;
    slot1.depth = 4;
    slot1.score = 111;
    slot1.bound = BoundExact;
    // The store fills the empty slot 0 instead of updating the copy of k in slot 1. Probes look at
    // slot 0 first, so the new entry is the one found.
    s->tt_store(k, Move(2, 3), 222, 1, BoundLower);
    EXPECT_EQ(s->tt[10].key, k);
    EXPECT_EQ(s->tt[10].score, 222);
    EXPECT_EQ(s->tt[11].score, 111) << "the older copy stays";
    const TTEntry* found = s->tt_probe(k);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found, &s->tt[10]);
}

TEST(TranspositionTable, ForeignEntriesLoseByWorth) {
    auto s = sized_searcher(1);
    const std::size_t n = s->tt.size();
    const std::uint64_t a = key_in_bucket(n, 9, 1), b = key_in_bucket(n, 9, 2), c = key_in_bucket(n, 9, 3),
                        d = key_in_bucket(n, 9, 4);
    // Equal worth: slot 0 goes.
    s->tt_store(a, NoMove, 0, 5, BoundLower);
    // a has filled slot 18 and b fills slot 19, so c has to evict one of them.
    s->tt_store(b, NoMove, 0, 5, BoundLower);
    s->tt_store(c, NoMove, 0, 1, BoundLower);
    EXPECT_EQ(s->tt[18].key, c);
    EXPECT_EQ(s->tt[19].key, b);
    // Slot 0 (depth 1) is now worth less than slot 1 (depth 5).
    s->tt_store(d, NoMove, 0, 1, BoundLower);
    EXPECT_EQ(s->tt[18].key, d);
    // An exact bound is worth 2 more: depth 4 exact (6) beats depth 5 (5).
    s->tt[18].depth = 4;
    s->tt[18].bound = BoundExact;
    // Slot 0 is now worth 4 + 2 = 6 against 5 for b in slot 1, so a replaces b in slot 19. It does
    // so even though a's own depth of 0 is below both.
    s->tt_store(a, NoMove, 0, 0, BoundLower);
    EXPECT_EQ(s->tt[19].key, a);
}

TEST(TranspositionTable, AgeIsCappedAtEightAndWraps) {
    // Age is the generation difference modulo 256, capped at 8. So 10 - 7 gives 3, and 20 - 10
    // gives 10, capped to 8.
    EXPECT_EQ(tt_entry_age(10, 10), 0);
    EXPECT_EQ(tt_entry_age(10, 7), 3);
    EXPECT_EQ(tt_entry_age(20, 10), 8);
    // Going from 254 to 2 passes through 255 and 0, which is 4 steps. Going from 200 to 0 is 56
    // steps, which is capped to 8.
    EXPECT_EQ(tt_entry_age(2, 254), 4) << "generation 255 wraps to 0";
    EXPECT_EQ(tt_entry_age(0, 200), 8);
    TTEntry e;
    e.depth = 10;
    e.generation = 250;
    e.bound = BoundExact;
    // Worth is depth, minus 4 for each step of age, plus 2 for an exact bound. From generation 250
    // to 1 the age is 7, giving 10 - 28 + 2 = -16. From 250 to 100 the age is capped at 8, giving
    // 10 - 32.
    EXPECT_EQ(tt_entry_worth(e, 1), 10 - 4 * 7 + 2);
    e.bound = BoundUpper;
    EXPECT_EQ(tt_entry_worth(e, 100), 10 - 32);
}

TEST(TranspositionTable, MateScoresAreRebasedByPly) {
    // Scores of magnitude 29,904 or more are pushed one point further from zero per ply on the way
    // into the table, and pulled back by the ply on the way out. 29,903 and ordinary scores such
    // as 150 pass through unchanged.
    EXPECT_EQ(score_to_tt(29'950, 6), 29'956);
    EXPECT_EQ(score_from_tt(29'956, 10), 29'946);
    EXPECT_EQ(score_to_tt(-29'950, 6), -29'956);
    EXPECT_EQ(score_from_tt(-29'956, 10), -29'946);
    EXPECT_EQ(score_to_tt(29'904, 3), 29'907);
    // 29,903 is the largest magnitude that is left unshifted.
    EXPECT_EQ(score_to_tt(29'903, 3), 29'903);
    EXPECT_EQ(score_from_tt(-29'903, 3), -29'903);
    EXPECT_EQ(score_to_tt(150, 20), 150);
}

TEST(TranspositionTable, HashfullCountsCurrentGenerationInTheFirstThousand) {
    auto s = sized_searcher(1);
    s->tt_generation = 4;
    for (int i = 0; i < 250; ++i) s->tt_store(std::uint64_t(i), NoMove, 0, 1, BoundExact);
    EXPECT_EQ(s->hashfull(), 250);  // entries 0, 2, ..., 498 of the first 1000
    s->tt_generation = 5;
    // Only entries of the current generation count, so moving to generation 5 drops the reading to
    // 0 without touching the table.
    EXPECT_EQ(s->hashfull(), 0);
    // Entries past the first thousand are not looked at.
    s->tt_store(std::uint64_t(800), NoMove, 0, 1, BoundExact);
    EXPECT_EQ(s->hashfull(), 0);

    // A table shorter than 1000 entries divides by its length.
    s->tt = TTable(500);
    for (int i = 0; i < 5; ++i) {
        // Depth 0 together with the current generation is enough for hashfull to count a slot.
        s->tt[i].depth = 0;
        s->tt[i].generation = 5;
    }
    // Five used slots out of 500 give 5 × 1000 / 500 = 10.
    EXPECT_EQ(s->hashfull(), 10);
}

TEST(EvalCache, LookupAndStore) {
    auto s = std::make_unique<Searcher>();
    int v = 0;
    s->eval.store(42, 7);  // empty cache: nothing happens
    EXPECT_FALSE(s->eval.lookup(42, v));
    // size_empty_tables gives the default sizes only to a table or cache that is still empty.
    s->size_empty_tables();
    EXPECT_EQ(s->tt.size(), DefaultTTEntries);
    EXPECT_EQ(s->eval.entries.size(), DefaultEvalCacheEntries);
    s->eval.store(42, 7);
    ASSERT_TRUE(s->eval.lookup(42, v));
    EXPECT_EQ(v, 7);
    // Adding the cache's size keeps the same index, so this key competes with 42 for a single
    // slot.
    const std::uint64_t same_index = 42 + DefaultEvalCacheEntries;
    EXPECT_FALSE(s->eval.lookup(same_index, v));
    s->eval.store(same_index, -3);
    EXPECT_FALSE(s->eval.lookup(42, v)) << "direct-mapped: the new key replaced the old";
    ASSERT_TRUE(s->eval.lookup(same_index, v));
    EXPECT_EQ(v, -3);
    // A sized table or cache keeps its size and contents.
    s->set_hash_size(1);
    s->size_empty_tables();
    // The table keeps the 1 MB size set just before, and the cache keeps its entry.
    EXPECT_EQ(s->tt.size(), 32'768u);
    ASSERT_TRUE(s->eval.lookup(same_index, v));
}

}  // namespace
}  // namespace tavofish
