#include "engine/knowledge/endings.h"

#include <gtest/gtest.h>

#include "engine/board/judge_test_support.h"

namespace tavofish {
namespace {

using namespace testing_support;

TEST(Endings, RookOpenFileCutsKing) {
    const JudgeCase<int> cases[] = {
        {"rook to the d-file, three files from the king", "6k1/5ppp/8/8/8/8/8/1R4K1 w - - 0 1",
         "b1d1", 56},
        {"mirrored for Black", "1r4k1/8/8/8/8/8/5PPP/6K1 b - - 0 1", "b8d8", 56},
        {"six files away: the file bonus stops at 20", "6k1/5ppp/8/8/8/8/8/1R4K1 w - - 0 1", "b1a1",
         64},
        {"a pawn on the file", "6k1/5ppp/3p4/8/8/8/8/1R4K1 w - - 0 1", "b1d1", 0},
        {"the king has an empty square in front", "6k1/5pp1/8/8/8/8/8/1R4K1 w - - 0 1", "b1d1", 0},
        {"too much material on the board", "q5k1/5ppp/8/8/8/8/8/1R4K1 w - - 0 1", "b1d1", 0},
        {"the rook lands on the king's back rank", "6k1/5ppp/8/8/8/8/8/1R4K1 w - - 0 1", "b1b8", 0},
        {"a piece blocks the file", "6k1/3n1ppp/8/8/8/8/8/1R4K1 w - - 0 1", "b1d1", 0},
        {"not a rook", "6k1/5ppp/8/8/8/8/8/1Q4K1 w - - 0 1", "b1d1", 0},
    };
    for (const JudgeCase<int>& c : cases) {
        SCOPED_TRACE(c.label);
        const Position pos = from_fen(c.fen);
        EXPECT_EQ(rook_open_file_cuts_king(pos, find_move(pos, c.uci_move)), c.expected);
    }
    EXPECT_EQ(rook_open_file_cuts_king(Position(), NoMove), 0);
}

}  // namespace
}  // namespace tavofish
