// Test helpers shared by the motif tests: the expected form of a record and
// the look-ups the tests make in a list of motifs.
#pragma once

#include <string>
#include <vector>

#include "engine/board/position.h"
#include "engine/knowledge/motifs/motifs.h"

namespace tavofish::testing_support {

// A motif as the tests expect it: kind, side, confidence and the moves as
// UCI texts in order.
struct Expected {
    int kind;
    int side;
    int confidence;
    std::vector<std::string> moves;
};

inline std::vector<std::string> uci_moves(const Motif& m) {
    std::vector<std::string> out;
    for (const Move& mv : m.moves) out.push_back(move_to_uci(mv));
    return out;
}

// The first motif of the kind, or null.
inline const Motif* first_of_kind(const std::vector<Motif>& motifs, int kind) {
    for (const Motif& m : motifs)
        if (m.kind == kind) return &m;
    return nullptr;
}

}  // namespace tavofish::testing_support
