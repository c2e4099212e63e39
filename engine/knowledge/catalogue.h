#pragma once

// The index of the recogniser catalogue: every move recogniser of the
// knowledge families under its name, in family order. Traces and tests walk
// it; a new family adds its rows here.

#include <span>

#include "engine/board/position.h"

namespace tavofish {

struct RecogniserEntry {
    const char* name;
    int (*judge)(const Position&, const Move&);  // a truth value answers 0 or 1
};

std::span<const RecogniserEntry> recogniser_catalogue();

// A family of the catalogue: its rows, consecutive in the index.
struct RecogniserFamily {
    const char* name;
    std::span<const RecogniserEntry> members;
};

// The families in catalogue order; together they hold every row once.
std::span<const RecogniserFamily> recogniser_families();

}  // namespace tavofish
