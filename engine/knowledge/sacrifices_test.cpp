/*
 * Feeds each sacrifice recogniser hand-built positions through check_cases. Every case carries a
 * label, a FEN, a move in UCI text and the exact score the recogniser must return. Each test pairs
 * firing cases, whose scores follow the header's formulas, with positions that break one condition
 * and must score 0.
 */
#include "engine/knowledge/sacrifices.h"

#include <gtest/gtest.h>

#include "engine/knowledge/recogniser_test_support.h"

namespace tavofish {
namespace {

using namespace testing_support;

// Worked: b6 and f6 are both advanced and have no neighbours, so 72 + 2*12 + 2*8 = 112. With c7
// beside b6, only f6 stays loose: 72 + 24 + 8 = 104. A single watched pawn is below the two
// required.
TEST(Sacrifices, MinorCaptureAttacksLoosePawns) {
    check_cases(minor_capture_attacks_loose_pawns,
                {
                    {"Nxd5 took the guard of b6 and f6", "4k3/8/1p3p2/3n4/8/4N3/8/4K3 w - - 0 1", "e3d5", 112},
                    // c7 is on its second rank: not counted, but a neighbour of b6.
                    {"c7 beside b6", "4k3/2p5/1p3p2/3n4/8/4N3/8/4K3 w - - 0 1", "e3d5", 104},
                    {"only b6 watched", "4k3/8/1p6/3n4/8/4N3/8/4K3 w - - 0 1", "e3d5", 0},
                    {"a pawn taken is no minor", "4k3/8/1p3p2/3p4/8/4N3/8/4K3 w - - 0 1", "e3d5", 0},
                });
}

// Each failing case removes one of the two pawns whose recaptures the line needs: e6, which
// retakes on d5, or b2, which retakes on a3.
TEST(Sacrifices, RookTakesMinorSequenceHoldsMaterial) {
    check_cases(rook_takes_minor_sequence_holds_material,
                {
                    {"Rxd5 exd5 Rxd5 Rxa3 bxa3", "r5k1/8/4p3/3n4/8/B7/1P1R4/3R2K1 w - - 0 1", "d2d5", 220},
                    {"no pawn to retake on d5", "r5k1/8/8/3n4/8/B7/1P1R4/3R2K1 w - - 0 1", "d2d5", 0},
                    {"no pawn to retake on a3", "r5k1/8/4p3/3n4/8/B7/3R4/3R2K1 w - - 0 1", "d2d5", 0},
                });
}

// 216 falls inside the 72 to 240 range. Each failing case breaks one condition: the trade gives
// check, a recapture costs nothing, there is no recapture at all, or a queen stands to be taken
// instead.
TEST(Sacrifices, EvenTradeRecaptureDamageScore) {
    check_cases(even_trade_recapture_damage_score,
                {
                    // dxe5 doubles the e-pawns and leaves d6 to the b5 knight.
                    {"doubled pawn and a knight hole", "6k1/8/3p4/1N2n3/4p3/5N2/8/6K1 w - - 0 1", "f3e5", 216},
                    {"the trade gives check", "8/5k2/3p4/1N2n3/4p3/5N2/8/6K1 w - - 0 1", "f3e5", 0},
                    {"a rook recapture does no damage", "4r1k1/8/3p4/1N2n3/4p3/5N2/8/6K1 w - - 0 1", "f3e5", 0},
                    {"no recapture at all", "6k1/8/8/1N2n3/8/5N2/8/6K1 w - - 0 1", "f3e5", 0},
                    {"the queen could be taken instead", "6k1/8/3p4/1N2n3/4p3/2q2N2/8/6K1 w - - 0 1", "f3e5", 0},
                });
}

// The failing cases break one condition each: the king at home, the bishop pair, or an enemy rook
// behind the retaking pawn.
TEST(Sacrifices, BishopTradePawnRecaptureUncoversEnemyRook) {
    check_cases(bishop_trade_pawn_recapture_uncovers_enemy_rook,
                {
                    {"Bxe6 fxe6 opens f7 to the f8 rook", "5rk1/5p2/4b3/8/8/1B6/8/2B1K3 w - - 0 1", "b3e6", 360},
                    {"the own king castled on g1", "5rk1/5p2/4b3/8/8/1B6/8/2B3K1 w - - 0 1", "b3e6", 0},
                    {"a single bishop", "5rk1/5p2/4b3/8/8/1B6/8/4K3 w - - 0 1", "b3e6", 0},
                    {"a knight behind the pawn", "5nk1/5p2/4b3/8/8/1B6/8/2B1K3 w - - 0 1", "b3e6", 0},
                });
}

// 256 lies within the 208 to 336 range. With a bishop on f7, the first move takes a bishop and no
// longer counts as a decoy.
TEST(Sacrifices, MinorDecoyFollowedByCheckingCapture) {
    check_cases(minor_decoy_followed_by_checking_capture,
                {
                    {"Bxf7+ Kxf7 Nxe5+", "4k3/5p2/8/4p3/2B5/5N2/8/6K1 w - - 0 1", "c4f7", 256},
                    // Nxe5 already checked the g6 king before the decoy.
                    {"the check was there before", "8/5p2/6k1/4p3/2B5/5N2/8/6K1 w - - 0 1", "c4f7", 0},
                    {"a bishop taken is no decoy", "4k3/5b2/8/4p3/2B5/5N2/8/6K1 w - - 0 1", "c4f7", 0},
                });
}

// The bare line scores 288. A c4 pawn beside the recapture, together with two own bishops, raises
// it to 384, the top of the range.
TEST(Sacrifices, ExchangeSacrificePawnRecaptureScore) {
    check_cases(exchange_sacrifice_pawn_recapture_score,
                {
                    {"Rxd5 Nxd5 exd5", "6k1/8/5n2/3p4/4P3/8/8/3R2K1 w - - 0 1", "d1d5", 288},
                    {"with c4 beside and two bishops", "6k1/8/5n2/3p4/2P1P3/8/8/2BRB1K1 w - - 0 1", "d1d5", 384},
                    {"no recapture", "6k1/8/8/3p4/4P3/8/8/3R2K1 w - - 0 1", "d1d5", 0},
                    {"a pawn retakes the rook", "6k1/2p5/8/3p4/4P3/8/8/3R2K1 w - - 0 1", "d1d5", 0},
                });
}

// Both rules are covered. The retaking pawn must land on the seventh rank, and the sixth scores 0.
// The knight line scores nothing once the f7 pawn is gone.
TEST(Sacrifices, RookSacrificeYieldsPassedPawn) {
    check_cases(rook_sacrifice_yields_passed_pawn,
                {
                    {"Rc7 Bxc7 bxc7", "3b2k1/8/1P6/8/8/8/8/2R3K1 w - - 0 1", "c1c7", 304},
                    {"on the sixth rank", "6k1/8/8/1P2b3/8/8/8/2R3K1 w - - 0 1", "c1c6", 0},
                    {"Rxd6 exd6 Nxf7+", "7k/4pp2/3n4/6N1/8/8/8/3R2K1 w - - 0 1", "d1d6", 240},
                    {"no central pawn for the knight", "7k/4p3/3n4/6N1/8/8/8/3R2K1 w - - 0 1", "d1d6", 0},
                });
}

}  // namespace
}  // namespace tavofish
