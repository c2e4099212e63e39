/*
 * Checks step_distance on king and knight tables, one case per row, each run with an `open`
 * predicate built from the case's closed square: detours, walls, depth limits, a closed target and
 * a start equal to the target.
 */
#include "engine/board/geometry.h"

#include <gtest/gtest.h>

#include "engine/board/squares.h"

namespace tavofish {
namespace {

// No king or knight path on the board is anywhere near 99 steps, so this return value cannot be
// mistaken for a real distance.
constexpr int Unreached = 99;

TEST(StepDistance, CountsFewestStepsWithinTheDepthOverOpenSquares) {
    struct Case {
        const char* label;
        bool knight;
        int from, to, max_depth;
        int closed;  // a square no path may enter, -1 for none
        int expected;
    };
    // A knight needs six jumps from a1 to h8. With depth 5, squares at distance 5 are never
    // expanded, so the result is Unreached. A closed B3 is refused as a target because open is
    // asked of the target too. E4 to E4 returns 0 before depth or open are looked at.
    const Case cases[] = {
        {"king across the board", false, A1, H8, 64, -1, 7},
        {"king around a closed square", false, A1, C1, 64, B1, 2},
        {"king walled in by closed squares", false, A1, C3, 64, -2, Unreached},
        {"knight one jump", true, A1, B3, 64, -1, 1},
        {"knight corner to corner", true, A1, H8, 64, -1, 6},
        {"knight next door diagonally", true, A1, B2, 64, -1, 4},
        {"knight within its depth", true, A1, H8, 6, -1, 6},
        {"knight beyond its depth", true, A1, H8, 5, -1, Unreached},
        {"target square closed", true, A1, B3, 64, B3, Unreached},
        {"from and to the same square", true, E4, E4, 0, E4, 0},
    };
    for (const Case& c : cases) {
        // All cases share one test, so the label names the failing row.
        SCOPED_TRACE(c.label);
        // -2 closes the king's three neighbours of a1.
        auto open = [&c](int sq) { return c.closed == -2 ? sq != B1 && sq != A2 && sq != B2 : sq != c.closed; };
        const int d = c.knight ? step_distance(Geo.knight, c.from, c.to, c.max_depth, Unreached, open)
                               : step_distance(Geo.king, c.from, c.to, c.max_depth, Unreached, open);
        EXPECT_EQ(d, c.expected);
    }
}

}  // namespace
}  // namespace tavofish
