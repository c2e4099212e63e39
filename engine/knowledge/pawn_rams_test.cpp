/*
 * Table tests for the pawn ram, lever and flank recognisers, one TEST each. Each row gives a
 * description, a FEN position, a move as from-square and to-square, and the expected score. Each
 * zero row breaks a single condition of a scoring row, and the non-zero values follow from the
 * recognisers' constants.
 */
#include "engine/knowledge/pawn_rams.h"

#include <gtest/gtest.h>

#include "engine/knowledge/recogniser_test_support.h"

namespace tavofish {
namespace {

using namespace testing_support;

// 84 = 72 + 6 for d6 + 6 for f6 with the f3 knight's route. Without the knight it is 84 - 36 = 48.
// A c7 pawn guarding d6 leaves f6 alone: 72 + 6 = 78.
TEST(PawnRams, RamPushKnightOutpostScore) {
    check_cases(pawn_ram_push_knight_outpost_score,
                {
                    {"e5 rams e6; Nf3 reaches d6 and f6", "4k3/8/4p3/8/3PP3/5N2/8/4K3 w - - 0 1", "e4e5", 84},
                    {"no knight", "4k3/8/4p3/8/3PP3/8/8/4K3 w - - 0 1", "e4e5", 48},
                    {"c7 guards d6: f6 alone", "4k3/2p5/4p3/8/3PP3/5N2/8/4K3 w - - 0 1", "e4e5", 78},
                    {"the pushed pawn unprotected", "4k3/8/4p3/8/4P3/8/8/4K3 w - - 0 1", "e4e5", 0},
                    {"d6 attacks e5", "4k3/8/3pp3/8/3PP3/5N2/8/4K3 w - - 0 1", "e4e5", 0},
                    {"a knight in front, not a pawn", "4k3/8/4n3/8/3PP3/5N2/8/4K3 w - - 0 1", "e4e5", 0},
                });
}

// In the scoring row only the pusher attacks d4, and its from-square is ignored; an e3 pawn
// creates tension. Adding Bf8 as the eighth minor lets c2-c3 score 32 + 10 × 2 + 12 = 64, where
// seven minors fall short of the 8 needed on the third rank.
TEST(PawnRams, WingPawnPushWithStableCentre) {
    check_cases(wing_pawn_push_with_stable_centre,
                {
                    // 32 + 10 x 3 for the fourth rank + 12 for b5.
                    {"c3-c4 hits b5; d4 is attacked only by the pusher", "1nb1k3/8/8/1p6/3p4/2P5/1N6/5BK1 w - - 0 1",
                     "c3c4", 74},
                    {"e3 also attacks d4: tension", "1nb1k3/8/8/1p6/3p4/2P1P3/1N6/5BK1 w - - 0 1", "c3c4", 0},
                    {"a rook on the seventh rank", "1nb1k3/R7/8/1p6/3p4/2P5/1N6/5BK1 w - - 0 1", "c3c4", 0},
                    {"the third rank with seven minor pieces", "1nb1k1n1/8/8/8/1p6/8/2P1N3/1NB2B1K w - - 0 1", "c2c3",
                     0},
                    {"the third rank with eight", "1nb1kbn1/8/8/8/1p6/8/2P1N3/1NB2B1K w - - 0 1", "c2c3", 64},
                    {"nothing to hit", "1nb1k3/8/8/8/3p4/2P5/1N6/5BK1 w - - 0 1", "c3c4", 0},
                });
}

// Both sides hold exactly three minors, the least allowed. The 96 row moves the g3 knight to a1,
// so a knight on e4 would hit nothing. The last row cuts Black to two minors.
TEST(PawnRams, PawnPushDeniesMinorSquares) {
    check_cases(pawn_push_denies_minor_squares,
                {
                    // From c4 the d6 knight would hit e3, from e4 the g3 knight.
                    {"d2-d3 takes c4 and e4", "1nb1k3/8/3n4/8/8/4B1N1/3P4/5B1K w - - 0 1", "d2d3", 112},
                    {"only c4 matters", "1nb1k3/8/3n4/8/8/4B3/3P4/N4B1K w - - 0 1", "d2d3", 96},
                    {"two black minor pieces", "1n2k3/8/3n4/8/8/4B1N1/3P4/5B1K w - - 0 1", "d2d3", 0},
                });
}

// Two centre pawns give 72 + 12 × 2 = 96. Three would add 36, held to 32, hence 104. A king on b1
// shares the a-pawn's wing.
TEST(PawnRams, FlankDoublePushBesideOwnPawn) {
    check_cases(flank_double_push_beside_own_pawn,
                {
                    {"a2-a4 beside b4 against c5 and d5", "4k3/8/8/2pp4/1P6/8/P7/6K1 w - - 0 1", "a2a4", 96},
                    {"without the b4 pawn", "4k3/8/8/2pp4/8/8/P7/6K1 w - - 0 1", "a2a4", 0},
                    {"three centre pawns: capped at 104", "4k3/8/8/2ppp3/1P6/8/P7/6K1 w - - 0 1", "a2a4", 104},
                    {"the king on the same wing", "4k3/8/8/2pp4/1P6/8/P7/1K6 w - - 0 1", "a2a4", 0},
                    {"no enemy centre pawn", "4k3/8/8/8/1P6/8/P7/6K1 w - - 0 1", "a2a4", 0},
                });
}

// The scoring row has b7 unmoved with b6 and b5 empty, e5 on White's fifth rank, four minors and
// the king on g1. With three minors the total falls below four and the score is 0.
TEST(PawnRams, RookPawnDoublePushAwayFromKing) {
    check_cases(rook_pawn_double_push_away_from_king,
                {
                    {"a2-a4 against b7 with e5 in place", "1nb1kbn1/1p6/8/4P3/8/8/P7/6K1 w - - 0 1", "a2a4", 108},
                    {"no advanced centre pawn", "1nb1kbn1/1p6/8/8/4P3/8/P7/6K1 w - - 0 1", "a2a4", 0},
                    {"the king on the queenside", "1nb1kbn1/1p6/8/4P3/8/8/P7/2K5 w - - 0 1", "a2a4", 0},
                    {"the b-pawn has moved", "1nb1kbn1/8/1p6/4P3/8/8/P7/6K1 w - - 0 1", "a2a4", 0},
                    {"three minor pieces", "1nb1k1n1/1p6/8/4P3/8/8/P7/6K1 w - - 0 1", "a2a4", 0},
                });
}

// In the en passant row c4 itself is unguarded, but d2 covers c3, where b4xc3 en passant would
// land. In the tension row d4 attacks e5.
TEST(PawnRams, PawnDoublePushBlocksEnemyPawn) {
    check_cases(pawn_double_push_blocks_enemy_pawn,
                {
                    {"c2-c4 under c5, guarded by the a3 knight", "1nb1k1n1/8/8/2p5/8/N7/2P5/4K3 w - - 0 1", "c2c4", 132},
                    {"unguarded with no enemy pawn beside it", "1nb1k1n1/8/8/2p5/8/8/2P5/4K2B w - - 0 1", "c2c4", 0},
                    {"bxc3 en passant would land on a guarded square",
                     "1nb1k1n1/8/8/2p5/1p6/8/2PP4/4K2B w - - 0 1", "c2c4", 132},
                    {"tension in the centre", "1nb1k1n1/8/8/2p1p3/3P4/N7/2P5/4K3 w - - 0 1", "c2c4", 0},
                    {"nothing in front", "1nb1k1n1/8/8/8/8/N7/2P5/4K3 w - - 0 1", "c2c4", 0},
                });
}

// The scoring row pairs the 84 ram with bishops on c1 and f1, both queens, White's king on g1 and
// Black's on e8. A 78 ram falls short of 80, and moving the king to e1 or removing the c1 bishop
// each gives 0.
TEST(PawnRams, OutpostPawnPushVsUncastledKing) {
    check_cases(outpost_pawn_push_vs_uncastled_king,
                {
                    {"the ram push worth 84 against the king on e8",
                     "3qk3/8/4p3/8/3PP3/5N2/8/2BQ1BK1 w - - 0 1", "e4e5", 280},
                    {"a push worth 78", "3qk3/2p5/4p3/8/3PP3/5N2/8/2BQ1BK1 w - - 0 1", "e4e5", 0},
                    {"the own king on e1", "3qk3/8/4p3/8/3PP3/5N2/8/2BQKB2 w - - 0 1", "e4e5", 0},
                    {"one bishop", "3qk3/8/4p3/8/3PP3/5N2/8/3Q1BK1 w - - 0 1", "e4e5", 0},
                });
}

// Every row reuses the e4-e5 ram. With the f3 knight it scores 84, above 60; without it the ram
// scores 48. Black's minors on b8, c8 and g8 meet the bar of three.
TEST(PawnRams, CentralPawnPushGainsOutposts) {
    check_cases(central_pawn_push_gains_outposts,
                {
                    {"the ram push with three enemy minors", "1nb1k1n1/8/4p3/8/3PP3/5N2/8/4K3 w - - 0 1", "e4e5", 88},
                    {"two enemy minors", "1n2k1n1/8/4p3/8/3PP3/5N2/8/4K3 w - - 0 1", "e4e5", 0},
                    {"no knight route", "1nb1k1n1/8/4p3/8/3PP3/8/8/4K3 w - - 0 1", "e4e5", 0},
                });
}

// Bc1 faces the h8 knight, and e3-e4 fixes e5 on a dark square while a7 gives Black a queenside
// pawn. Moving a7 to h7 leaves one wing, the light f1 bishop shares e4's colour, and a black rook
// ends the test.
TEST(PawnRams, BishopVsKnightPawnFixingPush) {
    check_cases(bishop_vs_knight_pawn_fixing_push,
                {
                    {"e3-e4 fixes e5 on the dark bishop's colour", "4k2n/p7/8/4p3/8/4P3/8/2B1K3 w - - 0 1", "e3e4",
                     112},
                    {"all black pawns on the kingside", "4k2n/7p/8/4p3/8/4P3/8/2B1K3 w - - 0 1", "e3e4", 0},
                    {"the light bishop", "4k2n/p7/8/4p3/8/4P3/8/4KB2 w - - 0 1", "e3e4", 0},
                    {"a rook on the board", "r3k2n/p7/8/4p3/8/4P3/8/2B1K3 w - - 0 1", "e3e4", 0},
                });
}

// Only c4xd5 lands on a central file; one bishop falls short of two, and a capture from the d-file
// is not from c or f.
TEST(PawnRams, FlankPawnCapturesTowardCentre) {
    check_cases(flank_pawn_captures_toward_centre,
                {
                    {"c4xd5 with two bishops", "4k3/8/8/1p1p4/2P5/8/8/2B1KB2 w - - 0 1", "c4d5", 88},
                    {"c4xb5", "4k3/8/8/1p1p4/2P5/8/8/2B1KB2 w - - 0 1", "c4b5", 0},
                    {"one bishop", "4k3/8/8/1p1p4/2P5/8/8/2B1K3 w - - 0 1", "c4d5", 0},
                    {"a d-pawn capture", "4k3/8/8/2p5/3P4/8/8/2B1KB2 w - - 0 1", "d4c5", 0},
                });
}

// The second row lacks the b7 bishop for Bxb7, and the third lacks the e5 pawn that takes on d4.
TEST(PawnRams, CentralPawnPushExchangeLineWithQueen) {
    check_cases(central_pawn_push_exchange_line_with_queen,
                {
                    // d4 exd4 Bxb7 Rxb7 Qf3 hits the rook.
                    {"the line ends with Qf3", "1r4k1/1b6/8/4p3/8/3P4/6B1/3Q2K1 w - - 0 1", "d3d4", 96},
                    {"no enemy bishop", "1r4k1/8/8/4p3/8/3P4/6B1/3Q2K1 w - - 0 1", "d3d4", 0},
                    {"no pawn takes on d4", "1r4k1/1b6/8/8/8/3P4/6B1/3Q2K1 w - - 0 1", "d3d4", 0},
                });
}

}  // namespace
}  // namespace tavofish
