#include "engine/eval/pieces.h"

#include <gtest/gtest.h>

#include "engine/eval/eval_test_util.h"
#include "engine/eval/pawns.h"

namespace tavofish {
namespace {

using eval_test::fen;

TEST(PieceTerms, BishopPairShrinksAsThePositionCloses) {
    const EvalContext x(fen("2b1kb2/8/3p4/2pPp3/2P1P3/8/8/2B1KB2 w - - 0 1"));
    const int cl = closedness(x);
    EXPECT_EQ(cl, 75);
    const MgEg w = bishop_pair_bonus(x, true, cl), b = bishop_pair_bonus(x, false, cl);
    EXPECT_EQ(w.mg, -45);
    EXPECT_EQ(w.eg, -44);
    EXPECT_EQ(b.mg, -45);
    const MgEg open = bishop_pair_bonus(x, true, 0);
    EXPECT_EQ(open.mg, 10);
    EXPECT_EQ(open.eg, 14);
    EXPECT_EQ(bishop_pair_bonus(x, true, 100).mg, -64);
    EXPECT_EQ(bishop_pair_bonus(x, true, 100).eg, -64);
    EXPECT_EQ(bishop_pair_bonus(EvalContext(fen("4k3/8/8/8/8/8/8/2B1K3 w - - 0 1")), true, 0).mg, 0);
}

TEST(PieceTerms, TrappedKnightInTheCorner) {
    // Na1: b3 holds a White pawn, c2 is attacked by the Black pawn on d3.
    const Position pos = fen("4k3/8/8/8/8/1P1p4/8/N3K3 w - - 0 30");
    EXPECT_EQ(minor_piece_safe_squares(pos, 0), 0);
    const EvalContext x(pos);
    EXPECT_EQ(minor_piece_safe_squares(x, 0), 0);
    EXPECT_EQ(trapped_minor_value(x, true), -18);
    EXPECT_EQ(trapped_minor_value(x, false), 0) << "no minor piece, no term";
    // Safe squares 1, 2 and 3 cost 12, 6 and 2; four or more nothing.
    EXPECT_EQ(trapped_minor_value(EvalContext(fen("4k3/8/8/8/8/1P6/8/N3K3 w - - 0 30")), true), -12);
    EXPECT_EQ(trapped_minor_value(EvalContext(fen("4k3/8/8/8/8/8/8/N3K3 w - - 0 30")), true), -6);
    EXPECT_EQ(trapped_minor_value(EvalContext(fen("4k3/8/8/8/8/8/8/1N2K3 w - - 0 30")), true), -2);
    EXPECT_EQ(trapped_minor_value(EvalContext(fen("4k3/8/8/8/8/8/1N6/4K3 w - - 0 30")), true), 0);
}

TEST(PieceTerms, SafeSquaresOfABishopStopAtTheFirstPiece) {
    // Bc1: b2 (empty), a3 (empty); d2 own pawn stops the other diagonal.
    EXPECT_EQ(minor_piece_safe_squares(fen("4k3/8/8/8/8/8/3P4/2B1K3 w - - 0 1"), 2), 2);
    // An enemy piece on the diagonal counts, the squares behind it do not.
    EXPECT_EQ(minor_piece_safe_squares(fen("4k3/8/8/8/8/8/1n6/2B1K3 w - - 0 1"), 2), 1 + 5);
    // A square an enemy pawn attacks does not count: c3 attacks b2 and d2.
    EXPECT_EQ(minor_piece_safe_squares(fen("4k3/8/8/8/8/2p5/8/2B1K3 w - - 0 1"), 2), 1 + 4);
    EXPECT_EQ(minor_piece_safe_squares(fen("4k3/8/8/8/8/8/8/2R1K3 w - - 0 1"), 2), 0) << "not a minor piece";
}

TEST(PieceTerms, BadBishop) {
    // Bc1 (dark) with pawns d2 and e3 on dark squares, neither blocked:
    // v = 4, closedness 0, two safe squares: 4 x 50 / 100 = 2.
    EXPECT_EQ(bad_bishop_penalty(EvalContext(fen("4k3/8/8/8/8/4P3/3P4/2B1K3 w - - 0 1")), true, 0), 2);
    // Blocked: e3 blocked by e4: v = 4 + 4.
    EXPECT_EQ(bad_bishop_penalty(EvalContext(fen("4k3/8/8/8/4p3/4P3/3P4/2B1K3 w - - 0 1")), true, 50), 8);
    // No own pawn on the bishop's colour: no penalty, whatever the closedness.
    EXPECT_EQ(bad_bishop_penalty(EvalContext(fen("4k3/8/8/8/8/8/4P3/2B1K3 w - - 0 1")), true, 100), 0);
    // Capped at 20.
    EXPECT_EQ(bad_bishop_penalty(EvalContext(fen("4k3/8/8/1p1p1p2/1P1P1P2/2P1P3/3P4/2B1K3 w - - 0 1")), true, 100), 20);
}

TEST(PieceTerms, RookPairs) {
    struct Case {
        const char* label;
        const char* fen;
        int mg, eg;
    };
    const Case cases[] = {
        {"doubled on an open file", "4k3/8/8/8/8/8/R7/R3K3 w - - 0 1", 18, 14},
        {"doubled on a half-open file", "4k3/p7/8/8/8/8/R7/R3K3 w - - 0 1", 8, 6},
        {"own pawn between them", "4k3/R7/8/8/P7/8/8/R3K3 w - - 0 1", 0, 0},
        {"not on one file", "4k3/8/8/8/8/8/1R6/R3K3 w - - 0 1", 0, 0},
        {"two on the seventh, different files", "4k3/R5R1/8/8/8/8/8/4K3 w - - 0 1", 24, 34},
        {"three on a file, the upper two see each other", "4k3/R7/8/R7/8/8/N7/R3K3 w - - 0 1", 18, 14},
        {"three on a file, each pair blocked", "4k3/8/8/R7/N7/R7/N7/R3K3 w - - 0 1", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const MgEg v = rook_pair_bonus(EvalContext(fen(c.fen)), true);
        EXPECT_EQ(v.mg, c.mg);
        EXPECT_EQ(v.eg, c.eg);
    }
}

TEST(PieceTerms, PerSquareKnightAndRook) {
    // Ne5 supported by d4 and f4, no Black pawn to chase it: 19 + 24 + 8.
    const EvalContext x(fen("k7/8/8/4N3/3P1P2/8/8/4K3 w - - 0 30"));
    EXPECT_EQ(knight_square_value(x, 36).mg, 51);
    EXPECT_EQ(knight_square_value(x, 36).eg, 49);
    // A Black pawn on d7 can still come to d6.
    EXPECT_EQ(knight_square_value(EvalContext(fen("k7/3p4/8/4N3/3P1P2/8/8/4K3 w - - 0 30")), 36).mg, 0);
    // On rr 3 without support: 14.
    EXPECT_EQ(knight_square_value(EvalContext(fen("k7/8/8/8/4N3/8/8/4K3 w - - 0 30")), 28).mg, 14);

    EXPECT_EQ(rook_square_value(EvalContext(fen("1k6/8/8/8/8/8/8/R3K3 w - - 0 1")), 0).mg, 20);
    EXPECT_EQ(rook_square_value(EvalContext(fen("k7/p7/8/8/8/8/8/R3K3 w - - 0 1")), 0).eg, 10);
    EXPECT_EQ(rook_square_value(EvalContext(fen("k7/8/8/8/8/8/P7/R3K3 w - - 0 1")), 0).mg, 0);
    const MgEg seventh = rook_square_value(EvalContext(fen("k7/1R6/8/8/8/8/1P6/4K3 w - - 0 1")), 49);
    EXPECT_EQ(seventh.mg, 22);
    EXPECT_EQ(seventh.eg, 30);
}

TEST(PieceTerms, MinorImbalance) {
    const MgEg v = minor_imbalance_bonus(EvalContext(fen("4k3/pn4p1/2b5/8/8/8/8/2B1KB2 w - - 0 1")), true);
    EXPECT_EQ(v.mg, 24);
    EXPECT_EQ(v.eg, 44);
    EXPECT_EQ(minor_imbalance_bonus(EvalContext(fen("r3k3/pn4p1/2b5/8/8/8/8/2B1KB2 w - - 0 1")), true).eg, 32);
    // Black pawns on one wing only; or a queen on the board.
    EXPECT_EQ(minor_imbalance_bonus(EvalContext(fen("4k3/pn1p4/2b5/8/8/8/8/2B1KB2 w - - 0 1")), true).mg, 0);
    EXPECT_EQ(minor_imbalance_bonus(EvalContext(fen("4k3/pn4p1/2b5/8/8/8/8/2BQKB2 w - - 0 1")), true).mg, 0);
}

TEST(PieceTerms, EndgameRookActivity) {
    // Seventh rank, an enemy pawn on the file, nothing contesting: 8 + 20 + 28.
    EXPECT_EQ(endgame_rook_activity(fen("4k3/R7/p7/8/8/8/8/4K3 w - - 0 40"), true), 56);
    // Open file with a free run to the seventh: 14 + 20 + 18; a Black rook
    // reaching the file along its rank takes the 20.
    EXPECT_EQ(endgame_rook_activity(fen("4k3/8/8/8/8/8/8/R3K3 w - - 0 40"), true), 52);
    EXPECT_EQ(endgame_rook_activity(fen("4k3/8/8/8/8/3r4/8/R3K3 w - - 0 40"), true), 32);
    // The Black rook's path along the rank is blocked.
    EXPECT_EQ(endgame_rook_activity(fen("4k3/8/8/8/8/1N1r4/8/R3K3 w - - 0 40"), true), 52);
    // On the eighth rank: 14 + 20 + 16.
    EXPECT_EQ(endgame_rook_activity(fen("R7/8/7k/8/8/8/8/4K3 w - - 0 40"), true), 50);
    // An own pawn on the file: nothing.
    EXPECT_EQ(endgame_rook_activity(fen("4k3/8/8/8/8/8/P7/R3K3 w - - 0 40"), true), 0);
    // The first piece in front is an enemy piece on the seventh: + 18.
    EXPECT_EQ(endgame_rook_activity(fen("4k3/n7/8/8/8/8/8/R3K3 w - - 0 40"), true), 52);
    EXPECT_EQ(endgame_rook_activity(fen("4k3/8/n7/8/8/8/8/R3K3 w - - 0 40"), true), 34);
}

TEST(PieceTerms, EndgameRookActivityContestAndColours) {
    struct Case {
        const char* label;
        const char* fen;
        bool white;
        int value;
    };
    const Case cases[] = {
        // A rook on the same rank reaches the file only onto an empty
        // square: the rook's own square does not count.
        {"enemy rook on the rook's rank", "4k3/8/8/8/8/8/4K3/R6r w - - 0 40", true, 52},
        {"enemy rook on the file, last rank ahead", "r3k3/8/8/8/8/8/8/R3K3 w - - 0 40", true, 32},
        {"one of two enemy rooks reaches", "4k3/8/8/8/8/r1r5/8/1R2K3 w - - 0 40", true, 32},
        {"both enemy rooks meet an occupied square", "4k3/8/8/8/8/rNr5/8/1R2K3 w - - 0 40", true, 34},
        {"best of two rooks", "4k3/8/8/8/8/3rN3/8/R3K2R w - - 0 40", true, 52},
        {"own piece first on the file", "4k3/8/8/8/8/N7/8/R3K3 w - - 0 40", true, 34},
        {"black rook, free run", "r3k3/8/8/8/8/8/8/4K3 b - - 0 40", false, 52},
        {"black rook, white piece on its seventh", "r3k3/8/8/8/8/8/N7/4K3 b - - 0 40", false, 52},
        {"black rook, white piece short of it", "r3k3/8/8/8/8/N7/8/4K3 b - - 0 40", false, 34},
        {"black rook on its seventh", "4k3/8/8/8/8/8/r7/4K3 b - - 0 40", false, 62},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(endgame_rook_activity(fen(c.fen), c.white), c.value);
    }
}

TEST(PieceTerms, BackRankPressure) {
    // Kg8 behind f7, g7, h7; Rd1 on an empty file: 12 + 6 x 3.
    EXPECT_EQ(back_rank_pressure(EvalContext(fen("6k1/5ppp/8/8/8/8/8/3R2K1 w - - 0 40")), true), 30);
    EXPECT_EQ(back_rank_pressure(EvalContext(fen("6k1/5ppp/8/8/3N4/8/8/3R2K1 w - - 0 40")), true), 0);
    EXPECT_EQ(back_rank_pressure(EvalContext(fen("6k1/5p1p/8/8/8/8/8/3R2K1 w - - 0 40")), true), 0);
    EXPECT_EQ(back_rank_pressure(EvalContext(fen("8/5ppp/6k1/8/8/8/8/3R2K1 w - - 0 40")), true), 0);
}

TEST(PieceTerms, BishopQueenBattery) {
    // Be4 with 13 safe squares and Qh3 sharing six squares: 6 + 8 + 4.
    EXPECT_EQ(bishop_queen_battery_score(fen("8/k7/8/8/4B3/7Q/8/4K3 w - - 0 40"), true), 18);
    // Without a queen nothing; a bishop on the b-file nothing.
    EXPECT_EQ(bishop_queen_battery_score(fen("7k/8/8/8/4B3/8/8/4K3 w - - 0 40"), true), 0);
    EXPECT_EQ(bishop_queen_battery_score(fen("8/k7/8/8/1B6/7Q/8/4K3 w - - 0 40"), true), 0);
}

TEST(PieceTerms, SquareAttackedBySide) {
    Position empty = fen("4k3/8/8/8/8/8/8/4K3 w - - 0 1");
    empty.board.fill(0);
    empty.rebuild_bits();
    for (int sq = 0; sq < 64; ++sq) ASSERT_FALSE(square_attacked_by_side(empty, sq, true));
    const Position rook = fen("4k3/8/8/8/8/8/8/R3K3 w - - 0 1");
    EXPECT_TRUE(square_attacked_by_side(rook, 56, true));
    EXPECT_FALSE(square_attacked_by_side(rook, 56, false));
    EXPECT_FALSE(square_attacked_by_side(fen("4k3/8/8/8/P7/8/8/R3K3 w - - 0 1"), 56, true));
}

}  // namespace
}  // namespace tavofish
