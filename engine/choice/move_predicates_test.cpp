#include "engine/choice/move_predicates.h"

#include <gtest/gtest.h>

#include <memory>

#include "engine/judges/judge_test_support.h"
#include "engine/choice/choice_test_positions.h"

namespace tavofish {
namespace {

using namespace testing_support;

using Alternative = Move (*)(Searcher&, const Position&, const Move&);

template <class T>
using Judge = T (*)(const Position&, const Move&);

template <class T>
void expect_judge(Judge<T> judge, std::initializer_list<JudgeCase<T>> cases) {
    for (const JudgeCase<T>& c : cases) {
        SCOPED_TRACE(c.label);
        const Position pos = from_fen(c.fen);
        EXPECT_EQ(judge(pos, find_move(pos, c.uci_move)), c.expected);
    }
    EXPECT_EQ(judge(Position(), NoMove), T{});
    // Squares off the board, and a move from an empty square, answer nothing.
    const Position start = from_fen(StartFen);
    EXPECT_EQ(judge(start, Move(12, 64)), T{});
    EXPECT_EQ(judge(start, Move(-70, 20)), T{});
    EXPECT_EQ(judge(start, Move(20, 28)), T{});
}

// White's back rank: Black's queen and rook on the e-file and the bishop on
// b4 aim at e1, and only the d2 knight can step between.
constexpr char BackRankSiege[] = "4r1k1/4qppp/8/8/1b6/8/P2N1PPP/6K1 w - - 0 1";

TEST(MovePredicates, MateDangerAfterMove) {
    expect_judge<int>(mate_danger_after_move, {
        // Ra1 mates; the a-file rook moves that come first only threaten it.
        {"the knight leaves the back rank: Ra1 mates", "r5k1/5ppp/8/8/8/8/3N1PPP/6K1 w - - 0 1", "d2e4", 100000},
        {"mirrored: Ra8 mates", "6k1/3n1ppp/8/8/8/8/5PPP/R5K1 b - - 0 1", "d7e5", 100000},
        {"h3 gives the king air: nothing", "r5k1/5ppp/8/8/8/8/3N1PPP/6K1 w - - 0 1", "h2h3", 0},
        {"mirrored: h6", "6k1/3n1ppp/8/8/8/8/5PPP/R5K1 b - - 0 1", "h7h6", 0},
        // Qe1+ Nxe1 Rxe1 mate: the only check, and its only answer mates.
        {"Nf3 lets Qe1+ Nxe1 Rxe1 mate", BackRankSiege, "d2f3", 50000},
        {"mirrored: Nf6", "6k1/p2n1ppp/8/1B6/8/8/4QPPP/4R1K1 b - - 0 1", "d7f6", 50000},
        // Qe1+ Nf1 Qxf1+ Kxf1 Re1 mate: three checks, no mate after Nf1.
        {"a3 allows a mate by three checks", BackRankSiege, "a2a3", 75000},
        {"mirrored: a6", "6k1/p2n1ppp/8/1B6/8/8/4QPPP/4R1K1 b - - 0 1", "a7a6", 75000},
    });
    // The same mate with a rook for the queen: no mate in one, the only check
    // has one answer after which nothing mates at once, and without the queen
    // the long hunt is not counted.
    const Position rooks = from_fen("4r1k1/4rppp/8/8/1b6/8/P2N1PPP/6K1 w - - 0 1");
    EXPECT_LT(mate_danger_after_move(rooks, find_move(rooks, "a2a3")), 50000);
}

TEST(MovePredicates, ForcedMateByChecks) {
    struct Case {
        const char* label;
        const char* fen;
        int n;
        int length;
    };
    const Case cases[] = {
        {"Ra1 mates", "r5k1/5ppp/8/8/4N3/8/5PPP/6K1 b - - 0 1", 1, 1},
        {"Qe1+ Nf1 Qxf1+ Kxf1 Re1 mate", "4r1k1/4qppp/8/8/1b6/P7/3N1PPP/6K1 b - - 0 1", 3, 3},
        {"the same with room to spare", "4r1k1/4qppp/8/8/1b6/P7/3N1PPP/6K1 b - - 0 1", 6, 3},
        {"one move short", "4r1k1/4qppp/8/8/1b6/P7/3N1PPP/6K1 b - - 0 1", 2, 0},
        {"mirrored", "6k1/3n1ppp/p7/1B6/8/8/4QPPP/4R1K1 w - - 0 1", 3, 3},
        // Kf7 Kh7 Rh1 mate starts quietly; checks alone do not mate.
        {"a quiet mate in two, one move", "7k/8/5K2/8/8/8/8/R7 w - - 0 1", 1, 0},
        {"a quiet mate in two, two moves", "7k/8/5K2/8/8/8/8/R7 w - - 0 1", 2, 0},
        {"no moves at all", "7k/8/5K2/8/8/8/8/R7 w - - 0 1", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const Position pos = from_fen(c.fen);
        EXPECT_EQ(forced_mate_by_checks_length(pos, c.n), c.length);
        EXPECT_EQ(has_forced_mate_by_checks(pos, c.n), c.length > 0);
    }
}

// One memo serves several searches in a row, longer ones before shorter
// and back: every answer is the one a fresh search gives.
TEST(MovePredicates, ForcedMateByChecksSharedMemo) {
    const char* fens[] = {
        "4r1k1/4qppp/8/8/1b6/P7/3N1PPP/6K1 b - - 0 1",
        "6k1/3n1ppp/p7/1B6/8/8/4QPPP/4R1K1 w - - 0 1",
        "r5k1/5ppp/8/8/4N3/8/5PPP/6K1 b - - 0 1",
        "7k/8/5K2/8/8/8/8/R7 w - - 0 1",
    };
    MateByChecksMemo memo;
    for (const char* fen : fens) {
        SCOPED_TRACE(fen);
        const Position pos = from_fen(fen);
        for (const int n : {6, 2, 3, 1, 4}) {
            EXPECT_EQ(has_forced_mate_by_checks(pos, n, memo), has_forced_mate_by_checks(pos, n));
            EXPECT_EQ(forced_mate_by_checks_length(pos, n, memo), forced_mate_by_checks_length(pos, n));
        }
    }
    // The danger of each move of the siege, one memo for all of them.
    const Position siege = from_fen(BackRankSiege);
    MateByChecksMemo siege_memo;
    for (const Move& m : legal_moves(siege)) {
        SCOPED_TRACE(move_to_uci(m));
        EXPECT_EQ(mate_danger_after_move(siege, m, siege_memo), mate_danger_after_move(siege, m));
    }
    EXPECT_EQ(forced_mate_by_checks_length(position_after_move(siege, find_move(siege, "a2a3")), 6, siege_memo), 3);
}

TEST(MovePredicates, PromotionThreatAnswerScore) {
    expect_judge<int>(promotion_threat_answer_score, {
        {"the knight takes the pawn on b2", "7k/8/8/8/8/3N4/1p6/6K1 w - - 0 1", "d3b2", 1200},
        {"mirrored: on b7", "6k1/1P6/3n4/8/8/8/8/7K b - - 0 1", "d6b7", 1200},
        {"a pawn on its sixth rank", "7k/8/8/8/3N4/1p6/8/6K1 w - - 0 1", "d4b3", 900},
        {"a pawn on its fifth rank is no threat", "7k/8/8/8/1p6/8/2N5/6K1 w - - 0 1", "c2b4", 0},
        {"the king takes while the queen is on", "k7/8/8/7q/8/8/1p6/2K5 w - - 0 1", "c1b2", 0},
        {"mirrored: the king takes on b7", "2k5/1P6/8/7Q/8/8/8/K7 b - - 0 1", "c8b7", 0},
        {"the king takes with no queen", "k7/8/8/8/8/8/1p6/2K5 w - - 0 1", "c1b2", 1200},
        {"the king stands on the queening square", "k7/8/8/7q/8/8/1pK5/8 w - - 0 1", "c2b1", 1200},
        // Newly attacks the pawn (700) and takes its escort (320 + 1000).
        {"the rook takes the knight beside the pawn", "7k/2R5/8/8/8/8/1pn5/6K1 w - - 0 1", "c7c2", 2020},
    });
}

TEST(MovePredicates, EdgePawnPushWithQueens) {
    expect_judge<bool>(is_edge_pawn_push_with_queens, {
        {"a4 with queens on", "3qk3/8/8/8/8/P7/8/3QK3 w - - 0 1", "a3a4", true},
        {"h4 with only the enemy queen", "3qk3/8/8/8/8/7P/8/4K3 w - - 0 1", "h3h4", true},
        {"mirrored: a5", "3qk3/8/p7/8/8/8/8/3QK3 b - - 0 1", "a6a5", true},
        {"from the second rank", "3qk3/8/8/8/8/8/P7/3QK3 w - - 0 1", "a2a3", false},
        {"mirrored: from the seventh rank", "3qk3/p7/8/8/8/8/8/3QK3 b - - 0 1", "a7a6", false},
        {"no queens", "4k3/8/8/8/8/P7/8/4K3 w - - 0 1", "a3a4", false},
        {"a b-pawn", "3qk3/8/8/8/8/1P6/8/3QK3 w - - 0 1", "b3b4", false},
        {"a capture off the edge", "3qk3/8/8/8/1p6/P7/8/3QK3 w - - 0 1", "a3b4", false},
    });
}

TEST(MovePredicates, KingRegroupScore) {
    // Alone with its king, no shelter pawns and nothing in the king's zone:
    // only the distance terms count.
    expect_judge<int>(king_regroup_score, {
        // Manhattan distance 5 to 1: 4 * 80 + 48 (queen) + 64 (beside the king).
        {"the queen comes to f1", "k7/8/8/8/8/3Q4/8/6K1 w - - 0 1", "d3f1", 432},
        {"mirrored: to f8", "6k1/8/3q4/8/8/8/8/K7 b - - 0 1", "d6f8", 432},
        {"the queen to g3: 5 to 2", "k7/8/8/8/8/3Q4/8/6K1 w - - 0 1", "d3g3", 288},
        {"the queen to e2 stays three away", "k7/8/8/8/8/3Q4/8/6K1 w - - 0 1", "d3e2", 0},
        {"the rook to f1: 3 to 1", "k7/8/8/8/8/5R2/8/6K1 w - - 0 1", "f3f1", 224},
        {"the rook to f2: 3 to 2", "k7/8/8/8/8/5R2/8/6K1 w - - 0 1", "f3f2", 80},
        {"the rook keeps its distance", "k7/8/8/8/8/5R2/8/6K1 w - - 0 1", "f3h3", 0},
        {"the rook to g3: 3 to 2", "k7/8/8/8/8/5R2/8/6K1 w - - 0 1", "f3g3", 80},
        {"the rook to g3 hangs to the queen", "k7/8/8/8/8/q4R2/8/6K1 w - - 0 1", "f3g3", 0},
        // The e8 rook would take e2 for nothing; from c3 the knight retakes.
        {"a knight move guards the shelter pawn", "4r2k/8/8/8/8/8/4P3/1N4K1 w - - 0 1", "b1c3", 88},
        {"a knight move that does not", "4r2k/8/8/8/8/8/4P3/1N4K1 w - - 0 1", "b1d2", 0},
        {"a capture", "k7/8/8/8/8/3Q4/8/5nK1 w - - 0 1", "d3f1", 0},
    });
}

TEST(MovePredicates, RookMoveQueenKingScore) {
    // The a6 queen reaches f1 beside the king; g2 and h2 hold pawns.
    expect_judge<int>(rook_move_queen_king_score, {
        {"Re1 covers f1 from two squares away", "4R3/7k/q7/8/8/8/6PP/6K1 w - - 0 1", "e8e1", 320},
        {"mirrored: Re8", "6k1/6pp/8/8/8/Q7/7K/4r3 b - - 0 1", "e1e8", 320},
        {"Re2 covers only f2, which the queen cannot reach", "4R3/7k/q7/8/8/8/6PP/6K1 w - - 0 1", "e8e2", 0},
        {"Rd1 covers f1 from three squares away", "3R4/7k/q7/8/8/8/6PP/6K1 w - - 0 1", "d8d1", 0},
        {"no enemy queen", "4R3/7k/r7/8/8/8/6PP/6K1 w - - 0 1", "e8e1", 0},
        {"Re1 only blocks the a1 rook's check", "4R3/7k/q7/8/8/8/6PP/r5K1 w - - 0 1", "e8e1", 0},
    });
}

TEST(MovePredicates, MinorPieceMoveKingScore) {
    expect_judge<int>(minor_piece_move_king_score, {
        {"Ne3 hits the queen on g4", "7k/8/8/8/6q1/8/6P1/3N2K1 w - - 0 1", "d1e3", 900},
        {"mirrored: Ne6 hits the queen on g5", "3n2k1/6p1/8/6Q1/8/8/8/7K b - - 0 1", "d8e6", 900},
        {"Ne3 hits the rook on g4", "7k/8/8/8/6r1/8/6P1/3N2K1 w - - 0 1", "d1e3", 500},
        {"the h3 pawn already hits the queen", "7k/8/8/8/6q1/7P/6P1/3N2K1 w - - 0 1", "d1e3", 0},
        {"the queen on g5 is four squares away", "7k/8/8/6q1/8/8/3N2P1/6K1 w - - 0 1", "d2f3", 0},
    });
}

// Each case names the chosen move and the alternative expected ("" for none).
void expect_alternatives(Alternative rule, std::initializer_list<JudgeCase<const char*>> cases) {
    auto searcher = std::make_unique<Searcher>();
    for (const JudgeCase<const char*>& c : cases) {
        SCOPED_TRACE(c.label);
        const Position pos = from_fen(c.fen);
        const Move found = rule(*searcher, pos, find_move(pos, c.uci_move));
        EXPECT_EQ(found.is_none() ? std::string() : move_to_uci(found), c.expected);
    }
    EXPECT_TRUE(rule(*searcher, Position(), NoMove).is_none());
    // A move read from a damaged book may point off the board.
    EXPECT_TRUE(rule(*searcher, Position(), Move(12, 64)).is_none());
    EXPECT_TRUE(rule(*searcher, Position(), Move(70, 20)).is_none());
    EXPECT_TRUE(rule(*searcher, Position(), Move(20, 28)).is_none());  // e3 is empty
}

TEST(MovePredicates, SafePawnCaptureInsteadOfPush) {
    expect_alternatives(safe_pawn_capture_instead_of_push, {
        {"e7 check drops the pawn, exf7 wins one", "3k4/5p2/4P3/8/8/8/8/6K1 w - - 0 1", "e6e7", "e6f7"},
        {"the king guards e7: the push hangs nothing", "3k4/5p2/4PK2/8/8/8/8/8 w - - 0 1", "e6e7", ""},
        {"the chosen move is already the capture", "3k4/5p2/4P3/8/8/8/8/6K1 w - - 0 1", "e6f7", ""},
        {"mirrored for Black", "6k1/8/8/8/8/4p3/5P2/3K4 b - - 0 1", "e3e2", "e3f2"},
    });
}

// Both sides have played d- and e-pawn moves; the king's knight is home.
constexpr char CentreOpened[] = "rnbqkbnr/ppp2ppp/4p3/3p4/3P4/4P3/PPP2PPP/RNBQKBNR w KQkq - 0 3";
using choice_test::Italian;

TEST(MovePredicates, OpeningDevelopmentAlternative) {
    expect_alternatives(opening_development_alternative, {
        {"a3 with both centre pawns moved: Nf3", CentreOpened, "a2a3", "g1f3"},
        {"no enemy queen to fear", "rnb1kbnr/ppp2ppp/4p3/3p4/3P4/4P3/PPP2PPP/RNBQKBNR w KQkq - 0 3", "a2a3", ""},
        {"mirrored: a6 gives way to Nf6", "rnbqkbnr/ppp2ppp/4p3/3p4/3P4/4P3/PPP2PPP/RNBQKBNR b KQkq - 0 3",
         "a7a6", "g8f6"},
        {"the fianchetto square is the bishop's only way out",
         "rnbqkbnr/pppppppp/8/8/8/5NPP/PPPPPP2/RNBQKB1R w KQkq - 0 3", "a2a3", "f1g2"},
        {"bishop and knight out: castle", Italian, "a2a3", "e1g1"},
        {"mirrored: castle", "rnbqk2r/pppp1ppp/5n2/2b1p3/2B1P3/2N5/PPPP1PPP/R1BQK1NR b KQkq - 4 4", "a7a6",
         "e8g8"},
        {"the king has already castled",
         "r1bqk2r/pppp1ppp/2n2n2/2b1p3/2B1P3/2NP1N2/PPP2PPP/R1BQ1RK1 w kq - 0 6", "a2a3", ""},
        {"a centre pawn under attack must move",
         "rnbqkbnr/pp3ppp/4p3/2pp4/3P4/4P3/PPP2PPP/RNBQKBNR w KQkq - 0 4", "d4c5", ""},
        {"a checking move keeps its purpose",
         "rnbqkbnr/ppp2ppp/4p3/3p4/3P4/4P3/PPP2PPP/RNBQKBNR w KQkq - 0 3", "f1b5", ""},
    });
}

}  // namespace
}  // namespace tavofish
