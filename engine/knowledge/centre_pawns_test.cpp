/*
 * Table tests for the centre-pawn recognisers. Each case pairs a description, a FEN position and a
 * move in from-to square notation with the score the recogniser should return, and check_cases
 * runs the named function over the whole table. Most tables hold one scoring position plus
 * variants that change a single feature (support, a target, material, a piece) to show which
 * condition brings the score to 0.
 */
#include "engine/knowledge/centre_pawns.h"

#include <gtest/gtest.h>

#include "engine/knowledge/recogniser_test_support.h"

namespace tavofish {
namespace {

using namespace testing_support;

// g3 backs h4, and after h4-h5 the g6 knight would be hit. Taking away g3, or putting the knight
// on g5 where it keeps its squares, gives 0.
TEST(CentrePawns, RookPawnPushThreatensPoorKnight) {
    check_cases(rook_pawn_push_threatens_poor_knight,
                {
                    {"h5 next would hit the g6 knight", "4k3/8/6n1/8/8/6PP/8/4K3 w - - 0 1", "h3h4", 400},
                    {"the push is not supported", "4k3/8/6n1/8/8/7P/8/4K3 w - - 0 1", "h3h4", 0},
                    {"the knight has room", "4k3/8/8/6n1/8/6PP/8/4K3 w - - 0 1", "h3h4", 0},
                });
}

// exd4 is the only pawn capture of d4, and c3-c4 then hits the b5 knight. Without e5 nothing can
// take, and without b5 the c-pawn push has no target.
TEST(CentrePawns, CentralPushInvitesExchange) {
    check_cases(central_pawn_push_invites_exchange,
                {
                    {"exd4 is met by c3-c4 hitting b5", "4k3/8/8/1n2p3/8/2PP4/8/4K3 w - - 0 1", "d3d4", 416},
                    {"no pawn can take", "4k3/8/8/1n6/8/2PP4/8/4K3 w - - 0 1", "d3d4", 0},
                    {"c3-c4 hits nothing", "4k3/8/8/4p3/8/2PP4/8/4K3 w - - 0 1", "d3d4", 0},
                });
}

// The f1 bishop and e2 stand on light squares and e3 is dark. A lever on arrival against d4 still
// scores; a d5 pawn that e2-e4 could hit, a second bishop or a knight each give 0.
TEST(CentrePawns, PushLeavingLoneBishopColour) {
    check_cases(pawn_push_leaving_lone_bishop_colour,
                {
                    {"e3 off the light squares, no lever elsewhere", "4k3/p7/8/8/8/8/4P3/4KB2 w - - 0 1", "e2e3",
                     256},
                    {"the push itself is a lever", "4k3/8/8/8/3p4/8/4P3/4KB2 w - - 0 1", "e2e3", 256},
                    {"e2-e4 would be a lever", "4k3/8/8/3p4/8/8/4P3/4KB2 w - - 0 1", "e2e3", 0},
                    {"two bishops", "4k3/p7/8/8/8/8/4P3/2B1KB2 w - - 0 1", "e2e3", 0},
                    {"a knight as well", "4k3/p7/8/8/8/8/4P3/4KBN1 w - - 0 1", "e2e3", 0},
                });
}

// Both positions are close to the start, so the full-material condition holds; removing the c6
// knight alone gives 0.
TEST(CentrePawns, CentralPushWithBishopAndKnight) {
    check_cases(central_pawn_push_with_bishop_and_knight,
                {
                    {"Bc5 eyes d4 and Nc6 covers e5",
                     "r1bqk1nr/pppp1ppp/2n5/2b1p3/8/3P4/PPP1PPPP/RNBQKBNR w KQkq - 0 1", "d3d4", 448},
                    {"no knight near", "rnbqk1nr/pppp1ppp/8/2b1p3/8/3P4/PPP1PPPP/RNBQKBNR w KQkq - 0 1", "d3d4", 0},
                });
}

// The d4 pawn blocks the b2-f6 diagonal and d4-d5 clears it, so whatever stands on f6 sets the
// score.
TEST(CentrePawns, CentralPushUnmasksBishop) {
    check_cases(central_pawn_push_unmasks_bishop,
                {
                    {"d5 opens b2 onto a rook", "4k3/8/5r2/8/3P4/8/1B6/4K3 w - - 0 1", "d4d5", 576},
                    {"onto a knight", "4k3/8/5n2/8/3P4/8/1B6/4K3 w - - 0 1", "d4d5", 512},
                    {"nothing behind", "4k3/8/8/8/3P4/8/1B6/4K3 w - - 0 1", "d4d5", 0},
                });
}

// c3 supports d4 and f5 stands beside the e5 target; taking away either gives 0.
TEST(CentrePawns, PushAttacksPawnChain) {
    check_cases(pawn_push_attacks_pawn_chain,
                {
                    {"d4 hits e5 beside f5", "4k3/8/8/4pp2/8/2PP4/8/4K3 w - - 0 1", "d3d4", 320},
                    {"unsupported", "4k3/8/8/4pp2/8/3P4/8/4K3 w - - 0 1", "d3d4", 0},
                    {"e5 stands alone", "4k3/8/8/4p3/8/2PP4/8/4K3 w - - 0 1", "d3d4", 0},
                });
}

// The d6 knight could reach e4 and fork c3 and g3, a square d3 covers. With only the c3 knight, or
// with rooks in place of the minors, the case expects 0.
TEST(CentrePawns, PushPreventsKnightFork) {
    check_cases(pawn_push_prevents_knight_fork,
                {
                    {"d3 takes e4 from the knight", "4k3/8/3n4/8/8/2N3B1/3P4/4K3 w - - 0 1", "d2d3", 288},
                    {"one piece in reach", "4k3/8/3n4/8/8/2N5/3P4/4K3 w - - 0 1", "d2d3", 0},
                    {"two rooks, no minor", "4k3/8/3n4/8/8/2R3R1/3P4/4K3 w - - 0 1", "d2d3", 0},
                });
}

// The a1 rook reaches the file of d5, whose neighbour e5 makes the pair.
TEST(CentrePawns, HeavyPieceSupportsPawnLever) {
    check_cases(heavy_piece_supports_pawn_lever,
                {
                    {"Rd1 hits d5 of the d5-e5 pair", "4k3/8/8/3pp3/8/8/8/R3K3 w - - 0 1", "a1d1", 120},
                    {"an own pawn blocks the file", "4k3/8/8/3pp3/3P4/8/8/R3K3 w - - 0 1", "a1d1", 0},
                    {"a lone pawn", "4k3/8/8/3p4/8/8/8/R3K3 w - - 0 1", "a1d1", 0},
                });
}

// d3 has no own pawn on the c- or e-file; a c2 pawn ends the isolation and the score.
TEST(CentrePawns, IsolatedPawnPushAttacksPawn) {
    check_cases(isolated_pawn_push_attacks_pawn,
                {
                    {"the isolated d-pawn hits e5", "4k3/8/8/4p3/8/3P4/8/4K3 w - - 0 1", "d3d4", 320},
                    {"a c-pawn beside it", "4k3/8/8/4p3/8/3P4/2P5/4K3 w - - 0 1", "d3d4", 0},
                    {"nothing to hit", "4k3/8/8/8/8/3P4/8/4K3 w - - 0 1", "d3d4", 0},
                });
}

// b3-b4 hits the c5 bishop and the d2 knight can step to b3 once the pawn has left it; a g1 knight
// cannot, and a c5 rook is no minor.
TEST(CentrePawns, FlankPushExposesMinor) {
    check_cases(flank_pawn_push_exposes_minor,
                {
                    {"b4 chases c5, Nb3 hits it again", "4k3/8/8/2b5/8/1P6/3N4/4K3 w - - 0 1", "b3b4", 168},
                    {"no knight behind the pawn", "4k3/8/8/2b5/8/1P6/8/4K1N1 w - - 0 1", "b3b4", 0},
                    {"the push hits no minor", "4k3/8/8/2r5/8/1P6/3N4/4K3 w - - 0 1", "b3b4", 0},
                });
}

// Without the b1 rook, Qxb3 stands after Nxe7+ and the score drops to 0.
TEST(CentrePawns, CentralPushExchangeSequence) {
    // d5 exd5 Nxd5 Qxb3 Nxe7+ and Rxb3.
    check_cases(central_pawn_push_exchange_sequence,
                {
                    {"the knight's check wins the queen back", "6k1/4b3/1q2p3/8/3P4/1QN5/7K/1R6 w - - 0 1", "d4d5",
                     280},
                    {"no rook to take back", "6k1/4b3/1q2p3/8/3P4/1QN5/7K/8 w - - 0 1", "d4d5", 0},
                });
}

// The c8 bishop is light-squared, and the counts are black pawns on light squares, e6 included. A
// dark-squared d8 bishop or a mover without a knight gives 0.
TEST(CentrePawns, PushFormsRamAgainstBadBishop) {
    check_cases(pawn_push_forms_ram_against_bad_bishop,
                {
                    {"three pawns on the bishop's colour", "2b1k3/3p1p2/4p3/8/4P3/8/8/4K1N1 w - - 0 1", "e4e5", 68},
                    {"four", "2b1k3/1p1p1p2/4p3/8/4P3/8/8/4K1N1 w - - 0 1", "e4e5", 76},
                    {"eight", "2b1k3/1p1p1p1p/p1p1p1p1/8/4P3/8/8/4K1N1 w - - 0 1", "e4e5", 104},
                    {"e2-e4 is no single push to the fifth rank", "2b1k3/3p1p2/8/4p3/8/8/4P3/4K1N1 w - - 0 1",
                     "e2e4", 0},
                    {"the mover has no knight", "2b1k3/3p1p2/4p3/8/4P3/8/8/4K3 w - - 0 1", "e4e5", 0},
                    {"the enemy bishop is on the other colour", "3bk3/3p1p2/4p3/8/4P3/8/8/4K1N1 w - - 0 1",
                     "e4e5", 0},
                });
}

// The first two cases have no queens and hinge on e4 backing d5; the last two keep queens and the
// h1 rook and move the king from g8, behind g6, to e8.
TEST(CentrePawns, LeverAgainstTwoPawnsOrKingShelter) {
    check_cases(pawn_lever_two_pawns_or_king_shelter,
                {
                    {"d5 hits c6 and e6, supported, no queens", "4k3/8/2p1p3/8/3PP3/8/8/4K3 w - - 0 1", "d4d5", 112},
                    {"unsupported", "4k3/8/2p1p3/8/3P4/8/8/4K3 w - - 0 1", "d4d5", 0},
                    {"h5 against g6 before the castled king", "3q2k1/8/6p1/8/7P/8/8/3QK2R w - - 0 1", "h4h5", 96},
                    {"the king on e8", "3qk3/8/6p1/8/7P/8/8/3QK2R w - - 0 1", "h4h5", 0},
                });
}

// The start position has every piece on and d7 at home.
TEST(CentrePawns, FlankPushEyesUnmovedCentralPawn) {
    check_cases(flank_pawn_push_eyes_unmoved_central_pawn,
                {
                    {"c2-c4 with d7 at home", StartFen, "c2c4", 32},
                    {"the d-pawn on d6", "rnbqkbnr/ppp1pppp/3p4/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 2", "c2c4", 0},
                    {"too little material", "4k3/3p4/8/8/8/8/2P5/4K3 w - - 0 1", "c2c4", 0},
                });
}

TEST(CentrePawns, CentralPawnAdvanceScore) {
    // The last two cases take away, in turn, the queens and the e5 target; each change alone gives
    // 0.
    check_cases(central_pawn_advance_score,
                {
                    // 20 for e5, 12 for the double step that strikes it.
                    {"d2-d4 against e5", "3qk3/8/8/4p3/8/8/3P4/3QK3 w - - 0 1", "d2d4", 32},
                    // 26 + 20 + 12 + 20 for the supported fifth-rank push: capped.
                    {"d5 hits c6 and e6, backed by the queen", "3qk3/8/2n1p3/8/3P4/8/8/3QK3 w - - 0 1", "d4d5", 72},
                    // The flank push's 32 and 8 for the c-file.
                    {"c2-c4 from the start", StartFen, "c2c4", 40},
                    {"without the material of a middlegame", "4k3/8/8/4p3/8/8/3P4/4K3 w - - 0 1", "d2d4", 0},
                    {"a push that hits nothing", "3qk3/8/8/8/8/8/3P4/3QK3 w - - 0 1", "d2d4", 0},
                });
}

}  // namespace
}  // namespace tavofish
