#include "engine/knowledge/predicates.h"

#include <gtest/gtest.h>

#include "engine/board/judge_test_support.h"

namespace tavofish {
namespace {

using namespace testing_support;

TEST(Predicates, MoveCreatesXRay) {
    const JudgeCase<unsigned> cases[] = {
        {"bishop pins a knight to the queen", "4k3/3q4/2n5/8/8/8/8/4KB2 w - - 0 1", "f1b5", XRayPin},
        {"bishop skewers the queen to a rook", "4k3/3r4/2q5/8/8/8/8/4KB2 w - - 0 1", "f1b5",
         XRaySkewer},
        {"two rooks of equal value", "4k3/3r4/2r5/8/8/8/8/4KB2 w - - 0 1", "f1b5", 0},
        {"the front piece was already attacked", "4k3/3q4/2n5/8/B7/8/8/4K3 w - - 0 1", "a4b5", 0},
        {"castled rook pins a bishop to the king", "5k2/8/8/5b2/8/8/8/4K2R w K - 0 1", "e1g1",
         XRayPin},
        {"mirrored: Black castles onto the pin", "4k2r/8/8/8/5B2/8/8/5K2 b k - 0 1", "e8g8",
         XRayPin},
        {"a queen promotion looks along the diagonals", "8/4P3/6n1/7q/8/8/8/k3K3 w - - 0 1",
         "e7e8q", XRayPin},
        {"a rook promotion does not", "8/4P3/6n1/7q/8/8/8/k3K3 w - - 0 1", "e7e8r", 0},
        {"the king in front is skewered", "8/8/8/8/8/b1k5/8/4KR2 w - - 0 1", "f1f3", XRaySkewer},
    };
    for (const JudgeCase<unsigned>& c : cases) {
        SCOPED_TRACE(c.label);
        const Position pos = from_fen(c.fen);
        const Move m = find_move(pos, c.uci_move);
        EXPECT_EQ(move_creates_x_ray(pos, position_after_move(pos, m), m), c.expected);
    }
    EXPECT_EQ(move_creates_x_ray(Position(), Position(), NoMove), 0u);
}

TEST(Predicates, PawnIsPassed) {
    struct Case {
        const char* label;
        const char* fen;
        const char* square;
        bool white;
        bool expected;
    };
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
    EXPECT_FALSE(pawn_is_passed(Position(), -1, true));
    EXPECT_FALSE(pawn_is_passed(Position(), 64, false));
}

TEST(Predicates, PawnMoveAttacksEnemyPawn) {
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
            for (int s = 8; s <= 15; ++s) b[s] = (s >= 13) ? 'P' : 0;
            pos.board = b;
        }
        EXPECT_EQ(castled_king_colour_complex_score(pos, c.white), c.expected);
    }
}

}  // namespace
}  // namespace tavofish
