/*
 * Checks each safety judge against small hand-built positions. Most tests hand run_table rows of a
 * label, a FEN, a move in from-to square notation and the expected answer, together with the judge
 * under test. The time-safety thresholds are tested directly on hand-filled MoveFacts instead, and
 * a last test gives every judge NoMove. Paired rows differ by one piece or one move, so each pair
 * pins one rule from both sides.
 */
#include "engine/judges/safety.h"

#include <gtest/gtest.h>

#include "engine/judges/judge_test_support.h"

namespace tavofish {
namespace {

using namespace testing_support;

// ---------------------------------------------------------------------------
// Centre pawns
// ---------------------------------------------------------------------------

// The c3 knight guards e4 against the f6 knight.
constexpr const char* GuardedE4 = "8/4k3/5n2/8/4P3/2N5/8/6K1 w - - 0 1";
// The d2 knight guards e4 against ...Qxe4+, which checks the king on g2.
constexpr const char* QueenEyesE4 = "6k1/8/4q3/8/4P3/8/3N2K1/8 w - - 0 1";

// The answer is the rise in threat, so a row scores only when the move removes a guard: winning
// the pawn gives 100 and a new unrecapturable checking queen capture gives 220. A capture already
// available before the move, as in the kings-and-pawns row where the d5 pawn already hits e4, and
// any checking move both give 0.
TEST(Safety, CentralPawnThreatAfterMove) {
    run_table<int>(
        {
            {"the guard leaves: ...Nxe4 wins a pawn", GuardedE4, "c3b5", 100},
            {"a checking move is not judged", GuardedE4, "c3d5", 0},
            {"already hanging before the move", "8/4k3/5n2/8/4P3/8/8/N5K1 w - - 0 1", "g1h1", 0},
            {"a new unrecapturable checking queen capture", QueenEyesE4, "d2b3", 220},
            {"the guard stays: ...Qxe4 loses the queen", QueenEyesE4, "g2h2", 0},
            // From f3 the knight no longer guards e4, but it blocks the check.
            {"the knight leaves the guard but blocks the check", QueenEyesE4, "d2f3", 100},
            {"kings and pawns only", "8/4k3/8/3p4/4P3/8/8/6K1 w - - 0 1", "g1h1", 0},
            {"mirrored for Black: the guard leaves", "6k1/8/2n5/4p3/8/5N2/4K3/8 b - - 0 1", "c6b4", 100},
        },
        central_pawn_threat_after_move);
}

TEST(Safety, CaptureThreatsOnASquare) {
    // Black to move: ...Nxe4 Nxe4 Qxe4+ wins the pawn; ...Qxe4+ first loses
    // the queen to Nxe4.
    const Position pos = from_fen("6k1/8/4qn2/8/4P3/8/3N2K1/8 b - - 0 1");
    // The winning first capture, Nxe4, gives no check, so no 120 is added even though the line
    // ends with a queen check.
    EXPECT_EQ(best_capture_threat_on_square(pos, sq("e4")), 100);
    EXPECT_FALSE(unrecapturable_queen_check_capture(pos, sq("e4")));
    // Without the d2 knight, ...Qxe4+ both wins the pawn and checks the g2 king, and nothing can
    // retake.
    const Position loose = from_fen("6k1/8/4q3/8/4P3/8/6K1/8 b - - 0 1");
    EXPECT_EQ(best_capture_threat_on_square(loose, sq("e4")), 100 + 120);  // the capture checks
    EXPECT_TRUE(unrecapturable_queen_check_capture(loose, sq("e4")));
    EXPECT_EQ(best_capture_threat_on_square(loose, sq("d4")), 0);  // nothing stands there
}

// ---------------------------------------------------------------------------
// King, queen and pawn moves
// ---------------------------------------------------------------------------

TEST(Safety, KingMoveAllowsSafeCheck) {
    // A king move counts only when the check it allows cannot be met by taking the checker without
    // loss. The b3-knight row keeps the same ...Ra1+ but makes it harmless, and castling is judged
    // like any other quiet king move.
    run_table<bool>(
        {
            {"Ke1 lets ...Ra1+ in", "6k1/r7/8/8/8/8/4PPPP/5K2 w - - 0 1", "f1e1", true},
            {"the knight on b3 takes the checker", "6k1/r7/8/8/8/1N6/4PPPP/5K2 w - - 0 1", "f1e1", false},
            {"castling counts: ...Qa7+ after O-O", "6k1/8/q7/8/8/8/4P1PP/4K2R w K - 0 1", "e1g1", true},
            {"no enemy queen or rook", "6k1/b7/8/8/8/8/4PPPP/5K2 w - - 0 1", "f1e1", false},
            {"a king capture is not judged", "6k1/r7/8/8/8/8/4PPPP/4nK2 w - - 0 1", "f1e1", false},
        },
        king_move_allows_safe_check);
}

TEST(Safety, PawnPushAllowsKnightFork) {
    // The knight already stands on e4, and the push only empties d2, the square it forks from. The
    // row with a pawn on f3 expects false, since Nd2 would hit the queen and a pawn but no rook.
    run_table<bool>(
        {
            {"d3 frees d2 for ...Nd2, forking queen and rook", "k7/8/8/8/4n3/1Q6/3P4/5R1K w - - 0 1", "d2d3",
             true},
            {"the c1 bishop takes the knight back", "k7/8/8/8/4n3/1Q6/3P4/2B2R1K w - - 0 1", "d2d3", false},
            {"queen and pawn only", "k7/8/8/8/4n3/1Q3P2/3P4/7K w - - 0 1", "d2d3", false},
            {"mirrored for Black", "5r1k/3p4/1q6/4N3/8/8/8/K7 b - - 0 1", "d7d6", true},
        },
        pawn_push_allows_knight_fork);
}

TEST(Safety, PawnCaptureRecaptureHitsQueen) {
    // The recapture comes from the enemy back rank (b8 here) and must land attacking the queen: a
    // knight on c6 hits d4 but not d3.
    run_table<bool>(
        {
            {"bxc6 Nxc6 hits the queen on d4", "1n4k1/8/2p5/1P6/3Q4/8/8/6K1 w - - 0 1", "b5c6", true},
            {"the queen on d3 is out of reach", "1n4k1/8/2p5/1P6/8/3Q4/8/6K1 w - - 0 1", "b5c6", false},
            {"no queen", "1n4k1/8/2p5/1P6/8/8/8/6K1 w - - 0 1", "b5c6", false},
            {"a quiet pawn move", "1n4k1/8/2p5/1P6/3Q4/8/8/6K1 w - - 0 1", "b5b6", false},
        },
        pawn_capture_recapture_hits_queen);
}

// ---------------------------------------------------------------------------
// Material
// ---------------------------------------------------------------------------

struct TimeSafetyCase {
    const char* label;
    // Only the fields a row needs are set; every other field stays zero.
    MoveFacts facts;
    // The opponent's best quiet threat after the move, passed to time_safety_holds as its second
    // argument.
    int threat;
    bool expected;
};

// The braces zero every other field, so the facts describe a quiet move with no capture, mate,
// threat or follow-up flags set.
MoveFacts quiet_facts(int own_after_null, int enemy_after) {
    MoveFacts f{};
    f.best_own_capture_after_null = own_after_null;
    f.best_enemy_capture_after = enemy_after;
    return f;
}

TEST(Safety, TimeSafetyThresholds) {
    // The rows pin each threshold from both sides: a capture losing 100 passes and one losing 101
    // fails. With our own capture worth 300, an enemy gain or quiet threat of 400 passes and 401
    // fails. A mating follow-up, a mate threat or our own follow-up each lets through a loss that
    // would otherwise fail.
    MoveFacts capture_101{};
    capture_101.is_capture = true;
    capture_101.see = -101;
    MoveFacts capture_100 = capture_101;
    capture_100.see = -100;
    MoveFacts capture_mate = capture_101;
    capture_mate.mating_follow_up = true;
    MoveFacts hangs_with_mate = quiet_facts(0, 900);
    hangs_with_mate.threatens_mate = true;
    MoveFacts threat_with_follow_up = quiet_facts(0, 0);
    threat_with_follow_up.has_follow_up = true;

    const TimeSafetyCase cases[] = {
        {"a capture losing 101", capture_101, 0, false},
        {"a capture losing 100", capture_100, 0, true},
        {"a capture losing 101 with a mate behind it", capture_mate, 0, true},
        {"own 300 tolerates an enemy gain of 400", quiet_facts(300, 400), 0, true},
        {"... and refuses 401", quiet_facts(300, 401), 0, false},
        {"a gain below 220 is never hanging material", quiet_facts(0, 219), 0, true},
        {"hanging 900 with a mate threat", hangs_with_mate, 0, true},
        {"own 300 tolerates a quiet threat of 400", quiet_facts(300, 0), 400, true},
        {"... and refuses 401", quiet_facts(300, 0), 401, false},
        {"a quiet threat of 399 is never too much", quiet_facts(0, 0), 399, true},
        {"a threat of 900 against our own follow-up", threat_with_follow_up, 900, true},
    };
    for (const TimeSafetyCase& c : cases) {
        // The loop shares one EXPECT, so SCOPED_TRACE adds the row's label to any failure message.
        SCOPED_TRACE(c.label);
        EXPECT_EQ(time_safety_holds(c.facts, c.threat), c.expected);
    }
}

// Rook and knight against a bishop; ...Bc5 would hit the loose d4 rook.
constexpr const char* LooseRook = "5bk1/8/8/8/3R4/8/8/1N4K1 w - - 0 1";

TEST(Safety, MovePassesTimeSafety) {
    // LooseRook shows that a quiet move elsewhere fails when it leaves a piece that a quiet ...Bc5
    // would hit. Stepping the rook to d1, out of that bishop's reach, passes.
    run_table<bool>(
        {
            {"an opening move", StartFen, "e2e4", true},
            {"the rook takes a guarded pawn: exchange -400", "k7/8/4p3/3p4/8/8/8/K2R4 w - - 0 1", "d1d5",
             false},
            {"the knight walks into a pawn", "k7/8/8/3p4/8/8/3N4/K7 w - - 0 1", "d2e4", false},
            {"the knight goes elsewhere", "k7/8/8/3p4/8/8/3N4/K7 w - - 0 1", "d2f3", true},
            {"the loose rook stays where ...Bc5 hits it", LooseRook, "b1c3", false},
            {"the rook steps back to d1", LooseRook, "d4d1", true},
        },
        move_passes_time_safety);
    // NoMove is refused even on a default Position.
    EXPECT_FALSE(move_passes_time_safety(Position(), NoMove));
}

TEST(Safety, MoveLeavesHangingPiece) {
    // Rh5 attacks d5 along the empty fifth rank. The e6 pawn's guard makes that exchange lose, so
    // the same move answers false.
    run_table<bool>(
        {
            {"the rook attacks a loose knight", "k7/8/8/3n4/8/8/8/K6R w - - 0 1", "h1h5", true},
            {"the knight is guarded by a pawn", "k7/8/4p3/3n4/8/8/8/K6R w - - 0 1", "h1h5", false},
        },
        move_leaves_hanging_piece);
}

TEST(Safety, MinorMoveQueenTrapCheck) {
    // Neither row finds a trap: the king refutes the knight fork, and only knight or bishop moves
    // are judged at all.
    run_table<bool>(
        {
            // Nc7 forks king and rook but walks into ...Kxc7: no double attack worth a queen.
            {"a fork without a queen to win", "r3k3/8/8/1N6/8/8/8/4K3 w - - 0 1", "b5c7", false},
            {"a rook move is not judged", "r3k3/8/8/1N6/8/8/8/R3K3 w - - 0 1", "a1a2", false},
        },
        minor_move_queen_trap_check);
}

// Rxd5 Rxd5 Qxd5 Rxd5 and the c4 bishop retakes.
constexpr const char* RookTakesD5 = "3r2k1/8/8/3p3r/2B5/8/3R4/3Q2K1 w - - 0 1";

TEST(Safety, RookTakesPawnSequenceCheck) {
    // The first row depends on the bishop retaking after the three heavy recaptures. Without it,
    // Black's second rook makes the last capture on d5.
    run_table<bool>(
        {
            {"the bishop has the last word on d5", RookTakesD5, "d2d5", true},
            {"without the bishop the black rook keeps d5", "3r2k1/8/8/3p3r/8/8/3R4/3Q2K1 w - - 0 1", "d2d5",
             false},
            {"a bishop capture is not judged", RookTakesD5, "c4d5", false},
        },
        rook_takes_pawn_sequence_check);
}

TEST(Safety, HeavyPieceSacrificeHasFollowUp) {
    // Rxf6 is a losing capture of a knight, and gxf6 opens the g-file for Qg3+. Without the d3
    // queen no follow-up exists. Qd8+ has replies, but none takes the queen, so there is no
    // recapture to follow up.
    run_table<bool>(
        {
            {"Rxf6 gxf6 Qg3+", "6k1/5ppp/5n2/8/8/3Q4/8/5R1K w - - 0 1", "f1f6", true},
            {"without the queen nothing follows", "6k1/5ppp/5n2/8/8/8/8/5R1K w - - 0 1", "f1f6", false},
            {"Qd8+ Ne8: nothing can take the queen", "6k1/5ppp/5n2/8/8/3Q4/8/5R1K w - - 0 1", "d3d8", false},
            {"a quiet rook move", "6k1/5ppp/5n2/8/8/3Q4/8/5R1K w - - 0 1", "f1f2", false},
        },
        heavy_piece_sacrifice_has_follow_up);
}

TEST(Safety, RecaptureMeetsStrongTactic) {
    // After Bxf7+ Kxf7, the king on f7 and the queen on d7 are both a knight jump from e5, and
    // Nxe5 also takes the rook there. c4d5 captures nothing, so there is no recapture to test.
    run_table<bool>(
        {
            {"Bxf7+ Kxf7 Nxe5+ forks king and queen", "4k3/3qpp2/8/4r3/2B5/5N2/8/6K1 w - - 0 1", "c4f7",
             true},
            {"without the knight no fork follows", "4k3/3qpp2/8/4r3/2B5/8/8/6K1 w - - 0 1", "c4f7", false},
            {"nothing recaptures on d5", "4k3/3qpp2/8/4r3/2B5/5N2/8/6K1 w - - 0 1", "c4d5", false},
        },
        recapture_meets_strong_tactic);
}

TEST(Safety, PawnAttackOnMinorHasCounter) {
    // The d4 push attacks both c5 and e5, and one target with a counter is enough. In the last row
    // the b3 pawn can step to b2, its seventh rank.
    run_table<bool>(
        {
            // d4 hits the c5 bishop (no counter) and the e5 knight, which takes the g4 rook.
            {"the right-hand target has a counter", "7k/8/8/2b1n3/6R1/3P4/8/7K w - - 0 1", "d3d4", true},
            {"neither target has one", "7k/8/8/2b1n3/8/3P4/8/7K w - - 0 1", "d3d4", false},
            {"a push that attacks no minor piece", "7k/8/8/2b1n3/6R1/3P4/P7/7K w - - 0 1", "a2a3", false},
            {"a black pawn can reach its seventh rank", "7k/8/8/2b5/8/1p1P4/8/7K w - - 0 1", "d3d4", true},
        },
        pawn_attack_on_minor_has_counter);
}

TEST(Safety, NoMoveAnswersNothing) {
    // Every judge must answer 0 or false for NoMove.
    const Position pos;
    EXPECT_EQ(central_pawn_threat_after_move(pos, NoMove), 0);
    EXPECT_FALSE(king_move_allows_safe_check(pos, NoMove));
    EXPECT_FALSE(pawn_push_allows_knight_fork(pos, NoMove));
    EXPECT_FALSE(pawn_capture_recapture_hits_queen(pos, NoMove));
    EXPECT_FALSE(minor_move_queen_trap_check(pos, NoMove));
    EXPECT_FALSE(move_leaves_hanging_piece(pos, NoMove));
    EXPECT_FALSE(rook_takes_pawn_sequence_check(pos, NoMove));
    EXPECT_FALSE(heavy_piece_sacrifice_has_follow_up(pos, NoMove));
    EXPECT_FALSE(recapture_meets_strong_tactic(pos, NoMove));
    EXPECT_FALSE(pawn_attack_on_minor_has_counter(pos, NoMove));
}

}  // namespace
}  // namespace tavofish
