#include "engine/eval/outposts.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/eval/eval_test_util.h"

namespace tavofish {
namespace {

using eval_test::fen;

TEST(Outposts, PawnChallenge) {
    // d5 for White: the c7 pawn can come to c6 and attack it.
    EXPECT_TRUE(pawn_can_challenge_square(fen("4k3/2p5/8/3N4/8/8/8/4K3 w - - 0 1"), 35, true));
    // Blocked on its way down by a piece on c6: no challenge; removed, it is.
    EXPECT_FALSE(pawn_can_challenge_square(fen("4k3/2p5/2n5/3N4/8/8/8/4K3 w - - 0 1"), 35, true));
    // A White pawn on b5 guards c6: the arrival square is covered.
    EXPECT_FALSE(pawn_can_challenge_square(fen("4k3/2p5/8/1P1N4/8/8/8/4K3 w - - 0 1"), 35, true));
    // A pawn already on the arrival square counts (unguarded).
    EXPECT_TRUE(pawn_can_challenge_square(fen("4k3/8/4p3/3N4/8/8/8/4K3 w - - 0 1"), 35, true));
    // Black pawns that passed the square cannot come back.
    EXPECT_FALSE(pawn_can_challenge_square(fen("4k3/8/8/3N4/2p5/8/8/4K3 w - - 0 1"), 35, true));
    // For Black's square e4: a White pawn on d2 can reach d3.
    EXPECT_TRUE(pawn_can_challenge_square(fen("4k3/8/8/8/4n3/8/3P4/4K3 w - - 0 1"), 28, false));
    // The last rank has no arrival rank.
    EXPECT_FALSE(pawn_can_challenge_square(fen("4k3/8/8/8/8/8/8/4K3 w - - 0 1"), 60, true));
}

TEST(Outposts, KnightPathDistance) {
    const Position pos = fen("4k3/8/8/3p4/8/8/8/N3K3 w - - 0 1");
    const Board& b = pos.board;
    EXPECT_EQ(knight_path_distance(b, 0, 0, true, 4), 0);
    EXPECT_EQ(knight_path_distance(b, 0, 17, true, 4), 1);   // b3
    EXPECT_EQ(knight_path_distance(b, 0, 4, true, 4), 8) << "an occupied target is never entered";
    EXPECT_EQ(knight_path_distance(b, 0, 63, true, 4), 8) << "h8 is six jumps away";
    EXPECT_EQ(knight_path_distance(b, 0, 63, true, 6), 6);
    // c4 and e4 are attacked by the d5 pawn: c4 cannot be landed on, and
    // d6 (whose approaches c4 and e4 are closed) takes four jumps.
    EXPECT_EQ(knight_path_distance(b, 0, 26, true, 4), 8);
    EXPECT_EQ(knight_path_distance(b, 0, 43, true, 4), 4);
    EXPECT_EQ(knight_path_distance(b, 0, 43, true, 3), 8);
    // For a Black knight the d5 pawn is its own: c4 is fine.
    EXPECT_EQ(knight_path_distance(b, 0, 26, false, 4), 3);
}

TEST(Outposts, KnightOccupation) {
    // Ne5 on d4 and f4, nothing to chase it: placement 3 x 4 + 8 + 40 - 9,
    // that is 51; eight safe squares (10), the pawn majority on e-h (2 + 2),
    // Black's king on a8 too far.
    EXPECT_EQ(knight_outpost_occupation_score(fen("k7/8/8/4N3/3P1P2/8/8/4K3 w - - 0 30"), true), 65);
    // With the Black king on h8 (three away): + 1.
    EXPECT_EQ(knight_outpost_occupation_score(fen("7k/8/8/4N3/3P1P2/8/8/4K3 w - - 0 30"), true), 66);
    // A Black pawn on d7 can challenge: not an outpost.
    EXPECT_EQ(knight_outpost_occupation_score(fen("k7/3p4/8/4N3/3P1P2/8/8/4K3 w - - 0 30"), true), 0);
    // Its way to d6 blocked by a piece, or d6 guarded by a White pawn on
    // c5, the d7 pawn cannot challenge.
    EXPECT_EQ(knight_outpost_occupation_score(fen("k7/3p4/3B4/4N3/3P1P2/8/8/4K3 w - - 0 30"), true), 66);
    EXPECT_EQ(knight_outpost_occupation_score(fen("k7/3p4/8/2P1N3/3P1P2/8/8/4K3 w - - 0 30"), true), 66);
    // The same for a Black knight on e4: the d2 pawn challenges, unless
    // blocked on d3 or d3 is guarded from c4.
    EXPECT_EQ(knight_outpost_occupation_score(fen("4k3/8/8/3p1p2/4n3/8/3P4/K7 b - - 0 30"), false), 0);
    EXPECT_EQ(knight_outpost_occupation_score(fen("4k3/8/8/3p1p2/4n3/3B4/3P4/K7 b - - 0 30"), false), 62);
    EXPECT_EQ(knight_outpost_occupation_score(fen("4k3/8/8/3p1p2/2p1n3/8/3P4/K7 b - - 0 30"), false), 66);
    // Unsupported: nothing.
    EXPECT_EQ(knight_outpost_occupation_score(fen("k7/8/8/4N3/8/8/8/4K3 w - - 0 30"), true), 0);
    // Mirrored for Black.
    EXPECT_EQ(knight_outpost_occupation_score(eval_test::mirrored(fen("k7/8/8/4N3/3P1P2/8/8/4K3 w - - 0 30")), false),
              65);
}

TEST(Outposts, BishopOccupation) {
    // Be5 on d4 and f4: 8 x 2 + 2 x 4 + 4 + 2 + 2 = 32; safe squares d6,
    // c7, b8, f6, g7, h8 (d4 and f4 are own): 6; next to Black's king on a8
    // it sees b8 (k 1) and White has a pawn more on a-d: 1 + 2.
    EXPECT_EQ(bishop_outpost_occupation_score(fen("k7/8/8/4B3/3P1P2/8/8/4K3 w - - 0 30"), true), 41);
    // Support two ranks back does not count: support must be diagonal now.
    EXPECT_EQ(bishop_outpost_occupation_score(fen("k7/8/8/4B3/8/3P4/8/4K3 w - - 0 30"), true), 0);
}

TEST(Outposts, KnightReach) {
    // Nc3 with pawns d4 and f4, no Black pawn. Candidates: c5, e5, g5
    // (supported) and c6, e6, g6 (supportable). Knight distances: c5 2,
    // e5 4, g5 2, c6 3, e6 3, g6 3. Values: c5 1 + 4 = 5, e5 1 + 1, g5 4,
    // c6 1 + 1 + 2, e6 1 + 1 + 2, g6 1 + 2: best 5, second 4: 5 + 2.
    EXPECT_EQ(knight_outpost_reach_score(fen("k7/8/8/8/3P1P2/2N5/8/4K3 w - - 0 30"), true), 7);
    // An occupied square is no candidate: with a bishop on c5 the best are
    // g5 and c6 (4 each): 4 + 2.
    EXPECT_EQ(knight_outpost_reach_score(fen("k7/8/8/2B5/3P1P2/2N5/8/4K3 w - - 0 30"), true), 6);
    EXPECT_EQ(knight_outpost_reach_score(fen("k7/8/8/8/3P1P2/8/8/4K3 w - - 0 30"), true), 0) << "no knight";
    // Mirrored for Black.
    EXPECT_EQ(knight_outpost_reach_score(eval_test::mirrored(fen("k7/8/8/8/3P1P2/2N5/8/4K3 w - - 0 30")), false), 7);
}


// The reach score's distances are the least knight_path_distance from any
// own knight: the breadth-first layers of all knights at once must find the
// same squares at the same distances. Here the reference scores every
// candidate square with the single-knight walks.
int reference_knight_outpost_reach(const Position& pos, bool white) {
    const EvalContext x(pos);
    const int c = colour_index(white), o = c ^ 1;
    if (!x.knights[c]) return 0;
    const int values[5] = {0, 6, 4, 2, 1};
    int best = 0, second = 0;
    for (int sq = 0; sq < 64; ++sq) {
        const int rr = relative_rank(sq, white);
        if (rr < 3 || rr > 5 || pos.board[sq]) continue;
        int d = 8;
        for (const int k : x.side[c].knights) d = std::min(d, knight_path_distance(pos.board, k, sq, white, 4));
        if (d < 1 || d > 4) continue;
        const int f = file_of(sq), back = white ? -8 : 8;
        const bool supported = (x.pawns[c] & EvalTab.pawn_attacks[o][sq]) != 0;
        bool supportable = false;
        for (const int g : {f - 1, f + 1}) {
            if (g < 0 || g > 7) continue;
            const int between = make_square(g, rank_of(sq)) + back;
            if (!pos.board[between] && pos.board[between + back] == (white ? 'P' : 'p')) supportable = true;
        }
        if ((!supported && !supportable) || pawn_can_challenge_square(pos.board, sq, white)) continue;
        int value = (f >= 2 && f <= 5) ? 1 : 0;
        value += supported ? values[d] : (values[d] < 4 ? 1 : values[d] - 2);
        if (rr == 5) value += 2;
        int targets = 0;
        for (Bitboard hit = EvalTab.knight[sq] & x.pieces[o]; hit;) {
            const char kind = piece_kind(pos.board[pop_lsb(hit)]);
            targets += kind == 'p' ? 1 : kind == 'q' ? 6 : kind == 'k' ? 4 : kind == 'r' ? 3 : 2;
        }
        value += std::min(8, targets);
        if (value >= best) {
            second = best;
            best = value;
        } else if (value > second) {
            second = value;
        }
    }
    return best + second / 2;
}

TEST(Outposts, ReachScoreMatchesSingleKnightWalks) {
    for (const Position& pos : eval_test::game_positions(40, 120)) {
        for (bool white : {true, false}) {
            ASSERT_EQ(knight_outpost_reach_score(pos, white), reference_knight_outpost_reach(pos, white))
                << position_to_fen(pos) << (white ? " white" : " black");
        }
    }
}

}  // namespace
}  // namespace tavofish
