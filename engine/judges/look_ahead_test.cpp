/*
 * Checks each look-ahead judge against small hand-built positions. Move-based judges get tables of
 * label, FEN, move in coordinate notation and expected result, passed with the judge to run_table;
 * position-only judges loop over PositionCase arrays under SCOPED_TRACE. Each table mixes positive
 * cases, often with a colour-mirrored twin, and cases that hit one guard or threshold in the
 * judge.
 */
#include "engine/judges/look_ahead.h"

#include <gtest/gtest.h>

#include "engine/judges/judge_test_support.h"
#include "engine/board/movegen.h"

namespace tavofish {
namespace {

using namespace testing_support;

// A judge of the position alone, in a table without moves.
struct PositionCase {
    const char* label;
    const char* fen;
    // Holds 0 or 1 for the boolean judge and is compared as `expected != 0`.
    int expected;
};

// ---------------------------------------------------------------------------
// Exchange look-aheads
// ---------------------------------------------------------------------------

TEST(ExchangeLookAheads, ForgoneCaptureGain) {
    // In the first case the bishop on b2 can win the rook on f6 for nothing; after h2h3 the rook
    // steps off and nothing is left to take, so 500 - 0. In the pinned case the king on h8 leaves
    // the rook no legal move, so it is not counted. The g7 pawn makes the knight capture 320 - 335
    // = -15, below 220.
    run_table<int>(
        {
            {"a quiet move leaves a free rook on f6", "k7/8/5r2/8/8/8/1B5P/6K1 w - - 0 1", "h2h3", 500},
            {"mirrored for Black", "6k1/1b5p/8/8/8/5R2/8/K7 b - - 0 1", "h7h6", 500},
            {"the capture itself gives up nothing", "k7/8/5r2/8/8/8/1B5P/6K1 w - - 0 1", "b2f6", 0},
            {"a pinned target cannot step away", "7k/8/5r2/8/8/8/1B5P/6K1 w - - 0 1", "h2h3", 0},
            {"a defended knight is worth less than 220", "k7/6p1/5n2/8/8/8/1B5P/6K1 w - - 0 1",
             "h2h3", 0},
            {"a pawn target never counts", "k7/8/5p2/8/8/8/1B5P/6K1 w - - 0 1", "h2h3", 0},
        },
        forgone_capture_gain);
}

TEST(ExchangeLookAheads, BestCaptureGainElsewhere) {
    // The defended case gives Bxh4 an exchange value of 320 - 335 = -15, which the 0 start
    // ignores.
    run_table<int>(
        {
            // ...bxa5 would win 500, but it is on the square just moved to.
            {"the bishop takes the knight elsewhere", "6k1/8/1p3b2/8/7N/8/8/R5K1 w - - 0 1", "a1a5",
             320},
            {"the knight is defended: nothing elsewhere", "6k1/8/1p3b2/8/7N/6P1/8/R5K1 w - - 0 1",
             "a1a5", 0},
        },
        best_capture_gain_elsewhere);
}

TEST(ExchangeLookAheads, ThreePlyCaptureSwing) {
    // 800 is base 700 (queen against two pawns) minus -100 after Qxd5 exd5. Without the e6 pawn no
    // recapture exists, so no line is tried.
    run_table<int>(
        {
            {"queen takes a pawn, a pawn takes back: 900 - 100", "6k1/8/4p3/3p4/8/8/8/3Q2K1 w - - 0 1",
             "d1d5", 800},
            {"mirrored for Black", "3q2k1/8/8/8/3P4/4P3/8/6K1 b - - 0 1", "d8d4", 800},
            {"nothing punishes the capture", "6k1/8/8/3p4/8/8/8/3Q2K1 w - - 0 1", "d1d5", 0},
            {"a quiet move is no capture", "6k1/8/4p3/3p4/8/8/8/3Q2K1 w - - 0 1", "d1d2", 0},
        },
        three_ply_capture_swing);
}

TEST(ExchangeLookAheads, DoubleAttackGain) {
    // Nd5 hits the rook on c7 (500) and the bishop on f6 (335), and the smaller gain is returned.
    // With the king on e7 the fork is a check and returns 0. The defended knight on f6 gives 320 -
    // 320 = 0, which is not a positive gain.
    run_table<int>(
        {
            {"knight forks a rook and a bishop: the bishop is the second target",
             "7k/2r5/5b2/8/8/2N5/8/6K1 w - - 0 1", "c3d5", 335},
            {"the fork gives check", "8/2r1k3/5b2/8/8/2N5/8/6K1 w - - 0 1", "c3d5", 0},
            {"the second target is defended (exchange value 0)",
             "7k/2r3p1/5n2/8/8/2N5/8/6K1 w - - 0 1", "c3d5", 0},
        },
        double_attack_gain);
}

TEST(ExchangeLookAheads, AttackedPieceCounterCaptureGain) {
    // Ne5 attacks the rook on d7, which answers Rxd2 winning the bishop for 335 with no reply
    // capture. A pawn on d2 gives only 100. With a queen on f1, Qf8 mates after Rxd2 and the line
    // is skipped.
    run_table<int>(
        {
            {"the attacked rook takes a free bishop", "7k/3r2pp/8/8/6N1/8/3B4/7K w - - 0 1", "g4e5",
             335},
            {"a pawn is below 220", "7k/3r2pp/8/8/6N1/8/3P4/7K w - - 0 1", "g4e5", 0},
            {"the capture is answered by Qf8 mate", "7k/3r2pp/8/8/6N1/8/3B4/5Q1K w - - 0 1", "g4e5",
             0},
        },
        attacked_piece_counter_capture_gain);
}

TEST(ExchangeLookAheads, SideHasHangingPiece) {
    const PositionCase cases[] = {
        {"a knight attacked by a pawn", "4k3/8/8/3p4/4N3/8/8/4K3 w - - 0 1", 1},
        {"mirrored for Black", "4k3/8/8/4n3/3P4/8/8/4K3 b - - 0 1", 1},
        {"only a pawn is en prise", "4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1", 0},
        {"knight takes a defended bishop: 15 is below 80", "4k3/8/8/2n5/4B3/5P2/8/4K3 w - - 0 1", 0},
    };
    for (const PositionCase& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(side_has_hanging_piece(from_fen(c.fen)), c.expected != 0);
    }
}

TEST(ExchangeLookAheads, BestQuietMoveThreatGain) {
    const PositionCase cases[] = {
        // Nf3-e5 would attack the loose rook on d7 (and f7): the rook hangs.
        {"a knight move threatens a free rook", "6k1/3r4/8/8/8/5N2/8/6K1 w - - 0 1", 500},
        {"nothing to threaten", "6k1/8/8/8/8/5N2/8/6K1 w - - 0 1", 0},
    };
    for (const PositionCase& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(best_quiet_move_threat_gain(from_fen(c.fen)), c.expected);
    }
}

TEST(ExchangeLookAheads, BestCheckSequenceGain) {
    const PositionCase cases[] = {
        {"Nc7+ forks king and rook (five replies)", "r3k3/8/8/1N6/8/8/8/7K w - - 0 1", 500},
        {"Nc4+ forks king and queen but leaves seven replies", "8/8/1q6/4k3/8/N7/8/7K w - - 0 1", 0},
        {"the same fork with six replies counts", "8/8/1q6/4k3/6P1/N7/8/7K w - - 0 1", 900},
        {"a mating check is no sequence", "6k1/5ppp/8/8/8/8/8/R6K w - - 0 1", 0},
    };
    for (const PositionCase& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(best_check_sequence_gain(from_fen(c.fen)), c.expected);
    }
}

TEST(ExchangeLookAheads, MinorMovePawnRecaptureLoss) {
    run_table<int>(
        {
            // Bxd5 exd5 Rxd5: the knight and the pawn for the bishop.
            {"bishop takes, pawn retakes, rook takes back: 420 - 335",
             "3r2k1/8/4b3/8/4P3/2N5/8/6K1 w - - 0 1", "c3d5", 85},
            {"mirrored for Black", "6k1/8/2n5/4p3/8/4B3/8/3R2K1 b - - 0 1", "c6d4", 85},
            {"no rook to take back", "6k1/8/4b3/8/4P3/2N5/8/6K1 w - - 0 1", "c3d5", 0},
            {"not a minor piece", "3r2k1/8/4b3/8/4P3/2Q5/8/6K1 w - - 0 1", "c3d3", 0},
        },
        minor_move_pawn_recapture_loss);
}

// ---------------------------------------------------------------------------
// Follow-ups and mate tests
// ---------------------------------------------------------------------------

TEST(FollowUps, MoveThreatensMateInOne) {
    run_table<bool>(
        {
            {"the rook reaches an open file: Rd8 mate next", "6k1/p4ppp/8/8/8/8/R7/7K w - - 0 1",
             "a2d2", true},
            {"mirrored for Black", "7k/r7/8/8/8/8/P4PPP/6K1 b - - 0 1", "a7d7", true},
            {"the rook stays behind its pawn", "6k1/p4ppp/8/8/8/8/R7/7K w - - 0 1", "a2a3", false},
            {"a checking move (here the mate itself) threatens nothing",
             "6k1/p4ppp/8/8/8/8/3R4/7K w - - 0 1", "d2d8", false},
        },
        move_threatens_mate_in_one);
}

TEST(FollowUps, QuietMoveFollowUpGain) {
    using Pair = std::pair<int, int>;
    run_table<Pair>(
        {
            // Ne3-d5 prepares Nc7+ (Kd8 or Kf8), then Nxa8.
            {"a fork check after a pass wins the rook", "r3k3/3ppp2/8/8/8/4N3/8/6K1 w - - 0 1", "e3d5",
             Pair{500, 500}},
            {"mirrored for Black", "6k1/8/4n3/8/8/8/3PPP2/R3K3 b - - 0 1", "e6d4", Pair{500, 500}},
            {"a free knight is already there to take", "r3k3/3ppp2/8/8/8/2n1N3/8/6K1 w - - 0 1",
             "e3d5", Pair{0, 0}},
            {"the fork check leaves five replies", "r3k3/8/8/8/8/4N3/8/6K1 w - - 0 1", "e3d5",
             Pair{0, 0}},
            {"a mating follow-up check does not count", "6k1/p4ppp/8/8/8/8/R7/7K w - - 0 1", "a2d2",
             Pair{0, 0}},
            {"a capture", "r3k3/3ppp2/8/3n4/8/4N3/8/6K1 w - - 0 1", "e3d5", Pair{0, 0}},
            {"the same knight move uncovering a check", "r3k3/3p1p2/8/8/8/4N3/8/4R1K1 w - - 0 1",
             "e3d5", Pair{0, 0}},
        },
        quiet_move_follow_up_gain);
}

TEST(FollowUps, LosingPawnCaptureMateFollowUp) {
    run_table<bool>(
        {
            // Rxd7 Rxd7 and Re8 is mate on the back rank.
            {"the recapture leaves the back rank", "3r2k1/3p1ppp/8/8/8/8/8/3RR2K w - - 0 1", "d1d7",
             true},
            {"mirrored for Black", "3rr2k/8/8/8/8/8/3P1PPP/3R2K1 b - - 0 1", "d8d2", true},
            {"the king has a flight square", "3r2k1/3p1pp1/7p/8/8/8/8/3RR2K w - - 0 1", "d1d7",
             false},
            {"a knight capture is not judged", "3r2k1/3p1ppp/8/4N3/8/8/8/4R2K w - - 0 1", "e5d7",
             false},
        },
        losing_pawn_capture_mate_follow_up);
}

TEST(FollowUps, PinnedPieceMovesWithThreat) {
    // Builds the position after the move itself, since the judge takes both positions.
    auto judge = [](const Position& pos, const Move& m) {
        return pinned_piece_moves_with_threat(pos, position_after_move(pos, m), m);
    };
    run_table<bool>(
        {
            {"pinned knight jumps away with check", "8/6k1/8/6b1/8/4N3/8/2Q4K w - - 0 1", "e3f5",
             true},
            {"mirrored for Black", "2q4k/8/4n3/8/6B1/8/6K1/8 b - - 0 1", "e6f4", true},
            // Leaving the line lets the queen behind attack the pinning bishop.
            {"quiet jump from in front of the queen", "8/6k1/8/6b1/8/4N3/8/2Q4K w - - 0 1", "e3c2",
             true},
            {"quiet jump from in front of a rook, attacking nothing",
             "6k1/8/8/6b1/8/4N3/8/2R4K w - - 0 1", "e3c2", false},
            {"an unpinned knight giving check", "8/6k1/8/8/8/4N3/8/7K w - - 0 1", "e3f5", false},
            {"a king move", "8/6k1/8/6b1/8/4N3/8/2Q4K w - - 0 1", "h1h2", false},
        },
        judge);
}

TEST(FollowUps, AttacksImmobilePiece) {
    // Replies are generated for the opponent in `after`, as the judge expects.
    auto judge = [](const Position& pos, const Move& m) {
        const Position after = position_after_move(pos, m);
        MoveList replies;
        generate_legal(after, replies);
        return attacks_immobile_piece(after, m, pos.white_to_move,
                                      std::span<const Move>(replies.begin(), replies.size()));
    };
    run_table<bool>(
        {
            {"bishop hits a knight boxed in on a8", "n5k1/2p5/1p6/8/8/8/4B3/6K1 w - - 0 1", "e2f3",
             true},
            {"mirrored for Black", "6k1/4b3/8/8/8/1P6/2P5/N5K1 b - - 0 1", "e7f6", true},
            {"the knight can go to b6", "n5k1/2p5/8/8/8/8/4B3/6K1 w - - 0 1", "e2f3", false},
            {"a blocked pawn is no target", "k7/8/7B/2p5/2P5/8/8/6K1 w - - 0 1", "h6f8", false},
        },
        judge);
}

TEST(FollowUps, KingCatchesPassedPawn) {
    run_table<bool>(
        {
            // e5 needs three more moves; the king on a4 needs four to e8.
            {"the king is exactly one step short: in time", "8/8/8/8/k3P3/8/8/4K3 w - - 0 1", "e4e5",
             true},
            {"mirrored for Black", "4k3/8/8/K3p3/8/8/8/8 b - - 0 1", "e5e4", true},
            {"one step more and the pawn runs home", "8/8/8/8/4P3/k7/8/4K3 w - - 0 1", "e4e5", false},
            {"a knight on the board", "8/8/8/8/k3P3/8/8/4K1N1 w - - 0 1", "e4e5", false},
            {"not passed", "8/3p4/8/8/k3P3/8/8/4K3 w - - 0 1", "e4e5", false},
            {"the path is blocked", "8/4k3/8/8/4P3/8/8/4K3 w - - 0 1", "e4e5", false},
            {"a capture", "8/8/8/3p4/k3P3/8/8/4K3 w - - 0 1", "e4d5", false},
            {"not a pawn move", "8/8/8/8/k3P3/8/8/4K3 w - - 0 1", "e1d2", false},
        },
        king_catches_passed_pawn);
}

}  // namespace
}  // namespace tavofish
