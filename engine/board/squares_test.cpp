/*
 * Checks the named square constants, square_colour, own_square and the castling rook table against
 * hand-worked values. Table-driven cases carry a label through SCOPED_TRACE, so a failing row
 * names itself.
 */
#include "engine/board/squares.h"

#include <gtest/gtest.h>

namespace tavofish {
namespace {

TEST(Squares, NamesFollowFileAndRank) {
    EXPECT_EQ(A1, 0);
    EXPECT_EQ(H1, 7);
    // E4 = 28 is file index 4 on rank index 3 (3 * 8 + 4), which ties the named constants to
    // make_square's file-then-rank argument order.
    EXPECT_EQ(E4, make_square(4, 3));
    EXPECT_EQ(A8, 56);
    EXPECT_EQ(H8, 63);
}

TEST(Squares, ColourOfCornersAndCentre) {
    struct Case {
        const char* label;
        int square;
        int colour;
    };
    const Case cases[] = {
        {"a1 is dark", A1, 0}, {"h1 is light", H1, 1}, {"a8 is light", A8, 1}, {"h8 is dark", H8, 0},
        {"d4 is dark", D4, 0}, {"e4 is light", E4, 1}, {"d5 is light", D5, 1}, {"e5 is dark", E5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Worked: e4 is file 4 plus rank 3 = 7, which is odd, so 1 (light); d4 gives 3 + 3 = 6,
        // which is even, so 0 (dark).
        EXPECT_EQ(square_colour(c.square), c.colour);
    }
}

TEST(Squares, OwnSquareMirrorsTheRankForBlack) {
    EXPECT_EQ(own_square(G1, true), G1);
    EXPECT_EQ(own_square(G1, false), G8);
    // E4 = 28, and 28 ^ 56 = 36 = E5: the file is kept and the rank is mirrored.
    EXPECT_EQ(own_square(E4, false), E5);
}

TEST(Squares, CastlingRookFollowsTheKingsTarget) {
    struct Case {
        const char* label;
        int king_to;
        int rook_from;
        int rook_to;
    };
    const Case cases[] = {
        {"white short", G1, H1, F1},
        {"white long", C1, A1, D1},
        {"black short", G8, H8, F8},
        {"black long", C8, A8, D8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(CastlingRookByKingTarget[c.king_to].from, c.rook_from);
        EXPECT_EQ(CastlingRookByKingTarget[c.king_to].to, c.rook_to);
    }
    int castling_targets = 0;
    // Only the four king targets get a rook origin; every other entry keeps -1, so the count must
    // be exactly 4.
    for (const CastlingRookMove& r : CastlingRookByKingTarget) castling_targets += r.from >= 0;
    EXPECT_EQ(castling_targets, 4);
    EXPECT_EQ(CastlingRookByKingTarget[E1].from, -1);
    EXPECT_EQ(CastlingRookByKingTarget[B1].to, -1);
}

}  // namespace
}  // namespace tavofish
