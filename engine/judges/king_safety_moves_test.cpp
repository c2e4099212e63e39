/*
 * Tables of positions for each king-safety judge, run through run_table, whose expected scores
 * trace the judges' constants: first the four penalties, then the two bonuses. A last test checks
 * that the no-move, and moves with a square of -1, get 0 from every judge. Many rows reuse one
 * position with a single piece moved, removed or the colours mirrored, so each condition a judge
 * tests is shown turning its score on or off.
 */
#include "engine/judges/king_safety_moves.h"

#include <gtest/gtest.h>

#include "engine/judges/judge_test_support.h"

namespace tavofish {
namespace {

using namespace testing_support;

// ---------------------------------------------------------------------------
// Penalties
// ---------------------------------------------------------------------------

// Nxg5 hxg5 with the king on g1 and Black's queen on g7 behind g5.
constexpr const char* KnightTakesBesideKing = "rkb5/6q1/7p/6p1/8/5N2/5P1P/3Q2K1 w - - 0 1";

// With g2 covering the king, the same capture falls through to the h8 rook hitting h2 (192). With
// h8 empty, the d8 rook reaching h8 gives 64. A king on e1 fails the castled test, and removing
// the g7 queen fails the both-queens test.
TEST(KingSafetyMoves, MinorCaptureOpensLineToOwnKing) {
    run_table<int>(
        {
            {"the pawn retakes in front of the king, the queen behind it", KnightTakesBesideKing, "f3g5",
             220},
            {"mirrored for Black", "3q2k1/5p1p/5n2/8/6P1/7P/6Q1/RKB5 b - - 0 1", "f6g4", 220},
            {"a g2 pawn covers the king; the h8 rook hits h2", "1kb4r/6q1/7p/6p1/8/5N2/5PPP/3Q2K1 w - - 0 1",
             "f3g5", 192},
            {"h8 empty, but the d8 rook reaches it", "1kbr4/6q1/7p/6p1/8/5N2/5PPP/3Q2K1 w - - 0 1", "f3g5",
             64},
            {"a king on e1 is not castled", "rkb5/6q1/7p/6p1/8/5N2/5P1P/3QK3 w - - 0 1", "f3g5", 0},
            {"without the enemy queen", "rkb5/8/7p/6p1/8/5N2/5P1P/3Q2K1 w - - 0 1", "f3g5", 0},
            {"a quiet knight move", KnightTakesBesideKing, "f3e5", 0},
        },
        minor_capture_opens_line_to_own_king);
}

// Ne3 guards g2; ...Qxg2 is then protected by the g8 rook.
constexpr const char* KnightGuardsBishop = "6rk/1q6/8/8/8/4N3/6B1/6K1 w - - 0 1";

// Qxg2 wins the piece because the king cannot take back under the g8 rook. In the last row the a7
// rook keeps the judge's enemy-rook condition met, so only the king's retake turns the score to 0.
TEST(KingSafetyMoves, MoveLeavesKingSidePieceToQueen) {
    run_table<int>(
        {
            {"the knight leaves the g2 bishop to the queen", KnightGuardsBishop, "e3c4", 275},
            {"the same with a rook on g2", "6rk/1q6/8/8/8/4N3/6R1/6K1 w - - 0 1", "e3c4", 320},
            {"king on h6: a quiet knight move still drops g2", "6r1/1q6/7k/8/8/4N3/6B1/6K1 w - - 0 1", "e3c4",
             275},
            {"... but a checking one is not scored", "6r1/1q6/7k/8/8/4N3/6B1/6K1 w - - 0 1", "e3g4", 0},
            // Without the g8 rook the king takes the queen back on g2.
            {"the king can retake", "7k/rq6/8/8/8/4N3/6B1/6K1 w - - 0 1", "e3c4", 0},
        },
        move_leaves_king_side_piece_to_queen);
}

// h1g1 is a waiting move in every row, so only ...Rxd2 and what the rook then attacks decide the
// score; the f1 knight's retake on d2 cancels it.
TEST(KingSafetyMoves, MoveAllowsRookToSecondRank) {
    run_table<int>(
        {
            {"...Rxd2 hits two knights and a bishop: 192 + 48", "k2r4/8/8/8/8/8/2NPN3/3B3K w - - 0 1", "h1g1",
             240},
            {"four targets still 240", "k7/8/3N4/3r4/8/8/2NPN3/3B3K w - - 0 1", "h1g1", 240},
            {"two targets: 224", "k2r4/8/8/8/8/8/2NP4/3B3K w - - 0 1", "h1g1", 224},
            {"a knight on f1 retakes on d2", "k2r4/8/8/8/8/8/2NPN3/3B1N1K w - - 0 1", "h1g1", 0},
        },
        move_allows_rook_to_second_rank);
}

// The rows trace the formulas. A pawn down, Rxe8 Kxe8 is under the 200 deficit and gives 180. The
// skewer row gives 160 + 200 = 360. With the king already on f1, the check wins nothing.
TEST(KingSafetyMoves, RookTradePenaltyWhenBehind) {
    run_table<int>(
        {
            // M = -100: min(max(160 + 100, 240), 360).
            {"Rb1 offers the trade, the king retakes", "1r4k1/p6p/8/8/8/8/2K4P/R7 w - - 0 1", "a1b1", 260},
            {"level material: no penalty", "1r4k1/p6p/8/8/8/8/2K3PP/R7 w - - 0 1", "a1b1", 0},
            {"two black rooks: no penalty", "1r3rk1/p6p/8/8/8/8/2K4P/R7 w - - 0 1", "a1b1", 0},
            {"Rxe8 Kxe8 a pawn down", "4r3/pp3k2/8/8/8/8/P7/4R1K1 w - - 0 1", "e1e8", 180},
            {"Rxe8 Kxe8 three pawns down: 80 + 150", "4r3/pppp1k2/8/8/8/8/P7/4R1K1 w - - 0 1", "e1e8", 230},
            {"with queens: the queen retakes on d2", "2qr3k/pp6/8/8/8/8/4R3/3Q3K w - - 0 1", "e2d2", 180},
            // Rxa2 Rh2+ and every answer drops the rook on the second rank: M = -200.
            {"the grab runs into a skewering check", "6kr/6p1/8/8/8/8/p4K2/R7 w - - 0 1", "a1a2", 360},
            {"the king on f1: the check skewers nothing", "6kr/6p1/8/8/8/8/p7/R4K2 w - - 0 1", "a1a2", 0},
        },
        rook_trade_penalty_when_behind);
}

// ---------------------------------------------------------------------------
// Bonuses
// ---------------------------------------------------------------------------

TEST(KingSafetyMoves, MoveDefendsKingZone) {
    // Qf1 guards two attacked pieces, 88 plus the nearer bonus, which is cut to 64. A check, a
    // missing enemy queen or a move guarding nothing each give 0.
    run_table<int>(
        {
            {"Rc2 guards the attacked g2 bishop", "3q2rk/8/8/8/8/2R5/6B1/6K1 w - - 0 1", "c3c2", 44},
            {"Ne3 guards it and comes nearer", "3q2rk/8/8/3N4/8/8/6B1/6K1 w - - 0 1", "d5e3", 52},
            {"Qf1 guards the e1 knight and the g2 bishop", "3qr1rk/8/Q7/8/8/8/6B1/4N1K1 w - - 0 1", "a6f1",
             64},
            {"a checking move is not scored", "3qr1rk/8/Q7/8/8/8/6B1/4N1K1 w - - 0 1", "a6f6", 0},
            {"no enemy queen", "4r1rk/8/Q7/8/8/8/6B1/4N1K1 w - - 0 1", "a6f1", 0},
            {"a move that guards nothing", "3q2rk/8/8/8/8/2R5/6B1/6K1 w - - 0 1", "c3c4", 0},
            // Re2-d2 looks back at e2, which the e8 rook attacks, but nothing stands there now.
            {"the moved rook does not guard its own old square", "q3r2k/8/8/8/8/8/4R3/6K1 w - - 0 1", "e2d2",
             0},
        },
        move_defends_king_zone);
}

TEST(KingSafetyMoves, MoveGuardsKingShelterPawn) {
    // In the Kh2 row, the e6 bishop threatens h3 as the g8 rook threatens g3, so both pawns count:
    // 2 × 88 + 16 = 192, cut to 120. Rb1 leaves g3 to the rook and gives 0.
    run_table<int>(
        {
            {"Rc3 covers the g3 pawn", "6rk/8/8/8/8/6P1/8/2R3K1 w - - 0 1", "c1c3", 88},
            {"mirrored for Black", "2r3k1/8/6p1/8/8/8/8/6RK b - - 0 1", "c8c6", 88},
            {"the king covers it itself", "6rk/8/8/8/8/6P1/8/2R3K1 w - - 0 1", "g1g2", 104},
            {"Kh2 covers g3 and h3", "6rk/8/4b3/8/8/6PP/8/2R3K1 w - - 0 1", "g1h2", 120},
            {"a rook move that covers nothing", "6rk/8/8/8/8/6P1/8/2R3K1 w - - 0 1", "c1b1", 0},
        },
        move_guards_king_shelter_pawn);
}

TEST(KingSafetyMoves, NoMoveScoresNothing) {
    const Position pos = from_fen(KnightTakesBesideKing);
    // NoMove, and moves with either square at -1, must give 0 from all six judges.
    for (const Move& m : {NoMove, Move(-1, 38), Move(21, -1)}) {
        EXPECT_EQ(minor_capture_opens_line_to_own_king(pos, m), 0);
        EXPECT_EQ(move_leaves_king_side_piece_to_queen(pos, m), 0);
        EXPECT_EQ(move_allows_rook_to_second_rank(pos, m), 0);
        EXPECT_EQ(rook_trade_penalty_when_behind(pos, m), 0);
        EXPECT_EQ(move_defends_king_zone(pos, m), 0);
        EXPECT_EQ(move_guards_king_shelter_pawn(pos, m), 0);
    }
}

}  // namespace
}  // namespace tavofish
