#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <sstream>
#include <string>

#include "engine/judges/judge_test_support.h"
#include "engine/board/movegen.h"
#include "engine/search/info_line.h"
#include "engine/tasks/partitioned_task.h"
#include "engine/tasks/task_test_support.h"
#include "engine/uci/uci_engine.h"

namespace tavofish {
namespace {

using front::HelperSlot;
using front::PartitionedTask;

using testing_support::EngineFixture;
using testing_support::find_move;
using testing_support::iteration_record;

// A group's slot after a search to `depth` whose every iteration preferred
// `best`, scoring `score` + the depth.
HelperSlot finished_slot(const Move& best, int depth, int score) {
    HelperSlot slot;
    for (int d = 1; d <= depth; ++d) slot.progress.push_back(iteration_record(d, score + d, {best}, 100));
    slot.result.info = slot.progress.back();
    slot.result.info.nodes = 1000;
    slot.result.best_move = best;
    RootMove rm;
    rm.move = best;
    rm.score = slot.result.info.score;
    rm.pv = {best};
    slot.result.root_moves = {rm};
    return slot;
}

PartitionedTask task_for(EngineFixture& f, const Position& pos) {
    return PartitionedTask{f.engine->task_io(), pos, SearchLimits{}, legal_moves(pos), 2, {}};
}

TEST(PartitionedTask, TwoGroupsByWeight) {
    // Twenty quiet moves alternate between the groups.
    Position start;
    const MoveVector legal = legal_moves(start);
    auto groups = front::partition_root_moves(start, legal);
    ASSERT_EQ(groups[0].size(), 10u);
    ASSERT_EQ(groups[1].size(), 10u);
    for (std::size_t i = 0; i < 10; ++i) {
        EXPECT_EQ(groups[0][i], legal[2 * i]);
        EXPECT_EQ(groups[1][i], legal[2 * i + 1]);
    }
    // A check (13) opens the first group, the capture (6) the second, which
    // then takes the quiet moves until it is the heavier; the losing capture
    // with check weighs 30.
    Position pos;
    ASSERT_TRUE(set_fen(pos, "4k3/8/8/3p4/4P3/8/8/R3K3 w - - 0 1"));
    groups = front::partition_root_moves(pos, legal_moves(pos));
    ASSERT_FALSE(groups[0].empty());
    ASSERT_FALSE(groups[1].empty());
    EXPECT_EQ(move_to_uci(groups[0][0]), "a1a8");
    EXPECT_EQ(move_to_uci(groups[1][0]), "e4d5");
    EXPECT_EQ(groups[0].size() + groups[1].size(), legal_moves(pos).size());
    // 15 quiet moves: 7 bring the second group to 13, the other 8 alternate.
    EXPECT_EQ(groups[0].size(), 1u + 4u);
    EXPECT_EQ(groups[1].size(), 1u + 7u + 4u);
    ASSERT_TRUE(set_fen(pos, "3rk3/8/8/8/8/8/8/3QK3 w - - 0 1"));
    groups = front::partition_root_moves(pos, legal_moves(pos));
    EXPECT_EQ(move_to_uci(groups[0][0]), "d1d8");
}

TEST(PartitionedTask, MergeAtTheCommonDepth) {
    EngineFixture f;
    Position pos;
    const Move a = find_move(pos, "e2e4"), b = find_move(pos, "d2d4");
    PartitionedTask task = task_for(f, pos);
    std::vector<HelperSlot> slots;
    slots.push_back(finished_slot(a, 12, 0));
    slots.push_back(finished_slot(b, 10, 5));
    // The first group's line at depth 10 scores 10, the second's 15.
    const SearchResult merged = task.merge(slots, 77);
    EXPECT_EQ(merged.info.depth, 10);
    EXPECT_EQ(merged.best_move, b);
    EXPECT_EQ(merged.info.score, 15);
    EXPECT_EQ(merged.info.nodes, 2000u);
    EXPECT_EQ(merged.info.time_ms, 77);
    ASSERT_EQ(merged.root_moves.size(), 2u);
    EXPECT_EQ(merged.root_moves[1].move, a);
    EXPECT_EQ(merged.root_moves[1].score, 10);
    EXPECT_TRUE(f.out.str().empty());

    // Equal scores: the first group's line comes first. Explain reports
    // each group.
    task.io.choice.explain = true;
    slots[1] = finished_slot(b, 10, 0);
    const SearchResult tie = task.merge(slots, 1);
    EXPECT_EQ(tie.best_move, a);
    EXPECT_EQ(f.lines(), (std::vector<std::string>{
                             "info string threads partition_1 profondeur_12 commune_10 score_10 coup_e2e4",
                             "info string threads partition_2 profondeur_10 commune_10 score_10 coup_d2d4"}));
}

TEST(PartitionedTask, AMatingReplyIsAvoided) {
    EngineFixture f;
    Position pos;
    ASSERT_TRUE(set_fen(pos, "4r1k1/5ppp/8/8/8/8/5PPP/R5K1 w - - 0 1"));
    PartitionedTask task = task_for(f, pos);
    std::vector<HelperSlot> slots;
    slots.push_back(finished_slot(find_move(pos, "a1a7"), 6, 100));
    slots.push_back(finished_slot(find_move(pos, "g1f1"), 6, 0));
    EXPECT_TRUE(front::allows_mate_in_one_reply(pos, find_move(pos, "a1a7")));
    EXPECT_FALSE(front::allows_mate_in_one_reply(pos, find_move(pos, "g1f1")));
    EXPECT_FALSE(front::allows_mate_in_one_reply(pos, NoMove));
    const SearchResult merged = task.merge(slots, 0);
    EXPECT_EQ(move_to_uci(merged.best_move), "g1f1");
    EXPECT_EQ(merged.info.score, 6);

    // Every root move mates itself: the first legal move that does not.
    std::vector<HelperSlot> bad;
    bad.push_back(finished_slot(find_move(pos, "a1a7"), 3, 0));
    bad.push_back(finished_slot(find_move(pos, "a1b1"), 3, -100));
    bad[1].result.best_move = NoMove;
    bad[1].progress.clear();
    bad[1].result.info = SearchInfo{};
    bad[1].result.root_moves.clear();
    const SearchResult fallback = task.merge(bad, 0);
    EXPECT_FALSE(front::allows_mate_in_one_reply(pos, fallback.best_move));
    EXPECT_EQ(fallback.info.pv, MoveVector{fallback.best_move});
}

// A queen to take outranks a worse line, also without explanations.
TEST(PartitionedTask, FreeQueenCorrection) {
    Position pos;
    ASSERT_TRUE(set_fen(pos, "4k3/8/8/3q4/8/4N3/8/4K3 w - - 0 1"));
    for (bool explain : {false, true}) {
        SCOPED_TRACE(explain);
        EngineFixture f;
        f.engine->explain = explain;
        PartitionedTask task = task_for(f, pos);
        std::vector<HelperSlot> slots;
        slots.push_back(finished_slot(find_move(pos, "e1e2"), 4, -500));
        slots.push_back(finished_slot(find_move(pos, "e1f1"), 4, -600));
        const SearchResult merged = task.merge(slots, 0);
        EXPECT_EQ(move_to_uci(merged.best_move), "e3d5");
        ASSERT_EQ(merged.root_moves.size(), 3u);
        EXPECT_GT(merged.info.score, 0);
        const auto lines = f.lines();
        const std::string line = "info string hierarchie materielle multithread: e3d5 see_900";
        const bool printed = std::find(lines.begin(), lines.end(), line) != lines.end();
        EXPECT_EQ(printed, explain);
    }
}

// Both groups searched on threads, or the second on the task's own thread
// with a message when its thread cannot be started; one info line, then the
// final choice's answer.
TEST(PartitionedTaskThread, SearchesBothGroups) {
    for (bool threads_fail : {false, true}) {
        SCOPED_TRACE(threads_fail);
        EngineFixture f;
        f.engine->hash_mb = 8;
        Position pos;
        ASSERT_TRUE(set_fen(pos, "2r3k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1"));
        const MoveVector legal = legal_moves(pos);
        const auto groups = front::partition_root_moves(pos, legal);
        SearchLimits limits;
        limits.depth = 3;
        PartitionedTask task{f.engine->task_io(), pos, limits, legal, 2, {groups[0], groups[1]}};
        if (threads_fail) task.launcher = [](front::TaskThread&, std::function<void()>) { return false; };
        task();
        const auto lines = f.lines();
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines.front() == "info string erreur creation thread auxiliaire 1", threads_fail);
        int depth_lines = 0;
        for (const auto& l : lines) depth_lines += l.rfind("info depth ", 0) == 0;
        EXPECT_GE(depth_lines, 1);
        EXPECT_LE(depth_lines, 2);  // the second when the final choice replaces the move
        EXPECT_EQ(lines[threads_fail ? 1 : 0].rfind("info depth 3 ", 0), 0u) << lines[0];
        EXPECT_EQ(lines.back().rfind("bestmove ", 0), 0u);
    }
}

// A group's records are its completed iterations, in increasing depth: the
// line its search adds for a move a final rule plays instead (here Nd5 after
// a quiet depth 4), or for a move judged before its first iteration
// completed, is not one of them. The searches run on the calling thread.
TEST(PartitionedTask, GroupRecordsAreCompletedIterationsOnly) {
    const front::ThreadLauncher inline_only = [](front::TaskThread&, std::function<void()>) { return false; };
    Position pos;
    ASSERT_TRUE(set_fen(pos, "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10"));
    SearchLimits limits;
    limits.depth = 4;
    std::vector<HelperSlot> slots;
    slots.push_back(front::make_helper_slot(8, 50, limits));
    front::run_helper_slots(slots, pos, nullptr, inline_only, {});
    const HelperSlot& searched = slots[0];
    ASSERT_EQ(searched.progress.size(), 4u);
    for (int d = 1; d <= 4; ++d) {
        EXPECT_EQ(searched.progress[std::size_t(d - 1)].depth, d);
        EXPECT_TRUE(searched.progress[std::size_t(d - 1)].completed_iteration);
    }
    ASSERT_FALSE(searched.progress.back().pv.empty());
    EXPECT_NE(searched.progress.back().pv.front(), searched.result.best_move)
        << "the final rules kept the searched move";
    EXPECT_EQ(front::helper_slot_depth(searched), 4);

    // Stopped before anything was searched: no record, depth 0, and a
    // judged move, not the first one generated.
    std::atomic<bool> stop{true};
    slots.clear();
    slots.push_back(front::make_helper_slot(8, 50, limits));
    slots.push_back(front::make_helper_slot(8, 50, limits));
    front::run_helper_slots(slots, pos, &stop, inline_only, {});
    const MoveVector legal = legal_moves(pos);
    for (const HelperSlot& slot : slots) {
        EXPECT_TRUE(slot.progress.empty());
        EXPECT_EQ(front::helper_slot_depth(slot), 0);
        EXPECT_NE(std::find(legal.begin(), legal.end(), slot.result.best_move), legal.end());
        EXPECT_NE(slot.result.best_move, legal.front());
    }
    EXPECT_EQ(front::common_slot_depth(slots), 0);
}

// Groups stopped before their first iteration completed: their depths and
// the common depth stay 0, each group offers the move its search judged, and
// the printed line reports depth 0, the nodes searched and no score for a
// move no search reached.
TEST(PartitionedTaskThread, GroupsStoppedBeforeTheirFirstIterationOfferJudgedMoves) {
    EngineFixture f;
    f.engine->hash_mb = 8;
    f.engine->explain = true;
    f.engine->stop.store(true);
    Position pos;
    ASSERT_TRUE(set_fen(pos, "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1"));
    const MoveVector legal = legal_moves(pos);
    const auto groups = front::partition_root_moves(pos, legal);
    SearchLimits limits;
    limits.depth = 20;
    PartitionedTask task{f.engine->task_io(), pos, limits, legal, 2, {groups[0], groups[1]}};
    std::vector<HelperSlot> slots = task.make_slots();
    front::run_helper_slots(slots, pos, &f.engine->stop, task.launcher, {});
    for (const HelperSlot& slot : slots) {
        EXPECT_TRUE(slot.progress.empty());
        EXPECT_FALSE(slot.result.best_move.is_none());
    }
    const SearchResult merged = task.merge(slots, 3);
    EXPECT_EQ(merged.info.depth, 0);
    EXPECT_FALSE(merged.info.searched_score);
    EXPECT_NE(merged.best_move, legal.front());
    const auto lines = f.lines();
    ASSERT_EQ(lines.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i)
        EXPECT_EQ(lines[i].rfind("info string threads partition_" + std::to_string(i + 1) + " profondeur_0 commune_0 ", 0),
                  0u)
            << lines[i];
    const std::string line = search_info_line(pos, merged.info);
    EXPECT_EQ(line.rfind("info depth 0 multipv 1 nodes " + std::to_string(merged.info.nodes) + " ", 0), 0u) << line;
}

}  // namespace
}  // namespace tavofish
