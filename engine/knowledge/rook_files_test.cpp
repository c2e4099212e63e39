/*
 * Checks each rook-file and pawn-plan recogniser against small positions. Every case names the
 * idea and gives a position in FEN, a move written as its from and to squares, and the score the
 * recogniser must return for that move. A scoring case is usually followed by cases that each
 * remove one condition and expect 0, so every condition of a rule is pinned by its own position.
 */
#include "engine/knowledge/rook_files.h"

#include <gtest/gtest.h>

#include "engine/knowledge/recogniser_test_support.h"

namespace tavofish {
namespace {

using namespace testing_support;

// The bishop on h4 watches d8, the file's square on Black's first rank, which doubles 192 to 384.
// A d7 pawn on the file, or a knight on d8 instead of a rook, drops the score to 0.
TEST(RookFiles, RookChallengesRookOnOpenFile) {
    check_cases(rook_challenges_rook_on_open_file,
                {
                    {"Rd1 against Rd8", "3r2k1/8/8/8/8/8/8/R5K1 w - - 0 1", "a1d1", 192},
                    {"a bishop covers d8", "3r2k1/8/8/8/7B/8/8/R5K1 w - - 0 1", "a1d1", 384},
                    {"a pawn on the file", "3r2k1/3p4/8/8/8/8/8/R5K1 w - - 0 1", "a1d1", 0},
                    {"no rook to face", "3n2k1/8/8/8/8/8/8/R5K1 w - - 0 1", "a1d1", 0},
                });
}

// On the first rank Qd1 sees both a1 and h1. With Ra1 and Rb1, the b1 rook blocks the queen's view
// of a1, so only one rook lines up and the score is 0.
TEST(RookFiles, QueenJoinsRookBattery) {
    check_cases(queen_joins_rook_battery,
                {
                    {"Qd1 between a1 and h1", "6k1/8/8/8/8/3Q4/6K1/R6R w - - 0 1", "d3d1", 160},
                    {"both rooks on one side: the queen sees one", "6k1/8/8/8/8/3Q4/6K1/RR6 w - - 0 1", "d3d1", 0},
                });
}

// After c3c4, the pawns on c4 and e4 both guard d5 and Rd1 watches it from behind. The e7 pawn
// could reach e6 and hit d5, and without Rd1 nothing stands behind, so both of those cases give 0.
TEST(RookFiles, PawnMoveBuildsAdvancedOutpost) {
    check_cases(pawn_move_builds_advanced_outpost,
                {
                    {"c4 and e4 hold d5, Rd1 behind", "6k1/8/8/8/4P3/2P5/8/3R2K1 w - - 0 1", "c3c4", 288},
                    {"e7 can still challenge d5", "6k1/4p3/8/8/4P3/2P5/8/3R2K1 w - - 0 1", "c3c4", 0},
                    {"no rook behind", "6k1/8/8/8/4P3/2P5/8/6K1 w - - 0 1", "c3c4", 0},
                });
}

// c3c4 guards d5, where d4 would advance and the e6 pawn watches. One e-file piece gives 192 and
// Re1 plus Qe2 give 224. A white pawn on e3, or reaching c4 by a double push, gives 0.
TEST(RookFiles, PawnPushSupportsNeighbourAdvance) {
    check_cases(pawn_push_supports_neighbour_advance,
                {
                    {"c4 guards d5 against e6, Re1 on the e-file", "6k1/8/4p3/8/3P4/2P5/8/4R1K1 w - - 0 1", "c3c4", 192},
                    {"a queen too", "6k1/8/4p3/8/3P4/2P5/4Q3/4R1K1 w - - 0 1", "c3c4", 224},
                    {"an own pawn on the e-file", "6k1/8/4p3/8/3P4/2P1P3/8/4R1K1 w - - 0 1", "c3c4", 0},
                    {"a double push", "6k1/8/4p3/8/3P4/8/2P5/4R1K1 w - - 0 1", "c2c4", 0},
                });
}

// Besides the second rook, the third case shows that the rule also needs an enemy pawn on the
// file: without d6, the same d2d4 scores 0.
TEST(RookFiles, RookAdvancesOnFileWithRookBacking) {
    check_cases(rook_advances_on_file_with_rook_backing,
                {
                    {"Rd4 in front of Qd1, Ra2 guards d2", "6k1/8/3p4/8/8/8/R2R4/3Q2K1 w - - 0 1", "d2d4", 256},
                    {"no second rook", "6k1/8/3p4/8/8/8/3R4/3Q2K1 w - - 0 1", "d2d4", 0},
                    {"no enemy pawn on the file", "6k1/8/8/8/8/8/R2R4/3Q2K1 w - - 0 1", "d2d4", 0},
                });
}

// e4e5 attacks the d6 knight and d4 guards e5, giving 448. With e5 unguarded, or with a white
// queen on a1, the score is 0.
TEST(RookFiles, QueenlessPawnPushAttacksMinor) {
    check_cases(queenless_pawn_push_attacks_minor,
                {
                    {"e5 hits the d6 knight, d4 guards it", "6k1/8/3n4/8/3PP3/8/8/6K1 w - - 0 1", "e4e5", 448},
                    {"unguarded", "6k1/8/3n4/8/4P3/8/8/6K1 w - - 0 1", "e4e5", 0},
                    {"with a queen", "6k1/8/3n4/8/3PP3/8/8/Q5K1 w - - 0 1", "e4e5", 0},
                });
}

// c3c4 strikes d5, whose guard e6 stands on the e-file with Re1 and Re2 and no white pawn. With
// only Re1, the file is not held by two rooks.
TEST(RookFiles, PawnLeverWithDoubledRooksBehind) {
    check_cases(pawn_lever_with_doubled_rooks_behind,
                {
                    {"c4 hits d5, its guard e6 faces Re1 and Re2", "6k1/8/4p3/3p4/8/2P5/4R3/4R1K1 w - - 0 1", "c3c4", 336},
                    {"one rook", "6k1/8/4p3/3p4/8/2P5/8/4R1K1 w - - 0 1", "c3c4", 0},
                });
}

// Rd1 faces Rd7 and Rd8, and Rf1 can retake on d1, which gives 512. A single enemy rook on the
// d-file gives 0.
TEST(RookFiles, RookOffersTradeWithRecapture) {
    check_cases(rook_offers_trade_with_recapture,
                {
                    {"Rd1 against doubled rooks, Rf1 retakes", "3r2k1/3r4/8/8/8/8/7K/R4R2 w - - 0 1", "a1d1", 512},
                    {"one enemy rook on the file", "3r2k1/8/8/8/8/8/7K/R4R2 w - - 0 1", "a1d1", 0},
                    // e5 would hit the f6 knight without queens: that comes first.
                    {"a queenless push on the board", "3r2k1/3r4/5n2/8/4PP2/8/7K/R4R2 w - - 0 1", "a1d1", 0},
                });
}

// After Rd1, Black's h5 rook can reach d5 along the fifth rank and be taken there. A g5 pawn
// blocks that path and a d7 pawn closes the file, and each gives 0.
TEST(RookFiles, RookOpenFileAttackOnMinor) {
    check_cases(rook_open_file_attack_on_minor,
                {
                    {"Rd1, Rd5 Rxd5", "6k1/8/8/7r/8/8/6K1/R7 w - - 0 1", "a1d1", 352},
                    {"the enemy rook cannot come", "6k1/8/8/6pr/8/8/6K1/R7 w - - 0 1", "a1d1", 0},
                    {"a pawn on the file", "6k1/3p4/8/7r/8/8/6K1/R7 w - - 0 1", "a1d1", 0},
                });
}

// 336 is 240 plus three points of 32: after e3e4 and dxe4, the black pawns on c6 and e4 stand
// apart. Without c6 the score is 0, and g3g4 strikes no pawn at all.
TEST(RookFiles, PawnLeverDamagesEnemyStructure) {
    check_cases(pawn_lever_damages_enemy_structure,
                {
                    {"dxe4 splits c6 and e4", "6k1/8/2p5/3p4/8/4P3/8/6K1 w - - 0 1", "e3e4", 336},
                    {"a lone pawn stays lone", "6k1/8/8/3p4/8/4P3/8/6K1 w - - 0 1", "e3e4", 0},
                    {"no lever", "6k1/8/2p5/3p4/8/6P1/8/6K1 w - - 0 1", "g3g4", 0},
                });
}

// e4 stands where e5 would push. The double push e2e4 scores 320 and the single push e3e4 scores
// 288. d5 counts because d7 could double-push there, and with no black d-pawn the score is 0.
TEST(RookFiles, PawnMoveBlocksEnemyPush) {
    check_cases(pawn_move_blocks_enemy_push,
                {
                    {"e4 in front of e5, by a double push", "4k3/8/8/4p3/8/8/4P3/4K3 w - - 0 1", "e2e4", 320},
                    {"e4 by a single push", "4k3/8/8/4p3/8/4P3/8/4K3 w - - 0 1", "e3e4", 288},
                    {"d5, where d7 could double-push", "4k3/3p4/8/8/3P4/8/8/4K3 w - - 0 1", "d4d5", 288},
                    {"no enemy pawn can push there", "4k3/8/8/8/3P4/8/8/4K3 w - - 0 1", "d4d5", 0},
                });
}

// Rd1 goes behind d3 while Black's d5 pawn faces it, for 240. With the black pawn still on d6, or
// with the h1 rook gone, the score is 0.
TEST(RookFiles, RookMovesBehindOwnPawn) {
    check_cases(rook_moves_behind_own_pawn,
                {
                    {"Rd1 behind d3 facing d5", "6k1/8/8/3p4/8/3P4/6K1/R6R w - - 0 1", "a1d1", 240},
                    {"the enemy pawn still on its sixth", "6k1/8/3p4/8/8/3P4/6K1/R6R w - - 0 1", "a1d1", 0},
                    {"one rook", "6k1/8/8/3p4/8/3P4/6K1/R7 w - - 0 1", "a1d1", 0},
                });
}

// Rd1 behind d6 scores 320 and behind d7 scores 360. A bishop on d3 between rook and pawn, or a
// black e7 pawn that stops d6 being passed, gives 0.
TEST(RookFiles, RookBehindAdvancedPassedPawn) {
    check_cases(rook_behind_advanced_passed_pawn,
                {
                    {"behind d6", "6k1/8/3P4/8/8/8/6K1/R7 w - - 0 1", "a1d1", 320},
                    {"behind d7", "6k1/3P4/8/8/8/8/6K1/R7 w - - 0 1", "a1d1", 360},
                    {"a bishop between", "6k1/8/3P4/8/8/3B4/6K1/R7 w - - 0 1", "a1d1", 0},
                    {"e7 stops the pawn being passed", "6k1/4p3/3P4/8/8/8/6K1/R7 w - - 0 1", "a1d1", 0},
                });
}

// b4b5 striking c6 scores 240 without queens and 272 with Rb1 behind, and with queens on the board
// the push to the fifth also scores 240. b3b4 scores 192, as its lever comes one push later.
// Without the c4 pawn, or from the d-file, the score is 0.
TEST(RookFiles, FlankPawnStormPush) {
    check_cases(flank_pawn_storm_push,
                {
                    {"b5 hits c6 without queens", "6k1/8/2p5/8/1PP5/8/8/6K1 w - - 0 1", "b4b5", 240},
                    {"with a rook behind", "6k1/8/2p5/8/1PP5/8/8/1R4K1 w - - 0 1", "b4b5", 272},
                    {"with queens, on the fifth", "3q2k1/8/2p5/8/1PP5/8/8/3Q2K1 w - - 0 1", "b4b5", 240},
                    {"a lever in one more step, without queens", "6k1/8/2p5/8/8/1PP5/8/6K1 w - - 0 1", "b3b4", 192},
                    {"no neighbour pawn", "6k1/8/2p5/8/1P6/8/8/6K1 w - - 0 1", "b4b5", 0},
                    {"a push from the d-file", "6k1/8/2p1p3/8/3PP3/8/8/6K1 w - - 0 1", "d4d5", 0},
                });
}

}  // namespace
}  // namespace tavofish
