#pragma once

// The table check of the recogniser families: every case as written and
// colour-mirrored, since the same idea for the other colour must give the
// same value, and the no-move answer 0.

#include <gtest/gtest.h>

#include <initializer_list>

#include "engine/judges/judge_test_support.h"

namespace tavofish::testing_support {

using Recogniser = int (*)(const Position&, const Move&);

inline void check_cases(Recogniser judge, std::initializer_list<JudgeCase<int>> cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const Position pos = from_fen(c.fen);
        EXPECT_EQ(judge(pos, find_move(pos, c.uci_move)), c.expected);
        const Position flipped = mirrored_fen(c.fen);
        EXPECT_EQ(judge(flipped, find_move(flipped, mirrored_uci(c.uci_move))), c.expected) << "mirrored";
        EXPECT_EQ(judge(pos, NoMove), 0);
    }
}

}  // namespace tavofish::testing_support
