#include "engine/eval/pawns.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "engine/eval/eval_test_util.h"

namespace tavofish {
namespace {

using eval_test::fen;

TEST(KingPawnDraw, Cases) {
    struct Case {
        const char* label;
        const char* fen;
        bool draw;
    };
    const Case cases[] = {
        // The White king stands within two squares of its pawn.
        {"king near its pawn", "8/8/4k3/8/8/8/4P3/6K1 b - - 0 1", false},
        // Ke6 reaches e8 in 2, the pawn needs 5 + the defender's tempo, the
        // White king is 7 from e8 and 4 from e2.
        {"king far away", "8/8/4k3/8/8/8/4P3/K7 b - - 0 1", true},
        {"mirrored", "k7/4p3/8/8/8/8/8/4K3 w - - 0 1", true},  // mirror of the case above
        {"pawn runs home", "8/8/8/8/8/8/k3P3/7K w - - 0 1", false},
        // The square in front of the start-rank pawn holds a king: togo
        // stays 6, and the attacking king at distance 7 escorts in time.
        {"blocked start rank keeps togo", "8/8/8/8/8/4k3/4P3/K7 b - - 0 1", false},
        {"two pawns", "8/8/4k3/8/8/8/3PP3/K7 b - - 0 1", false},
        {"a knight on the board", "8/8/4k3/8/8/8/4P3/K6N b - - 0 1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(is_king_pawn_draw(fen(c.fen)), c.draw);
    }
}

TEST(KingPathDistance, Cases) {
    const Position pos = fen("8/8/4k3/8/8/3p4/4P3/K7 w - - 0 1");
    EXPECT_EQ(king_path_distance(pos, 44, 44, true), 0);
    EXPECT_EQ(king_path_distance(pos, 44, 12, true), 16) << "the target holds a blocking pawn";
    EXPECT_EQ(king_path_distance(pos, 44, 12, false), 4);
    EXPECT_EQ(king_path_distance(pos, 0, 60, true), 7);
    EXPECT_EQ(king_path_distance(pos, -1, 60, true), 16);
    EXPECT_EQ(king_path_distance(pos, 0, 64, true), 16);
    // A wall of pawns around the king's square cannot be passed.
    const Position wall = fen("4k3/8/8/8/8/PPP5/2P5/K1P5 w - - 0 1");
    EXPECT_EQ(king_path_distance(wall, 0, 60, true), 16);
    EXPECT_EQ(king_path_distance(wall, 0, 60, false), 7);
}

// The distance from the blocking pawns' set agrees with the walk over the
// board letters for every pair of squares, on positions whose pawns form
// walls and pockets.
TEST(KingPathDistance, SetOfBlockersAgreesWithTheBoardWalk) {
    std::vector<Position> positions;
    const std::vector<Position> games = eval_test::game_positions(4, 60);
    for (std::size_t i = 0; i < games.size(); i += 7) positions.push_back(games[i]);
    for (const char* f : {"4k3/8/8/8/8/PPP5/2P5/K1P5 w - - 0 1", "4k3/8/1PPPPP2/1P3P2/1P1K1P2/1PPPPP2/8/8 w - - 0 1",
                          "k7/8/p1p1p1p1/1p1p1p1p/8/8/8/7K b - - 0 1"})
        positions.push_back(fen(f));
    for (std::size_t i = 0; i < positions.size(); ++i) {
        const Position& pos = positions[i];
        for (const bool white : {true, false}) {
            const Bitboard blockers = pos.bits.pieces(colour_index(white), SlotPawn);
            for (int from = 0; from < 64; ++from)
                for (int to = 0; to < 64; ++to) {
                    const int walk = king_path_distance(pos.board, from, to, white);
                    ASSERT_EQ(king_path_distance(blockers, from, to), walk) << i << " " << from << " " << to;
                    ASSERT_EQ(king_path_distance(pos, from, to, white), walk) << i << " " << from << " " << to;
                }
        }
    }
}

TEST(WrongBishopDraw, Cases) {
    struct Case {
        const char* label;
        const char* fen;
        bool white_draw;
    };
    const Case cases[] = {
        {"defending king on the corner", "7k/8/8/7P/8/8/2B5/4K3 w - - 0 1", true},
        {"defending king next to it, own king far", "6k1/8/8/7P/8/8/2B5/K7 w - - 0 1", true},
        {"own king near", "6k1/8/6K1/7P/8/8/2B5/8 w - - 0 1", false},
        {"defending king too far", "8/8/4k3/7P/8/8/2B5/K7 w - - 0 1", false},
        // A bishop of the promotion square's colour is never the wrong one.
        {"right bishop, king on the corner", "7k/8/8/7P/8/8/3B4/4K3 w - - 0 1", false},
        {"right bishop, king next to it", "6k1/8/8/7P/8/8/3B4/K7 w - - 0 1", false},
        {"not a rook pawn", "7k/8/8/6P1/8/8/2B5/4K3 w - - 0 1", false},
        {"two pawns", "7k/8/8/6PP/8/8/2B5/4K3 w - - 0 1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const Position pos = fen(c.fen);
        EvalContext x(pos);
        EXPECT_EQ(is_wrong_bishop_rook_pawn_draw(x.side[0], x.side[1], pos, true), c.white_draw);
        const Position m = eval_test::mirrored(pos);
        EvalContext xm(m);
        EXPECT_EQ(is_wrong_bishop_rook_pawn_draw(xm.side[0], xm.side[1], m, false), c.white_draw) << "mirrored";
    }
}

TEST(PawnTerms, Closedness) {
    // c4, d5, e4 blocked by c5, d6, e5: three central pairs.
    EXPECT_EQ(closedness(EvalContext(fen("4k3/8/3p4/2pPp3/2P1P3/8/8/4K3 w - - 0 1"))), 75);
    // Blocked pawns off the centre count 10; the sum stops at 100.
    EXPECT_EQ(closedness(EvalContext(fen("4k3/8/8/p6p/P6P/8/8/4K3 w - - 0 1"))), 20);
    EXPECT_EQ(closedness(EvalContext(fen("4k3/8/8/2pppp2/2PPPP2/8/8/4K3 w - - 0 1"))), 100);
    EXPECT_EQ(closedness(EvalContext(Position())), 0);
}

TEST(PawnTerms, DoubledIsolated) {
    // Two White pawns on the isolated d-file: 13 + 22 + 12 and 18 + 30 + 18.
    const EvalContext x(fen("4k3/8/8/8/8/3P4/3P4/4K3 w - - 0 1"));
    const MgEg p = doubled_isolated_penalty(x, true);
    EXPECT_EQ(p.mg, 47);
    EXPECT_EQ(p.eg, 66);
    const MgEg none = doubled_isolated_penalty(x, false);
    EXPECT_EQ(none.mg, 0);
    // A single isolated pawn: 11 and 15; a neighbour removes it.
    const MgEg one = doubled_isolated_penalty(EvalContext(fen("4k3/8/8/8/8/8/P7/4K3 w - - 0 1")), true);
    EXPECT_EQ(one.mg, 11);
    EXPECT_EQ(one.eg, 15);
    EXPECT_EQ(doubled_isolated_penalty(EvalContext(fen("4k3/8/8/8/8/8/PP6/4K3 w - - 0 1")), true).mg, 0);
}

TEST(PawnTerms, WingMajority) {
    // a2, b2 against a7: k 2, h 1, u 2, v 1, g 2, adv 0: A = 10, endgame part
    // 12 x egf / 100 with egf 100 (no pieces).
    EXPECT_EQ(wing_pawn_majority_score(fen("4k3/p7/8/8/8/8/PP6/4K3 w - - 0 1"), true), 12);
    EXPECT_EQ(wing_pawn_majority_score(fen("4k3/p7/8/8/8/8/PP6/4K3 w - - 0 1"), false), 0);
    // a2 and c2: no neighbouring files, nothing.
    EXPECT_EQ(wing_pawn_majority_score(fen("4k3/p7/8/8/8/8/P1P5/4K3 w - - 0 1"), true), 0);
    // Mirrored for Black.
    EXPECT_EQ(wing_pawn_majority_score(fen("4k3/pp6/8/8/8/8/P7/4K3 b - - 0 1"), false), 12);
    // With all the pieces on the board egf is 0, and the middlegame part
    // needs the enemy king on the wing.
    EXPECT_EQ(wing_pawn_majority_score(fen("rnbqkbnr/p7/8/8/8/8/PP6/RNBQKBNR w - - 0 1"), true), 0);
    // White's pieces alone (3210): egf 13, mgf 94: 10 x 94 / 100 + 12 x 13 / 100.
    EXPECT_EQ(wing_pawn_majority_score(fen("2k5/p7/8/8/8/8/PP6/RNBQKBNR w - - 0 1"), true), 9 + 1);
    // A queen alone (900): egf 90, mgf 55: 5 + 10.
    EXPECT_EQ(wing_pawn_majority_score(fen("1k6/p7/8/8/8/8/PP6/3QK3 w - - 0 1"), true), 15);
    // Without the queen the middlegame part is gone: egf 100.
    EXPECT_EQ(wing_pawn_majority_score(fen("1k6/p7/8/8/8/8/PP6/4K3 w - - 0 1"), true), 12);
}

TEST(PawnTerms, Wedge) {
    // b6 with a5, c5 against a7, c7.
    EXPECT_TRUE(advanced_pawn_wedge(fen("4k3/p1p5/1P6/P1P5/8/8/8/4K3 w - - 0 1"), true));
    EXPECT_FALSE(advanced_pawn_wedge(fen("4k3/p7/1P6/P1P5/8/8/8/4K3 w - - 0 1"), true));
    EXPECT_TRUE(advanced_pawn_wedge(fen("4k3/8/8/8/p1p5/1p6/P1P5/4K3 w - - 0 1"), false));
}

TEST(PawnTerms, OutpostSquares) {
    // d5 supported by c4 and e4: the empty squares b5, d5, f5 with no Black
    // pawn diagonally in front.
    EXPECT_EQ(outpost_square_count(EvalContext(fen("4k3/8/8/8/2P1P3/8/8/4K3 w - - 0 1")), true), 3);
    // A Black pawn on c7 guards b6/d6 only; on e6 it attacks d5 and f5.
    EXPECT_EQ(outpost_square_count(EvalContext(fen("4k3/8/4p3/8/2P1P3/8/8/4K3 w - - 0 1")), true), 1);
    EXPECT_EQ(outpost_square_count(EvalContext(fen("4k3/8/8/2p1p3/8/8/8/4K3 w - - 0 1")), false), 3);
}

TEST(PawnTerms, BackwardPawn) {
    // d3 is backward: a Black pawn on e5 controls d4, no White pawn on c/e
    // at or behind rank 3.
    const Position pos = fen("4k3/8/8/4p3/8/3P4/8/4K3 w - - 0 1");
    EvalContext x(pos);
    int mg = 0;
    backward_pawn_penalty(pos, mg, x.side[0].pawns, true);
    EXPECT_EQ(mg, -4);
    // A supporter on c2 removes it.
    const Position supported = fen("4k3/8/8/4p3/8/3P4/2P5/4K3 w - - 0 1");
    EvalContext y(supported);
    mg = 0;
    backward_pawn_penalty(supported, mg, y.side[0].pawns, true);
    EXPECT_EQ(mg, 0);
    // For Black the penalty is added.
    const Position m = eval_test::mirrored(pos);
    EvalContext z(m);
    mg = 0;
    backward_pawn_penalty(m, mg, z.side[1].pawns, false);
    EXPECT_EQ(mg, 4);
}

TEST(PawnTerms, PerPawnValues) {
    // Connected pawns d4, e4 and a pawn supported twice.
    const EvalContext x(fen("4k3/8/8/8/3PP3/8/8/4K3 w - - 0 1"));
    const MgEg d4 = pawn_square_value(x, 27);
    // Connected (7) and central (7); passed with rr 3, s 0: mp 27, ep 45.
    // Black's king on e8 is inside the pawn's square: not unstoppable.
    EXPECT_EQ(d4.mg, 7 + 7 + 27);
    EXPECT_EQ(d4.eg, 7 + 3 + 7 + 45);
    // With the Black king on h8 (4 steps from d8, togo 4) still not; with
    // the king on h3 (5 steps) it runs: + 520 + 90, unless Black is to move.
    EXPECT_EQ(pawn_square_value(EvalContext(fen("7k/8/8/8/3PP3/8/8/4K3 w - - 0 1")), 27).eg, 62);
    EXPECT_EQ(pawn_square_value(EvalContext(fen("8/8/8/8/3PP3/7k/8/4K3 w - - 0 1")), 27).eg, 62 + 610);
    EXPECT_EQ(pawn_square_value(EvalContext(fen("8/8/8/8/3PP3/7k/8/4K3 b - - 0 1")), 27).eg, 62);
    // A blocked, unconnected pawn loses 8.
    const EvalContext y(fen("4k3/p7/8/8/8/8/P7/4K3 w - - 0 1"));
    const MgEg a2 = pawn_square_value(y, 8);
    EXPECT_EQ(a2.mg, 0);
    const EvalContext z(fen("4k3/8/8/8/8/n7/P7/4K3 w - - 0 1"));
    EXPECT_EQ(pawn_square_value(z, 8).mg, -8 + 3);  // blocked, but passed with rr 1: mp 3
}

TEST(PawnTerms, OutsidePassedPawn) {
    // a5 against g7, h7 with the Black king on g8: file distance 6, K = 10.
    // mp = 48 + 4 + 6; ep = 80 + 12 + 14 + 10, and the Black king (6 steps
    // from a8) is outside the square of a pawn with 3 to go: + 520 + 120.
    const EvalContext x(fen("6k1/6pp/8/P7/8/8/8/K7 w - - 0 1"));
    const MgEg v = pawn_square_value(x, 32);
    EXPECT_EQ(v.mg, 58);
    EXPECT_EQ(v.eg, 116 + 640);
    // With a Black knight the pawn is no longer unstoppable.
    const EvalContext y(fen("6k1/6pp/8/P7/8/8/8/K6n w - - 0 1"));
    EXPECT_EQ(pawn_square_value(y, 32).eg, 116);
    // The opponent to move gains a tempo: the king on d7 needs 3 steps to a8
    // and togo 3 + 1 is not exceeded.
    const EvalContext z(fen("8/3k2pp/8/P7/8/8/8/K7 b - - 0 1"));
    EXPECT_LT(pawn_square_value(z, 32).eg, 520);
}


// The wing majority counted file by file, pawn by pawn, as the term is
// worded: the structure-based form must give the same numbers.
int reference_wing_pawn_majority(const EvalContext& x, bool white) {
    const int c = colour_index(white), o = c ^ 1;
    int pieces = 0;
    for (int s = 0; s < 2; ++s)
        pieces += 320 * x.side[s].knights.count + 335 * x.side[s].bishops.count + 500 * x.side[s].rooks.count +
                  900 * x.side[s].queens;
    const int egf = pieces >= 3600 ? 0 : std::min((3600 - pieces) / 30, 100);
    const int mgf = 100 - egf / 2;
    int total = 0;
    for (int first_file : {0, 4}) {
        int k = 0, h = 0, adv = 0, g = 0, u = 0, v = 0;
        bool previous_file = false;
        for (int f = first_file; f < first_file + 4; ++f) {
            bool file_has = false;
            for (int r = 1; r <= 6; ++r) {
                const int sq = make_square(f, r);
                if (x.board[sq] == (white ? 'p' : 'P')) ++h;
                if (x.board[sq] != (white ? 'P' : 'p')) continue;
                ++k;
                adv += white ? r - 1 : 6 - r;
                if (!x.board[sq + (white ? 8 : -8)]) {
                    ++g;
                    file_has = true;
                }
            }
            if (file_has) {
                ++u;
                if (previous_file) ++v;
            }
            previous_file = file_has;
        }
        if (k <= 1 || k <= h || v <= 0) continue;
        const int w = adv / 2 + 2 * g;
        const int a = w + 2 * v + 4 * u - 4 * h;
        if (a <= 0) continue;
        const int ek = x.king[o];
        if (ek >= 0 && file_of(ek) >= first_file && file_of(ek) < first_file + 4 && x.side[c].queens > 0)
            total += a * mgf / 100;
        total += std::max(0, w + 3 * u + 3 * v + 2 * k - 5 * h) * egf / 100;
    }
    return std::min(total, 36);
}

// The pawn structure is remembered by its pawns alone: positions that share
// pawns but differ in pieces, kings and side to move must still get exactly
// the sum of the single terms. The positions of many games are evaluated in
// order, so that most structures are found in the memo.
TEST(PawnStructure, RememberedValuesEqualTheSingleTerms) {
    std::vector<Position> positions = eval_test::game_positions(60, 140);
    const char* extra[] = {
        "6k1/6pp/8/P7/8/8/8/K7 w - - 0 1",        // outside passer, unstoppable
        "6k1/6pp/8/P7/8/8/8/K6n w - - 0 1",       // the same pawns with a knight
        "8/3k2pp/8/P7/8/8/8/K7 b - - 0 1",        // and with the opponent to move
        "4k3/8/8/8/8/n7/P7/4K3 w - - 0 1",        // a blocked loose pawn
        "4k3/8/8/8/8/8/8/4K3 w - - 0 1",          // no pawns at all
        "4k3/p1p1p1p1/1p1p1p1p/P1P1P1P1/1P1P1P1P/8/8/4K3 w - - 0 1",
    };
    for (const char* f : extra) positions.push_back(fen(f));
    for (const Position& pos : positions) {
        const EvalContext x(pos);
        const PawnStructure& ps = pawn_structure(x);
        ASSERT_EQ(ps.closedness, closedness(x));
        MgEg expected;
        for (bool white : {true, false}) {
            const int sign = white ? 1 : -1;
            if (advanced_pawn_wedge(x, white)) {
                expected.mg += sign * 70;
                expected.eg += sign * 220;
            }
            const MgEg d = doubled_isolated_penalty(x, white);
            expected.mg -= sign * d.mg;
            expected.eg -= sign * d.eg;
            backward_pawn_penalty(pos, expected.mg, x.side[colour_index(white)].pawns, white);
            for (const int sq : x.side[colour_index(white)].pawns) {
                const MgEg v = pawn_square_value(x, sq);
                expected.mg += sign * v.mg;
                expected.eg += sign * v.eg;
            }
            ASSERT_EQ(wing_pawn_majority_score(x, white), reference_wing_pawn_majority(x, white))
                << position_to_fen(pos) << (white ? " white" : " black");
        }
        const MgEg got = pawn_structure_value(x, pawn_structure(x));
        ASSERT_EQ(got.mg, expected.mg) << position_to_fen(pos);
        ASSERT_EQ(got.eg, expected.eg) << position_to_fen(pos);
    }
}

// A thread's memo storage is taken from what was made ready and handed back
// when the thread ends; the next thread finds it empty, so what it remembers
// is what a new memo would.
TEST(PawnStructure, MemoStorageOutlivesItsThread) {
    const std::vector<Position> positions = eval_test::game_positions(20, 60);
    auto values = [&] {
        std::vector<int> out;
        for (const Position& pos : positions) {
            const EvalContext x(pos);
            const MgEg v = pawn_structure_value(x, pawn_structure(x));
            out.push_back(v.mg);
            out.push_back(v.eg);
        }
        return out;
    };
    const std::vector<int> expected = values();

    const std::size_t before = ready_pawn_memo_count();
    keep_pawn_memos_ready(before + 2);
    ASSERT_EQ(ready_pawn_memo_count(), before + 2);
    keep_pawn_memos_ready(1);
    EXPECT_EQ(ready_pawn_memo_count(), before + 2) << "storage already ready is kept, never dropped";

    for (int run = 0; run < 3; ++run) {
        std::vector<int> got;
        std::size_t while_running = 0;
        std::thread worker([&] {
            got = values();
            while_running = ready_pawn_memo_count();
        });
        worker.join();
        EXPECT_EQ(while_running, before + 1) << "run " << run;
        EXPECT_EQ(ready_pawn_memo_count(), before + 2) << "run " << run;
        EXPECT_EQ(got, expected) << "run " << run;
    }
}

}  // namespace
}  // namespace tavofish
