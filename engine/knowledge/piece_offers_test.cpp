/*
 * Exercises each recogniser through check_cases with a table of cases: a label, a FEN position,
 * the move as from and to squares, and the expected score. Each table pairs a position that
 * matches, scoring the recogniser's constant, with others that each break one condition, so every
 * zero case's label names the condition it breaks.
 */
#include "engine/knowledge/piece_offers.h"

#include <gtest/gtest.h>

#include "engine/knowledge/recogniser_test_support.h"

namespace tavofish {
namespace {

using namespace testing_support;

// The zero cases remove the enemy queen, start the king where it already touches g3, and replace
// the bishop by a knight.
TEST(PieceOffers, KingStepsToGuardShelterPawn) {
    check_cases(king_steps_to_guard_shelter_pawn,
                {
                    {"Kh2 beside g3, which Bd6 hits", "3q2k1/8/3b4/8/7P/6P1/5P2/3Q2K1 w - - 0 1", "g1h2", 240},
                    {"the enemy queen is gone", "6k1/8/3b4/8/7P/6P1/5P2/3Q2K1 w - - 0 1", "g1h2", 0},
                    {"the king already touched g3", "3q2k1/8/3b4/8/7P/6P1/5P1K/3Q4 w - - 0 1", "h2g2", 0},
                    {"no bishop on g3", "3q2k1/8/3n4/8/7P/6P1/5P2/3Q2K1 w - - 0 1", "g1h2", 0},
                });
}

// The push needs a start on the fourth rank or beyond, a target off the a- and h-files, and an
// enemy bishop to take it; each zero case breaks one of these.
TEST(PieceOffers, PawnPushLuresBishopIntoTrade) {
    check_cases(pawn_push_lures_bishop_into_trade,
                {
                    {"d5 Bxd5 opens the long diagonal", "6k1/8/4b3/8/3P4/8/1B6/6K1 w - - 0 1", "d4d5", 192},
                    {"a push from the third rank", "6k1/8/8/5b2/8/3P4/1B6/6K1 w - - 0 1", "d3d4", 0},
                    {"a push to the a-file", "6k1/8/1b6/8/P7/8/1B6/7K w - - 0 1", "a4a5", 0},
                    {"no bishop takes", "6k1/8/4n3/8/3P4/8/1B6/6K1 w - - 0 1", "d4d5", 0},
                });
}

// e3d5 gives check at once, and without the f7 knight no own minor has a capture in the probe, so
// both score 0.
TEST(PieceOffers, KnightMoveThreatensCheckingFork) {
    check_cases(knight_move_threatens_checking_fork,
                {
                    {"Nf4 then Nd5+ forks, Bxf7 on offer", "8/2r1kn2/8/8/8/8/B5N1/6K1 w - - 0 1", "g2f4", 256},
                    {"a knight move that checks at once", "8/2r1kn2/8/8/8/4N3/B7/6K1 w - - 0 1", "e3d5", 0},
                    {"no minor to take", "8/2r1k3/8/8/8/8/B5N1/6K1 w - - 0 1", "g2f4", 0},
                });
}

// The zero cases take away the second own bishop and the enemy rook that ends the bpr line.
TEST(PieceOffers, KnightOfferToBishopKeepsPair) {
    check_cases(knight_offer_to_bishop_keeps_pair,
                {
                    {"Nd5 Bxd5 exd5 Rxd5", "3r2k1/8/4b3/8/4P3/2N5/8/2B2BK1 w - - 0 1", "c3d5", 336},
                    {"one bishop", "3r2k1/8/4b3/8/4P3/2N5/8/2B3K1 w - - 0 1", "c3d5", 0},
                    {"no rook to take again", "6k1/8/4b3/8/4P3/2N5/8/2B2BK1 w - - 0 1", "c3d5", 0},
                });
}

// The a3 knight never blocked the b2-f6 diagonal, so Bxf6 is not new; without the a6 pawn there is
// no pawn recapture at all.
TEST(PieceOffers, KnightOfferToPawnThenBishopWinsMinor) {
    check_cases(knight_offer_to_pawn_then_bishop_wins_minor,
                {
                    {"Nb5 axb5 Bxf6", "6k1/8/p4n2/8/3N4/8/1B6/6K1 w - - 0 1", "d4b5", 256},
                    {"Bxf6 was there before", "6k1/8/p4n2/8/8/N7/1B6/6K1 w - - 0 1", "a3b5", 0},
                    {"no pawn takes", "6k1/8/5n2/8/3N4/8/1B6/6K1 w - - 0 1", "d4b5", 0},
                });
}

// The second case keeps 336 because one passed pawn of the pair suffices; the third fails the
// free-in-front test on e5.
TEST(PieceOffers, MinorOfferToPawnYieldsConnectedPawns) {
    check_cases(minor_offer_to_pawn_yields_connected_pawns,
                {
                    {"Bd5 cxd5 cxd5: d5 and e5", "6k1/8/2p5/4P3/2P5/5B2/8/6K1 w - - 0 1", "f3d5", 336},
                    {"only d5 passed", "6k1/5p2/2p5/4P3/2P5/5B2/8/6K1 w - - 0 1", "f3d5", 336},
                    {"f6 stands diagonally in front of e5", "6k1/8/2p2p2/4P3/2P5/5B2/8/6K1 w - - 0 1", "f3d5", 0},
                });
}

// The a8 king stands more than two files from f5, and d3 lies in the own half.
TEST(PieceOffers, BishopTradeLetsRookRecaptureOnOpenFile) {
    check_cases(bishop_trade_lets_rook_recapture_on_open_file,
                {
                    {"Bf5 Bxf5 Rxf5 near the g8 king", "6k1/8/4b3/8/8/8/2B5/5RK1 w - - 0 1", "c2f5", 272},
                    {"the enemy king far away", "k7/8/4b3/8/8/8/2B5/5RK1 w - - 0 1", "c2f5", 0},
                    {"in the own half", "6k1/8/4b3/8/8/8/2B5/5RK1 w - - 0 1", "c2d3", 0},
                });
}

// From c3 the knight hits no heavy piece, and without the e7 knight the e1 rook uncovers nothing.
TEST(PieceOffers, MinorMoveDiscoversRookAttack) {
    check_cases(minor_move_discovers_rook_attack,
                {
                    {"Ng5 hits f7 and uncovers Re1 on e7", "6k1/4nr2/8/8/4N3/8/8/4R1K1 w - - 0 1", "e4g5", 288},
                    {"the knight hits nothing heavy", "6k1/4nr2/8/8/4N3/8/8/4R1K1 w - - 0 1", "e4c3", 0},
                    {"no minor on the file", "6k1/5r2/8/8/4N3/8/8/4R1K1 w - - 0 1", "e4g5", 0},
                });
}

// Both the bishop's diagonal and the rook's file are covered; a king behind the queen ends the
// walk without a score.
TEST(PieceOffers, SliderSkewersQueenToRook) {
    check_cases(slider_skewers_queen_to_rook,
                {
                    {"Bg5 through e7 to d8", "3r2k1/4q3/8/8/8/8/8/2B3K1 w - - 0 1", "c1g5", 480},
                    {"a king behind the queen", "3k4/4q3/8/8/8/8/8/2B3K1 w - - 0 1", "c1g5", 0},
                    {"Re1 through e7 to e8", "4r1k1/4q3/8/8/8/8/8/3R2K1 w - - 0 1", "d1e1", 480},
                });
}

// Both king steps off the g-file score. The zero cases lack a recapture by a piece other than the
// king, or leave a second pawn on the file.
TEST(PieceOffers, KingStepsOffFileBeforePawnExchange) {
    check_cases(king_steps_off_file_before_pawn_exchange,
                {
                    {"Kh1, hxg3 Nxg3", "6k1/8/8/8/7p/6P1/4N3/6K1 w - - 0 1", "g1h1", 160},
                    {"Kf1 as well", "6k1/8/8/8/7p/6P1/4N3/6K1 w - - 0 1", "g1f1", 160},
                    {"nothing but the king could retake", "6k1/8/8/8/7p/6P1/8/6K1 w - - 0 1", "g1h1", 0},
                    {"a second pawn stays on the file", "6k1/8/8/8/7p/6P1/4N1P1/6K1 w - - 0 1", "g1h1", 0},
                });
}

// The sixth and seventh ranks show the two scores; the fifth rank and a missing d1 rook give 0.
TEST(PieceOffers, KnightForksHeavyPiecesRookBacked) {
    check_cases(knight_forks_heavy_pieces_rook_backed,
                {
                    {"Nd7 on the seventh", "1r3rk1/8/4b3/2N5/8/8/8/3R2K1 w - - 0 1", "c5d7", 448},
                    {"Nd6 on the sixth", "2r1r1k1/4b3/8/8/2N5/8/8/3R2K1 w - - 0 1", "c4d6", 416},
                    {"Nd5 on the fifth", "6k1/2r1r3/4b3/8/8/2N5/8/3R2K1 w - - 0 1", "c3d5", 0},
                    {"no rook behind", "1r3rk1/8/4b3/2N5/8/8/8/6K1 w - - 0 1", "c5d7", 0},
                });
}

// Each zero case breaks one filter: the landing rank, the landing file, or the bishop count.
TEST(PieceOffers, KnightOutpostJumpWithBishopPair) {
    check_cases(knight_outpost_jump_with_bishop_pair,
                {
                    {"Nd5 hits b6 and f6, Re8 hits e2", "4r1k1/8/1p3n2/8/8/4N3/4P3/2B1KB2 w - - 0 1", "e3d5", 512},
                    {"to the fourth rank", "4r1k1/8/8/1p3n2/8/4N3/4P3/2B1KB2 w - - 0 1", "e3c4", 0},
                    {"to the g-file", "4r1k1/8/5p2/7n/8/4N3/4P3/2B1KB2 w - - 0 1", "e3g4", 0},
                    {"one bishop", "4r1k1/8/1p3n2/8/8/4N3/4P3/4KB2 w - - 0 1", "e3d5", 0},
                });
}

// Without g7 no other enemy pawn steps into the knight's reach. In the last case the knight is the
// only piece among the four counted kinds.
TEST(PieceOffers, KnightMoveCoversEnemyPawnAdvance) {
    check_cases(knight_move_covers_enemy_pawn_advance,
                {
                    {"Ne5 hits d7 and covers g6", "r1b4k/3p2p1/8/8/8/5N2/8/R1B3K1 w - - 0 1", "f3e5", 256},
                    {"no other pawn steps into its reach", "r1b4k/3p4/8/8/8/5N2/8/R1B3K1 w - - 0 1", "f3e5", 0},
                    {"too few pieces", "7k/3p2p1/8/8/8/5N2/8/6K1 w - - 0 1", "f3e5", 0},
                });
}

// The second case moves the front knight, and the third has its partner only one rank ahead.
TEST(PieceOffers, RearKnightChosenAttacksBishop) {
    check_cases(rear_knight_chosen_attacks_bishop,
                {
                    {"Ne1-d3 rather than Ne5-d3", "6k1/8/8/4N3/5b2/8/8/4N1K1 w - - 0 1", "e1d3", 192},
                    {"the front knight", "6k1/8/8/4N3/5b2/8/8/4N1K1 w - - 0 1", "e5d3", 0},
                    {"the other knight one rank ahead", "6k1/8/8/8/5b2/8/1N6/2N3K1 w - - 0 1", "c1d3", 0},
                });
}

// A pin on the freed pawn, a probe that cannot be built, and a missing pawn behind the bishop each
// give 0.
TEST(PieceOffers, BishopUnblocksPawnAttackingHeavyPiece) {
    check_cases(bishop_unblocks_pawn_attacking_heavy_piece,
                {
                    {"Bg5 hits d8 and frees e2", "3q2k1/8/8/8/8/4B3/4P3/6K1 w - - 0 1", "e3g5", 288},
                    {"the freed pawn is pinned", "3q2k1/8/8/1b6/8/4B3/4P3/5K2 w - - 0 1", "e3g5", 0},
                    // The probe refuses a position whose enemy stands in check.
                    {"the bishop gives check", "3k4/8/7r/8/8/4B3/4P3/6K1 w - - 0 1", "e3g5", 0},
                    {"no pawn behind", "3q2k1/8/8/8/8/4B3/8/6K1 w - - 0 1", "e3g5", 0},
                });
}

}  // namespace
}  // namespace tavofish
