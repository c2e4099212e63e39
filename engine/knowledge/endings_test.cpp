/*
 * Checks each ending recogniser from endings.h against small positions, each case being a label, a
 * FEN, a move in UCI notation and the exact score expected. Every test but the first hands its
 * table to check_cases. The rook test walks its own table under SCOPED_TRACE, so a failure names
 * its label, and it ends with an empty default position. Each table pairs positions that earn a
 * bonus with positions that take away one condition and must give 0.
 */
#include "engine/knowledge/endings.h"

#include <gtest/gtest.h>

#include "engine/knowledge/recogniser_test_support.h"

namespace tavofish {
namespace {

using namespace testing_support;

// From b1 the rook lands on d1, three files from the king on g8: 44 + 3 × 4 = 56. On a1 it is six
// files away: 44 + 24 = 68, held to 64. Each zero case removes one condition: a pawn on the file,
// h7 emptied so the king has a flight square, a black queen adding material, the rook landing on
// the back rank, a knight on d7 in the path, or a queen making the move.
TEST(Endings, RookOpenFileCutsKing) {
    const JudgeCase<int> cases[] = {
        {"rook to the d-file, three files from the king", "6k1/5ppp/8/8/8/8/8/1R4K1 w - - 0 1",
         "b1d1", 56},
        {"mirrored for Black", "1r4k1/8/8/8/8/8/5PPP/6K1 b - - 0 1", "b8d8", 56},
        {"six files away: the file bonus stops at 20", "6k1/5ppp/8/8/8/8/8/1R4K1 w - - 0 1", "b1a1",
         64},
        {"a pawn on the file", "6k1/5ppp/3p4/8/8/8/8/1R4K1 w - - 0 1", "b1d1", 0},
        {"the king has an empty square in front", "6k1/5pp1/8/8/8/8/8/1R4K1 w - - 0 1", "b1d1", 0},
        {"too much material on the board", "q5k1/5ppp/8/8/8/8/8/1R4K1 w - - 0 1", "b1d1", 0},
        {"the rook lands on the king's back rank", "6k1/5ppp/8/8/8/8/8/1R4K1 w - - 0 1", "b1b8", 0},
        {"a piece blocks the file", "6k1/3n1ppp/8/8/8/8/8/1R4K1 w - - 0 1", "b1d1", 0},
        {"not a rook", "6k1/5ppp/8/8/8/8/8/1Q4K1 w - - 0 1", "b1d1", 0},
    };
    for (const JudgeCase<int>& c : cases) {
        SCOPED_TRACE(c.label);
        const Position pos = from_fen(c.fen);
        EXPECT_EQ(rook_open_file_cuts_king(pos, find_move(pos, c.uci_move)), c.expected);
    }
    // A default Position with NoMove must score 0.
    EXPECT_EQ(rook_open_file_cuts_king(Position(), NoMove), 0);
}

// With the bishop on the dark c1, d3 is light and scores 10, and e3 is dark and scores -8. d4 is
// dark like d2, so the double step scores 0. The lone e-pawn reaching e6 counts as a passed pawn
// and scores 0. A d7 pawn stops that, and the step onto the light e6 then earns 10.
TEST(Endings, PawnMoveOffOwnBishopColour) {
    check_cases(pawn_move_off_own_bishop_colour,
                {
                    {"d2-d3 leaves the dark bishop's colour", "4k3/8/8/8/8/8/3P4/2B1K3 w - - 0 1", "d2d3", 10},
                    {"e2-e3 steps onto it", "4k3/8/8/8/8/8/4P3/2B1K3 w - - 0 1", "e2e3", -8},
                    {"a double step keeps the colour", "4k3/8/8/8/8/8/3P4/2B1K3 w - - 0 1", "d2d4", 0},
                    {"two bishops", "4k3/8/8/8/8/8/3P4/2B1KB2 w - - 0 1", "d2d3", 0},
                    {"no bishop", "4k3/8/8/8/8/8/3P4/4K3 w - - 0 1", "d2d3", 0},
                    {"a queen on the board", "3qk3/8/8/8/8/8/3P4/2B1K3 w - - 0 1", "d2d3", 0},
                    {"the push makes a passed pawn", "4k3/8/8/4P3/8/8/8/2B1K3 w - - 0 1", "e5e6", 0},
                    {"the same push facing a d7 pawn", "4k3/3p4/8/4P3/8/8/8/2B1K3 w - - 0 1", "e5e6", 10},
                });
}

// The cases are chosen by how many men are on the board. Five men score, and four do not. Six
// score only with the rammed e-pawns. A knight on g1 turns the recogniser off. In the c6-c7 case
// Black is stalemated, so there is no reply to count against.
TEST(Endings, KingMoveInPawnEndingScore) {
    check_cases(king_move_in_pawn_ending_score,
                {
                    // Five men, three pawns: the king keeps all eight moves
                    // against every reply and stays three steps from a7.
                    {"five men: the cap of 32", "7k/p7/8/8/3K4/8/P6P/8 w - - 0 1", "d4d5", 32},
                    // One step further from a7 costs 6.
                    {"five men, a step away from the pawn", "7k/p7/8/8/3K4/8/P6P/8 w - - 0 1", "d4e4", 26},
                    {"four men: two pawns are too few", "7k/p7/8/8/3K4/8/7P/8 w - - 0 1", "d4d5", 0},
                    {"stalemate leaves no reply", "k7/p7/P1K5/8/8/8/7P/8 w - - 0 1", "c6c7", 0},
                    // Six men with the rammed e-pawns: from d5 the king has
                    // c4, c5, c6, d6, e6 and the capture on e5 (e5 guards d4).
                    {"six men with a ram", "7k/p7/8/4p3/3KP3/8/7P/8 w - - 0 1", "d4d5", 24},
                    {"six men without a ram", "7k/p7/4p3/8/3K4/4P3/7P/8 w - - 0 1", "d4c4", 0},
                    {"a piece on the board", "7k/p7/8/8/3K4/8/P6P/6N1 w - - 0 1", "d4d5", 0},
                });
}

// Ke2-e3 earns 28 for one step nearer e4. The -132 for Ke2-d3, standing where e5-e4 would hit it,
// equals 28 - 160. d2-d3 has nothing to lever and costs 160, while d2-d4 meets c5 and costs
// nothing. The last two rows give 0: h2 is already passed, and in the last the mover holds the two
// pawns.
TEST(Endings, TwoPawnsVsOneEndingMoveScore) {
    check_cases(two_pawns_vs_one_ending_move_score,
                {
                    {"the king nears e4", "4k3/8/8/p3p3/8/8/4K2P/8 w - - 0 1", "e2e3", 28},
                    {"beside e3 the push e5-e4 would hit it", "4k3/8/8/p3p3/8/8/4K2P/8 w - - 0 1", "e2d3", -132},
                    {"a push with nothing to lever", "4k3/8/8/p1p5/8/8/3P4/4K3 w - - 0 1", "d2d3", -160},
                    {"a push next to c5", "4k3/8/8/p1p5/8/8/3P4/4K3 w - - 0 1", "d2d4", 0},
                    {"a passed pawn's push", "4k3/8/8/p3p3/8/8/4K2P/8 w - - 0 1", "h2h3", 0},
                    {"two pawns against one", "4k3/8/8/p7/8/8/3P3P/4K3 w - - 0 1", "e1e2", 0},
                });
}

// Each manoeuvre scores its fixed value only on the exact king step shown. The corner square needs
// the enemy king somewhere other than c1, the route around c5 or f5 needs the enemy king beside
// its pawn, and a sideways step scores 0.
TEST(Endings, FixedKingManoeuvres) {
    check_cases(kp_ending_king_to_corner_square,
                {
                    {"g2-h1", "8/8/8/4p1p1/8/5P2/6K1/3k4 w - - 0 1", "g2h1", 260},
                    {"b2-a1", "8/8/8/1p1p4/8/2P5/1K6/4k3 w - - 0 1", "b2a1", 260},
                    {"the enemy king on c1", "8/8/8/4p1p1/8/5P2/6K1/2k5 w - - 0 1", "g2h1", 0},
                    {"another king move", "8/8/8/4p1p1/8/5P2/6K1/3k4 w - - 0 1", "g2h2", 0},
                });
    check_cases(kp_ending_rook_pawn_king_route,
                {
                    {"Kc3-d2 below the c5 pawn", "8/p7/8/1kp5/8/2K5/P7/8 w - - 0 1", "c3d2", 240},
                    {"Kf3-e2 below the f5 pawn", "8/7p/8/5pk1/8/5K2/7P/8 w - - 0 1", "f3e2", 240},
                    {"Kc3-d3 stays on its rank", "8/p7/8/1kp5/8/2K5/P7/8 w - - 0 1", "c3d3", 0},
                    {"the enemy king not beside its pawn", "8/p7/8/2p5/k7/2K5/P7/8 w - - 0 1", "c3d2", 0},
                });
    check_cases(kp_ending_rook_pawn_home_king_route,
                {
                    {"Kb2-a1", "8/p7/8/1p6/1k6/8/PK6/8 w - - 0 1", "b2a1", 220},
                    {"Kb2-b1", "8/p7/8/1p6/1k6/8/PK6/8 w - - 0 1", "b2b1", 220},
                    {"Kg2-h1", "8/7p/8/6p1/6k1/8/6KP/8 w - - 0 1", "g2h1", 220},
                    {"Kg2-g1", "8/7p/8/6p1/6k1/8/6KP/8 w - - 0 1", "g2g1", 220},
                    {"Kb2-c2", "8/p7/8/1p6/1k6/8/PK6/8 w - - 0 1", "b2c2", 0},
                });
}

// Only b4-b5 is met by c6. c3-c4 lands where no black pawn attacks it, so no exchange begins and
// the push scores 0.
TEST(Endings, KpEndingBreakthroughPush) {
    check_cases(kp_ending_breakthrough_push,
                {
                    // b5 cxb5 c4 bxc4, and the king on d2 stops the c-pawn.
                    {"the king catches the last pawn", "7k/8/2p5/8/1P6/2P5/3K4/8 w - - 0 1", "b4b5", 280},
                    {"the king too far away", "7k/8/2p5/8/1P6/2P5/8/7K w - - 0 1", "b4b5", 0},
                    {"no pawn can take the pushed pawn", "7k/8/2p5/8/1P6/2P5/3K4/8 w - - 0 1", "c3c4", 0},
                });
}

// The king step e1-d2 earns 12 while the rammed e-pawns are there to count its mobility, and 4
// without them. a5-a6 loses 14. h2-h3 scores 0, and so does a position where Black has pawns on
// one wing only.
TEST(Endings, PawnEndingMajorityMoveScore) {
    check_cases(pawn_ending_majority_move_score,
                {
                    {"a king move that keeps its moves", "4k3/p6p/8/4p3/4P3/8/P6P/4K3 w - - 0 1", "e1d2", 12},
                    {"a king move without a ram to count", "4k3/p6p/8/8/8/8/P6P/4K3 w - - 0 1", "e1d2", 4},
                    {"a5-a6 gives up the queenside", "4k3/p6p/8/P3p3/4P3/8/7P/4K3 w - - 0 1", "a5a6", -14},
                    {"h2-h3 keeps both wings", "4k3/p6p/8/P3p3/4P3/8/7P/4K3 w - - 0 1", "h2h3", 0},
                    {"one wing only", "4k3/p7/8/4p3/4P3/8/P6P/4K3 w - - 0 1", "e1d2", 0},
                });
}

// With the c-pawn passed and the enemy king on f8, three files from c, c2-c4 earns 144. With the
// king on e8, two files away, it earns 0. The single step, the rook pawn's move, and a d7 pawn
// that stops c being passed each give 0. f2-f4 beside h2, with the king on c8, earns the same
// bonus on the other wing.
TEST(Endings, PawnEndingSplitPassersDoubleStep) {
    check_cases(pawn_ending_split_passers_double_step,
                {
                    {"c2-c4 with the king three files away", "5k2/8/8/8/8/8/P1P5/4K3 w - - 0 1", "c2c4", 144},
                    {"the king two files away", "4k3/8/8/8/8/8/P1P5/4K3 w - - 0 1", "c2c4", 0},
                    {"a single step", "5k2/8/8/8/8/8/P1P5/4K3 w - - 0 1", "c2c3", 0},
                    {"the rook pawn moves", "5k2/8/8/8/8/8/P1P5/4K3 w - - 0 1", "a2a4", 0},
                    {"f2-f4 beside the h-pawn", "2k5/8/8/8/8/8/5P1P/4K3 w - - 0 1", "f2f4", 144},
                    {"the c-pawn is not passed", "5k2/3p4/8/8/8/8/P1P5/4K3 w - - 0 1", "c2c4", 0},
                });
}

// The d2-d4 double step scores -48 against the e6 pawn. The penalty is 0 when the d-pawn is
// already passed, when an e4 pawn would take on d3 after the single step, or when a c5 pawn stands
// ahead.
TEST(Endings, PawnDoubleStepWeaknessPenalty) {
    check_cases(pawn_double_step_weakness_penalty,
                {
                    {"d2-d4 leaves a backward target", "4k3/8/4p3/8/8/8/3P4/4K3 w - - 0 1", "d2d4", -48},
                    {"the pawn is passed already", "4k3/8/6p1/8/8/8/3P4/4K3 w - - 0 1", "d2d4", 0},
                    {"the single step would be taken", "4k3/8/4p3/8/4p3/8/3P4/4K3 w - - 0 1", "d2d4", 0},
                    {"a pawn in front of d4", "4k3/8/4p3/2p5/8/8/3P4/4K3 w - - 0 1", "d2d4", 0},
                });
    // A king on d3: the double step is no legal move, nor is the single step.
    const Position pos = from_fen("8/8/4p3/8/8/3k4/3P4/4K3 w - - 0 1");
    // Built by hand as a double push because it is no legal move here, and the penalty must still
    // read 0.
    EXPECT_EQ(pawn_double_step_weakness_penalty(pos, Move(sq("d2"), sq("d4"), 0, MoveDoublePush)), 0);
}

// e4-e5 d6xe5 d4xe5 leaves a passer on e5: 24 + 24 = 48. e5-e6 d7xe6 f5xe6 leaves one on e6: 24 +
// 30 = 54, six more for the rank further up. An f7 pawn ahead, or no pawn to capture, gives 0.
TEST(Endings, PawnEndingExchangeCreatesPasser) {
    check_cases(pawn_ending_exchange_creates_passer,
                {
                    {"e5 dxe5 dxe5: a passer on the fifth", "4k3/p7/3p4/8/3PP3/8/7P/4K3 w - - 0 1", "e4e5", 48},
                    {"f7 still stands ahead", "4k3/p4p2/3p4/8/3PP3/8/7P/4K3 w - - 0 1", "e4e5", 0},
                    {"nobody takes", "4k3/p7/8/8/3PP3/8/7P/4K3 w - - 0 1", "e4e5", 0},
                    {"e6 dxe6 fxe6: a passer on the sixth", "4k3/p2p4/8/4PP2/8/8/7P/4K3 w - - 0 1", "e5e6", 54},
                });
}

// From the comment's sums, e1 scores -20 and e2 scores -4, so Ke1-e2 is +16 and the step back is
// -16. A rook on the board, no pawn at all, or the king on its seventh rank each give 0.
TEST(Endings, KingActivityDeltaEnding) {
    check_cases(king_activity_delta_ending,
                {
                    // e1: -36 + 10 + 6; e2: 4 - 24 + 10 + 6.
                    {"Ke1-e2 with a passed a-pawn", "4k3/8/8/8/8/8/P7/4K3 w - - 0 1", "e1e2", 16},
                    {"back again", "4k3/8/8/8/8/8/P3K3/8 w - - 0 1", "e2e1", -16},
                    {"the king on its seventh rank", "7k/4K3/8/8/8/8/P7/8 w - - 0 1", "e7e6", 0},
                    {"a rook on the board", "4k3/8/8/8/8/8/P7/R3K3 w - - 0 1", "e1e2", 0},
                    {"no pawn", "4k3/8/8/8/8/8/8/4K3 w - - 0 1", "e1e2", 0},
                });
}

}  // namespace
}  // namespace tavofish
