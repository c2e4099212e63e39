/*
 * Table-driven tests of the two bundle recognisers: each case names a position in FEN, a move in
 * UCI notation and the value expected, and most matching cases sit beside a near twin that must
 * score 0.
 */
#include "engine/knowledge/middlegame_patterns.h"

#include <gtest/gtest.h>

#include "engine/knowledge/recogniser_test_support.h"

namespace tavofish {
namespace {

using namespace testing_support;

// The zero cases each break one condition: a knight moving from its third rank, a queen four
// squares from the king, no enemy rook or minor, a rook facing the king, and a queen move, which
// no pattern covers.
TEST(MiddlegamePatterns, MultiPatternBonus) {
    check_cases(multi_pattern_middlegame_bonus,
                {
                    {"dxc6 bxc6 keeps the e5 pawn", "4k3/1p6/2p5/3PP3/8/8/8/4K3 w - - 0 1", "d5c6", 288},
                    {"no advanced neighbour", "4k3/1p6/2p5/3P4/8/8/8/4K3 w - - 0 1", "d5c6", 0},
                    {"a knight's developing check with queen and pawns ready", "8/8/6k1/3PP3/8/2Q5/4N3/4K3 w - - 0 1",
                     "e2f4", 224},
                    {"the same check from the third rank", "8/8/6k1/3PP3/8/2QN4/8/4K3 w - - 0 1", "d3f4", 0},
                    {"castling with the queen three squares away", "1n2k3/8/8/8/8/1q6/8/4K2R w K - 0 1", "e1g1",
                     288},
                    {"four squares away", "1n2k3/8/8/8/8/q7/8/4K2R w K - 0 1", "e1g1", 0},
                    {"no enemy minor or rook", "4k3/8/8/8/8/1q6/8/4K2R w K - 0 1", "e1g1", 0},
                    {"a rook behind e4 facing a bishop", "7k/8/4b3/8/4P3/8/8/R5K1 w - - 0 1", "a1e1", 184},
                    {"facing the king", "8/8/4k3/8/4P3/8/8/R5K1 w - - 0 1", "a1e1", 0},
                    {"a queen move", "6k1/8/4b3/8/4P3/8/8/Q5K1 w - - 0 1", "a1e1", 0},
                });
}

// Zero cases: a single knight cannot be forked, a king on the e-file rules out the rook pawn push,
// and without an enemy d-pawn the flank push fails.
TEST(MiddlegamePatterns, PawnPlayPatternsBonus) {
    check_cases(pawn_play_patterns_bonus,
                {
                    {"Bxc4 bxc4 d4 forks the knights", "4k3/8/8/1pn1n3/2p5/3P4/B7/4K3 w - - 0 1", "a2c4", 336},
                    {"a single knight to fork", "4k3/8/8/1pn5/2p5/3P4/B7/4K3 w - - 0 1", "a2c4", 0},
                    {"h3 takes g4 from the knight", "4k3/8/5n2/8/8/4B3/5R1P/6K1 w - - 0 1", "h2h3", 160},
                    {"the king far from the pawn", "4k3/8/5n2/8/8/4B3/5R1P/4K3 w - - 0 1", "h2h3", 0},
                    // g5 hits the pinned knight and stalemates: no reply at all.
                    {"a flank push against the enemy centre, no reply",
                     "5K1k/8/5nP1/4B3/4p1P1/3pP3/3P4/8 w - - 0 1", "g4g5", 288},
                    {"no enemy d-pawn", "5K1k/8/5nP1/4B3/4p1P1/4P3/3P4/8 w - - 0 1", "g4g5", 0},
                });
}

}  // namespace
}  // namespace tavofish
