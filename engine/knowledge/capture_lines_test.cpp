/*
 * Checks the capture-line recognisers and their shared predicates against small hand-built FEN
 * positions. The predicate tests call the functions directly and compare exact counts. Each
 * recogniser test hands check_cases a table of rows, and each row holds a label, a FEN, the move
 * in from-to square form and the expected score. The first row completes the line, and most later
 * rows take away one link so the score drops to 0. A separate test fixes the rule that a capture
 * leaving the opponent no legal move scores nothing.
 */
#include "engine/knowledge/capture_lines.h"

#include <gtest/gtest.h>

#include "engine/knowledge/recogniser_test_support.h"

namespace tavofish {
namespace {

using namespace testing_support;

// Each expected count is the sum of 2 per extra pawn on a file, 1 per island and 1 per isolated
// pawn. In the a2 c2 c3 e4 f4 row, the c-file holds one extra pawn (2), a, c and e–f form three
// islands (3), and the a-pawn plus both c-pawns are isolated (1 + 2), giving 8. The start position
// has one island and nothing else, so it gives 1.
TEST(CaptureLines, PawnStructureCounts) {
    const struct {
        const char* label;
        const char* fen;
        int white, black;
    } cases[] = {
        {"no pawns", "4k3/8/8/8/8/8/8/4K3 w - - 0 1", 0, 0},
        {"a lone pawn: one island, isolated", "4k3/8/8/8/8/8/3P4/4K3 w - - 0 1", 2, 0},
        {"three on one file: 4 + 1 + 3", "4k3/8/8/8/3P4/3P4/3P4/4K3 w - - 0 1", 8, 0},
        {"a2 c2 c3 e4 f4: 2 + 3 + 1 + 2", "4k3/8/8/8/4PP2/2P5/P1P5/4K3 w - - 0 1", 8, 0},
        {"the start position: one island", StartFen, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const Position pos = from_fen(c.fen);
        EXPECT_EQ(pawn_structure_counts(pos, true), c.white);
        EXPECT_EQ(pawn_structure_counts(pos, false), c.black);
        // Black in the mirrored position must score what white scored in the original, which ties
        // both colours to the same rule; only white's count is checked this way.
        const Position flipped = mirrored_fen(c.fen);
        EXPECT_EQ(pawn_structure_counts(flipped, false), c.white);
    }
}

// On the open board the c1 bishop reaches b2, a3 and d2 through h6 (7 squares), and the f1 bishop
// reaches g2, h3 and e2 through a6 (7), giving 14. Black has no bishop, so black scores 0.
TEST(CaptureLines, BishopSafeSquaresAndPawnTargets) {
    const Position open = from_fen("4k3/8/8/8/8/8/8/2B1KB2 w - - 0 1");
    EXPECT_EQ(bishop_safe_squares_total(true, open), 14);
    EXPECT_EQ(bishop_safe_squares_total(false, open), 0);
    // e5 guards f4: one square fewer for the c1 bishop.
    const Position guarded = from_fen("4k3/8/8/4p3/8/8/8/2B1KB2 w - - 0 1");
    // The e5 pawn hits d4 and f4, and only f4 lies on a bishop diagonal, hence 13. In the start
    // position no bishop has a square at all, so 0.
    EXPECT_EQ(bishop_safe_squares_total(true, guarded), 13);
    EXPECT_EQ(bishop_safe_squares_total(true, from_fen(StartFen)), 0);

    // The predicate looks at whatever piece stands on the square. A d4 knight does not reach c5
    // but a d4 bishop does. The same bishop scored for black finds no white pawn, and the empty d3
    // gives false.
    const Position pos = from_fen("4k3/8/8/2p5/3N4/8/8/4K3 w - - 0 1");
    EXPECT_FALSE(pawn_on_square_attacks_enemy_pawn(pos.board, true, sq("d4")));
    const Position bishop = from_fen("4k3/8/8/2p5/3B4/8/8/4K3 w - - 0 1");
    EXPECT_TRUE(pawn_on_square_attacks_enemy_pawn(bishop.board, true, sq("d4")));
    EXPECT_FALSE(pawn_on_square_attacks_enemy_pawn(bishop.board, false, sq("d4")));
    EXPECT_FALSE(pawn_on_square_attacks_enemy_pawn(bishop.board, true, sq("d3")));
}

// The b-file row shows the trade has to be central for the bonus. The last row shows the line
// needs the closing pawn recapture.
TEST(CaptureLines, MinorTradeDrawsQueenRecapture) {
    check_cases(minor_trade_draws_queen_recapture,
                {
                    {"Nxd5 Qxd5 Qxd5 exd5", "3qk3/8/4p3/3b4/8/2N5/8/3QK3 w - - 0 1", "c3d5", 224},
                    {"on the b-file", "1q2k3/8/2p5/1b6/8/2N5/8/1Q2K3 w - - 0 1", "c3b5", 0},
                    {"no pawn to end it", "3qk3/8/8/3b4/8/2N5/8/3QK3 w - - 0 1", "c3d5", 0},
                });
}

// Moving the black king to h8 removes the check, and removing the b2 bishop removes the win-back;
// either one drops the bonus to 0.
TEST(CaptureLines, CheckingKnightTradeBishopLine) {
    check_cases(checking_knight_trade_bishop_line,
                {
                    {"Nxf6+ Bxf6 Rxa8 Qxa8 Bxf6", "r2q2k1/4b3/5n2/8/4N3/8/1B6/R5K1 w - - 0 1", "e4f6", 256},
                    {"the same without check", "r2q3k/4b3/5n2/8/4N3/8/1B6/R5K1 w - - 0 1", "e4f6", 0},
                    {"no bishop to win back", "r2q2k1/4b3/5n2/8/4N3/8/8/R5K1 w - - 0 1", "e4f6", 0},
                });
}

// The b3 bishop stands on a light square, and a2, c2 and e2 are light too. With e2 gone, two such
// pawns are not enough. Without e6, no pawn can retake on d5.
TEST(CaptureLines, KnightTakesMinorKeepingBishopPair) {
    check_cases(knight_takes_minor_keeping_bishop_pair,
                {
                    {"Nxd5, Bb3 could take, three light pawns", "4k3/8/4p3/3n4/5N2/1B6/P1P1P3/2B3K1 w - - 0 1", "f4d5",
                     192},
                    {"two pawns on the bishop's colour", "4k3/8/4p3/3n4/5N2/1B6/P1P5/2B3K1 w - - 0 1", "f4d5", 0},
                    {"no pawn retakes", "4k3/8/8/3n4/5N2/1B6/P1P1P3/2B3K1 w - - 0 1", "f4d5", 0},
                });
}

// Without the d3 knight the queen already reaches d5, so no knight move can uncover it and the
// line fails. Without the f7 knight there is no enemy minor for the knight to hit.
TEST(CaptureLines, MinorTradeThenKnightUnmasksQueenAttack) {
    check_cases(minor_trade_then_knight_unmasks_queen_attack,
                {
                    {"Bxd5 Qxd5 Ne5 Nxe5 Qxd5", "3q2k1/5n2/8/3n4/8/1B1N4/8/3Q2K1 w - - 0 1", "b3d5", 320},
                    {"the queen already sees d5", "3q2k1/5n2/8/3n4/8/1B6/8/3Q2K1 w - - 0 1", "b3d5", 0},
                    {"no enemy minor for the knight", "3q2k1/8/8/3n4/8/1B1N4/8/3Q2K1 w - - 0 1", "b3d5", 0},
                });
}

// The first two rows differ only by the f4 pawn, so the 272 branch needs both e4 and f4. The third
// row reaches the 304 branch through a queen recapture instead.
TEST(CaptureLines, MinorGrabsPawnWithRecaptureSupport) {
    check_cases(minor_grabs_pawn_with_recapture_support,
                {
                    {"Nxd5 exd5 Qxc6 with e4 and f4", "4k3/8/2p1p3/3p4/Q3PP2/2N5/8/4K3 w - - 0 1", "c3d5", 272},
                    {"one central pawn on the fourth", "4k3/8/2p1p3/3p4/Q3P3/2N5/8/4K3 w - - 0 1", "c3d5", 0},
                    {"Nxd5 Qxd5 fxe5 hitting f6", "3q3k/8/5p2/3pp3/5P2/2N5/8/6K1 w - - 0 1", "c3d5", 304},
                });
}

// Moving the knight to c6, away from the g8 king, is enough to lose the bonus.
TEST(CaptureLines, RookTakesPawnThenQueenWinsMinor) {
    check_cases(rook_takes_pawn_then_queen_wins_minor,
                {
                    {"Rxe5 fxe5 Qxg6", "6k1/8/5pn1/4p3/8/3Q4/8/4R1K1 w - - 0 1", "e1e5", 320},
                    {"the knight far from the king", "6k1/8/2n2p2/4p3/Q7/8/8/4R1K1 w - - 0 1", "e1e5", 0},
                });
}

// From g2 the knight reaches d5 only through e3 or f4, so covering both squares with enemy pawns
// leaves no follow-up.
TEST(CaptureLines, QueenTradeBishopRecaptureKnightFollowUp) {
    check_cases(queen_trade_bishop_recapture_knight_follow_up,
                {
                    {"Qxd5 Bxd5 Nf4", "6k1/8/4b3/3q4/8/8/6N1/3Q1K2 w - - 0 1", "d1d5", 224},
                    {"pawns guard e3 and f4", "6k1/8/4b3/3q2p1/5p2/8/6N1/3Q1K2 w - - 0 1", "d1d5", 0},
                });
}

// These rows mark out the path the rooks need. A rook already on the seventh still counts. A
// knight on e5 stops the line, but a piece standing on e7 does not. A second own pawn on the
// e-file keeps the file shut, and one rook alone is not enough.
TEST(CaptureLines, PawnCaptureHalfOpensRookFile) {
    check_cases(pawn_capture_half_opens_rook_file,
                {
                    {"exd4 frees the e-file to e7", "6k1/8/8/8/3p4/4P3/4R3/4R1K1 w - - 0 1", "e3d4", 240},
                    {"the leading rook on the seventh", "6k1/4R3/8/8/3p4/4P3/8/4R1K1 w - - 0 1", "e3d4", 240},
                    {"a second pawn stays on the file", "6k1/8/8/8/3pP3/4P3/4R3/4R1K1 w - - 0 1", "e3d4", 0},
                    {"a knight blocks the way", "6k1/8/8/4n3/3p4/4P3/4R3/4R1K1 w - - 0 1", "e3d4", 0},
                    {"a piece on the seventh is no obstacle", "6k1/4n3/8/8/3p4/4P3/4R3/4R1K1 w - - 0 1", "e3d4", 240},
                    {"one rook", "6k1/8/8/8/3p4/4P3/8/4R1K1 w - - 0 1", "e3d4", 0},
                    // The only line test of the family that needs no reply.
                    {"axb5 mates along the opened file", "k7/2K5/1P6/1p6/P7/8/R7/R7 w - - 0 1", "a4b5", 240},
                });
}

// Without the a1 rook nothing can step to d1 after Qxd8, so the line scores 0.
TEST(CaptureLines, RookTradeQueenRecaptureMetByRook) {
    check_cases(rook_trade_queen_recapture_met_by_rook,
                {
                    {"Rxd8+ Qxd8 Rd1", "3r2k1/4qppp/8/8/8/8/5PPP/R2R2K1 w - - 0 1", "d1d8", 448},
                    {"no second rook", "3r2k1/4qppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", "d1d8", 0},
                });
}

TEST(CaptureLines, NoReplyNoLine) {
    // Rxd8 mates: no recapture, so no line.
    const Position pos = from_fen("3r2k1/5ppp/8/8/8/8/8/R2R2K1 w - - 0 1");
    const Move mate = find_move(pos, "d1d8");
    // The ASSERT stops the test if the fixture ever gains a legal reply, since the zero scores
    // below would then say nothing about the no-reply case.
    ASSERT_TRUE(legal_moves(position_after_move(pos, mate)).empty());
    EXPECT_EQ(rook_trade_leads_to_back_rank_entry(pos, mate), 0);
    EXPECT_EQ(rook_trade_queen_recapture_met_by_rook(pos, mate), 0);
}

// When the d8 rook takes back down the same d-file instead of arriving from another file, the line
// gives 0.
TEST(CaptureLines, RookTradeLeadsToBackRankEntry) {
    check_cases(rook_trade_leads_to_back_rank_entry,
                {
                    {"Rxd7 Rxd7 Ra8+", "6k1/r2r4/8/8/8/8/8/R2R2K1 w - - 0 1", "d1d7", 416},
                    {"the recapture comes down the same file", "3r2k1/3r4/8/8/8/8/8/R2R2K1 w - - 0 1", "d1d7", 0},
                });
}

// Without a5 the b6 pawn is a single passer, and without h7 the rook finds no pawn on the seventh
// or eighth rank; either change gives 0.
TEST(CaptureLines, MinorForPawnRookRecaptureWithConnectedPassers) {
    check_cases(minor_for_pawn_rook_recapture_with_connected_passers,
                {
                    {"Nxe5 Rxe5 Rxh7 with a5 and b6", "4r1k1/7p/1P6/P3p3/8/5N2/8/6KR w - - 0 1", "f3e5", 432},
                    {"a single passer", "4r1k1/7p/1P6/4p3/8/5N2/8/6KR w - - 0 1", "f3e5", 0},
                    {"nothing for the rook to take", "4r1k1/8/1P6/P3p3/8/5N2/8/6KR w - - 0 1", "f3e5", 0},
                });
}

}  // namespace
}  // namespace tavofish
