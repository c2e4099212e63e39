#include <gtest/gtest.h>

#include "engine/board/attacks.h"
#include "engine/board/draw_rules.h"
#include "engine/board/exchange.h"
#include "engine/judges/judge_test_support.h"
#include "engine/board/movegen.h"

namespace tavofish {
namespace {

using testing_support::find_move;
using testing_support::from_fen;
using testing_support::sq;

// ---------------------------------------------------------------------------
// Attacks
// ---------------------------------------------------------------------------

TEST(Attacks, StartPosition) {
    Position pos;
    EXPECT_TRUE(is_square_attacked(pos, sq("e3"), true));
    EXPECT_TRUE(is_square_attacked(pos, sq("f3"), true));
    EXPECT_FALSE(is_square_attacked(pos, sq("e4"), true));
    EXPECT_TRUE(is_square_attacked(pos, sq("d6"), false));
    EXPECT_TRUE(is_square_attacked(pos, sq("f6"), false));
    EXPECT_FALSE(in_check(pos));
}

TEST(Attacks, LinesStopAtTheFirstPiece) {
    Position pos = from_fen("4k3/8/8/8/N7/8/8/R3K3 w - - 0 1");
    EXPECT_TRUE(piece_attacks_square(pos, sq("a1"), sq("a4")));  // defends its own knight
    EXPECT_FALSE(piece_attacks_square(pos, sq("a1"), sq("a5")));
    EXPECT_FALSE(is_square_attacked(pos, sq("a5"), true) && !piece_attacks_square(pos, sq("a4"), sq("a5")));
    EXPECT_FALSE(piece_attacks_square(pos, sq("a1"), sq("a1")));
    EXPECT_FALSE(piece_attacks_square(pos, sq("b1"), sq("b2")));  // empty origin
}

TEST(Attacks, PawnsAttackDiagonallyForward) {
    Position pos = from_fen("4k3/8/8/4p3/4P3/8/8/4K3 w - - 0 1");
    EXPECT_TRUE(pawn_attacks_square(pos, sq("d5"), true));
    EXPECT_TRUE(pawn_attacks_square(pos, sq("f5"), true));
    EXPECT_FALSE(pawn_attacks_square(pos, sq("e5"), true));
    EXPECT_TRUE(pawn_attacks_square(pos, sq("d4"), false));
    EXPECT_TRUE(pawn_attacks_square(pos, sq("f4"), false));
    EXPECT_TRUE(piece_attacks_square(pos, sq("e4"), sq("d5")));
    EXPECT_FALSE(piece_attacks_square(pos, sq("e4"), sq("e5")));
    EXPECT_FALSE(pawn_attacks_square(pos, sq("a1"), false));
}

TEST(Attacks, MissingKingAndCaptures) {
    Position pos = from_fen("4k3/8/8/8/8/8/8/4K3 w - - 0 1");
    pos.board[4] = 0;  // a judge's imagined board without the white king
    pos.rebuild_bits();
    EXPECT_TRUE(in_check(pos));
    EXPECT_EQ(king_square(pos, true), -1);
    EXPECT_EQ(king_square(pos, false), 60);

    Position cap = from_fen("4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1");
    EXPECT_TRUE(is_capture(cap, Move(sq("e4"), sq("d5"))));  // flags cleared, square occupied
    EXPECT_FALSE(is_capture(cap, Move(sq("e4"), sq("e5"))));
    EXPECT_TRUE(is_capture(cap, Move(sq("e4"), sq("f5"), 0, MoveCapture | MoveEnPassant)));
    EXPECT_FALSE(is_capture(cap, NoMove));
}

// ---------------------------------------------------------------------------
// Draw rules
// ---------------------------------------------------------------------------

TEST(DrawRules, FiftyMoves) {
    EXPECT_TRUE(is_draw_by_rule(from_fen("4k3/8/8/8/8/8/4P3/R3K3 w - - 100 80")));
    EXPECT_FALSE(is_draw_by_rule(from_fen("4k3/8/8/8/8/8/4P3/R3K3 w - - 99 80")));
}

TEST(DrawRules, Repetition) {
    const char* shuffle[] = {"g1f3", "g8f6", "f3g1", "f6g8"};
    Position pos;
    for (const char* m : shuffle) ASSERT_TRUE(apply_uci_move(pos, m));
    EXPECT_FALSE(is_draw_by_rule(pos));  // second occurrence
    for (const char* m : shuffle) ASSERT_TRUE(apply_uci_move(pos, m));
    EXPECT_EQ(pos.halfmove_clock, 8);
    EXPECT_EQ(pos.history_count, 9);
    EXPECT_TRUE(is_draw_by_rule(pos));  // third occurrence

    // A null move in between resets the history: no repetition across it.
    Position cut;
    for (const char* m : shuffle) ASSERT_TRUE(apply_uci_move(cut, m));
    cut = position_after_null_move(cut);
    cut = position_after_null_move(cut);
    for (const char* m : shuffle) ASSERT_TRUE(apply_uci_move(cut, m));
    EXPECT_FALSE(is_draw_by_rule(cut));
}

TEST(DrawRules, RepetitionCountsAPositionReadWithADroppedEnPassantTarget) {
    // The FEN's e3 cannot be an en passant square with White to move, so the
    // position read is the one the king moves come back to.
    Position pos = from_fen("4k3/8/8/8/8/8/3Pp3/7K w - e3 0 1");
    const char* shuffle[] = {"h1g1", "e8d8", "g1h1", "d8e8"};
    for (const char* m : shuffle) ASSERT_TRUE(apply_uci_move(pos, m));
    EXPECT_FALSE(is_draw_by_rule(pos));  // second occurrence
    for (const char* m : shuffle) ASSERT_TRUE(apply_uci_move(pos, m));
    EXPECT_TRUE(is_draw_by_rule(pos));  // third occurrence
}

TEST(DrawRules, InsufficientMaterial) {
    struct Case {
        const char* label;
        const char* fen;
        bool draw;
    };
    const Case cases[] = {
        {"kings alone", "4k3/8/8/8/8/8/8/4K3 w - - 0 1", true},
        {"king and knight", "4k3/8/8/8/8/8/8/4KN2 w - - 0 1", true},
        {"king and bishop", "4k3/8/8/8/8/8/8/4KB2 w - - 0 1", true},
        {"two knights", "4k3/8/8/8/8/8/8/3NKN2 w - - 0 1", false},
        {"bishops on one colour", "4kb2/8/8/8/8/8/8/2B1K3 w - - 0 1", true},
        {"bishops on both colours", "4k1b1/8/8/8/8/8/8/2B1K3 w - - 0 1", false},
        {"a pawn", "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", false},
        {"a rook", "4k3/8/8/8/8/8/8/R3K3 w - - 0 1", false},
        {"a queen", "4k3/8/8/8/8/8/8/3QK3 w - - 0 1", false},
        {"knight and bishop", "4k3/8/8/8/8/8/8/2B1KN2 w - - 0 1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(is_draw_by_rule(from_fen(c.fen)), c.draw);
    }
    EXPECT_FALSE(has_non_pawn_piece(from_fen("4k3/8/8/8/8/8/4P3/4K3 w - - 0 1").board));
    EXPECT_TRUE(has_non_pawn_piece(from_fen("4k3/8/8/8/8/8/8/4KN2 w - - 0 1").board));
}

// ---------------------------------------------------------------------------
// Static exchange
// ---------------------------------------------------------------------------

TEST(StaticExchange, WorkedValues) {
    struct Case {
        const char* label;
        const char* fen;
        Move move;
        int value;
    };
    const Case cases[] = {
        {"quiet move", "4k3/8/8/8/8/2p5/8/R3K3 w - - 0 1", Move(sq("a1"), sq("b2")), 0},
        {"quiet promotion to queen", "7k/4P3/8/8/8/8/8/4K3 w - - 0 1", Move(sq("e7"), sq("e8"), 'q'), 800},
        {"quiet promotion to knight", "7k/4P3/8/8/8/8/8/4K3 w - - 0 1", Move(sq("e7"), sq("e8"), 'n'), 220},
        {"pawn takes loose knight", "4k3/8/8/3n4/4P3/8/8/4K3 w - - 0 1", Move(sq("e4"), sq("d5"), 0, 1), 320},
        {"pawn takes defended knight", "4k3/8/2p5/3n4/4P3/8/8/4K3 w - - 0 1", Move(sq("e4"), sq("d5"), 0, 1),
         220},
        {"queen takes defended pawn", "4k3/8/2p5/3p4/8/8/8/3QK3 w - - 0 1", Move(sq("d1"), sq("d5"), 0, 1),
         -800},
        {"rook takes rook, x-ray behind", "3rk3/8/8/3r4/8/8/3R4/3RK3 w - - 0 1",
         Move(sq("d2"), sq("d5"), 0, 1), 500},
        {"king takes defended pawn", "4k3/8/8/8/8/3p4/2p5/3K4 w - - 0 1", Move(sq("d1"), sq("c2"), 0, 1),
         -19900},
        {"en passant", "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", Move(sq("e5"), sq("d6"), 0, 3), 100},
        {"capture-promotion guarded by bishop", "1r2k3/P7/8/8/5b2/8/8/4K3 w - - 0 1",
         Move(sq("a7"), sq("b8"), 'q', 1), 400},
        {"no move", StartFen, NoMove, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(static_exchange_value(from_fen(c.fen), c.move), c.value);
    }
}

TEST(StaticExchange, PinnedDefenderAndUnpinning) {
    // The black knight on c6 defends d4... no: the pawn on e5 defends d4 but is
    // pinned? Use a file pin: black bishop e7 pinned by the rook on e1 against
    // the king e8 cannot retake on d6.
    Position pinned = from_fen("4k3/4b3/8/3p4/8/8/8/3RR1K1 w - - 0 1");
    // d5 is defended by nothing but attacked by Rd1: wins a pawn.
    EXPECT_EQ(static_exchange_value(pinned, find_move(pinned, "d1d5")), 100);
    Position pin2 = from_fen("4k3/4b3/3p4/8/8/8/8/3RR1K1 w - - 0 1");
    // The bishop on e7 defends d6 but is pinned by Re1: rook wins the pawn.
    EXPECT_EQ(static_exchange_value(pin2, find_move(pin2, "d1d6")), 100);
    // Unpinned (no rook on e1) the bishop retakes: 100 - 500.
    Position free = from_fen("4k3/4b3/3p4/8/8/8/8/3R2K1 w - - 0 1");
    EXPECT_EQ(static_exchange_value(free, find_move(free, "d1d6")), -400);
}

TEST(StaticExchange, LowerSquareRecapturesFirst) {
    // Two black knights can retake on d4; the one on the lower square (b5 < f5? b5=33, f5=37).
    Position pos = from_fen("4k3/8/8/1n3n2/3p4/8/3R4/3RK3 w - - 0 1");
    int attacker = least_valuable_attacker(pos.board, sq("d4"), false);
    EXPECT_EQ(attacker, sq("b5"));
    EXPECT_EQ(least_valuable_attacker(pos.board, sq("d4"), true), sq("d2"));
    EXPECT_EQ(least_valuable_attacker(pos.board, sq("h8"), true), -1);
}

TEST(StaticExchange, BestCaptureGainAndMateInOne) {
    EXPECT_EQ(best_capture_gain(from_fen("4k3/8/2p5/3p4/8/8/8/3QK3 w - - 0 1")), 0);
    EXPECT_EQ(best_capture_gain(from_fen("4k3/8/8/3n4/4P3/8/8/4K3 w - - 0 1")), 320);

    // Back-rank mate: the first mating move in generation order.
    Position mate = from_fen("6k1/5ppp/8/8/8/8/8/R3K3 w - - 0 1");
    EXPECT_EQ(move_to_uci(find_mate_in_one(mate)), "a1a8");
    // A stalemating move is not a mate.
    Position stalemate = from_fen("k7/8/1Q6/8/8/8/8/7K w - - 0 1");
    Move m = find_mate_in_one(stalemate);
    if (!m.is_none()) {
        Position after = position_after_move(stalemate, m);
        EXPECT_TRUE(in_check(after));
        EXPECT_TRUE(legal_moves(after).empty());
    }
    EXPECT_TRUE(find_mate_in_one(Position()).is_none());
}

}  // namespace
}  // namespace tavofish
