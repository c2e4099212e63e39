#include <gtest/gtest.h>

#include <random>
#include <string>

#include "engine/board/movegen.h"
#include "engine/board/position.h"
#include "engine/board/move_key.h"

namespace tavofish {
namespace {

// The key predicted for a move must be the key make_move gives, for every
// generated move (castling, en passant, promotions, rook and king moves that
// end castling rights, captures on the corners), along random games.
TEST(KeyAfterMove, MatchesTheKeyOfThePlayedMove) {
    const char* starts[] = {
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
        "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
        "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
        "r3k2r/8/8/8/3pP3/8/8/R3K2R b KQkq e3 0 1",
    };
    std::mt19937 rng(20261216);
    int checked = 0;
    for (const char* fen : starts) {
        for (int game = 0; game < 12; ++game) {
            Position pos;
            ASSERT_TRUE(set_fen(pos, fen)) << fen;
            for (int ply = 0; ply < 60; ++ply) {
                MoveList moves;
                generate_pseudo_legal(pos, moves, false);
                for (const Move& m : moves) {
                    EXPECT_EQ(key_after_move(pos, m), position_after_move(pos, m).key)
                        << fen << " after " << ply << " plies, move " << move_to_uci(m);
                    ++checked;
                }
                MoveList legal;
                generate_legal(pos, legal);
                if (legal.empty()) break;
                make_move(pos, legal[std::uniform_int_distribution<int>(0, legal.size() - 1)(rng)]);
            }
        }
    }
    EXPECT_GT(checked, 10'000);
}

}  // namespace
}  // namespace tavofish
