/*
 * Runs knight_fork_after_move over a table of positions, each a FEN, a move in UCI text and the
 * expected answer, with every row under its label so a failure names it. A last check hands the
 * judge a default position and the no-move and expects false.
 */
#include "engine/judges/forks.h"

#include <gtest/gtest.h>

#include "engine/judges/judge_test_support.h"

namespace tavofish {
namespace {

using namespace testing_support;

TEST(Forks, KnightForkAfterMove) {
    // Two pawns reach the 200 the header asks for, while a lone queen is a single piece and no
    // fork; a promotion counts only when it makes a knight.
    const JudgeCase<bool> cases[] = {
        {"check and a pawn", "8/1p6/4k3/8/4N3/8/8/K7 w - - 0 1", "e4c5", true},
        {"check and nothing else", "8/8/4k3/8/4N3/8/8/K7 w - - 0 1", "e4c5", false},
        {"rook and pawn without check", "8/1r1p4/8/8/4N3/8/8/K6k w - - 0 1", "e4c5", true},
        {"two pawns are worth 200", "8/1p1p4/8/8/4N3/8/8/K6k w - - 0 1", "e4c5", true},
        {"a queen alone", "8/1q6/8/8/4N3/8/8/K6k w - - 0 1", "e4c5", false},
        {"mirrored for Black", "k7/8/8/4n3/8/8/1R1P4/K7 b - - 0 1", "e5c4", true},
        {"promotion to a knight forks king and rook", "8/r1P1k3/8/8/8/8/8/7K w - - 0 1", "c7c8n",
         true},
        {"promotion to a queen is no knight fork", "8/r1P1k3/8/8/8/8/8/7K w - - 0 1", "c7c8q", false},
        {"a bishop move", "7k/1r1p4/8/8/4B3/8/8/K7 w - - 0 1", "e4d5", false},
    };
    for (const JudgeCase<bool>& c : cases) {
        SCOPED_TRACE(c.label);
        const Position pos = from_fen(c.fen);
        EXPECT_EQ(knight_fork_after_move(pos, find_move(pos, c.uci_move)), c.expected);
    }
    EXPECT_FALSE(knight_fork_after_move(Position(), NoMove));
}

}  // namespace
}  // namespace tavofish
