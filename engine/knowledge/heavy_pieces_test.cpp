/*
 * Table-driven checks of the queen, rook and fork recognisers. Each case gives a description, a
 * position as FEN, a move as from and to squares, and the score the recogniser must return, with 0
 * meaning the idea is not seen. Within a test the cases mostly keep one position and change one
 * detail, so a failing case points at the condition that detail reaches.
 */
#include "engine/knowledge/heavy_pieces.h"

#include <gtest/gtest.h>

#include "engine/knowledge/recogniser_test_support.h"

namespace tavofish {
namespace {

using namespace testing_support;

// There are two ways to 40. The file ahead can meet an enemy piece, as the d8 rook or the d8
// bishop. Or the front rook stands on d3 with an empty file running through the seventh. With the
// front rook already on d7 and d8 empty nothing is met, and the score is 0. An own knight on d6,
// an own pawn on d5 or a bishop between the rooks also give 0.
TEST(HeavyPieces, RookJoinsRookOnOpenFile) {
    check_cases(rook_joins_rook_on_open_file,
                {
                    {"Rd1 behind Rd3, the d8 rook ahead", "3r2k1/8/8/8/8/3R4/8/R5K1 w - - 0 1", "a1d1", 40},
                    {"an own knight on d6 first", "3r2k1/8/3N4/8/8/3R4/8/R5K1 w - - 0 1", "a1d1", 0},
                    {"Rd7 with d8 empty", "6k1/3R4/8/8/8/8/8/R5K1 w - - 0 1", "a1d1", 0},
                    {"Rd7 with a bishop on d8", "3b2k1/3R4/8/8/8/8/8/R5K1 w - - 0 1", "a1d1", 40},
                    {"Rd3 and an empty file through the seventh", "6k1/8/8/8/8/3R4/8/R5K1 w - - 0 1", "a1d1", 40},
                    {"an own pawn on d5", "3r2k1/8/8/3P4/8/3R4/8/R5K1 w - - 0 1", "a1d1", 0},
                    {"a piece between the rooks", "3r2k1/8/8/8/8/3R4/3B4/R5K1 w - - 0 1", "a1d1", 0},
                });
}

// A check, or an own knight already hitting an enemy rook, drops the score to 0 however far the
// queen reaches. An enemy rook on c8 that the queen itself hits from f5 leaves the score at 116.
TEST(HeavyPieces, QueenApproachesEnemyKingZone) {
    check_cases(queen_approaches_enemy_king_zone,
                {
                    // f6, f7, g6 and h7 after f8 alone before; f7 and h7 are pawns.
                    {"Qf5 against the g7 king", "8/5pkp/8/2Q5/8/8/8/K7 w - - 0 1", "c5f5", 116},
                    {"a rook the queen eyes does not count", "2r5/5pkp/8/2Q5/8/8/8/K7 w - - 0 1", "c5f5", 116},
                    {"a knight already hits a rook", "8/5pkp/8/2Q5/8/r7/2N5/1K6 w - - 0 1", "c5f5", 0},
                    {"Qe5 gives check", "8/5pkp/8/2Q5/8/8/8/K7 w - - 0 1", "c5e5", 0},
                });
}

// Dropping the h4 pawn lowers the score by 10, from 102 to 92. A king on e8 is off its wing, and a
// king on h8 is not checked by a knight on f6.
TEST(HeavyPieces, MinorTakesBishopCheckingCastledKing) {
    check_cases(minor_takes_bishop_checking_castled_king,
                {
                    {"Nxf6+ with e5, h4 and g3", "6k1/8/5b2/4P3/4N2P/6P1/8/6K1 w - - 0 1", "e4f6", 102},
                    {"two pawns", "6k1/8/5b2/4P3/4N3/6P1/8/6K1 w - - 0 1", "e4f6", 92},
                    {"the king on e8", "4k3/8/5b2/4P3/4N2P/6P1/8/6K1 w - - 0 1", "e4f6", 0},
                    {"no check", "7k/8/5b2/4P3/4N2P/6P1/8/6K1 w - - 0 1", "e4f6", 0},
                });
}

// The battery needs two enemy minors beyond the bishop on the b2-f6 diagonal. The 128 case needs
// both the queen's new hit on a4 and a second own minor hitting a minor. It fails once a black
// knight on c3 attacks e4.
TEST(HeavyPieces, QueenFormsBatteryOrDoubleAttack) {
    check_cases(queen_forms_battery_or_double_attack,
                {
                    {"Qb2 behind Bc3 toward e5 and f6", "6k1/8/5b2/4n3/8/2B5/8/1Q4K1 w - - 0 1", "b1b2", 144},
                    {"a single minor beyond the bishop", "6k1/8/8/4n3/8/2B5/8/1Q4K1 w - - 0 1", "b1b2", 0},
                    {"Qe4 hits a4 while Nf5 hits h6", "6k1/8/7b/5N2/n7/8/8/4Q1K1 w - - 0 1", "e1e4", 128},
                    {"no own minor hitting another", "6k1/8/7b/8/n7/8/8/4Q1K1 w - - 0 1", "e1e4", 0},
                    {"the queen's square is attacked", "6k1/8/7b/5N2/n7/2n5/8/4Q1K1 w - - 0 1", "e1e4", 0},
                });
}

// The score is refused in three cases: when the queen on a4 already covered d7 along the diagonal,
// when the f6 pawn attacks the knight on e5, and when the knight would fork only a knight and a
// bishop.
TEST(HeavyPieces, QueenMoveThreatensFork) {
    check_cases(queen_move_threatens_fork,
                {
                    {"Qd4 covers d7, Nd7 would fork b8 and f8", "1r3k2/8/8/4N3/7Q/8/8/6K1 w - - 0 1", "h4d4", 208},
                    {"the queen already saw d7", "1r3k2/8/8/4N3/Q7/8/8/6K1 w - - 0 1", "a4d4", 0},
                    {"the knight is attacked", "1r3k2/8/5p2/4N3/7Q/8/8/6K1 w - - 0 1", "h4d4", 0},
                    {"a knight and a bishop are not enough", "kn3b2/8/8/4N3/7Q/8/8/6K1 w - - 0 1", "h4d4", 0},
                });
}

// The retake must come from the queen. Moved from d1 to e1 it no longer reaches d7. With a knight
// instead of the e6 bishop, there is no bishop capture to answer.
TEST(HeavyPieces, KnightForksRooks) {
    check_cases(knight_forks_rooks,
                {
                    {"Nd7, Bxd7 Qxd7", "1r3r2/6k1/4b3/2N5/8/8/8/3Q2K1 w - - 0 1", "c5d7", 240},
                    {"no bishop can take the knight", "1r3r2/6k1/4n3/2N5/8/8/8/3Q2K1 w - - 0 1", "c5d7", 0},
                    {"the queen cannot retake", "1r3r2/6k1/4b3/2N5/8/8/8/4Q1K1 w - - 0 1", "c5d7", 0},
                });
}

}  // namespace
}  // namespace tavofish
