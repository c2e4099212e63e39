/*
 * Table tests for the pawn lever recognisers. Each TEST hands one recogniser to check_cases with
 * rows of a description, a FEN position, a move written as from-square and to-square, and the
 * expected score. Each row that expects 0 changes one piece from a scoring row, so a failure
 * points at the one condition that broke.
 */
#include "engine/knowledge/pawn_levers.h"

#include <gtest/gtest.h>

#include "engine/knowledge/recogniser_test_support.h"

namespace tavofish {
namespace {

using namespace testing_support;

// In every row d4xe5 is met by f6xe5, which clears d2 to d5 for the piece on d1. The queen scores
// 16 more than the rook. A knight on d2 that can step off the file costs 16 (96 to 80), and a
// second minor on d3 leaves 0.
TEST(PawnLevers, CentralExchangeOpensFileForRook) {
    check_cases(central_pawn_exchange_opens_file_for_rook,
                {
                    {"fxe5 opens d1-d5 for the rook", "4k3/8/5p2/4p3/3P4/8/8/3RK3 w - - 0 1", "d4e5", 96},
                    {"for the queen", "4k3/8/5p2/4p3/3P4/8/8/3QK3 w - - 0 1", "d4e5", 112},
                    {"past one knight that can leave the file", "4k3/8/5p2/4p3/3P4/8/3N4/3RK3 w - - 0 1", "d4e5", 80},
                    {"two minors in the way", "4k3/8/5p2/4p3/3P4/3B4/3N4/3RK3 w - - 0 1", "d4e5", 0},
                    {"the enemy queen already holds the file", "3qk3/8/5p2/4p3/3P4/8/8/3RK3 w - - 0 1", "d4e5", 0},
                    {"no pawn recaptures", "4k3/8/8/4p3/3P4/8/8/3RK3 w - - 0 1", "d4e5", 0},
                });
}

// One shared row holds each of the three capture recognisers to 0 for an en passant capture, even
// with rooks and queens standing behind the files it would open.
TEST(PawnLevers, EnPassantCapturesOpenNothing) {
    // exd6 en passant: the pawn taken does not stand on the to-square.
    for (const Recogniser judge :
         {central_pawn_exchange_opens_file_for_rook, central_pawn_capture_in_tense_centre, pawn_capture_improves_storm})
        check_cases(judge, {
                               {"en passant beside a rook", "r2qk2r/2p5/8/3pP3/8/8/8/R2QRK2 w - d6 0 1", "e5d6", 0},
                           });
}

// The capturer reaching e5 scores 216 when it hits d6 and 192 when Nc6 can take back. An own c4
// pawn that already attacks d5 keeps the tension without the capture. With only rooks left beside
// the kings, the centre is not piece-rich enough.
TEST(PawnLevers, CentralCaptureInTenseCentre) {
    check_cases(central_pawn_capture_in_tense_centre,
                {
                    {"dxe5 hits d6", "r2qk2r/8/3p4/4p3/3P4/8/8/R2QK2R w - - 0 1", "d4e5", 216},
                    {"dxe5 is taken back by the knight", "r2qk2r/8/2n5/3pp3/3P4/8/8/R2QK2R w - - 0 1", "d4e5", 192},
                    {"the c4 pawn already keeps the tension", "r2qk2r/8/3p4/4p3/2PP4/8/8/R2QK2R w - - 0 1", "d4e5",
                     0},
                    {"too few pieces for a tense centre", "r3k3/8/3p4/4p3/3P4/8/8/R3K3 w - - 0 1", "d4e5", 0},
                });
}

// The first two rows differ only in where the e-pawn starts. e2-e4 scores 320 while e3-e4 to the
// same square scores 0, and the c5/d5 pair likewise rewards only the double push (288). The f2
// knight guarding e4 lifts a push onto the d5 knight from 160 to 272. f2-f3 against e4 and g4
// scores 288 with the king on g1 and 0 with it on e1.
TEST(PawnLevers, PushAttacksPieceOrOpensLine) {
    check_cases(pawn_push_attacks_piece_or_opens_line,
                {
                    {"a guarded double push hits a knight and a central pawn",
                     "4k3/8/8/3n1p2/8/8/4PN2/4K3 w - - 0 1", "e2e4", 320},
                    {"the same as a single push", "4k3/8/8/3n1p2/8/4P3/5N2/4K3 w - - 0 1", "e3e4", 0},
                    {"a guarded push hits a central knight", "4k3/8/8/3n4/8/4P3/5N2/4K3 w - - 0 1", "e3e4", 272},
                    {"unguarded", "4k3/8/8/3n4/8/4P3/8/4K3 w - - 0 1", "e3e4", 160},
                    {"a double push against two pawns side by side", "4k3/8/8/2pp4/8/8/4P3/4K3 w - - 0 1", "e2e4",
                     288},
                    {"the same pawns, a single push", "4k3/8/8/2pp4/8/4P3/8/4K3 w - - 0 1", "e3e4", 0},
                    {"dxc4 would open the d-file to the king", "3k4/8/8/3p4/8/2P5/8/3Q2K1 w - - 0 1", "c3c4", 220},
                    {"exf3 is met by the rook", "4k3/8/8/8/4p1p1/8/5P2/5RK1 w - - 0 1", "f2f3", 288},
                    {"the own king still in the centre", "4k3/8/8/8/4p1p1/8/5P2/4KR2 w - - 0 1", "f2f3", 0},
                });
}

// b2-b3, guarded by the a2 and c2 pawns, is worth 144, and 32 more without queens gives 176. a2-a3
// with b2 empty stays at 112. A c4 pawn hitting b3 gives 0, and so does the own king on c1 on the
// same wing.
TEST(PawnLevers, WingMajorityAdvance) {
    check_cases(wing_majority_pawn_advance,
                {
                    {"a guarded push without queens", "6k1/p7/8/8/8/8/PPP5/6K1 w - - 0 1", "b2b3", 176},
                    {"with queens", "6kq/p7/8/8/8/8/PPP5/6KQ w - - 0 1", "b2b3", 144},
                    {"unguarded", "6kq/p7/8/8/8/8/P1P5/1P4KQ w - - 0 1", "a2a3", 112},
                    {"an enemy pawn hits the new square", "6k1/p7/8/8/2p5/8/PPP5/6K1 w - - 0 1", "b2b3", 0},
                    {"the own king stands on the wing", "7k/p7/8/8/8/8/PPP5/2K5 w - - 0 1", "b2b3", 0},
                });
}

// The cap is met exactly at a gain of 16, since 64 + 8 × 16 = 192, so any larger gain scores the
// same.
TEST(PawnLevers, CaptureImprovesStorm) {
    check_cases(pawn_capture_improves_storm,
                {
                    // The king-side majority gains 16 points or more: capped.
                    {"fxg5 leaves three pawns against one", "6k1/7p/8/6p1/5PPP/8/8/6K1 w - - 0 1", "f4g5", 192},
                    // A gain of 15: 64 + 8 x 15.
                    {"fxg6 against f7 and h7", "6k1/5p1p/6p1/5P2/6PP/8/8/6K1 w - - 0 1", "f5g6", 184},
                    {"a capture on the wing without a majority", "4k3/1p6/p7/1P6/P7/8/8/4K3 w - - 0 1", "b5a6", 0},
                });
}

// d7 still stands on its starting rank, so guarding d6 is worth 256; guarding d5 in front of d6 is
// worth 224. c2-c3 guards d4, not a square in front of d7, and scores 0.
TEST(PawnLevers, PushRestrainsEnemyPawn) {
    check_cases(pawn_push_restrains_enemy_pawn,
                {
                    {"c5 holds d6 in front of the d7 pawn", "4k3/3p4/8/8/2P5/8/8/4K3 w - - 0 1", "c4c5", 256},
                    {"c4 holds d5 in front of d6", "4k3/8/3p4/8/8/2P5/8/4K3 w - - 0 1", "c3c4", 224},
                    {"not yet on the fourth rank", "4k3/3p4/8/8/8/8/2P5/4K3 w - - 0 1", "c2c3", 0},
                });
}

// The front pawn c3 of the c2/c3 pair scores 288 when c4 attacks d5 and 240 when d6-d5 would
// attack c4. The rear pawn of a pair, or a pawn with no partner on its file, scores 0.
TEST(PawnLevers, DoubledPawnPushSeeksExchange) {
    check_cases(doubled_pawn_push_seeks_exchange,
                {
                    {"the front pawn hits d5", "4k3/8/8/3p4/8/2P5/2P5/4K3 w - - 0 1", "c3c4", 288},
                    {"d6-d5 would hit it", "4k3/8/3p4/8/8/2P5/2P5/4K3 w - - 0 1", "c3c4", 240},
                    {"the rear pawn of the pair", "4k3/8/8/2P5/3p4/2P5/8/4K3 w - - 0 1", "c3c4", 0},
                    {"a single pawn on its file", "4k3/8/8/3p4/8/2P5/8/4K3 w - - 0 1", "c3c4", 0},
                });
}

// f6 recapturing on e5 leaves f7 alone on its file, so the penalty applies; a single f-pawn has
// nothing to undouble.
TEST(PawnLevers, CaptureLetsEnemyUndouble) {
    check_cases(pawn_capture_lets_enemy_undouble,
                {
                    {"fxe5 undoubles the f-pawns", "4k3/5p2/5p2/4p3/3P4/8/8/4K3 w - - 0 1", "d4e5", 176},
                    {"a single f-pawn recaptures", "4k3/8/5p2/4p3/3P4/8/8/4K3 w - - 0 1", "d4e5", 0},
                });
}

// In the 368 row the g6 pawn takes squares from the f5 bishop, leaving five, and the d3 pawn
// guards e4. Removing g6 gives the bishop seven squares, and removing d3 leaves the push
// unguarded; both score 0.
TEST(PawnLevers, PushHitsRestrictedBishop) {
    check_cases(pawn_push_hits_restricted_bishop,
                {
                    {"e4 hits a bishop with five safe squares", "4k3/8/6p1/5b2/8/3PP3/8/4K3 w - - 0 1", "e3e4", 368},
                    {"the bishop has seven", "4k3/8/8/5b2/8/3PP3/8/4K3 w - - 0 1", "e3e4", 0},
                    {"no own pawn beside", "4k3/8/6p1/5b2/8/4P3/8/4K3 w - - 0 1", "e3e4", 0},
                });
}

}  // namespace
}  // namespace tavofish
