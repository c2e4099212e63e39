/*
 * Checks the tactical judges against small positions given in FEN. Each table row holds a label, a
 * position, a move in coordinate letters and the answer expected, and each table is passed to
 * run_table with the judge under test. Most tables pair a white case with its colour-mirrored twin
 * so that both sides are exercised. Several rows differ from a passing row by one piece or one
 * square, which pins down a single condition. Separate checks feed the empty default Position with
 * NoMove or square -1 to exercise the guard against such input.
 */
#include "engine/judges/tactics.h"

#include <gtest/gtest.h>

#include "engine/judges/judge_test_support.h"

namespace tavofish {
namespace {

using namespace testing_support;

using BoolCase = JudgeCase<bool>;
using IntCase = JudgeCase<int>;

// White has a king on a1 and a rook on h1, and Black has a king on a8 and a pawn on a2 that guards
// b1. The lambda answers differently for each kind of move, so if a checking or capturing move
// were asked, best would show 1000 or 500.
TEST(Tactics, BestQuietMoveValueAsksOnlyQuietMovesWithoutCheck) {
    // The rook's h8 gives check and Kxa2 takes: neither is asked.
    const Position pos = from_fen("k7/8/8/8/8/8/p7/K6R w - - 0 1");
    // asked counts every call of the gain, so the test proves which moves reached it and not only
    // the maximum.
    int asked = 0;
    const int best = best_quiet_move_value(pos, [&](const Position& after) {
        ++asked;
        // After Rh8 the black king on a8 is in check, so this branch is reached only if the check
        // filter lets that move through.
        if (in_check(after)) return 1000;
        // Only Kxa2 removes the a2 pawn, so an answer of 500 would show that the capture was
        // asked.
        if (after.board[sq("a2")] != 'p') return 500;
        return after.board[sq("h1")] ? 1 : 2;  // a king step, or a rook move
    });
    // The 2 from the rook moves beats the 1 from Kb2, so the result is the larger answer and not a
    // sum.
    EXPECT_EQ(best, 2);
    // Kb2 (b1 is guarded by the pawn) and the rook's twelve quiet moves other
    // than h8: g1 to b1 and h2 to h7.
    EXPECT_EQ(asked, 1 + 12);
    // Nothing larger than 0 answers 0.
    EXPECT_EQ(best_quiet_move_value(pos, [](const Position&) { return -5; }), 0);
}

// Rows five and six share the rook move d4d5. Adding a rook on a4 lets it see the knight on h4
// through the vacated d4, and that new attack turns false into true.
TEST(Tactics, CreatesDoubleAttack) {
    run_table<bool>(
        {
            {"knight hits queen and rook, both new", "3q3k/r7/8/8/3N4/8/8/6K1 w - - 0 1", "d4c6", true},
            {"queen and pawn: pawns never count", "3q3k/p7/8/8/3N4/8/8/6K1 w - - 0 1", "d4c6", false},
            {"king and rook", "3k4/r7/8/8/3N4/8/8/6K1 w - - 0 1", "d4c6", true},
            {"mirrored: black knight on queen and rook", "6k1/8/8/3n4/8/8/R7/3Q3K b - - 0 1", "d5c3",
             true},
            {"both targets already attacked from the origin", "3n3k/8/8/8/3R4/8/7K/3b4 w - - 0 1",
             "d4d5", false},
            {"the vacated square opens a rook's rank onto a knight",
             "3n3k/8/8/8/R2R3n/8/7K/3b4 w - - 0 1", "d4d5", true},
            {"bishop steps off the file between rook and knight",
             "8/2r1n2k/8/8/8/4B3/8/4R1K1 w - - 0 1", "e3f4", true},
            {"the same with a pawn behind the line", "8/2r1p2k/8/8/8/4B3/8/4R1K1 w - - 0 1", "e3f4",
             false},
            {"castling: rook and king each find a target", "k7/8/8/5n2/8/8/7r/4K2R w K - 0 1",
             "e1g1", true},
        },
        creates_double_attack);
    // An empty default position with NoMove must answer false.
    EXPECT_FALSE(creates_double_attack(Position(), NoMove));
}

// This judge takes a colour and a square instead of a move, so its rows have their own shape
// rather than a JudgeCase.
TEST(Tactics, VacatedSquareUnmasksAttack) {
    struct Case {
        const char* label;
        const char* fen;
        bool white;
        const char* square;
        bool expected;
    };
    const Case cases[] = {
        {"rook faces a knight through d4", "6k1/8/8/8/R2N3n/8/8/6K1 w - - 0 1", true, "d4", true},
        {"the king at the end of the line", "8/8/8/8/R2N3k/8/8/6K1 w - - 0 1", true, "d4", false},
        {"a pawn at the end of the line", "6k1/8/8/8/R2N3p/8/8/6K1 w - - 0 1", true, "d4", false},
        {"a rook does not slide along a diagonal", "6k1/6n1/8/8/8/8/8/R5K1 w - - 0 1", true, "d4",
         false},
        {"bishop faces a queen along the diagonal", "6k1/6q1/8/8/8/8/1B6/6K1 w - - 0 1", true,
         "d4", true},
        {"black rook faces a white knight", "6k1/8/8/8/r2n3N/8/8/6K1 b - - 0 1", false, "d4", true},
        {"the colour asked for owns no slider", "6k1/8/8/8/R2N3n/8/8/6K1 w - - 0 1", false, "d4",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(vacated_square_unmasks_attack(c.white, from_fen(c.fen), sq(c.square)), c.expected);
    }
    // -1 is off the board, and the judge must answer false for it even on an empty position.
    EXPECT_FALSE(vacated_square_unmasks_attack(true, Position(), -1));
}

// The pawn on d4 blocks the diagonal from b2 to g7. After d5 the bishop faces the rook and the
// pawn attacks c6. In the second row the pawn's only new target is the king on e6, which does not
// count.
TEST(Tactics, PawnPushDiscoversAndAttacks) {
    run_table<bool>(
        {
            {"opens the bishop onto a rook and hits a pawn", "7k/6r1/2p5/8/3P4/8/1B6/7K w - - 0 1",
             "d4d5", true},
            {"the push hits only the king", "8/6r1/4k3/8/3P4/8/1B6/7K w - - 0 1", "d4d5", false},
            {"no line behind the pawn", "7k/6r1/2p5/8/3P4/8/8/7K w - - 0 1", "d4d5", false},
            {"mirrored for Black", "7k/1b6/8/3p4/8/2P5/6R1/7K b - - 0 1", "d5d4", true},
        },
        pawn_push_discovers_and_attacks);
}

// In the first row a later e5 would hit d6 and f6 together, while a knight on g6 leaves only one
// target. In the checking row e4 attacks the king on f5, so the move is turned away before any
// fork is sought.
TEST(Tactics, PawnMovePreparesFork) {
    run_table<bool>(
        {
            {"e4 then e5 would fork two knights", "7k/8/3n1n2/8/8/4P3/8/6K1 w - - 0 1", "e3e4", true},
            {"only one knight in reach", "7k/8/3n2n1/8/8/4P3/8/6K1 w - - 0 1", "e3e4", false},
            {"mirrored for Black", "6k1/8/4p3/8/8/3N1N2/8/7K b - - 0 1", "e6e5", true},
            {"a checking pawn move is not judged here", "8/8/3n1n2/5k2/8/4P3/8/6K1 w - - 0 1",
             "e3e4", false},
            {"not a pawn move", "7k/8/3n1n2/8/8/4P3/8/6K1 w - - 0 1", "g1g2", false},
        },
        pawn_move_prepares_fork);
}

TEST(Tactics, PawnCaptureFollowUps) {
    // exd5, then dxc6 would land on a square attacking the rook on b7.
    const char* threat = "7k/1r6/2n5/3p4/4P3/8/8/6K1 w - - 0 1";
    // The same with a queen on d8 that can take back on d5 at no loss.
    const char* answered = "3q3k/1r6/2n5/3p4/4P3/8/8/6K1 w - - 0 1";
    // Putting a pawn on b7 instead of the rook leaves dxc6 with no counted second target.
    run_table<bool>(
        {
            {"second capture lands attacking a rook", threat, "e4d5", true},
            {"a pawn behind the knight is no second target", "7k/1p6/2n5/3p4/4P3/8/8/6K1 w - - 0 1",
             "e4d5", false},
            {"mirrored for Black", "6k1/8/8/4p3/3P4/2N5/1R6/7K b - - 0 1", "e5d4", true},
            {"the threat stands although the queen can take back", answered, "e4d5", true},
        },
        pawn_capture_threatens_followup);
    // The answered position is true for the follow-up threat above but false here, so the queen's
    // recapture on d5 is what separates the two judges.
    run_table<bool>(
        {
            {"no recapture at all", threat, "e4d5", true},
            {"a safe recapture leaves nothing to take", answered, "e4d5", false},
        },
        pawn_capture_wins_material);
}

// Each row makes a harmless white move and asks what Black's pawn fork then wins.
TEST(Tactics, OpponentPawnForkGainAfterMove) {
    run_table<int>(
        {
            // ...exd4 (+100) and ...dxc3 then hits the rook: 100 + min(500, 320).
            {"pawn takes a pawn, then forks knight and rook", "7k/8/8/4p3/3P4/2N5/1R6/6K1 w - - 0 1",
             "g1h1", 420},
            {"mirrored for Black", "6k1/1r6/2n5/3p4/4P3/8/8/7K b - - 0 1", "g8h8", 420},
            {"a checking move is never judged", "7k/8/8/4p3/3P4/2N5/1R6/6K1 w - - 0 1", "b2b8", 0},
            {"the queen takes back on d4 and answers the fork",
             "7k/8/8/4p3/3P4/2N5/1R6/3Q2K1 w - - 0 1", "g1h1", 0},
            // 100 for the pawn plus the queen, and the king beside it: capped.
            {"queen and king forked: at most 900", "3r3k/8/8/4p3/3P4/2Q5/P2K4/8 w - - 0 1", "a2a3",
             900},
        },
        opponent_pawn_fork_gain_after_move);
}

// In the white rows the knight on e5 guards f7 and the rooks stand on f2 and f1. Only a queen
// capture backed by two rooks on the f-file passes, and a rook capturer or a lone rook fails.
TEST(Tactics, CaptureBuildsBatteryOnKingShelter) {
    run_table<bool>(
        {
            {"queen takes the knight guarding f7, rooks doubled on f",
             "6k1/5ppp/8/4n3/8/8/4QR2/5R1K w - - 0 1", "e2e5", true},
            {"mirrored for Black", "5r1k/4qr2/8/8/4N3/8/5PPP/6K1 b - - 0 1", "e7e4", true},
            {"a rook taking a knight does not count", "6k1/5ppp/8/4n3/8/8/4RR2/5R1K w - - 0 1",
             "e2e5", false},
            {"a single rook is no battery", "6k1/5ppp/8/4n3/8/8/4QR2/7K w - - 0 1", "e2e5", false},
            {"en passant never counts", "8/8/5k2/2Pp4/4p3/8/4R3/4R2K w - d6 0 1", "c5d6", false},
        },
        capture_builds_battery_on_king_shelter);
}

}  // namespace
}  // namespace tavofish
