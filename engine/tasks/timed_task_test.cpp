#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/board/attacks.h"
#include "engine/board/exchange.h"
#include "engine/judges/judge_test_support.h"
#include "engine/board/movegen.h"
#include "engine/choice/move_predicates.h"
#include "engine/search/info_line.h"
#include "engine/search/time.h"
#include "engine/search/transposition_table.h"
#include "engine/tasks/candidate_screen.h"
#include "engine/tasks/timed_task.h"
#include "engine/tasks/task_test_support.h"
#include "engine/uci/uci_engine.h"

namespace tavofish {
namespace {

using front::HelperSlot;
using front::TimedTask;

using testing_support::EngineFixture;
using testing_support::find_move;
using testing_support::iteration_record;

RootMove root(const Move& m, int score, int order) {
    RootMove rm;
    rm.move = m;
    rm.score = score;
    rm.order = order;
    rm.pv = {m};
    return rm;
}

const char* const Middlegame = "r1bq1rk1/ppp2ppp/2np1n2/2b1p3/2B1P3/2PP1N2/PP3PPP/RNBQ1RK1 w - - 0 7";

TEST(TimedTask, FirstSearchLimits) {
    struct Case {
        std::int64_t budget;
        int depth;
        std::int64_t first_ms;
        int first_depth;
    };
    const Case cases[] = {{1000, 64, 400, 4}, {5000, 64, 2000, 4}, {20000, 3, 2000, 3},
                          {874, 64, 350, 4},  {875, 10, 350, 4},   {1190, 64, 476, 4},
                          {4999, 64, 1999, 4}, {INT64_MAX, 64, 2000, 4}, {INT64_MAX / 2 + 1, 64, 2000, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.budget);
        SearchLimits limits;
        limits.depth = c.depth;
        limits.movetime_ms = c.budget;
        limits.searchmoves = {Move(12, 28)};
        limits.clock_ms = 60000;
        const SearchLimits first = front::timed_first_search_limits(limits);
        EXPECT_EQ(first.movetime_ms, c.first_ms);
        EXPECT_EQ(first.depth, c.first_depth);
        EXPECT_TRUE(first.searchmoves.empty());
        EXPECT_EQ(first.clock_ms, 60000);
    }
}

// A first search without a completed iteration still ranks every legal move:
// a capturing check scores 500000 + exchange value - evaluation after it.
TEST(TimedTask, RepairRanksEveryLegalMove) {
    Position pos;
    ASSERT_TRUE(set_fen(pos, "r3k3/8/8/8/8/8/6P1/R3K3 w - - 0 1"));
    const MoveVector legal = legal_moves(pos);
    Searcher searcher;
    SearchResult first;  // depth 0, no root moves
    front::repair_first_result(searcher, pos, legal, first);
    ASSERT_EQ(first.root_moves.size(), legal.size());
    const Move take = find_move(pos, "a1a8");
    EXPECT_EQ(first.best_move, take);
    const int expected = 500000 + static_exchange_value(pos, take) - searcher.evaluate(position_after_move(pos, take));
    EXPECT_EQ(first.root_moves[0].score, expected);
    EXPECT_EQ(first.info.score, expected);
    EXPECT_EQ(first.info.pv, MoveVector{take});
    for (std::size_t i = 1; i < first.root_moves.size(); ++i)
        EXPECT_GE(first.root_moves[i - 1].score, first.root_moves[i].score);
    // Each root move keeps its place in generation order.
    for (const RootMove& rm : first.root_moves)
        EXPECT_EQ(legal[std::size_t(rm.order - 1)], rm.move);

    // A completed first search is only sorted.
    SearchResult searched;
    searched.info.depth = 3;
    searched.root_moves = {root(legal[0], 5, 1), root(legal[1], 40, 2), root(legal[2], 40, 3)};
    searched.best_move = legal[0];
    front::repair_first_result(searcher, pos, legal, searched);
    ASSERT_EQ(searched.root_moves.size(), 3u);
    EXPECT_EQ(searched.root_moves[0].move, legal[1]);
    EXPECT_EQ(searched.root_moves[1].move, legal[2]);
    EXPECT_EQ(searched.best_move, legal[0]);
}

TEST(TimedTask, WithoutTimeOrChoiceTheFirstResultStands) {
    EngineFixture f;
    Position pos;
    ASSERT_TRUE(set_fen(pos, Middlegame));
    SearchResult first;
    first.info.depth = 4;
    first.best_move = find_move(pos, "c4b5");
    first.root_moves = {root(first.best_move, 30, 1), root(find_move(pos, "h2h3"), 10, 2)};
    first.interrupted = true;
    TimedTask task{f.engine->task_io(), pos, SearchLimits{}, legal_moves(pos)};
    const MoveVector two = {first.root_moves[0].move, first.root_moves[1].move};
    // Under 100 ms left: no helper, clock pressure.
    const SearchResult hurried = task.verify(first, two, 99, TimedTask::Clock::now());
    EXPECT_TRUE(hurried.interrupted);
    EXPECT_EQ(hurried.best_move, first.best_move);
    EXPECT_EQ(hurried.root_moves.size(), 2u);
    // One candidate with time left: the first result, not interrupted.
    const SearchResult single = task.verify(first, {first.best_move}, 5000, TimedTask::Clock::now());
    EXPECT_FALSE(single.interrupted);
    EXPECT_EQ(single.best_move, first.best_move);
    EXPECT_TRUE(f.out.str().empty());
}

TEST(TimedTask, SlotsShareThreadsAndHash) {
    EngineFixture f;
    f.engine->threads = 2;
    f.engine->hash_mb = 16;
    Position pos;
    ASSERT_TRUE(set_fen(pos, Middlegame));
    SearchLimits limits;
    limits.movetime_ms = 3000;
    limits.depth = 64;
    TimedTask task{f.engine->task_io(), pos, limits, legal_moves(pos)};
    const MoveVector legal = legal_moves(pos);
    const MoveVector five(legal.begin(), legal.begin() + 5);
    std::vector<HelperSlot> slots = task.make_slots(five, 1234);
    ASSERT_EQ(slots.size(), 2u);
    Searcher half;
    half.set_hash_size(8);
    for (std::size_t i = 0; i < slots.size(); ++i) {
        EXPECT_EQ(slots[i].searcher->tt.size(), half.tt.size());
        EXPECT_EQ(slots[i].limits.searchmoves, MoveVector{five[i]});
        EXPECT_EQ(slots[i].limits.movetime_ms, 1234);
        EXPECT_EQ(slots[i].limits.depth, 64);
    }
    // At most five slots, and at least a megabyte each.
    task.io.threads = 16;
    task.io.hash_mb = 3;
    EXPECT_EQ(task.make_slots(MoveVector(legal.begin(), legal.begin() + 7), 0).size(), 5u);
    Searcher one;
    one.set_hash_size(1);
    EXPECT_EQ(task.make_slots(five, 0)[4].searcher->tt.size(), one.tt.size());
    EXPECT_EQ(task.make_slots(five, -50)[0].limits.movetime_ms, 1);
}

TEST(TimedTask, MergeTakesTheBestCandidate) {
    EngineFixture f;
    Position pos;
    ASSERT_TRUE(set_fen(pos, Middlegame));
    const MoveVector legal = legal_moves(pos);
    const Move a = find_move(pos, "c4b5"), b = find_move(pos, "h2h3"), c = find_move(pos, "b1d2");
    const Move reply = find_move(position_after_move(pos, b), "a7a6");
    SearchResult first;
    first.info.depth = 4;
    first.info.nodes = 1000;
    first.root_moves = {root(a, 50, 1), root(b, 20, 2), root(c, -5, 3)};
    TimedTask task{f.engine->task_io(), pos, SearchLimits{}, legal};
    std::vector<HelperSlot> slots(3);
    slots[0].progress = {iteration_record(5, 10, {a}, 50), iteration_record(6, 12, {a}, 100)};
    slots[0].result.info = slots[0].progress.back();
    slots[1].progress = {iteration_record(5, 12, {b, reply}, 70), iteration_record(6, 12, {b, reply}, 200)};
    slots[1].result.info = slots[1].progress.back();
    // The third search completed nothing: its first-search score stands.
    slots[2].result.info.nodes = 7;
    const SearchResult merged = task.merge(first, {a, b, c}, slots, 321);
    ASSERT_EQ(merged.root_moves.size(), 3u);
    // Equal scores keep candidate order.
    EXPECT_EQ(merged.root_moves[0].move, a);
    EXPECT_EQ(merged.root_moves[1].move, b);
    EXPECT_EQ(merged.root_moves[2].move, c);
    EXPECT_EQ(merged.root_moves[2].score, -5);
    EXPECT_EQ(merged.best_move, a);
    EXPECT_EQ(merged.info.score, 12);
    EXPECT_EQ(merged.info.depth, 6);
    EXPECT_EQ(merged.info.nodes, 1000u + 100u + 200u + 7u);
    EXPECT_EQ(merged.info.time_ms, 321);
    EXPECT_TRUE(merged.ponder_move.is_none());
    EXPECT_FALSE(merged.interrupted);
    EXPECT_TRUE(f.out.str().empty());

    // A better second candidate wins with its reply as ponder move; with
    // explain on, the depths are reported; a stop marks the result cut short.
    slots[1].progress.back().score = 40;
    task.io.choice.explain = true;
    f.engine->stop.store(true);
    const SearchResult second = task.merge(first, {a, b, c}, slots, 5);
    EXPECT_EQ(second.best_move, b);
    EXPECT_EQ(second.ponder_move, reply);
    EXPECT_TRUE(second.interrupted);
    EXPECT_EQ(f.lines(), std::vector<std::string>{"info string profondeurs candidats c4b5_6 h2h3_6 b1d2_0 commune_0"});
}

// Helper searches on threads, and the same searches on the task's own thread
// when no thread can be started: the same shape of answer, no message.
TEST(TimedTaskThread, CandidatesSearchedOnHelpersOrInline) {
    for (bool threads_fail : {false, true}) {
        SCOPED_TRACE(threads_fail);
        EngineFixture f;
        f.engine->threads = 4;
        f.engine->hash_mb = 8;
        Position pos;
        ASSERT_TRUE(set_fen(pos, "2r3k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1"));
        const MoveVector legal = legal_moves(pos);
        SearchLimits limits;
        limits.depth = 3;
        limits.movetime_ms = 60000;
        TimedTask task{f.engine->task_io(), pos, limits, legal};
        int launches = 0;
        if (threads_fail)
            task.launcher = [&launches](front::TaskThread&, std::function<void()>) {
                ++launches;
                return false;
            };
        SearchResult first;
        first.info.depth = 2;
        first.info.nodes = 10;
        first.root_moves = {root(find_move(pos, "d1d7"), 30, 1), root(find_move(pos, "h2h3"), 20, 2),
                            root(find_move(pos, "g1f1"), 10, 3), root(find_move(pos, "d1e1"), 0, 4)};
        MoveVector candidates;
        for (const RootMove& rm : first.root_moves) candidates.push_back(rm.move);
        const SearchResult merged = task.verify(first, candidates, 60000, TimedTask::Clock::now());
        EXPECT_EQ(launches, threads_fail ? 3 : 0);
        ASSERT_EQ(merged.root_moves.size(), 4u);
        EXPECT_EQ(merged.info.depth, 3);
        EXPECT_GT(merged.info.nodes, 10u);
        EXPECT_FALSE(merged.interrupted);
        EXPECT_NE(std::find(candidates.begin(), candidates.end(), merged.best_move), candidates.end());
        EXPECT_TRUE(f.out.str().empty());
    }
}

// "stop" before the candidate searches completed an iteration: they add no
// record (the line of the move each judged is no iteration), so their depths
// and the common depth stay 0 and the first search's scores decide, as its
// printed line shows.
TEST(TimedTaskThread, CandidatesStoppedBeforeTheirFirstIterationKeepTheFirstSearchScores) {
    EngineFixture f;
    f.engine->threads = 4;
    f.engine->hash_mb = 8;
    f.engine->explain = true;
    Position pos;
    ASSERT_TRUE(set_fen(pos, "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1"));
    SearchLimits limits;
    limits.movetime_ms = 3000;
    TimedTask task{f.engine->task_io(), pos, limits, legal_moves(pos)};
    const MoveVector candidates = {find_move(pos, "e5d7"), find_move(pos, "e5f7"), find_move(pos, "g2h3"),
                                   find_move(pos, "e2a6")};
    SearchResult first;
    first.info.depth = 4;
    first.info.nodes = 1000;
    for (std::size_t i = 0; i < candidates.size(); ++i)
        first.root_moves.push_back(root(candidates[i], 40 - 10 * int(i), int(i) + 1));
    first.best_move = candidates[0];
    f.engine->stop.store(true);
    const SearchResult merged = task.verify(first, candidates, 3000, TimedTask::Clock::now());
    EXPECT_EQ(f.lines(),
              std::vector<std::string>{"info string profondeurs candidats e5d7_0 e5f7_0 g2h3_0 e2a6_0 commune_0"});
    ASSERT_EQ(merged.root_moves.size(), 4u);
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        EXPECT_EQ(merged.root_moves[i].move, candidates[i]);
        EXPECT_EQ(merged.root_moves[i].score, 40 - 10 * int(i));
    }
    EXPECT_EQ(merged.best_move, candidates[0]);
    EXPECT_EQ(merged.info.depth, 0);
    EXPECT_TRUE(merged.interrupted);
    const std::string line = search_info_line(pos, merged.info);
    EXPECT_EQ(line.rfind("info depth 0 multipv 1 score cp 40 ", 0), 0u) << line;
}

// A helper's allowance ends at the move's deadline, read when its search
// starts: a thread that starts late searches for what is left (at least the
// least allowance), never for its whole share; without a deadline the
// share stands.
TEST(TimedTaskThread, HelperAllowanceEndsAtTheMoveDeadline) {
    struct Case {
        std::int64_t movetime_ms;
        std::int64_t deadline_from_now_ms;  // 0: no deadline
        std::int64_t least_ms;
        std::int64_t most_ms;
    };
    const Case cases[] = {{100000, -1000, 1, 1},
                          {100000, 50000, 1, 50000},
                          {30, 1000000, 30, 30},
                          {500, 0, 500, 500}};
    Position pos;
    ASSERT_TRUE(set_fen(pos, Middlegame));
    std::vector<HelperSlot> slots;
    for (const Case& c : cases) {
        SearchLimits limits;
        limits.depth = 1;
        limits.movetime_ms = c.movetime_ms;
        slots.push_back(front::make_helper_slot(1, 50, limits));
        if (c.deadline_from_now_ms != 0)
            slots.back().deadline_ns = steady_clock_ns() + c.deadline_from_now_ms * 1'000'000;
    }
    front::run_helper_slots(slots, pos, nullptr, front::start_search_thread, {});
    for (std::size_t i = 0; i < slots.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_GE(slots[i].limits.movetime_ms, cases[i].least_ms);
        EXPECT_LE(slots[i].limits.movetime_ms, cases[i].most_ms);
        EXPECT_FALSE(slots[i].result.best_move.is_none());
    }
    EXPECT_GT(slots[1].limits.movetime_ms, 1000);
}

// ---------------------------------------------------------------------------
// The candidate screen
// ---------------------------------------------------------------------------

TEST(CandidateScreen, WithoutRulesTheFirstFiveRootMoves) {
    EngineFixture f;
    f.engine->explain = true;
    Position pos;  // the start position: nothing to strike, defend or take
    const MoveVector legal = legal_moves(pos);
    std::vector<RootMove> roots;
    for (int i = 0; i < 6; ++i) roots.push_back(root(legal[std::size_t(5 + i)], 100 - i, i + 1));
    Searcher searcher;
    const MoveVector got = front::screen_candidates(f.engine->choice_io(), searcher, pos, legal, roots);
    ASSERT_EQ(got.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(got[i], roots[i].move);
    // Fewer root moves, fewer candidates.
    roots.resize(2);
    EXPECT_EQ(front::screen_candidates(f.engine->choice_io(), searcher, pos, legal, roots).size(), 2u);
    EXPECT_TRUE(f.out.str().empty());
}

// The first move leaves the back rank to a mate: every move with a mate
// danger is reported in generation order when explaining, and the safest move
// joins the candidates.
TEST(CandidateScreen, MateDangerLinesAndTheSafestMove) {
    Position pos;
    ASSERT_TRUE(set_fen(pos, "4r1k1/5ppp/8/8/8/8/5PPP/R5K1 w - - 0 1"));
    const MoveVector legal = legal_moves(pos);
    const Move leave = find_move(pos, "a1a7");
    std::vector<RootMove> roots = {root(leave, 50, 1), root(find_move(pos, "a1a2"), 40, 2),
                                   root(find_move(pos, "a1a3"), 30, 3)};
    for (bool explain : {false, true}) {
        SCOPED_TRACE(explain);
        EngineFixture f;
        f.engine->explain = explain;
        Searcher searcher;
        const MoveVector got = front::screen_candidates(f.engine->choice_io(), searcher, pos, legal, roots);
        ASSERT_EQ(got.size(), 3u);
        // The safest move is a move that keeps the back rank or makes room
        // for the king; it is not a rook move off the first rank.
        bool safe_found = false;
        for (const Move& m : got) safe_found |= mate_danger_after_move(pos, m) == 0;
        EXPECT_TRUE(safe_found);
        const auto lines = f.lines();
        if (!explain) {
            EXPECT_TRUE(lines.empty());
            continue;
        }
        // One line per legal move with a danger, in generation order.
        std::vector<std::string> expected;
        for (const Move& m : legal) {
            const int d = mate_danger_after_move(pos, m);
            if (d > 0) expected.push_back("info string risque_mat " + move_to_uci(m) + " niveau_" + std::to_string(d));
        }
        EXPECT_EQ(lines, expected);
        EXPECT_FALSE(expected.empty());
    }
}

// The knight's capture of the pawn on e3 is nominated as an advanced pawn
// taken by a minor piece, as the best capture and as the answer to a pawn
// about to promote: it is listed once, after the first search's best moves
// that the screen leaves room for.
TEST(CandidateScreen, AMoveNominatedTwiceIsListedOnce) {
    EngineFixture f;
    Position pos;
    ASSERT_TRUE(set_fen(pos, "4k3/8/8/8/8/4p3/8/3NK3 w - - 0 1"));
    const MoveVector legal = legal_moves(pos);
    const Move take = find_move(pos, "d1e3");
    std::vector<RootMove> roots;
    for (const Move& m : legal)
        if (!(m == take) && roots.size() < 6) roots.push_back(root(m, 100 - int(roots.size()), int(roots.size()) + 1));
    Searcher searcher;
    const MoveVector got = front::screen_candidates(f.engine->choice_io(), searcher, pos, legal, roots);
    ASSERT_EQ(got.size(), 5u);
    EXPECT_EQ(std::count(got.begin(), got.end(), take), 1);
    for (std::size_t i = 0; i < got.size(); ++i)
        for (std::size_t j = i + 1; j < got.size(); ++j) EXPECT_FALSE(got[i] == got[j]);
    // The root moves lead, in their order, as far as the screen leaves room.
    const auto at = std::size_t(std::find(got.begin(), got.end(), take) - got.begin());
    for (std::size_t i = 0; i < at; ++i) EXPECT_EQ(got[i], roots[i].move);
}

}  // namespace
}  // namespace tavofish
