/*
 * Checks each shared predicate against small positions written as FEN text, with every table case
 * labelled through SCOPED_TRACE so a failure names its case. Colour symmetry is tested by mirrored
 * cases written out by hand. After each table come the edge inputs: off-board squares -1 and 64,
 * the no-move on a default Position, an empty target list, and a board without kings. Positions
 * come from from_fen or set_fen, and moves from find_move by UCI text.
 */
#include "engine/knowledge/predicates.h"

#include <gtest/gtest.h>

#include "engine/judges/judge_test_support.h"

namespace tavofish {
namespace {

using namespace testing_support;

TEST(Predicates, PawnIsPassed) {
    struct Case {
        const char* label;
        const char* fen;
        const char* square;
        bool white;
        bool expected;
    };
    // The last case has no pawn at all: the answer depends only on enemy pawns ahead, so an empty
    // e4 with none ahead counts as passed.
    const Case cases[] = {
        {"c3 is two files away from a2", "4k3/8/8/8/8/2p5/P7/4K3 w - - 0 1", "a2", true, true},
        {"b3 stands ahead on the next file", "4k3/8/8/8/8/1p6/P7/4K3 w - - 0 1", "a2", true, false},
        {"b1 is behind", "4k3/8/8/8/8/8/P7/1p2K3 w - - 0 1", "a2", true, true},
        {"mirrored: a black a7 pawn against b6", "4k3/p7/1P6/8/8/8/8/4K3 w - - 0 1", "a7", false, false},
        {"mirrored: against c6", "4k3/p7/2P5/8/8/8/8/4K3 w - - 0 1", "a7", false, true},
        {"the square itself is not looked at", "4k3/8/8/8/8/8/8/4K3 w - - 0 1", "e4", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(pawn_is_passed(from_fen(c.fen), sq(c.square), c.white), c.expected);
    }
    // Off-board squares on both sides of the range give false whatever the colour.
    EXPECT_FALSE(pawn_is_passed(Position(), -1, true));
    EXPECT_FALSE(pawn_is_passed(Position(), 64, false));
}

TEST(Predicates, PawnMoveAttacksEnemyPawn) {
    // In the capture case d3xe4 the pawn would then attack d5 and f5, so the false answer rests on
    // the capture flag alone.
    const JudgeCase<bool> cases[] = {
        {"e2-e4 hits d5", "4k3/8/8/3p4/8/8/4P3/4K3 w - - 0 1", "e2e4", true},
        {"e2-e3 hits nothing", "4k3/8/8/3p4/8/8/4P3/4K3 w - - 0 1", "e2e3", false},
        {"a capture never counts", "4k3/8/8/3p1p2/4p3/3P4/8/4K3 w - - 0 1", "d3e4", false},
        {"mirrored: d7-d5 hits e4", "4k3/3p4/8/8/4P3/8/8/4K3 b - - 0 1", "d7d5", true},
        {"a knight move is no pawn move", "4k3/8/8/3p4/8/8/8/4K1N1 w - - 0 1", "g1e2", false},
    };
    for (const JudgeCase<bool>& c : cases) {
        SCOPED_TRACE(c.label);
        const Position pos = from_fen(c.fen);
        EXPECT_EQ(pawn_move_attacks_enemy_pawn(pos, find_move(pos, c.uci_move)), c.expected);
    }
    EXPECT_FALSE(pawn_move_attacks_enemy_pawn(Position(), NoMove));
}

TEST(Predicates, CastledKingColourComplex) {
    struct Case {
        const char* label;
        const char* fen;
        bool white;
        int expected;
    };
    // The expected values fit together: three light holes give 24, the own light bishop halves
    // this to 12, and the enemy light bishop hitting two of them lifts it only to 30.
    const Case cases[] = {
        {"f2 g2 h2 cover the king", "6k1/8/8/8/8/8/5PPP/6K1 w - - 0 1", true, 0},
        {"g3 leaves g2 f3 h3 light holes", "6k1/8/8/8/8/6P1/5P1P/6K1 w - - 0 1", true, 24},
        {"the enemy light bishop hits two of them (capped at 30)", "6k1/1b6/8/8/8/6P1/5P1P/6K1 w - - 0 1", true,
         30},
        {"an own light bishop halves the weakness", "6k1/8/8/8/8/6PB/5P1P/6K1 w - - 0 1", true, 12},
        {"a single dark hole counts nothing", "6k1/8/8/8/8/7P/5PP1/6K1 w - - 0 1", true, 0},
        {"a king on e1 scores nothing", "6k1/8/8/8/8/8/8/4K3 w - - 0 1", true, 0},
        {"a king on d8 scores nothing", "3k4/8/8/8/8/8/8/6K1 w - - 0 1", false, 0},
        {"mirrored: g6 leaves three light holes", "6k1/5p1p/6p1/8/8/8/8/6K1 w - - 0 1", false, 24},
        {"no king", "8/8/8/8/8/8/5PPP/8 w - - 0 1", true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Position pos;
        Board b{};
        if (!set_fen(pos, c.fen)) {  // a board without kings is set by hand
            // Board b{} starts empty, and the loop puts white pawns on squares 13 to 15 only. As
            // in the nearest-pawn test, rebuild_bits follows the direct write to pos.board.
            for (int s = 8; s <= 15; ++s) b[s] = (s >= 13) ? 'P' : 0;
            pos.board = b;
            pos.rebuild_bits();
        }
        EXPECT_EQ(castled_king_colour_complex_score(pos, c.white), c.expected);
    }
}

TEST(Predicates, CentreSquaresAttacked) {
    struct Case {
        const char* label;
        const char* fen;
        const char* square;
        int expected;
    };
    // A white pawn on d5 attacks c6 and e6, which are outside the centre, so the answer is 0. A
    // black pawn on d5 attacks c4 and e4, so the answer is 1.
    const Case cases[] = {
        {"a pawn on d5 hits c6 and e6", "4k3/8/8/3P4/8/8/8/4K3 w - - 0 1", "d5", 0},
        {"a pawn on d4 hits e5", "4k3/8/8/8/3P4/8/8/4K3 w - - 0 1", "d4", 1},
        {"mirrored: a black pawn on d5 hits e4", "4k3/8/8/3p4/8/8/8/4K3 w - - 0 1", "d5", 1},
        {"a knight on f3 hits d4 and e5", "4k3/8/8/8/8/5N2/8/4K3 w - - 0 1", "f3", 2},
        {"a queen on d4 sees the other three, never its own square", "4k3/8/8/8/3Q4/8/8/4K3 w - - 0 1", "d4", 3},
        {"a blocked rook on d1", "4k3/8/8/8/8/3P4/8/3RK3 w - - 0 1", "d1", 0},
        {"an empty square", "4k3/8/8/8/8/8/8/4K3 w - - 0 1", "d4", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(centre_squares_attacked(from_fen(c.fen), sq(c.square)), c.expected);
    }
    EXPECT_EQ(centre_squares_attacked(Position(), -1), 0);
}

TEST(Predicates, PawnPushCreatesPasser) {
    // e4-e5 has nothing ahead but ends on the fifth rank, so the rank rule alone rejects it. The
    // black push d4-d3 reaches Black's sixth rank.
    const JudgeCase<bool> cases[] = {
        {"e5-e6 with nothing ahead", "4k3/8/8/4P3/8/8/8/4K3 w - - 0 1", "e5e6", true},
        {"e6-e7 to the seventh rank", "8/k7/4P3/8/8/8/8/4K3 w - - 0 1", "e6e7", true},
        {"a pawn on f7 stands ahead", "4k3/5p2/8/4P3/8/8/8/4K3 w - - 0 1", "e5e6", false},
        {"a pawn on c7 is two files away", "4k3/2p5/8/4P3/8/8/8/4K3 w - - 0 1", "e5e6", true},
        {"a pawn behind does not count", "4k3/8/8/4P3/3p4/8/8/4K3 w - - 0 1", "e5e6", true},
        {"only the sixth and seventh ranks", "4k3/8/8/8/4P3/8/8/4K3 w - - 0 1", "e4e5", false},
        {"a capture is no push", "4k3/8/3p4/4P3/8/8/8/4K3 w - - 0 1", "e5d6", false},
        {"mirrored: d4-d3 for Black", "4k3/8/8/8/3p4/8/8/4K3 b - - 0 1", "d4d3", true},
        {"mirrored: blocked by a white pawn on c2", "4k3/8/8/8/3p4/8/2P5/4K3 b - - 0 1", "d4d3", false},
        {"not a pawn", "4k3/8/8/4N3/8/8/8/4K3 w - - 0 1", "e5c6", false},
    };
    for (const JudgeCase<bool>& c : cases) {
        SCOPED_TRACE(c.label);
        const Position pos = from_fen(c.fen);
        EXPECT_EQ(pawn_push_creates_passer(pos, find_move(pos, c.uci_move)), c.expected);
    }
    EXPECT_FALSE(pawn_push_creates_passer(Position(), NoMove));
}

TEST(Predicates, NearestPawnDistance) {
    // Black to move: the white pawns count, through their front squares.
    EXPECT_EQ(nearest_pawn_distance(from_fen("4k3/8/8/8/4P3/8/8/4K3 b - - 0 1"), sq("e7")), 2);
    // Of the two fronts, e5 and a3, a3 is the nearer to a1: two king steps against four.
    EXPECT_EQ(nearest_pawn_distance(from_fen("4k3/8/8/8/4P3/8/P7/4K3 b - - 0 1"), sq("a1")), 2);
    // White to move: the black pawn on e5 has its front square on e4.
    EXPECT_EQ(nearest_pawn_distance(from_fen("4k3/8/8/4p3/4P3/8/8/4K3 w - - 0 1"), sq("e1")), 3);
    EXPECT_EQ(nearest_pawn_distance(from_fen("4k3/8/8/8/4P3/8/8/4K3 w - - 0 1"), sq("e1")), 8)
        << "the side not to move has no pawns";
    // A pawn on its last rank (a board edited by hand) has no front square.
    Position pos = from_fen("4k3/8/8/8/8/8/8/4K3 b - - 0 1");
    pos.board[sq("a8")] = 'P';
    pos.rebuild_bits();
    // b8 is next to a8, but a pawn on its last rank has no front square, so no pawn is found and
    // the answer is 8.
    EXPECT_EQ(nearest_pawn_distance(pos, sq("b8")), 8);
}

TEST(Predicates, FindLegalMoveBySquares) {
    const Position start;
    const Move push = find_legal_move_by_squares(start, sq("e2"), sq("e4"));
    EXPECT_EQ(push.from, sq("e2"));
    EXPECT_EQ(push.to, sq("e4"));
    // No piece can go from e2 to e5 in the start position, so the no-move comes back.
    EXPECT_TRUE(find_legal_move_by_squares(start, sq("e2"), sq("e5")).is_none());
    // The knight is pinned to its king: the move exists but is not legal.
    const Position pinned = from_fen("4k3/4r3/8/8/8/8/4N3/4K3 w - - 0 1");
    // The rook on e7 pins the knight on e2 to the king on e1, so the generated e2-c3 is filtered
    // out as illegal.
    const Move none = find_legal_move_by_squares(pinned, sq("e2"), sq("c3"));
    EXPECT_EQ(none.from, -1);
    EXPECT_EQ(none.to, -1);
}

TEST(Predicates, EnemyPawnAttacksSquare) {
    const Position pos = from_fen("4k3/8/8/3p4/8/8/5P2/4K3 w - - 0 1");
    // Black pawns attack toward rank 1, so d5 hits c4 and e4, but neither d4 nor e6.
    EXPECT_TRUE(enemy_pawn_attacks_square(pos, true, sq("e4")));    // the black pawn on d5
    EXPECT_FALSE(enemy_pawn_attacks_square(pos, true, sq("d4")));
    EXPECT_FALSE(enemy_pawn_attacks_square(pos, true, sq("e6")));   // behind the pawn
    // With Black as mover, the enemy is White, and the f2 pawn hits e3 and g3.
    EXPECT_TRUE(enemy_pawn_attacks_square(pos, false, sq("g3")));   // the white pawn on f2
    EXPECT_FALSE(enemy_pawn_attacks_square(pos, false, sq("e4")));
    EXPECT_FALSE(enemy_pawn_attacks_square(pos, false, -1));
}

TEST(Predicates, MaterialStructureBalance) {
    struct Case {
        const char* label;
        const char* fen;
        bool white;
        int balance;
        bool meaningful;
    };
    // In these cases bishop over knight is 15 and a pawn 100. In the one-wing case, the a2 and a7
    // pawns block each other, so only White's h2 is passed. That gives 100 + 15 + 35, with no pair
    // term. Every case but the start position has fewer than 11 non-king pieces.
    const Case cases[] = {
        {"two bishops and a knight each: no pair term", "2bnbk2/p6p/8/8/8/8/P6P/2BNBK2 w - - 0 1", true, 0, true},
        {"the pair against bishop and knight, pawns on both wings", "3nbk2/p6p/8/8/8/8/P6P/2B1BK2 w - - 0 1",
         true, 15 + 90, true},
        {"the same board seen by Black", "3nbk2/p6p/8/8/8/8/P6P/2B1BK2 w - - 0 1", false, -105, true},
        {"the lone bishop's side has one wing only", "3nbk2/p7/8/8/8/8/P6P/2B1BK2 w - - 0 1", true, 115 + 35,
         true},
        {"two passed pawns against one", "4k3/p7/8/4P3/8/8/2P5/4K3 w - - 0 1", true, 100 + 35, true},
        {"the start position: no term, too many pieces", StartFen, true, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const StructureBalance s = material_structure_balance(c.white, from_fen(c.fen).board);
        EXPECT_EQ(s.balance, c.balance);
        EXPECT_EQ(s.meaningful, c.meaningful);
    }
}

TEST(Predicates, KingActivityScore) {
    struct Case {
        const char* label;
        const char* fen;
        bool white;
        int minors;
        const char* square;
        int expected;
    };
    // With minors on the board the e1 king scores -3 x 8 = -24 instead of -3 x 12. Black's king on
    // e8 stands on its own first rank and mirrors White on e1 at -36.
    const Case cases[] = {
        // Three steps from the centre on the first rank: -3 x 12.
        {"bare kings, e1", "4k3/8/8/8/8/8/8/4K3 w - - 0 1", true, 0, "e1", -36},
        {"bare kings, e4: three ranks up, in the centre", "4k3/8/8/8/8/8/8/4K3 w - - 0 1", true, 0, "e4", 12},
        {"with minor pieces the weights are 2 and 8", "4k3/8/8/8/8/8/8/4K3 w - - 0 1", true, 2, "e1", -24},
        {"mirrored: Black on e8", "4k3/8/8/8/8/8/8/4K3 w - - 0 1", false, 0, "e8", -36},
        // -36, a3 four steps away (5 x 3), its front square a2 four steps
        // away (12 x 5).
        {"an enemy passed pawn to stop", "4k3/8/8/8/8/p7/8/4K3 w - - 0 1", true, 0, "e1", 39},
        // Every centre square holds an own pawn: 2 x 4 - 16 x 12; the four
        // passed pawns 25 + 25 + 20 + 20; the nearest own pawn 3 x 5.
        {"own pawns shut the king out of the centre", "4k3/8/8/3PP3/3PP3/4K3/8/8 w - - 0 1", true, 0, "e3",
         -79},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(king_activity_score(from_fen(c.fen), c.white, c.minors, sq(c.square)), c.expected);
    }
}

TEST(Predicates, KnightRouteExists) {
    // Plain arrays turn into std::span<const int> at the call.
    const int b3[] = {sq("b3")}, h8[] = {sq("h8")}, a1[] = {sq("a1")}, d4[] = {sq("d4")};
    const int far_then_near[] = {sq("h8"), sq("c2")};
    EXPECT_TRUE(knight_route_exists(b3, sq("a1")));            // one jump
    EXPECT_TRUE(knight_route_exists(d4, sq("a1")));            // two jumps
    EXPECT_FALSE(knight_route_exists(h8, sq("a1")));           // six jumps
    EXPECT_TRUE(knight_route_exists(a1, sq("a1")));            // away and back
    EXPECT_TRUE(knight_route_exists(far_then_near, sq("a1")));  // the second target
    // An empty span has no target, so the answer is false even from a1.
    EXPECT_FALSE(knight_route_exists({}, sq("a1")));
    // a1-c2-b4-a2 is three jumps; the diagonal neighbour b2 needs four.
    const int b2[] = {sq("b2")}, a2[] = {sq("a2")};
    EXPECT_TRUE(knight_route_exists(a2, sq("a1")));
    EXPECT_FALSE(knight_route_exists(b2, sq("a1")));
}

}  // namespace
}  // namespace tavofish
