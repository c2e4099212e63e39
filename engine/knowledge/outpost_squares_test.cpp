/*
 * Runs each outpost recogniser through check_cases on tables of description, FEN, coordinate move
 * and expected score. Each table pairs a scoring position with near misses that must give 0, so
 * every condition in a recogniser is pinned by at least one case. The knight-gain test first
 * asserts the raw difference of knight_outpost_potential from minor_pieces, so the table's capped
 * value can be checked against a known input.
 */
#include "engine/knowledge/outpost_squares.h"

#include <gtest/gtest.h>

#include "engine/knowledge/minor_pieces.h"
#include "engine/knowledge/recogniser_test_support.h"

namespace tavofish {
namespace {

using namespace testing_support;

// One scoring capture and three misses: an enemy pawn that can still attack the freed square, no
// own knight able to reach it, and a capture made from the third rank rather than an advanced one.
TEST(OutpostSquares, PawnCaptureFreesOutpostForKnight) {
    check_cases(pawn_capture_frees_outpost_for_knight,
                {
                    {"exd6 leaves e5 to the f3 knight", "4k3/8/3p4/4P3/8/5N2/8/4K3 w - - 0 1", "e5d6", 384},
                    {"f7-f6 could still challenge e5", "4k3/5p2/3p4/4P3/8/5N2/8/4K3 w - - 0 1", "e5d6", 0},
                    {"no knight eyes e5", "4k3/8/3p4/4P3/8/8/5N2/4K3 w - - 0 1", "e5d6", 0},
                    {"from the third rank", "4k3/8/8/8/3p4/4P3/8/1N2K3 w - - 0 1", "e3d4", 0},
                });
}

// The king cases show that with queens on the board the bishop move scores only once the own king
// has left e1; with queens off, as in the first case, the king on e1 does not stop the 400.
TEST(OutpostSquares, BishopHitsKnightGuardingKnightTarget) {
    check_cases(bishop_hits_knight_guarding_knight_target,
                {
                    {"Bb5 hits the c6 knight that guards e5", "4k3/8/2n5/8/8/5N2/8/4KB2 w - - 0 1", "f1b5", 400},
                    {"no own knight eyes e5", "4k3/8/2n5/8/8/8/8/4KB2 w - - 0 1", "f1b5", 0},
                    {"queens on and the king still on e1", "3qk3/8/2n5/8/8/5N2/8/3QKB2 w - - 0 1", "f1b5", 0},
                    {"queens on, the king castled", "3qk3/8/2n5/8/8/5N2/8/3Q1BK1 w - - 0 1", "f1b5", 400},
                });
}

// Only a single push counts: the same position with d2-d4 scores 0, as does a position where f7-f6
// can still chase the knight.
TEST(OutpostSquares, PawnPushPreparesKnightOutpostSupport) {
    check_cases(pawn_push_prepares_knight_outpost_support,
                {
                    {"d2-d3, then d4 holds the e5 knight", "4k3/8/8/4N3/8/8/3P4/4K3 w - - 0 1", "d2d3", 448},
                    {"f7-f6 can still chase the knight", "4k3/5p2/8/4N3/8/8/3P4/4K3 w - - 0 1", "d2d3", 0},
                    {"a double push", "4k3/8/8/4N3/8/8/3P4/4K3 w - - 0 1", "d2d4", 0},
                    {"the knight in the own half", "4k3/8/8/8/8/8/3P4/4K3 w - - 0 1", "d2d3", 0},
                });
}

// Both scoring values, 26 for the queen and 19 for the knight, lie in the header's range of 16 to
// 26. A white pawn that can challenge the target square, or any pawn move, gives 0.
TEST(OutpostSquares, PieceGuardsKnightRouteToOutpost) {
    check_cases(piece_guards_knight_route_to_outpost,
                {
                    // Nd8-e6-d4 is the route; the queen now covers e6.
                    {"the queen guards the route to d4", "3nk3/8/8/4p3/8/8/8/3QK3 w - - 0 1", "d1b3", 26},
                    {"a knight guards the route to c3", "4k3/8/5n2/8/1p6/8/8/K6N w - - 0 1", "h1g3", 19},
                    {"a white d-pawn can challenge c3", "4k3/8/5n2/8/1p6/8/3P4/K6N w - - 0 1", "h1g3", 0},
                    {"a pawn move never counts", "3nk3/8/8/4p3/8/8/7P/3QK3 w - - 0 1", "h2h3", 0},
                });
}

// Without the assertion, a wrong raw gain could still be capped to 24 and pass, so the assertion
// fixes the input at 43.
TEST(OutpostSquares, PawnMoveKnightOutpostGain) {
    // e2-e4 lifts the knights' outpost term by 43 (d5 and f5 come in reach).
    const Position pos = from_fen("4k3/8/7N/8/8/2N5/4P3/4K3 w - - 0 1");
    const Position after = position_after_move(pos, find_move(pos, "e2e4"));
    ASSERT_EQ(knight_outpost_potential(after, true) - knight_outpost_potential(pos, true), 43);
    // The cases cover the cap (43 becomes 24), a small gain passed through unchanged (2), a loss
    // clamped to 0, and an a-pawn move that changes nothing.
    check_cases(pawn_move_knight_outpost_gain,
                {
                    {"a gain of 43 is capped", "4k3/8/7N/8/8/2N5/4P3/4K3 w - - 0 1", "e2e4", 24},
                    {"a gain of 2", "4k3/8/8/8/8/8/3P4/4KN2 w - - 0 1", "d2d3", 2},
                    {"d3-d4 spoils c4 and e4: never negative", "4k3/8/8/8/8/3P4/8/1N2K3 w - - 0 1", "d3d4", 0},
                    {"an a-pawn", "4k3/8/8/8/8/8/P7/1N2K3 w - - 0 1", "a2a3", 0},
                });
}

// The score belongs to the move, not to each knight it hits: two knights still give 16. Without a
// pawn holding e4, or with a white pawn able to challenge it, the score is 0.
TEST(OutpostSquares, PieceAttacksKnightEyeingOutpost) {
    check_cases(piece_attacks_knight_eyeing_outpost,
                {
                    {"Bg5 hits the knight eyeing e4", "4k3/8/5n2/3p4/8/8/8/2B1K3 w - - 0 1", "c1g5", 20},
                    {"Rh6 does the same", "4k3/8/5n2/3p4/8/8/8/4K2R w - - 0 1", "h1h6", 16},
                    {"two such knights count once", "4k3/8/2n2n2/3p4/8/8/8/4K2R w - - 0 1", "h1h6", 16},
                    {"no pawn holds e4", "4k3/8/5n2/8/8/8/8/2B1K3 w - - 0 1", "c1g5", 0},
                    {"a white pawn can challenge e4", "4k3/8/5n2/3p4/8/8/5P2/2B1K3 w - - 0 1", "c1g5", 0},
                });
}

// The rook may arrive along a file (d1d5) or a rank (a5d5). The value falls with the pawns on its
// file, from 26 to 22 to 18, and is 0 with a single supporting pawn or a challengeable square.
TEST(OutpostSquares, RookToOutpostSquare) {
    check_cases(rook_to_outpost_square,
                {
                    {"d5 on an empty file", "4k3/8/8/8/2P1P3/8/8/3RK3 w - - 0 1", "d1d5", 26},
                    {"an own pawn further back", "4k3/8/8/R7/2P1P3/8/3P4/4K3 w - - 0 1", "a5d5", 22},
                    {"an enemy pawn on the file", "4k3/3p4/8/R7/2P1P3/8/8/4K3 w - - 0 1", "a5d5", 22},
                    {"pawns of both sides", "4k3/3p4/8/R7/2P1P3/8/3P4/4K3 w - - 0 1", "a5d5", 18},
                    {"one supporting pawn", "4k3/8/8/8/2P5/8/8/3RK3 w - - 0 1", "d1d5", 0},
                    {"e7-e6 can challenge d5", "4k3/4p3/8/8/2P1P3/8/8/3RK3 w - - 0 1", "d1d5", 0},
                });
}

// A rook move is never judged. Moving the knight to the a-file edge instead of c5 shows that an
// outpost square must not lie on the edge.
TEST(OutpostSquares, MinorMoveEvalGain) {
    check_cases(minor_move_eval_gain,
                {
                    {"a bishop move without outposts", "4k3/8/8/8/3P4/8/8/2B1K3 w - - 0 1", "c1e3", 0},
                    {"a rook move is not judged", "4k3/8/8/8/8/8/8/R3K3 w - - 0 1", "a1a2", 0},
                    // Twice the occupation of c5 less the reach it gives up.
                    {"Nc5 settles on the outpost d4 holds", "4k3/8/8/8/3P4/1N6/8/7K w - - 0 1", "b3c5", 88},
                    // The rook adds 12 for the hit and, as a target of the
                    // knight on its outpost, to the occupation term.
                    {"and hits a rook from there", "4k3/8/4r3/8/3P4/1N6/8/7K w - - 0 1", "b3c5", 111},
                    {"the edge square is no outpost", "4k3/8/8/8/3P4/1N6/8/7K w - - 0 1", "b3a5", 0},
                });
}

// The follow-up square's rank picks the value: 80 above the fourth rank, 72 on it. No own knight
// eyeing the target, or a bishop that already hit the guard, gives 0.
TEST(OutpostSquares, BishopPreparesAttackOnOutpostGuard) {
    check_cases(bishop_prepares_attack_on_outpost_guard,
                {
                    {"Be3 can go on to d4, hitting the b6 guard of d5", "4k3/8/1n6/8/4PN2/8/8/2B1K3 w - - 0 1",
                     "c1e3", 80},
                    {"no own knight eyes d5", "4k3/8/1n6/8/4P3/8/8/2B1K3 w - - 0 1", "c1e3", 0},
                    {"d4 on the fourth rank", "4k3/8/4n3/8/8/4PN2/8/4KB2 w - - 0 1", "f1d3", 72},
                    {"the bishop already hit the guard", "4k3/8/4n3/8/8/4PN2/8/2B1K3 w - - 0 1", "c1d2", 0},
                });
}

// The 104 needs both a second supporting pawn and no enemy pawn able to challenge the rook's
// square; an unrelated pawn move scores 0.
TEST(OutpostSquares, PawnMoveSupportsRookOutpost) {
    check_cases(pawn_move_supports_rook_outpost,
                {
                    {"e3-e4 gives the d5 rook its second pawn", "4k3/8/8/3R4/2P5/4P3/8/4K3 w - - 0 1", "e3e4", 104},
                    {"e7-e6 can still challenge d5", "4k3/4p3/8/3R4/2P5/4P3/8/4K3 w - - 0 1", "e3e4", 0},
                    {"a pawn move elsewhere", "4k3/8/8/3R4/2P5/4P3/7P/4K3 w - - 0 1", "h2h3", 0},
                });
}

// A central knight on d4 gives 112 and one on the b-file 96. A pawn that can challenge the knight
// directly, or a struck pawn that supports no piece, gives 0.
TEST(OutpostSquares, PawnLeverAgainstOutpostSupport) {
    check_cases(pawn_lever_against_outpost_support,
                {
                    {"f2-f4 strikes the e5 pawn holding the d4 knight", "4k3/8/8/4p3/3n4/8/5P2/4K3 w - - 0 1",
                     "f2f4", 112},
                    {"a knight on the b-file", "4k3/8/8/2p5/1n6/8/3P4/4K3 w - - 0 1", "d2d4", 96},
                    {"c2-c3 can challenge the knight", "4k3/8/8/4p3/3n4/8/2P2P2/4K3 w - - 0 1", "f2f4", 0},
                    {"the struck pawn holds nothing", "4k3/8/8/4p3/8/8/5P2/4K3 w - - 0 1", "f2f4", 0},
                });
}

// Covering three squares scores the same 96 as two, one square scores 72, and a knight with no
// usable squares in the mover's half gives 0.
TEST(OutpostSquares, MinorMoveDeniesKnightSquares) {
    check_cases(minor_move_denies_knight_squares,
                {
                    {"Nd5 covers c3, e3 and f4", "k7/8/8/8/1N6/8/4n3/3n3K w - - 0 1", "b4d5", 96},
                    {"two squares", "k7/8/8/8/1N6/8/4n3/7K w - - 0 1", "b4d5", 96},
                    {"one square", "k7/8/8/8/1N6/8/8/1n5K w - - 0 1", "b4d5", 72},
                    {"no square a knight could use", "k7/8/8/8/1N6/8/8/n6K w - - 0 1", "b4d5", 0},
                });
}

}  // namespace
}  // namespace tavofish
