/*
 * Tests the knight-route recognisers against small positions. Each case gives a label, a FEN, the
 * move in from-to squares and the score the recogniser should return, with 0 meaning it should not
 * fire. Every test feeds its recogniser and cases to check_cases. Most tests pair one firing
 * position with near copies that each change a single condition.
 */
#include "engine/knowledge/knight_routes.h"

#include <gtest/gtest.h>

#include "engine/knowledge/recogniser_test_support.h"

namespace tavofish {
namespace {

using namespace testing_support;

// The firing position holds only the two kings, the knight and two pawns. Adding a black rook or a
// white bishop gives 0. So does the forward jump to a4 from the same square, which shows only the
// step back to the edge counts.
TEST(KnightRoutes, LoneKnightEdgeRouteGuardsPawns) {
    check_cases(lone_knight_edge_route_guards_pawns,
                {
                    {"Na2 on the way to d5, guarding e3 and f4", "4k3/8/8/8/5P2/2N1P3/8/4K3 w - - 0 1", "c3a2", 608},
                    {"a rook on the board", "4k2r/8/8/8/5P2/2N1P3/8/4K3 w - - 0 1", "c3a2", 0},
                    {"the mover also has a bishop", "4k3/8/8/8/5P2/2N1P3/8/4KB2 w - - 0 1", "c3a2", 0},
                    {"a step forward", "4k3/8/8/8/5P2/2N1P3/8/4K3 w - - 0 1", "c3a4", 0},
                });
}

// The score grows with what the jump would hit: 348 for one pawn, 360 for two pawns and 384 for a
// pawn and a rook. A second pawn adds 12 and a rook adds 36.
TEST(KnightRoutes, PreparesOutpostJumpQueenless) {
    check_cases(knight_prepares_outpost_jump_queenless,
                {
                    {"d4 would hit one pawn", "4k3/8/8/1p6/8/4K3/8/6N1 w - - 0 1", "g1f3", 348},
                    {"two pawns", "4k3/8/8/1p3p2/8/4K3/8/6N1 w - - 0 1", "g1f3", 360},
                    {"a pawn and a rook", "4k3/8/8/1p6/8/1r6/4K3/6N1 w - - 0 1", "g1f3", 384},
                    {"the king still on its first rank", "4k3/8/8/1p6/8/8/8/4K1N1 w - - 0 1", "g1f3", 0},
                    {"with a queen on the board", "4k2q/8/8/1p6/8/4K3/8/6N1 w - - 0 1", "g1f3", 0},
                });
}

// With all men on the board, moves 5 and 10 give 0 and move 11 gives 288. The quiet-opening cut
// therefore falls between the tenth and eleventh move.
TEST(KnightRoutes, StopsCentralPawnAdvance) {
    check_cases(knight_stops_central_pawn_advance,
                {
                    {"Ng3 holds e4", "4k3/8/8/4p3/8/8/8/4K2N w - - 0 30", "h1g3", 288},
                    {"the f5 pawn covers e4", "4k3/8/8/4pp2/8/8/8/4K2N w - - 0 30", "h1g3", 0},
                    // Nothing traded: within the first ten moves the idea waits.
                    {"move 5 with all men on the board",
                     "rnbqkbnr/pppp1ppp/8/4p3/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 5", "b1c3", 0},
                    {"move 10", "rnbqkbnr/pppp1ppp/8/4p3/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 10", "b1c3", 0},
                    {"move 11", "rnbqkbnr/pppp1ppp/8/4p3/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 11", "b1c3", 288},
                });
}

// Removing d5 leaves e6 as a lone pawn, not a chain base, and the score drops to 0.
TEST(KnightRoutes, RouteToPawnChainAttack) {
    check_cases(knight_route_to_pawn_chain_attack,
                {
                    {"from f4 or g5 the knight hits e6, the base of d5",
                     "4k3/8/4p3/3p4/8/8/8/4K1N1 w - - 0 1", "g1h3", 128},
                    {"e6 protects nothing", "4k3/8/4p3/8/8/8/8/4K1N1 w - - 0 1", "g1h3", 0},
                });
}

// Each zero case removes one of the two pawns the idea needs: the black c6 pawn that threatens c5,
// or the white c2 pawn that the retreat would free.
TEST(KnightRoutes, RetreatUnblocksBishopPawn) {
    check_cases(knight_retreat_unblocks_bishop_pawn,
                {
                    {"c2-c3 would guard d4 against c6-c5", "4k3/8/2p5/8/3P4/2N5/2P5/4K3 w - - 0 1", "c3e2", 176},
                    {"no enemy pawn to come", "4k3/8/8/8/3P4/2N5/2P5/4K3 w - - 0 1", "c3e2", 0},
                    {"no pawn behind the knight", "4k3/8/2p5/8/3P4/2N5/8/4K3 w - - 0 1", "c3e2", 0},
                });
}

TEST(KnightRoutes, MoveAttacksPawnsAndMinor) {
    // Both conditions are required. Dropping g6 leaves one pawn hit, and dropping d4 takes away
    // the pawn support for e5.
    check_cases(knight_move_attacks_pawns_and_minor,
                {
                    {"Ne5 hits d7, f7 and g6", "4k3/3b1p2/6p1/8/3P4/5N2/8/4K3 w - - 0 1", "f3e5", 176},
                    {"a single pawn", "4k3/3b1p2/8/8/3P4/5N2/8/4K3 w - - 0 1", "f3e5", 0},
                    {"no pawn support", "4k3/3b1p2/6p1/8/8/5N2/8/4K3 w - - 0 1", "f3e5", 0},
                });
}

TEST(KnightRoutes, MoveToOutpostQueenless) {
    // The sixth-rank outpost scores 80 and the fifth-rank one 64. Queens for both sides, or no
    // enemy piece beside the outpost, give 0.
    check_cases(knight_move_to_outpost_queenless,
                {
                    {"d6 on the sixth rank next to a rook", "4k3/1r6/8/4P3/8/2N5/8/4K3 w - - 0 1", "c3b5", 80},
                    {"g5 on the fifth rank, g-file", "8/7k/8/8/7P/8/8/4K1N1 w - - 0 1", "g1f3", 64},
                    {"with queens", "3qk3/1r6/8/4P3/8/2N5/8/3QK3 w - - 0 1", "c3b5", 0},
                    {"no enemy piece near d6", "7k/8/8/4P3/8/2N5/8/4K3 w - - 0 1", "c3b5", 0},
                });
}

TEST(KnightRoutes, ApproachesOutpostWithTargets) {
    // Two pawns in reach score 72, while the king and a pawn score 80. The reverse move e3g2
    // scores 0 because the knight started within two jumps.
    check_cases(knight_approaches_outpost_with_targets,
                {
                    {"e5 comes within two jumps, two pawns in reach",
                     "4k3/8/2p3p1/8/3P4/8/6N1/4K3 w - - 0 1", "g2e3", 72},
                    {"the king and a pawn in reach", "8/3k4/6p1/8/3P4/8/6N1/4K3 w - - 0 1", "g2e3", 80},
                    {"the knight was already two jumps away", "4k3/8/2p3p1/8/3P4/4N3/8/4K3 w - - 0 1", "e3g2", 0},
                });
}

}  // namespace
}  // namespace tavofish
