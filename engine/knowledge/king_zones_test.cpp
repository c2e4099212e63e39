/*
 * Table-driven cases for the king-zone recognisers, each a description, a FEN, a move given as
 * from and to squares, and the expected score. One test instead edits a position by hand to reach
 * the path where the probe is refused. Each group starts from a scoring case and breaks one
 * condition at a time, so the zero cases show which check each detail reaches.
 */
#include "engine/knowledge/king_zones.h"

#include <gtest/gtest.h>

#include "engine/board/move_words.h"
#include "engine/knowledge/recogniser_test_support.h"

namespace tavofish {
namespace {

using namespace testing_support;

// The scoring case hinges on the guard of e6: without it the same chase loosens nothing. A pawn on
// b6 already covering c5 stops the idea, and a bishop makes it no rook ending. Moves of one rank,
// or along a rank, are not climbs.
TEST(KingZones, RookAdvanceInRookEnding) {
    check_cases(rook_advance_in_rook_ending,
                {
                    // d7-d6 would chase the rook but give up e6.
                    {"Rc5: the chasing pawn guards e6", "4k3/3p4/4p3/8/8/8/8/2R1K3 w - - 0 1", "c1c5", 384},
                    {"the chasing pawn guards nothing", "4k3/3p4/8/8/8/8/8/2R1K3 w - - 0 1", "c1c5", 0},
                    {"b6 already attacks c5", "4k3/3p4/1p2p3/8/8/8/8/2R1K3 w - - 0 1", "c1c5", 0},
                    {"a bishop on the board", "4k3/3p4/4p3/8/8/8/8/2R1KB2 w - - 0 1", "c1c5", 0},
                    {"one rank only", "4k3/3p4/4p3/8/2R5/8/8/4K3 w - - 0 1", "c4c5", 0},
                    {"along the rank", "4k3/3p4/4p3/R7/8/8/8/4K3 w - - 0 1", "a5c5", 0},
                });
}

// The 8..18 window is probed at both edges with Ka1-b2. In the sidestep pair, a rook on c8
// covering c3 and c4 removes every nearer square beside b3. d4-e5 already starts at distance 0.
TEST(KingZones, KingCentralisationInQueenlessEnding) {
    check_cases(king_centralisation_in_queenless_ending,
                {
                    {"Ka1-b2 with ten men", "7k/pppp4/8/8/8/8/4PPPP/K7 w - - 0 1", "a1b2", 192},
                    {"a queen on the board", "7k/pppp4/8/8/8/8/4PPPP/K2Q4 w - - 0 1", "a1b2", 0},
                    {"eighteen men", "7k/pppppppp/8/8/8/PPPPPPPP/8/K7 w - - 0 1", "a1b2", 192},
                    {"nineteen men", "6nk/pppppppp/8/8/8/PPPPPPPP/8/K7 w - - 0 1", "a1b2", 0},
                    {"eight men", "7k/ppp5/8/8/8/8/5PPP/K7 w - - 0 1", "a1b2", 192},
                    {"seven men", "7k/ppp5/8/8/8/8/6PP/K7 w - - 0 1", "a1b2", 0},
                    {"a sidestep beside a safe nearer square", "7k/4pppp/8/8/8/8/2K1PPPP/8 w - - 0 1", "c2b3",
                     176},
                    {"the nearer squares are covered", "2r4k/4pppp/8/8/8/8/2K1PPPP/8 w - - 0 1", "c2b3", 0},
                    {"d4 to e5: nothing is nearer than the centre", "7k/4pppp/8/8/3K4/8/4PPPP/8 w - - 0 1",
                     "d4e5", 0},
                    {"away from the centre", "7k/4pppp/8/8/8/8/1K2PPPP/8 w - - 0 1", "b2a1", 0},
                });
}

// Nf5 covers g7, so Re8 mates for 640. Nd6 guards e8, so Re8+ Rxe8 is met by Nxe8 for 512. Nb5 and
// Na7 do neither, and Ng5-f7 is refused because it gives check.
TEST(KingZones, KnightMovePreparesRookMate) {
    check_cases(knight_move_prepares_rook_mate,
                {
                    {"Nf5 takes g7 from the king: Re8 mates", "7k/7p/8/8/3N4/8/8/4R1K1 w - - 0 1", "d4f5", 640},
                    {"Nb5 does not: Re8+ Kg7", "7k/7p/8/8/3N4/8/8/4R1K1 w - - 0 1", "d4b5", 0},
                    {"Nd6 guards e8: Re8+ Rxe8 Nxe8", "3r2k1/5ppp/8/1N6/8/8/8/4R1K1 w - - 0 1", "b5d6", 512},
                    {"Na7 does not guard e8", "3r2k1/5ppp/8/1N6/8/8/8/4R1K1 w - - 0 1", "b5a7", 0},
                    {"a knight move that checks", "7k/7p/8/6N1/8/8/8/4R1K1 w - - 0 1", "g5f7", 0},
                });
}

TEST(KingZones, KnightMovePreparesRookMateRefusedProbe) {
    // Without the mover's king the probe's text is refused: the answer is 0,
    // although Re8 would mate.
    Position pos = from_fen("7k/7p/8/8/3N4/8/8/4R1K1 w - - 0 1");
    const Move m = find_move(pos, "d4f5");
    // Removing the white king takes three edits, so the board array, the bitboards and the cached
    // king square agree before the probe is tried.
    pos.board[sq("g1")] = 0;
    pos.rebuild_bits();
    pos.white_king = -1;
    Position probe;
    // The refusal is asserted first, so the 0 below is known to come from that path and not from a
    // failed pattern.
    ASSERT_FALSE(probe_mover_moves_again(pos, m, probe));
    EXPECT_EQ(knight_move_prepares_rook_mate(pos, m), 0);
}

// c1-d2 takes the bishop off the long diagonal, so no square beside h8 comes into view.
TEST(KingZones, BishopJoinsPawnNearEnemyKing) {
    check_cases(bishop_joins_pawn_near_enemy_king,
                {
                    {"Bb2 eyes g7 beside the h6 pawn", "7k/8/7P/8/8/8/8/2B1K3 w - - 0 1", "c1b2", 448},
                    {"a knight on the board", "n6k/8/7P/8/8/8/8/2B1K3 w - - 0 1", "c1b2", 0},
                    {"no own pawn near g7", "7k/8/8/8/8/8/7P/2B1K3 w - - 0 1", "c1b2", 0},
                    {"no square beside the king in view", "7k/8/7P/8/8/8/8/2B1K3 w - - 0 1", "c1d2", 0},
                });
}

// A bishop on c6 does not guard a7. Moving the pattern down to a5 leaves both the start and the
// end square below the sixth rank.
TEST(KingZones, RookAttacksMinorDefendingPawn) {
    check_cases(rook_attacks_minor_defending_pawn,
                {
                    {"Ra6 hits the knight and the a7 pawn it guards", "4k3/p7/2n5/8/8/8/8/R3K3 w - - 0 1", "a1a6",
                     448},
                    {"a bishop on c6 does not guard a7", "4k3/p7/2b5/8/8/8/8/R3K3 w - - 0 1", "a1a6", 0},
                    {"the fifth rank is too low", "4k3/8/p1n5/8/8/8/8/R3K3 w - - 0 1", "a1a5", 0},
                });
}

// Negative scores are allowed: g2-g3 is charged -48 at the mover's own king. h2-h3 and a pawn far
// from both kings change nothing.
TEST(KingZones, PawnMoveBishopColourBalance) {
    check_cases(pawn_move_bishop_colour_balance,
                {
                    {"g2-g3 opens three light holes at the own king", "4k3/8/8/8/8/8/5PPP/6K1 w - - 0 1", "g2g3",
                     -48},
                    {"h2-h3 leaves a single dark hole", "4k3/8/8/8/8/8/5PPP/6K1 w - - 0 1", "h2h3", 0},
                    {"a pawn far from both kings", "4k3/8/8/8/8/8/P7/4K3 w - - 0 1", "a2a3", 0},
                });
}

// With four points the score is 72 while Black keeps a light bishop on c8, and 88 without it. A g6
// pawn guarding h5 cuts the points to 3.
TEST(KingZones, BishopTakesKnightNearKing) {
    check_cases(bishop_takes_knight_near_king,
                {
                    // e8 and h5 are light, empty, free of pawn guards: 4 points.
                    {"four points, the enemy keeps a light bishop",
                     "2b3k1/3p1ppp/5n2/3p2B1/8/8/8/4KB2 w - - 0 1", "g5f6", 72},
                    {"four points, no enemy light bishop", "6k1/3p1ppp/5n2/3p2B1/8/8/8/4KB2 w - - 0 1", "g5f6", 88},
                    {"the king on e8", "4k3/3p1ppp/5n2/3p2B1/8/8/8/4KB2 w - - 0 1", "g5f6", 0},
                    {"no second bishop", "6k1/3p1ppp/5n2/3p2B1/8/8/8/4K3 w - - 0 1", "g5f6", 0},
                    {"h5 guarded by a pawn on g6: 3 points", "6k1/3p1p1p/5np1/3p2B1/8/8/8/4KB2 w - - 0 1", "g5f6",
                     0},
                });
}

// The two scoring cases give the 112 and 104 of the formula. A pawn on h6 covering g5, a single
// pawn, or a king on e8 each give 0.
TEST(KingZones, KnightAttacksCastledKingShelter) {
    check_cases(knight_attacks_castled_king_shelter,
                {
                    {"Ng5 hits f7 and h7 beside the king", "6k1/5ppp/8/8/4N3/8/8/6K1 w - - 0 1", "e4g5", 112},
                    {"Ne5 hits f7 and the far c6", "6k1/5p2/2p5/8/8/3N4/8/6K1 w - - 0 1", "d3e5", 104},
                    {"a single pawn", "6k1/5p2/8/8/8/3N4/8/6K1 w - - 0 1", "d3e5", 0},
                    {"g5 is attacked by a pawn", "6k1/5p1p/7p/8/4N3/8/8/6K1 w - - 0 1", "e4g5", 0},
                    {"the king in the centre", "4k3/5ppp/8/8/4N3/8/8/6K1 w - - 0 1", "e4g5", 0},
                });
}

// With g7 gone no pawn can ever contest f5, so the same knight move scores 0. The king on e8 fails
// the off-centre test.
TEST(KingZones, KnightEyesSquareNearCastledKing) {
    check_cases(knight_eyes_square_near_castled_king,
                {
                    {"Nd4 eyes f5, which g7-g6 could still contest", "6k1/5ppp/8/8/8/1N6/8/6K1 w - - 0 1", "b3d4",
                     88},
                    {"no pawn could ever contest f5", "6k1/5p1p/8/8/8/1N6/8/6K1 w - - 0 1", "b3d4", 0},
                    {"the king on e8", "4k3/5ppp/8/8/8/1N6/8/6K1 w - - 0 1", "b3d4", 0},
                });
}

}  // namespace
}  // namespace tavofish
