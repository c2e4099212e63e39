#pragma once

// The UCI "info depth" line of one search record.

#include <string>

#include "engine/board/position.h"
#include "engine/search/line_writer.h"
#include "engine/search/searcher.h"

namespace tavofish {

// The line's text: depth, multipv, score (cp, or mate in moves from 29000 on;
// none when no search scored the move),
// nodes, time, nps, hashfull, table counters, and the line in UCI text.
std::string search_info_line(const Position& pos, const SearchInfo& info);

// Writes that line through the engine's line writer.
void print_search_info(LineWriter& out, const Position& pos, const SearchInfo& info);

}  // namespace tavofish
