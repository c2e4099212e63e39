#include <gtest/gtest.h>

#include <memory>
#include <sstream>

#include "engine/judges/judge_test_support.h"
#include "engine/board/movegen.h"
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

}  // namespace
}  // namespace tavofish
