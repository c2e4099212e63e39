/*
 * Checks each centre-and-pin recogniser against small hand-built positions. Each case gives a
 * name, a FEN with White to move, a move in from-to squares and the expected score, and the list
 * goes to check_cases with the recogniser. The first case of each test earns the fixed value from
 * the header. Most later cases take away one condition and expect 0.
 */
#include "engine/knowledge/centre_pins.h"

#include <gtest/gtest.h>

#include "engine/knowledge/recogniser_test_support.h"

namespace tavofish {
namespace {

using namespace testing_support;

TEST(CentrePins, CentralPawnStepToFourthRank) {
    // The double push e2e4 reaches the same e4 fork but scores 0, because only a single step
    // counts. Removing the c3 knight that supports e4, or the queens, also scores 0.
    check_cases(central_pawn_step_to_fourth_rank,
                {
                    {"e3-e4 forks d5 and the f5 knight", "3qk3/8/8/3p1n2/8/2N1P3/8/3QK3 w - - 0 1", "e3e4", 176},
                    {"e2-e4 is a double push", "3qk3/8/8/3p1n2/8/2N5/4P3/3QK3 w - - 0 1", "e2e4", 0},
                    {"two knights and no pawn", "3qk3/8/8/2n1n3/8/2NP4/8/3QK3 w - - 0 1", "d3d4", 0},
                    {"nothing supports e4", "3qk3/8/8/3p1n2/8/4P3/8/3QK3 w - - 0 1", "e3e4", 0},
                    {"too few pieces", "4k3/8/8/3p1n2/8/2N1P3/8/4K3 w - - 0 1", "e3e4", 0},
                });
}

TEST(CentrePins, MinorTakesPawnRegainedByPawnFork) {
    // The later cases remove the f2 bishop that takes back on c5, or the d6 pawn that recaptures,
    // and each drops to 0.
    check_cases(minor_takes_pawn_regained_by_pawn_fork,
                {
                    // Nxe5 dxe5 c5: Bxc5 Bxc5 wins the piece back.
                    {"the fork regains the knight", "6k1/8/1b1p4/4p3/2P5/5N2/5B2/7K w - - 0 1", "f3e5", 96},
                    {"no bishop to take back on c5", "6k1/8/1b1p4/4p3/2P5/5N2/8/7K w - - 0 1", "f3e5", 0},
                    {"no pawn recaptures", "6k1/8/1b6/4p3/2P5/5N2/5B2/7K w - - 0 1", "f3e5", 0},
                });
}

TEST(CentrePins, PawnLeavesCentrePenalty) {
    // With an enemy rook on the c-file the 10 is lost, giving -36. An own c-pawn drops the rook
    // term too, leaving only the 18. A pawn step that stays on the d-file scores 0.
    check_cases(pawn_leaves_centre_penalty,
                {
                    // 18 for e5 given up, 18 for the rook behind, 10 without
                    // an enemy rook.
                    {"d4xc5 with the rook on c1", "4k3/8/8/2p5/3P4/8/8/2R1K3 w - - 0 1", "d4c5", -46},
                    {"an enemy rook on the c-file", "2r1k3/8/8/2p5/3P4/8/8/2R1K3 w - - 0 1", "d4c5", -36},
                    {"an own pawn already on the c-file", "4k3/8/8/2p5/3P4/8/2P5/2R1K3 w - - 0 1", "d4c5", -18},
                    {"a rook that can swing onto the file meets c5", "4k3/8/8/2p5/3P4/7R/8/4K3 w - - 0 1", "d4c5",
                     -38},
                    {"no rook at all", "4k3/8/8/2p5/3P4/8/8/4K3 w - - 0 1", "d4c5", -18},
                    {"a straight push from the centre", "4k3/8/8/8/3P4/8/8/3RK3 w - - 0 1", "d4d5", 0},
                });
}

TEST(CentrePins, SliderMovePinsPiece) {
    // A pinned pawn earns nothing, since no pawn value is listed. In the two-rook case, b5 meets
    // the c6 rook with another rook behind it, and that also scores 0.
    check_cases(slider_move_pins_piece,
                {
                    {"a knight pinned to the queen", "4k3/3q4/2n5/8/8/8/8/4KB2 w - - 0 1", "f1b5", 192},
                    {"the queen pinned to the king", "4k3/3q4/8/8/8/8/8/4KB2 w - - 0 1", "f1b5", 288},
                    {"a rook pinned to the king", "4k3/4r3/8/8/8/8/8/R5K1 w - - 0 1", "a1e1", 240},
                    {"a pawn pinned to the king", "4k3/4p3/8/8/8/8/8/R5K1 w - - 0 1", "a1e1", 0},
                    {"two rooks: no pin", "4k3/3r4/2r5/8/8/8/8/4KB2 w - - 0 1", "f1b5", 0},
                });
}

TEST(CentrePins, BishopMoveToBetterDiagonal) {
    // Only a bishop that gets past the third rank, moves forward and has the queen beside it
    // scores.
    check_cases(bishop_move_to_better_diagonal,
                {
                    {"Bf4 frees itself beside the queen", "4k3/8/8/8/8/8/1P6/2BQK3 w - - 0 1", "c1f4", 72},
                    {"no queen to line up with", "4k3/8/8/8/8/8/1P6/2B1K3 w - - 0 1", "c1f4", 0},
                    {"the third rank is not far enough", "4k3/8/8/8/8/8/1P6/2BQK3 w - - 0 1", "c1e3", 0},
                    {"a step back", "4k3/8/8/8/5B2/8/1P6/3QK3 w - - 0 1", "f4d2", 0},
                });
}

TEST(CentrePins, ExchangeStructureBalanceScore) {
    // The sign follows who gains: after Nxd6+ cxd6 Black keeps the passed pawn, so the score is
    // -76. Rd1 takes nothing yet still scores 76 as an offered trade.
    check_cases(exchange_structure_balance_score,
                {
                    {"Qxd5 Kxd5 leaves a passed a-pawn", "8/8/4k3/3q4/8/8/P7/3QK3 w - - 0 1", "d1d5", 76},
                    {"Nxd6+ cxd6 leaves Black a passed pawn", "4k3/2p5/3n4/8/4N3/8/8/4K3 w - - 0 1", "e4d6", -76},
                    {"no recapture", "4k3/8/8/3q4/8/8/P7/3QK3 w - - 0 1", "d1d5", 0},
                    {"a knight takes a bishop", "4k3/2p5/3b4/8/4N3/8/8/4K3 w - - 0 1", "e4d6", 0},
                    {"Rd1 offers the trade: a pawn up", "3rk3/p7/8/8/8/8/PP6/R3K3 w - - 0 1", "a1d1", 76},
                });
}

TEST(CentrePins, QueenTradeSpoilsRecapturingStructure) {
    // Either a king recapture or a neighbouring e-pawn that keeps d6 from being isolated sends the
    // score to 0.
    check_cases(queen_trade_spoils_recapturing_structure,
                {
                    {"cxd6 leaves the d-pawn isolated", "4k3/1pp5/3q4/8/8/8/8/3QK3 w - - 0 1", "d1d6", 112},
                    {"the king may take back", "8/1pp1k3/3q4/8/8/8/8/3QK3 w - - 0 1", "d1d6", 0},
                    {"an e-pawn stays beside d6", "4k3/1pp1p3/3q4/8/8/8/8/3QK3 w - - 0 1", "d1d6", 0},
                    {"a trade on the b-file", "4k3/p1p5/1q6/8/8/8/8/1Q2K3 w - - 0 1", "b1b6", 0},
                });
}

}  // namespace
}  // namespace tavofish
