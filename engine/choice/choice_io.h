#pragma once

// What the final move choice and the search tasks see of the engine around
// them: one writer for their lines, the searcher that evaluates for them and
// the few settings they read. The front end builds these from its options
// before a search starts; nothing below it knows the front end itself.

#include <atomic>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "engine/board/position.h"
#include "engine/search/line_writer.h"
#include "engine/search/searcher.h"
#include "engine/search/time.h"

namespace tavofish {

// The choice's view of the engine. The references outlive the decision: they
// belong to the front end, which changes none of them while a search runs.
struct ChoiceIo {
    LineWriter& out;
    // The engine's main searcher: evaluations and judges of the choice.
    Searcher& searcher;
    // The engine's one random source (limited-strength draws).
    std::mt19937_64& rng;
    // The moves of the game so far, as the last "position" gave them.
    const std::vector<Move>& history;

    bool limit_strength = false;
    int elo = 2600;
    bool explain = false;
    int explain_top = 8;
    int multipv = 1;
    // Steady clock reading (steady_clock_ns) past which the choice stops
    // running its rules and plays the move it holds; 0 for none.
    std::int64_t choice_deadline_ns = 0;
    // The clock the deadline is read on; a test may hand the choice a clock
    // of its own.
    std::int64_t (*clock_ns)() = steady_clock_ns;
    // The front end's stop flag, or null: a search the choice runs of its
    // own (to learn a root move's exact value) ends with it.
    const std::atomic<bool>* stop = nullptr;

    void send_line(const std::string& line) const { out.send_line(line); }
};

}  // namespace tavofish
