#pragma once

// The engine program's front end: the UCI command loop over a pair of
// streams (standard input and output in the program).

#include <atomic>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "engine/board/position.h"

namespace tavofish {

// Builds the engine, runs the command loop until "quit" or the end of input,
// and returns the program's exit status.
int run_engine(std::istream& in, std::ostream& out);

const char* engine_name();
const char* engine_version();

// True exactly for "true", "1" and "on".
bool parse_uci_bool(const std::string& text);

// Leaf count of the legal move tree to the given depth (1 at depth <= 0).
std::uint64_t perft(const Position& pos, int depth);
// The same count, given up (no value) once `stop` is set while it runs.
std::optional<std::uint64_t> perft(const Position& pos, int depth, const std::atomic<bool>& stop);

// The option lines of the "uci" reply, in their order.
const std::vector<std::string>& uci_option_lines();

}  // namespace tavofish
