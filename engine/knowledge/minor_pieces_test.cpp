/*
 * Tests the knight and bishop recognisers and the protected-passer exchange judge against tables
 * of FEN positions. Each row holds a label, usually a move in UCI notation, and the expected
 * score. Positive rows pin the exact worth, and zero rows each remove one condition of the
 * pattern, so a changed threshold or bonus shows up as a named failure. Only the outpost term
 * takes a side instead of a move, and it is checked in both colours.
 */
#include "engine/knowledge/minor_pieces.h"

#include <gtest/gtest.h>

#include "engine/knowledge/recogniser_test_support.h"

namespace tavofish {
namespace {

using namespace testing_support;

// Nxd5 Nxd5 Bxd5 Rxd5 Rxd5 exd5: the e6 pawn leaves, and e5 (guarded by f4)
// is a passed pawn.
constexpr const char* PasserAfterTrades = "3r3k/8/4pn2/3bP3/5P2/1BN5/8/3R3K w - - 0 1";

// Every success scores 384, whether the passer comes from a plain recapture or from a promoting
// capture. One case mirrors the first for Black.
TEST(MinorPieces, SequenceWinsProtectedPasser) {
    const JudgeCase<int> cases[] = {
        {"the six-ply sequence frees a guarded e-pawn", PasserAfterTrades, "c3d5", 384},
        {"mirrored for Black", "3r3k/8/1bn5/5p2/3Bp3/4PN2/8/3R3K b - - 0 1", "c6d4", 384},
        {"without the f4 pawn the passer is unguarded", "3r3k/8/4pn2/3bP3/8/1BN5/8/3R3K w - - 0 1", "c3d5",
         0},
        {"no black rook: the sequence breaks at the fourth ply",
         "7k/8/4pn2/3bP3/5P2/1BN5/8/3R3K w - - 0 1", "c3d5", 0},
        // Nxd1 Nxd1 Bxd1 Rxd1 Rxd1 cxd1=Q: the last capture promotes.
        {"the closing pawn capture promotes", "3r3k/8/8/4P3/5P2/2N5/2p1Bn1K/R2b4 w - - 0 1", "c3d1", 384},
        {"a pawn capture is no minor exchange", "3r3k/8/4pn2/3bP3/2P2P2/1BN5/8/3R3K w - - 0 1", "c4d5", 0},
    };
    for (const auto& c : cases) {
        // The label is attached to any failure inside the loop, so a broken row can be told apart
        // from its neighbours.
        SCOPED_TRACE(c.label);
        const Position pos = from_fen(c.fen);
        EXPECT_EQ(minor_exchange_sequence_wins_protected_passer(pos, find_move(pos, c.uci_move)), c.expected);
    }
    // An empty move must score 0 even in the very position where c3d5 scores 384.
    EXPECT_EQ(minor_exchange_sequence_wins_protected_passer(from_fen(PasserAfterTrades), NoMove), 0);
}

// Rows for the outpost term, which is judged for a side rather than for a move, so there is no
// move field.
struct PotentialCase {
    const char* label;
    const char* fen;
    int expected;
};

TEST(MinorPieces, KnightOutpostPotential) {
    // The halving of the second-best square truncates: the b1 knight's c4 at 23 adds only 11, and
    // the d2 knight's 24 adds 12.
    const PotentialCase cases[] = {
        {"no knights", "4k3/8/8/8/8/3P4/8/4K3 w - - 0 1", 0},
        // e4 26 (edge knight, two jumps over c3) and half of c4 23.
        {"a knight at home on b1 gets the edge bonus", "4k3/8/8/8/8/3P4/8/1N2K3 w - - 0 1", 37},
        // e4 27 (single jump, no edge bonus) and half of c4 24.
        {"a knight on d2 reaches e4 in one jump", "4k3/8/8/8/8/3P4/3N4/4K3 w - - 0 1", 39},
        {"c4 and e4 lie three jumps from a1", "4k3/8/8/8/8/3P4/8/N3K3 w - - 0 1", 0},
        {"a black pawn on f7 can still challenge e4: only c4 counts", "4k3/5p2/8/8/8/3P4/3N4/4K3 w - - 0 1", 24},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(knight_outpost_potential(from_fen(c.fen), true), c.expected);
        // The mirrored position must give Black exactly the term White had, and the original
        // position gives Black 0 because no row puts a knight on Black's side.
        EXPECT_EQ(knight_outpost_potential(mirrored_fen(c.fen), false), c.expected) << "mirrored";
        EXPECT_EQ(knight_outpost_potential(from_fen(c.fen), false), 0) << "Black has no knights";
    }
}

TEST(MinorPieces, PawnMoveRaisesEnemyOutposts) {
    // The far pawn move checks that a pawn guarding no outpost square raises nothing.
    check_cases(pawn_move_raises_knight_outpost_potential,
                {
                    // f4-f5 gives up the last guard of e5: 37 against c5's 23 alone.
                    {"a pawn passes the square it guarded", "1n2k3/8/3p4/8/5P2/8/7P/4K3 w - - 0 1", "f4f5", 14},
                    {"a pawn move far away", "1n2k3/8/3p4/8/5P2/8/7P/4K3 w - - 0 1", "h2h3", 0},
                });
}

TEST(MinorPieces, MinorMoveAttacksOutpostGuard) {
    // A bishop attack on the guard scores 26 and a second knight joining scores 30. The last two
    // rows show that a knight leaving the outposts counts only while another knight still eyes
    // them.
    check_cases(minor_move_attacks_outpost_guard,
                {
                    {"a bishop hits the knight guarding e5", "4k3/8/2n5/8/3P4/5N2/8/4KB2 w - - 0 1", "f1b5", 26},
                    {"a second knight joins the attack", "4k3/8/2n5/8/3P4/5N2/N7/4K3 w - - 0 1", "a2b4", 30},
                    {"one of the knights that eyes e5 moves", "4k3/8/2n5/8/3P4/3N1N2/8/4K3 w - - 0 1", "d3b4", 26},
                    {"the only knight eyeing the outposts moves", "4k3/8/2n5/8/3P4/3N4/8/4K3 w - - 0 1", "d3b4", 0},
                });
}

TEST(MinorPieces, BishopOffersTradeToBishopPair) {
    // From e3, a square on the e-file, the offer is worth 52; from f3 it is 44. Either missing
    // condition, no enemy pair or no knight for the vacated square, gives 0.
    check_cases(bishop_offers_trade_to_bishop_pair,
                {
                    {"from e3, the knight on c2 takes over", "2b1k3/6b1/8/8/8/4B3/2N5/4K3 w - - 0 1", "e3d4", 52},
                    {"from the f-file", "4kb2/1b6/8/8/8/5B2/3N4/4K3 w - - 0 1", "f3e4", 44},
                    {"the enemy has a single bishop", "4k3/6b1/8/8/8/4B3/2N5/4K3 w - - 0 1", "e3d4", 0},
                    {"no knight can reach e3", "2b1k3/6b1/8/8/8/4B3/8/4K2N w - - 0 1", "e3d4", 0},
                });
}

TEST(MinorPieces, KnightMovePreparesFork) {
    // The score grows with the forked men: 62 for king and rook, 67 for king and queen, 72 for all
    // three. A seventh-rank fork square counts only while an own rook covers it.
    check_cases(knight_move_prepares_fork,
                {
                    {"king and rook from e6", "8/2r3k1/8/8/8/1N6/8/4K3 w - - 0 1", "b3d4", 62},
                    {"king and queen from e6", "8/2q3k1/8/8/8/1N6/8/4K3 w - - 0 1", "b3d4", 67},
                    {"king, queen and rook from e6", "3q4/2r3k1/8/8/8/1N6/8/4K3 w - - 0 1", "b3d4", 72},
                    {"the rook stands out of reach", "8/1r4k1/8/8/8/1N6/8/4K3 w - - 0 1", "b3d4", 0},
                    {"a pawn guards the fork square", "8/2r2pk1/8/8/8/1N6/8/4K3 w - - 0 1", "b3d4", 0},
                    {"the seventh rank fork is covered by the rook", "r3k3/8/8/8/8/2N5/8/2R1K3 w - - 0 1", "c3b5",
                     62},
                    {"the seventh rank fork is uncovered", "r3k3/8/8/8/8/2N5/8/4K3 w - - 0 1", "c3b5", 0},
                });
}

TEST(MinorPieces, KnightOfferOpensLine) {
    // The best uncovered target sets the score rather than a sum. With the b4 bishop hitting the
    // king and the d1 rook hitting the queen, the result is 84, not 84 plus 72.
    check_cases(knight_offer_opens_line,
                {
                    {"d6xe5 would uncover king and queen", "8/3qk3/3p4/8/1B6/5N2/8/3RK3 w - - 0 1", "f3e5", 84},
                    {"only the queen", "8/3qk3/3p4/8/8/5N2/8/3RK3 w - - 0 1", "f3e5", 72},
                    {"only a rook", "8/3rk3/3p4/8/8/5N2/8/3RK3 w - - 0 1", "f3e5", 48},
                    {"no pawn attacks d4", "8/3qk3/3p4/8/1B6/5N2/8/3RK3 w - - 0 1", "f3d4", 0},
                });
}

TEST(MinorPieces, MinorExchangeAnsweredByPawnFork) {
    // Both the pawn recapture on d5 and three pawns abreast on c4, d4 and e4 are required;
    // dropping either gives 0.
    check_cases(minor_exchange_answered_by_pawn_fork,
                {
                    {"exd5 is met by e4-e5 hitting f6", "4k3/8/4pn2/3n4/2PPP3/2N5/8/4K3 w - - 0 1", "c3d5", 232},
                    {"no pawn can recapture", "4k3/8/5n2/3n4/2PPP3/2N5/8/4K3 w - - 0 1", "c3d5", 0},
                    {"two central pawns are too few", "4k3/8/4pn2/3n4/3PP3/2N5/8/4K3 w - - 0 1", "c3d5", 0},
                });
}

TEST(MinorPieces, PieceMoveFreesPawnAdvance) {
    // Two knight attacks give 256, three give 280 and four give 288, so the third attack adds 24
    // and the fourth only 8.
    check_cases(piece_move_frees_pawn_advance,
                {
                    {"e3-e4 would hit three knight attacks", "4k3/2n1n3/8/8/4N3/4P3/8/4K3 w - - 0 1", "e4g3", 280},
                    {"two knight attacks", "4k3/4n3/8/8/4N3/4P3/8/4K3 w - - 0 1", "e4g3", 256},
                    {"four", "4k3/2n1n1n1/8/8/4N3/4P3/8/4K3 w - - 0 1", "e4g3", 288},
                    {"one knight attack is not enough", "4k3/2n5/8/8/4N3/4P3/8/4K3 w - - 0 1", "e4g3", 0},
                    // The knight's departure checks from b1: the probe that lets
                    // White move again is refused.
                    {"a discovered check", "8/2n1n2k/8/8/4N3/4P3/8/1B2K3 w - - 0 1", "e4g3", 0},
                });
}

TEST(MinorPieces, MinorTradeForcesDoubledPawns) {
    // With the g7 pawn gone nothing guards f6, and without a recapture there is no doubling to
    // force.
    check_cases(minor_trade_forces_doubled_pawns,
                {
                    {"only gxf6 recaptures", "1k6/5ppp/5n2/8/8/8/1B6/4K3 w - - 0 1", "b2f6", 304},
                    {"the queen can recapture", "1k1q4/5ppp/5n2/8/8/8/1B6/4K3 w - - 0 1", "b2f6", 0},
                    {"nothing recaptures", "1k6/5p1p/5n2/8/8/8/1B6/4K3 w - - 0 1", "b2f6", 0},
                    {"the trade gives check", "3k4/5ppp/5n2/8/8/8/1B6/4K3 w - - 0 1", "b2f6", 0},
                });
}

}  // namespace
}  // namespace tavofish
