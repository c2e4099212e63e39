#pragma once

// The partitioned analysis task: the root moves split into groups, each
// group searched at once on a thread of its own, the groups' results merged
// by their common depth, three tactical corrections and a mate-in-one safety
// check on the merged move, one info line and the final move choice.

#include <array>
#include <chrono>
#include <cstdint>
#include <vector>

#include "engine/board/position.h"
#include "engine/search/searcher.h"
#include "engine/tasks/helper_slots.h"
#include "engine/tasks/task_io.h"

namespace tavofish::front {

// The legal moves in two groups of balanced weight: a quiet move weighs 1, a
// capture 6, a check 12 more and a losing capture 12 more again; heaviest
// first (ties in generation order), each to the lighter group (the first on
// equal sums).
std::array<MoveVector, 2> partition_root_moves(const Position& pos, const MoveVector& legal);

// After the move, some legal reply mates the mover. False for no move.
bool allows_mate_in_one_reply(const Position& pos, const Move& m);

struct PartitionedTask {
    using Clock = std::chrono::steady_clock;

    TaskIo io;
    Position position;
    SearchLimits limits;
    MoveVector legal_moves;
    int group_count = 2;
    std::vector<MoveVector> groups;
    ThreadLauncher launcher = start_search_thread;

    void operator()();

    // One slot per group, each with an equal share of the hash.
    std::vector<HelperSlot> make_slots() const;

    // The merged result of the group searches, corrected and made safe, with
    // the "threads partition_" lines and the corrections' lines when
    // explaining; its info is the line printed.
    SearchResult merge(std::vector<HelperSlot>& slots, std::int64_t elapsed_ms);
};

}  // namespace tavofish::front
