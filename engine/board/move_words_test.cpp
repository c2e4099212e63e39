#include "engine/board/move_words.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "engine/judges/judge_test_support.h"
#include "engine/board/movegen.h"

namespace tavofish {
namespace {

using namespace testing_support;

TEST(MoveWords, GivesCheck) {
    const JudgeCase<bool> cases[] = {
        {"knight move uncovers the rook", "4k3/8/8/8/4N3/8/8/4R1K1 w - - 0 1", "e4c5", true},
        {"mirrored for Black", "4r1k1/8/8/4n3/8/8/8/4K3 b - - 0 1", "e5c4", true},
        {"no rook behind the knight", "4k3/8/8/8/4N3/8/8/3R2K1 w - - 0 1", "e4c5", false},
        {"castling puts the rook on the king's file", "5k2/8/8/8/8/8/8/4K2R w K - 0 1", "e1g1", true},
        {"queenside castling, rook on d1 facing d8", "3k4/8/8/8/8/8/8/R3K3 w Q - 0 1", "e1c1", true},
        {"en passant clears the rank for the queen", "8/8/8/Q2pP2k/8/8/8/4K3 w - d6 0 1", "e5d6",
         true},
        {"en passant with the queen off the rank", "8/8/8/3pP2k/Q7/8/8/4K3 w - d6 0 1", "e5d6",
         false},
        {"promotion to a knight a jump from the king", "8/4P1k1/8/8/8/8/8/4K3 w - - 0 1", "e7e8n",
         true},
        {"promotion to a queen that does not reach the king", "8/4P1k1/8/8/8/8/8/4K3 w - - 0 1",
         "e7e8q", false},
        {"queen promotion along an open rank", "7k/1P6/8/8/8/8/8/4K3 w - - 0 1", "b7b8q", true},
        {"queen promotion screened by a knight", "6nk/1P6/8/8/8/8/8/4K3 w - - 0 1", "b7b8q", false},
        {"a plain direct check", "4k3/8/8/8/8/8/8/R3K3 w - - 0 1", "a1a8", true},
    };
    for (const JudgeCase<bool>& c : cases) {
        SCOPED_TRACE(c.label);
        const Position pos = from_fen(c.fen);
        EXPECT_EQ(gives_check(pos, find_move(pos, c.uci_move)), c.expected);
    }
}

TEST(MoveWords, GivesCheckWithoutAnEnemyKingOrMove) {
    Position pos = from_fen("4k3/8/8/8/8/8/8/R3K3 w - - 0 1");
    const Move rook_to_a8 = find_move(pos, "a1a8");
    pos.board[sq("e8")] = 0;  // a judge may imagine a board without that king
    pos.rebuild_bits();
    EXPECT_FALSE(gives_check(pos, rook_to_a8));
    EXPECT_FALSE(gives_check(pos, NoMove));
}

// The per-position check test answers as gives_check on every move of the
// table above and on boards a judge changed by hand: a rook of the mover
// already seeing the enemy king, a king field that no longer matches the
// letters, and a piece of the other colour asked about.
TEST(MoveWords, CheckTestAnswersAsGivesCheck) {
    std::vector<Position> boards;
    for (const char* f : {"4k3/8/8/8/4N3/8/8/4R1K1 w - - 0 1", "4r1k1/8/8/4n3/8/8/8/4K3 b - - 0 1",
                          "5k2/8/8/8/8/8/8/4K2R w K - 0 1", "8/8/8/Q2pP2k/8/8/8/4K3 w - d6 0 1",
                          "6nk/1P6/8/8/8/8/8/4K3 w - - 0 1", "4k3/8/8/8/8/8/8/R3K3 w - - 0 1",
                          "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1"}) {
        boards.push_back(from_fen(f));
    }
    Position seeing = from_fen("4k3/8/8/8/4N3/8/8/4RK2 w - - 0 1");
    seeing.board[sq("e1")] = 0;
    seeing.board[sq("e6")] = 'R';  // the rook sees e8 with White to move
    seeing.rebuild_bits();
    boards.push_back(seeing);
    Position moved_king = from_fen("4k3/8/8/8/4N3/8/8/4R1K1 w - - 0 1");
    moved_king.board[sq("e8")] = 0;
    moved_king.board[sq("d8")] = 'k';  // the king field still says e8
    moved_king.rebuild_bits();
    boards.push_back(moved_king);
    for (const Position& pos : boards) {
        SCOPED_TRACE(position_to_fen(pos));
        const CheckTest checks(pos);
        for (bool mover : {pos.white_to_move, !pos.white_to_move}) {
            Position side = pos;
            side.white_to_move = mover;
            MoveList moves;
            generate_pseudo_legal(side, moves, false);
            for (const Move& m : moves) EXPECT_EQ(checks.gives_check(m), gives_check(pos, m)) << move_to_uci(m);
        }
        EXPECT_EQ(checks.gives_check(NoMove), gives_check(pos, NoMove));
    }
}

TEST(MoveWords, RelativeRanks) {
    EXPECT_EQ(relative_rank_number(sq("e2"), true), 2);
    EXPECT_EQ(relative_rank_number(sq("e2"), false), 7);
    EXPECT_EQ(relative_rank_number(sq("a8"), false), 1);
    EXPECT_EQ(rank_index_of(8, true), 7);
    EXPECT_EQ(rank_index_of(8, false), 0);
}

TEST(MoveWords, RecaptureLineExists) {
    // White's queen has just taken on d5: Black's rook can take it back,
    // White's rook then, and last Black's king; the white rook on d1 guards
    // d5 until it has moved.
    const Position pos = from_fen("3r4/8/4k3/3Q4/8/8/8/3R2K1 b - - 0 1");
    const struct {
        const char* kinds;
        bool expected;
    } cases[] = {
        {"", true},      // nothing asked holds at once
        {"r", true},
        {"rr", true},
        {"rrk", true},
        {"rrkk", false},  // White has nothing left to take back with
        {"k", false},     // the king may not take a guarded queen
        {"q", false},
        {"rk", false},    // White's king stands too far away
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kinds);
        EXPECT_EQ(recapture_line_exists(pos, sq("d5"), c.kinds), c.expected);
    }
}

TEST(MoveWords, BestPickRanksPairsByTheirFirstFieldThenTheirSecond) {
    BestPick<std::pair<int, int>> pick;
    EXPECT_TRUE(pick.empty());
    EXPECT_EQ(pick.move, NoMove);
    EXPECT_TRUE(pick.offer(Move(1, 2), {3, 10}));
    EXPECT_FALSE(pick.offer(Move(3, 4), {2, 90}));   // a smaller first field loses whatever its second
    EXPECT_TRUE(pick.offer(Move(5, 6), {3, 11}));    // an equal first field: the larger second wins
    EXPECT_FALSE(pick.offer(Move(7, 8), {3, 11}));   // a full tie keeps the earlier move
    EXPECT_TRUE(pick.offer(Move(9, 10), {4, -50}));  // a larger first field wins whatever its second
    EXPECT_FALSE(pick.empty());
    EXPECT_EQ(pick.move, Move(9, 10));
    EXPECT_EQ(pick.value, (std::pair<int, int>{4, -50}));
    // A negated first field ranks the least first: the fewest, then the best.
    BestPick<std::pair<int, int>> fewest;
    fewest.offer(Move(1, 2), {-3, 40});
    fewest.offer(Move(3, 4), {-1, 10});
    fewest.offer(Move(5, 6), {-1, 20});
    fewest.offer(Move(7, 8), {-2, 90});
    EXPECT_EQ(fewest.move, Move(5, 6));
}

TEST(MoveWords, SideSwappedProbe) {
    struct Case {
        const char* label;
        const char* fen;
        const char* uci_move;
        bool mover_again;  // which form
        bool expected;
    };
    const Case cases[] = {
        {"White moves twice", StartFen, "e2e4", true, true},
        {"a checking move cannot be followed by a second one", "4k3/8/8/8/8/8/8/R3K3 w - - 0 1", "a1a8",
         true, false},
        {"mirrored: a Black check", "r3k3/8/8/8/8/8/8/4K3 b - - 0 1", "a8a1", true, false},
        {"mirrored: Black moves twice", "r3k3/8/8/8/8/8/8/4K3 b - - 0 1", "a8a2", true, true},
        {"the enemy moves first", StartFen, "g1f3", false, true},
        {"the enemy cannot move first while the mover is in check", "4k3/8/8/8/8/8/8/r3K3 w - - 0 1", "e1e2",
         false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const Position pos = from_fen(c.fen);
        const Move m = find_move(pos, c.uci_move);
        Position probe;
        const bool ok = c.mover_again ? probe_mover_moves_again(pos, m, probe) : probe_enemy_moves_first(pos, m, probe);
        ASSERT_EQ(ok, c.expected);
        if (!ok) continue;
        const bool mover_white = is_white_piece(pos.board[m.from]);
        EXPECT_EQ(probe.white_to_move, c.mover_again ? mover_white : !mover_white);
        EXPECT_EQ(probe.board, c.mover_again ? position_after_move(pos, m).board : pos.board);
        EXPECT_EQ(probe.history_count, 1);
    }
    Position probe;
    EXPECT_FALSE(probe_mover_moves_again(Position(), NoMove, probe));
}

}  // namespace
}  // namespace tavofish
