/*
 * Checks move_creates_x_ray on small FEN positions. Each row's move is found from its coordinate
 * letters, and the judge is given the position before that move and the one after it. The rows
 * cover a pin, a skewer, equal values, a front piece already attacked, castling for both colours,
 * promotions to queen and rook, and a king standing in front.
 */
#include "engine/judges/x_rays.h"

#include <gtest/gtest.h>

#include "engine/judges/judge_test_support.h"

namespace tavofish {
namespace {

using namespace testing_support;

TEST(XRays, MoveCreatesXRay) {
    // In the castling rows the rook lands on f1 or f8 and finds a bishop in front of the king on
    // the f-file. The rook promotion finds nothing because e8's rook lines meet only empty squares
    // and its own king.
    const JudgeCase<unsigned> cases[] = {
        {"bishop pins a knight to the queen", "4k3/3q4/2n5/8/8/8/8/4KB2 w - - 0 1", "f1b5", XRayPin},
        {"bishop skewers the queen to a rook", "4k3/3r4/2q5/8/8/8/8/4KB2 w - - 0 1", "f1b5",
         XRaySkewer},
        {"two rooks of equal value", "4k3/3r4/2r5/8/8/8/8/4KB2 w - - 0 1", "f1b5", 0},
        {"the front piece was already attacked", "4k3/3q4/2n5/8/B7/8/8/4K3 w - - 0 1", "a4b5", 0},
        {"castled rook pins a bishop to the king", "5k2/8/8/5b2/8/8/8/4K2R w K - 0 1", "e1g1",
         XRayPin},
        {"mirrored: Black castles onto the pin", "4k2r/8/8/8/5B2/8/8/5K2 b k - 0 1", "e8g8",
         XRayPin},
        {"a queen promotion looks along the diagonals", "8/4P3/6n1/7q/8/8/8/k3K3 w - - 0 1",
         "e7e8q", XRayPin},
        {"a rook promotion does not", "8/4P3/6n1/7q/8/8/8/k3K3 w - - 0 1", "e7e8r", 0},
        {"the king in front is skewered", "8/8/8/8/8/b1k5/8/4KR2 w - - 0 1", "f1f3", XRaySkewer},
    };
    for (const JudgeCase<unsigned>& c : cases) {
        SCOPED_TRACE(c.label);
        const Position pos = from_fen(c.fen);
        const Move m = find_move(pos, c.uci_move);
        EXPECT_EQ(move_creates_x_ray(pos, position_after_move(pos, m), m), c.expected);
    }
    // The is_real_move guard turns NoMove away before either board is read, so two empty positions
    // answer 0.
    EXPECT_EQ(move_creates_x_ray(Position(), Position(), NoMove), 0u);
}

}  // namespace
}  // namespace tavofish
