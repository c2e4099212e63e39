#pragma once

// What a search task sees of the engine around it: the final choice's view
// (line writer, main searcher, options), the stop flag, the helper tables
// and the options that size its helper searches. The front end builds it
// before it launches the task.

#include <atomic>
#include <functional>
#include <string>

#include "engine/choice/choice_io.h"
#include "engine/choice/final_move.h"
#include "engine/tasks/helper_slots.h"

namespace tavofish::front {

struct TaskIo {
    ChoiceIo choice;
    // Set by the front end to end the search ("stop", "quit", a new "go").
    const std::atomic<bool>& stop;
    // The tables of the tasks' private searchers, kept between moves.
    HelperTables& helper_tables;

    int hash_mb = 64;
    int threads = 8;
    int style = 50;

    // Hands the final choice to the front end, which answers with it; the
    // task's last line.
    std::function<void(const FinalChoice&)> answer;

    void send_line(const std::string& line) const { choice.send_line(line); }
};

}  // namespace tavofish::front
