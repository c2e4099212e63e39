/*
 * Each recogniser is checked against small positions: a case gives a label, a FEN, a move in
 * coordinate form and the expected score, and check_cases runs the recogniser passed first on it.
 * Positive cases pin the exact score, and most zero cases change one detail of a positive
 * position, so a broken condition fails a named case. Two tests add a position or move that the
 * case list cannot express.
 */
#include "engine/knowledge/bishop_pair.h"

#include <gtest/gtest.h>

#include "engine/knowledge/recogniser_test_support.h"

namespace tavofish {
namespace {

using namespace testing_support;

// d4 is Black's pawn, so its stop square is d3. From g2 the knight reaches e1 and f4, and each of
// them attacks d3. A knight on d3 would also hit e5, which gives 112 instead of 72.
TEST(BishopPair, KnightControlsPasserStopSquare) {
    check_cases(knight_controls_passer_stop_square,
                {
                    // From g2 the knight did not see d3; from e1 it does.
                    {"Ng2-e1 holds d3 in front of d4", "4k3/8/8/8/3p4/8/6N1/K7 w - - 0 1", "g2e1", 72},
                    {"from d3 it would also hit e5", "4k3/8/8/4p3/3p4/8/6N1/K7 w - - 0 1", "g2e1", 112},
                    {"Ng2-f4 holds d3 as well", "4k3/8/8/8/3p4/8/6N1/K7 w - - 0 1", "g2f4", 72},
                    {"c4 beside d4 guards the stop square", "4k3/8/8/8/2pp4/8/6N1/K7 w - - 0 1", "g2e1", 0},
                    {"e2 stands in front: d4 is not passed", "4k3/8/8/8/3p4/8/4P1N1/K7 w - - 0 1", "g2e1", 0},
                    {"d6 is only on its third rank", "4k3/8/3p4/8/8/8/6N1/K7 w - - 0 1", "g2f4", 0},
                });
    // A knight always changes square colour, so no knight move keeps a
    // square attacked: a hand-made move from b4 (which sees d3) to b2 (which
    // sees d3 too) shows that an old attack is no new control.
    const Position pos = from_fen("4k3/8/8/8/1N1p4/8/8/K7 w - - 0 1");
    // b4-b2 is no knight jump, so the move is built from two squares and passed straight to the
    // recogniser.
    EXPECT_EQ(knight_controls_passer_stop_square(pos, Move(sq("b4"), sq("b2"))), 0);
}

// Be3 reaches g5 through f4 and Be7 reaches it through f6, and Nf3 is the move that covers g5.
TEST(BishopPair, KnightSupportsBishopTradeOffer) {
    check_cases(knight_supports_bishop_trade_offer,
                {
                    {"Nf3 covers g5 where Be3 meets Be7", "4k3/4b3/8/8/8/4B3/8/4K1N1 w - - 0 1", "g1f3", 104},
                    {"no enemy bishop to meet", "4k3/4n3/8/8/8/4B3/8/4K1N1 w - - 0 1", "g1f3", 0},
                    {"no own bishop reaches g5", "4k3/4b3/8/8/8/8/8/4K1N1 w - - 0 1", "g1f3", 0},
                });
}

// The lost c5 bishop watched d4, b4 and a3. Nf3 reaches d4 alone for 128, and Nc2 adds b4 and a3,
// three squares in all for 144.
TEST(BishopPair, BishopTradeOfferWithPawnRecapture) {
    check_cases(bishop_trade_offer_with_pawn_recapture,
                {
                    {"Bxe3 fxe3, Nf3 reaches d4", "4k3/8/8/2b5/8/5N2/5P2/2B1K3 w - - 0 1", "c1e3", 128},
                    {"two knights reach three squares", "4k3/8/8/2b5/8/5N2/2N2P2/2B1K3 w - - 0 1", "c1e3", 144},
                    {"no pawn retakes", "4k3/8/8/2b5/8/5N2/8/2B1K3 w - - 0 1", "c1e3", 0},
                    {"no enemy bishop can take", "4k3/8/8/2n5/8/5N2/5P2/2B1K3 w - - 0 1", "c1e3", 0},
                });
}

// The line is Qh7xd3 Ne5xd3, and Black has no a- or c-pawn, so b4 is never challenged. With a7
// added, a4, which only a b-pawn could attack, is still two jumps away.
TEST(BishopPair, KnightAdvanceSurvivesQueenReply) {
    check_cases(knight_advance_survives_queen_reply,
                {
                    {"Qxd3 Nxd3, b4 in one jump", "6k1/3p2pq/8/8/8/3Q1N2/8/6K1 w - - 0 1", "f3e5", 144},
                    {"every first jump challenged: a4 in two", "6k1/p2p2pq/8/8/8/3Q1N2/8/6K1 w - - 0 1", "f3e5", 112},
                    {"no own queen", "6k1/3p2p1/8/8/8/5N2/8/6K1 w - - 0 1", "f3e5", 0},
                    {"the enemy queen cannot take", "6kq/3p2p1/8/8/8/3Q1N2/8/6K1 w - - 0 1", "f3e5", 0},
                    {"the knight stays on its third rank", "6k1/3p2pq/8/8/8/3Q1N2/8/6K1 w - - 0 1", "f3e1", 0},
                });
}

// a3 and f8 are both dark squares, and from b2 the bishop held c3 and d4. A pawn on e3 already
// covers d4.
TEST(BishopPair, BishopCaptureControlsColourCentre) {
    check_cases(bishop_capture_controls_colour_centre,
                {
                    {"Bxa3 keeps c3 and d4", "5bk1/8/8/8/8/n7/1B6/6K1 w - - 0 1", "b2a3", 192},
                    {"the enemy bishop runs on the other colour", "4b1k1/8/8/8/8/n7/1B6/6K1 w - - 0 1", "b2a3", 0},
                    {"an own pawn already guards d4", "5bk1/8/8/8/8/n3P3/1B6/6K1 w - - 0 1", "b2a3", 0},
                    {"a second own bishop", "5bk1/8/8/8/8/n7/1B6/5BK1 w - - 0 1", "b2a3", 0},
                });
}

// c8, b7, d7 and e6 are all light squares. Three hemming pawns give 156, and a6 makes four for
// 168.
TEST(BishopPair, BishopAttacksRestrictedEnemyBishop) {
    check_cases(bishop_attacks_restricted_enemy_bishop,
                {
                    {"Be2 hits h5, c8 hemmed by three pawns", "2b3k1/1p1p4/4p3/7b/8/8/8/5BK1 w - - 0 1", "f1e2", 156},
                    {"four pawns on the light squares", "2b3k1/1p1p4/p3p3/7b/8/8/8/5BK1 w - - 0 1", "f1e2", 168},
                    {"only one enemy bishop", "6k1/1p1p4/4p3/7b/8/8/8/5BK1 w - - 0 1", "f1e2", 0},
                    {"the bishop already hit h5", "2b3k1/1p1p4/4p3/7b/8/8/5B2/6K1 w - - 0 1", "f2e1", 0},
                });
}

// Na5 hits c4, and Bb5+ checks along c6-d7. Only the a6 pawn in the second case covers b5.
TEST(BishopPair, AttackedBishopEscapesWithSafeCheck) {
    check_cases(attacked_bishop_escapes_with_safe_check,
                {
                    {"Bb5+ away from the a5 knight", "4k3/8/8/n7/2B5/8/8/2B1K3 w - - 0 1", "c4b5", 176},
                    {"a6 pawn covers b5", "4k3/8/p7/n7/2B5/8/8/2B1K3 w - - 0 1", "c4b5", 0},
                    {"a single bishop", "4k3/8/8/n7/2B5/8/8/4K3 w - - 0 1", "c4b5", 0},
                    {"no check", "4k3/8/8/n7/2B5/8/8/2B1K3 w - - 0 1", "c4d3", 0},
                });
}

// The last FEN field is the move number: 2 passes and 11 does not. Bd7 fails because Bb5 can take
// it, and a white knight on e5 could take Nc6.
TEST(BishopPair, OpeningCheckBlockedByMinor) {
    check_cases(opening_check_blocked_by_minor,
                {
                    {"Nc6 blocks Bb5+", "rnbqkbnr/ppp1pppp/8/1B1p4/4P3/8/PPPP1PPP/RNBQK1NR b KQkq - 1 2", "b8c6", 240},
                    {"Nd7 blocks too", "rnbqkbnr/ppp1pppp/8/1B1p4/4P3/8/PPPP1PPP/RNBQK1NR b KQkq - 1 2", "b8d7", 240},
                    {"Bd7 can be taken by the bishop",
                     "rnbqkbnr/ppp1pppp/8/1B1p4/4P3/8/PPPP1PPP/RNBQK1NR b KQkq - 1 2", "c8d7", 0},
                    {"a knight on e5 could take on c6",
                     "rnbqkbnr/ppp1pppp/8/1B1pN3/4P3/8/PPPP1PPP/RNBQK2R b KQkq - 1 2", "b8c6", 0},
                    {"Nc3 blocks at move one", "rnbqk1nr/pppp1ppp/8/4p3/1b1P4/8/PPP1PPPP/RNBQKBNR w KQkq - 0 1",
                     "b1c3", 240},
                    {"move eleven", "rnbqkbnr/ppp1pppp/8/1B1p4/4P3/8/PPPP1PPP/RNBQK1NR b KQkq - 1 11", "b8c6", 0},
                });
    // One man missing and no ply played: not a position of the opening. (Its
    // mirror has Black to move, one ply played, and passes.)
    const Position missing = from_fen("1nbqk1nr/pppp1ppp/8/4p3/1b1P4/8/PPP1PPPP/RNBQKBNR w KQk - 0 1");
    EXPECT_EQ(opening_check_blocked_by_minor(missing, find_move(missing, "b1c3")), 0);
}

// With c6 covering d5, Ba2 sees b1, b3, c4, e6, f7 and g8, so 176 + 6 × 6 = 212. Eight safe
// squares already reach the 224 cap.
TEST(BishopPair, AttackedBishopRetreatsKeepingPair) {
    check_cases(attacked_bishop_retreats_keeping_pair,
                {
                    {"Be4 with eight or more safe squares", "7k/8/2p5/3B4/8/8/8/2B3K1 w - - 0 1", "d5e4", 224},
                    {"Ba2 with six (c6 guards d5)", "7k/8/2p5/3B4/8/8/8/2B3K1 w - - 0 1", "d5a2", 212},
                    {"a knight can take on e4", "7k/8/2p5/3B4/8/2n5/8/2B3K1 w - - 0 1", "d5e4", 0},
                    {"a single bishop", "7k/8/2p5/3B4/8/8/8/6K1 w - - 0 1", "d5e4", 0},
                    {"nothing attacks the bishop", "7k/8/8/3B4/8/8/8/2B3K1 w - - 0 1", "d5e4", 0},
                });
}

// Nd3 stands on the b1 bishop's diagonal, so only the c1 bishop keeps its squares.
TEST(BishopPair, KnightRetreatFreesOwnBishop) {
    check_cases(knight_retreat_frees_own_bishop,
                {
                    {"Nd3 still guards e5", "4k3/8/8/4N3/8/8/8/2B1K3 w - - 0 1", "e5d3", 112},
                    {"Nd3 blocks the b1 bishop", "4k3/8/8/4N3/8/8/8/1B2K3 w - - 0 1", "e5d3", 0},
                    {"an enemy pawn hits d3", "4k3/8/8/4N3/4p3/8/8/2B1K3 w - - 0 1", "e5d3", 0},
                    {"two bishops", "4k3/8/8/4N3/8/8/8/2B1KB2 w - - 0 1", "e5d3", 0},
                });
}

// Nf3 Nxf3+ gxf3 Bxf3 clears the g-file of white pawns, while a pawn on g3 keeps it closed.
TEST(BishopPair, KnightDevelopmentTradeOpensRookFile) {
    check_cases(knight_development_trade_opens_rook_file,
                {
                    {"Nf3 Nxf3+ gxf3 Bxf3 opens g1 for Rh1", "4k3/1b6/8/4n3/8/8/6P1/4K1NR w - - 0 1", "g1f3", 208},
                    {"a second g-pawn stays", "4k3/1b6/8/4n3/8/6P1/6P1/4K1NR w - - 0 1", "g1f3", 0},
                    {"no enemy bishop to finish", "4k3/8/8/4n3/8/8/6P1/4K1NR w - - 0 1", "g1f3", 0},
                });
}

}  // namespace
}  // namespace tavofish
