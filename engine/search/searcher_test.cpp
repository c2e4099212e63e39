/*
 * Tests the search records and the Searcher's setters and resets. They check the default values of
 * the records and of a fresh searcher, the size of the object, the clamping setters, which tables
 * each reset touches and which it leaves, and the truncating halving of histories. Each test
 * builds its Searcher on the heap with make_unique, because the object holds about half a megabyte
 * of fixed arrays. Tests that store into the table first call set_hash_size(1) and then
 * size_empty_tables, since stores and probes do nothing on an empty table.
 */
#include <gtest/gtest.h>

#include <memory>

#include "engine/search/searcher.h"

namespace tavofish {
namespace {

TEST(SearchRecords, Defaults) {
    const SearchLimits limits;
    EXPECT_EQ(limits.depth, 64);
    EXPECT_EQ(limits.multipv, 1);
    EXPECT_TRUE(limits.searchmoves.empty());
    EXPECT_TRUE(limits.full_window_moves.empty());
    EXPECT_EQ(limits.movetime_ms, 0);
    EXPECT_EQ(limits.clock_ms, 0);
    EXPECT_EQ(limits.increment_ms, 0);
    EXPECT_EQ(limits.nodes, 0u);
    EXPECT_FALSE(limits.infinite);

    const SearchInfo info;
    EXPECT_EQ(info.multipv, 1);
    EXPECT_EQ(info.depth, 0);
    EXPECT_EQ(info.score, 0);
    EXPECT_EQ(info.hashfull, 0);
    EXPECT_TRUE(info.pv.empty());

    const SearchResult result;
    EXPECT_TRUE(result.best_move.is_none());
    EXPECT_TRUE(result.ponder_move.is_none());
    EXPECT_EQ(result.info.multipv, 1);
    EXPECT_TRUE(result.root_moves.empty());
    EXPECT_FALSE(result.interrupted);

    const RootMove rm;
    EXPECT_TRUE(rm.move.is_none());
    EXPECT_TRUE(rm.pv.empty());
}

// Copying the limits copies the move vectors: clearing the source afterwards leaves the copy's two
// searchmoves and its single full-window move intact.
TEST(SearchRecords, LimitsCopyTheirMoveLists) {
    SearchLimits a;
    a.searchmoves = {Move(12, 28), Move(6, 21)};
    a.full_window_moves = {Move(1, 18)};
    SearchLimits b = a;
    a.searchmoves.clear();
    ASSERT_EQ(b.searchmoves.size(), 2u);
    EXPECT_EQ(b.searchmoves[1], Move(6, 21));
    EXPECT_EQ(b.full_window_moves.size(), 1u);
}

// A fresh searcher has no table or cache storage yet. The killer check spells out the fields of
// the no-move one by one: from -1, to -1, promotion 0, flags 0.
TEST(Searcher, ConstructionDefaults) {
    auto s = std::make_unique<Searcher>();
    EXPECT_TRUE(s->tt.empty());
    EXPECT_TRUE(s->eval.entries.empty());
    EXPECT_EQ(s->external_stop, nullptr);
    EXPECT_EQ(s->limits.depth, 64);
    EXPECT_EQ(s->limits.multipv, 1);
    EXPECT_EQ(s->start_time, 0);
    EXPECT_EQ(s->nodes, 0u);
    EXPECT_EQ(s->tt_probes + s->tt_hits + s->tt_collisions, 0u);
    EXPECT_FALSE(s->stopped);
    EXPECT_EQ(s->tt_generation, 0);
    EXPECT_EQ(s->style, 50);
    EXPECT_FALSE(s->eval.external_evaluator);
    EXPECT_FALSE(s->root_move_prior);
    EXPECT_EQ(s->eval.evaluator_weight, 100);
    EXPECT_EQ(s->eval.evaluator_mode, 0);
    for (const auto& ply : s->killers)
        for (const Move& m : ply) {
            ASSERT_EQ(m.from, -1);
            ASSERT_EQ(m.to, -1);
            ASSERT_EQ(m.promotion, 0);
            ASSERT_EQ(m.flags, 0);
        }
    for (const auto& row : s->countermoves)
        for (const Move& m : row) ASSERT_TRUE(m.is_none());
    for (const auto& colour : s->quiet_history)
        for (const auto& row : colour)
            for (int v : row) ASSERT_EQ(v, 0);
    for (const auto& row : s->root.order_bonus)
        for (int v : row) ASSERT_EQ(v, 0);
    EXPECT_TRUE(s->root.candidate_moves.none());
    EXPECT_FALSE(s->root.candidate_filter_active);
    EXPECT_EQ(s->root.best_pawn_capture_see, 0);
    EXPECT_TRUE(s->root_moves.empty());
    // There are 96 killer slots, one per ply 0..95, as MaxSearchPly gives.
    EXPECT_EQ(s->killers.size(), 96u);
}

// The bounds bracket the header's figure of about 0.45 MB; adding or widening a fixed array can
// push the object past the upper bound.
TEST(Searcher, TablesAreFixedArraysOfAboutHalfAMegabyte) {
    EXPECT_GT(sizeof(Searcher), 400'000u);
    EXPECT_LT(sizeof(Searcher), 520'000u);
}

TEST(Searcher, SetStyleClamps) {
    auto s = std::make_unique<Searcher>();
    // Each pair is an input and the style stored for it: values outside 25..75 move to the nearer
    // bound, while the bounds themselves and values inside are kept.
    const int cases[][2] = {{10, 25}, {80, 75}, {-5, 25}, {25, 25}, {75, 75}, {60, 60}};
    for (const auto& c : cases) {
        s->set_style(c[0]);
        EXPECT_EQ(s->style, c[1]) << c[0];
    }
}

TEST(Searcher, SetExternalEvaluatorClampsAndEmptiesTableAndCache) {
    auto s = std::make_unique<Searcher>();
    // First comes a 1 MB table; size_empty_tables then gives the still-empty cache its entries, so
    // eval.store has somewhere to write.
    s->set_hash_size(1);
    s->size_empty_tables();
    s->tt_store(5, Move(1, 2), 3, 4, BoundExact);
    s->eval.store(9, 10);
    // A weight of -3 clamps to 0; the later call with 250 clamps to 100, and its empty function
    // removes the hook.
    s->set_external_evaluator([](const Position&) { return std::optional<int>(5); }, -3, 1);
    EXPECT_EQ(s->eval.evaluator_weight, 0);
    EXPECT_EQ(s->eval.evaluator_mode, 1);
    EXPECT_TRUE(s->eval.external_evaluator);
    for (const EvalCacheEntry& e : s->eval.entries) ASSERT_EQ(e.valid, 0);
    // An emptied table entry has depth -1.
    for (const TTEntry& e : s->tt) ASSERT_EQ(e.depth, -1);
    s->set_external_evaluator({}, 250, 0);
    EXPECT_EQ(s->eval.evaluator_weight, 100);
    EXPECT_FALSE(s->eval.external_evaluator);
}

TEST(Searcher, SetRootMovePriorEmptiesTableOnly) {
    auto s = std::make_unique<Searcher>();
    s->set_hash_size(1);
    s->size_empty_tables();
    s->tt_store(5, Move(1, 2), 3, 4, BoundExact);
    s->eval.store(9, 10);
    s->set_root_move_prior([](const Position&, const Move&) { return RootMovePriorValues{1, 2, 3}; });
    EXPECT_TRUE(s->root_move_prior);
    // The stored key is gone from the table, while the cached evaluation for key 9 is still found.
    EXPECT_EQ(s->tt_probe(5), nullptr);
    int v = 0;
    EXPECT_TRUE(s->eval.lookup(9, v));
}

TEST(Searcher, ClearSearchTables) {
    auto s = std::make_unique<Searcher>();
    s->clear_search_tables();  // never sized: stays empty, does not fail
    EXPECT_TRUE(s->tt.empty());

    // From here on the table and cache are sized, so every table gets a marked value for the clear
    // to reset.
    s->set_hash_size(1);
    s->size_empty_tables();
    s->tt_generation = 9;
    s->tt_store(5, Move(1, 2), 3, 4, BoundExact);
    // Probing the stored key makes the probe and hit counters nonzero, so the later zero check
    // really tests the reset.
    s->tt_probe(5);
    s->eval.store(9, 10);
    s->killers[3][1] = Move(4, 5);
    s->countermoves[12][28] = Move(52, 36);
    s->quiet_history[1][2][3] = 77;
    s->capture_history[0][4][5] = -8;
    s->root.order_bonus[1][2] = 500;
    s->root.mate_reply[1][2] = 1;
    s->root.candidate_moves.set(100);
    s->root_moves.push_back(RootMove{Move(12, 28), 30, 1, {Move(12, 28)}});
    s->nodes = 1234;
    s->stopped = true;
    s->set_style(70);

    s->clear_search_tables();
    // A 1 MB table holds 32,768 entries here, and clearing keeps that length.
    EXPECT_EQ(s->tt.size(), 32'768u);
    for (const TTEntry& e : s->tt) ASSERT_FALSE(e.is_occupied());
    for (const EvalCacheEntry& e : s->eval.entries) ASSERT_EQ(e.valid, 0);
    EXPECT_TRUE(s->killers[3][1].is_none());
    EXPECT_TRUE(s->countermoves[12][28].is_none());
    EXPECT_EQ(s->quiet_history[1][2][3], 0);
    EXPECT_EQ(s->capture_history[0][4][5], 0);
    EXPECT_TRUE(s->root_moves.empty());
    EXPECT_EQ(s->tt_generation, 0);
    EXPECT_EQ(s->tt_probes + s->tt_hits + s->tt_collisions, 0u);
    // Kept: nodes, stopped, style, root tables and candidates.
    EXPECT_EQ(s->nodes, 1234u);
    EXPECT_TRUE(s->stopped);
    EXPECT_EQ(s->style, 70);
    // The root tables belong to root.clear(), which the root set-up calls, so clear_search_tables
    // leaves them as they were.
    EXPECT_EQ(s->root.order_bonus[1][2], 500);
    EXPECT_EQ(s->root.mate_reply[1][2], 1);
    EXPECT_TRUE(s->root.candidate_moves.test(100));
}

// Halving works in place on both tables: 200,000, the HistoryCap magnitude, halves exactly to
// 100,000, while 1 and -1 both go to 0.
TEST(Searcher, HistoryHalvingTruncatesTowardZero) {
    auto s = std::make_unique<Searcher>();
    s->quiet_history[0][1][2] = 7;
    s->quiet_history[1][3][4] = -7;
    s->capture_history[0][5][6] = 1;
    s->capture_history[1][7][8] = -1;
    s->capture_history[1][9][9] = 200'000;
    s->halve_histories();
    EXPECT_EQ(s->quiet_history[0][1][2], 3);
    EXPECT_EQ(s->quiet_history[1][3][4], -3);
    EXPECT_EQ(s->capture_history[0][5][6], 0);
    EXPECT_EQ(s->capture_history[1][7][8], 0);
    EXPECT_EQ(s->capture_history[1][9][9], 100'000);
}

// root.clear() resets the root tables and the candidate set but not only_check.
// clear_killers_and_countermoves is checked here too, since the root set-up calls it before
// root.clear().
TEST(Searcher, RootTableReset) {
    auto s = std::make_unique<Searcher>();
    s->root.order_bonus[10][20] = 7;
    s->root.follow_up_gain[1][2] = -4;
    s->root.rook_pawn_sequence[3][4] = 1;
    s->root.single_reply_check[5][6] = 1;
    s->root.best_pawn_capture_see = 300;
    s->root.candidate_moves.set(4095);
    s->root.candidate_filter_active = true;
    s->root.only_check[1][1] = 1;
    s->root.clear();
    EXPECT_EQ(s->root.order_bonus[10][20], 0);
    EXPECT_EQ(s->root.follow_up_gain[1][2], 0);
    EXPECT_EQ(s->root.rook_pawn_sequence[3][4], 0);
    EXPECT_EQ(s->root.single_reply_check[5][6], 0);
    EXPECT_EQ(s->root.best_pawn_capture_see, 0);
    EXPECT_TRUE(s->root.candidate_moves.none());
    EXPECT_FALSE(s->root.candidate_filter_active);
    EXPECT_EQ(s->root.only_check[1][1], 1) << "alpha-beta's own table is not part of the reset";

    s->killers[0][0] = Move(1, 2);
    s->countermoves[1][2] = Move(3, 4);
    s->clear_killers_and_countermoves();
    EXPECT_TRUE(s->killers[0][0].is_none());
    EXPECT_TRUE(s->countermoves[1][2].is_none());
}

}  // namespace
}  // namespace tavofish
