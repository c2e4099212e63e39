#include <gtest/gtest.h>

#include "engine/board/movegen.h"
#include "engine/board/position.h"
#include "engine/uci/uci.h"

namespace tavofish {
namespace {

// 260 legal moves for White; Black's mirror image of it.
constexpr const char* QueenSideFen = "kpQQQQQQ/ppQ4Q/QQ5Q/Q6Q/Q6Q/Q6Q/Q6Q/QQQQKQQQ w - - 0 1";
constexpr const char* QueenSideMirroredFen = "qqqqkqqq/q6q/q6q/q6q/q6q/qq5q/PPq4q/KPqqqqqq b - - 0 1";

struct PerftCase {
    const char* label;
    const char* fen;
    int depth;
    std::uint64_t nodes;
};

// Published perft counts of the standard test positions, at depths that keep
// the sanitizer build quick; the deep counts run in the benchmark program.
const PerftCase PerftCases[] = {
    {"start d1", StartFen, 1, 20},
    {"start d2", StartFen, 2, 400},
    {"start d3", StartFen, 3, 8902},
    {"start d4", StartFen, 4, 197281},
    {"kiwipete d3", "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 3, 97862},
    {"position 3 d5", "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", 5, 674624},
    {"position 4 d4", "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", 4, 422333},
    {"position 4 mirrored d4", "r2q1rk1/pP1p2pp/Q4n2/bbp1p3/Np6/1B3NBn/pPPP1PPP/R3K2R b KQ - 0 1", 4,
     422333},
    {"position 5 d3", "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", 3, 62379},
    {"position 6 d3", "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10", 3,
     89890},
    // Traps of en passant, castling and promotion.
    {"illegal en passant", "3k4/3p4/8/K1P4r/8/8/8/8 b - - 0 1", 6, 1134888},
    {"en passant gives check", "8/8/1k6/2b5/2pP4/8/5K2/8 b - d3 0 1", 6, 1440467},
    {"short castling gives check", "5k2/8/8/8/8/8/8/4K2R w K - 0 1", 6, 661072},
    {"long castling gives check", "3k4/8/8/8/8/8/8/R3K3 w Q - 0 1", 6, 803711},
    {"castling rights lost by capture", "r3k2r/8/3Q4/8/8/5q2/8/R3K2R b KQkq - 0 1", 4, 1720476},
    {"castle through check", "r3k2r/1b4bq/8/8/8/8/7B/R3K2R w KQkq - 0 1", 4, 1274206},
    {"promote out of check", "2K2r2/4P3/8/8/8/8/8/3k4 w - - 0 1", 6, 3821001},
    {"underpromote to give check", "8/P1k5/K7/8/8/8/8/8 w - - 0 1", 6, 92683},
    {"self stalemate", "K1k5/8/P7/8/8/8/8/8 w - - 0 1", 6, 2217},
    {"stalemate and checkmate", "8/k1P5/8/1K6/8/8/8/8 w - - 0 1", 7, 567584},
    // A side of queens (accepted on purpose): more moves than any real game
    // gives. Counted by an independent move generator.
    {"queens d3", QueenSideFen, 3, 2734},
    {"queens d4", QueenSideFen, 4, 342},
    {"queens mirrored d3", QueenSideMirroredFen, 3, 2734},
    {"queens mirrored d4", QueenSideMirroredFen, 4, 342},
};

TEST(Perft, PublishedCounts) {
    for (const PerftCase& c : PerftCases) {
        SCOPED_TRACE(c.label);
        Position pos;
        ASSERT_TRUE(set_fen(pos, c.fen));
        EXPECT_EQ(perft(pos, c.depth), c.nodes);
    }
}

// More moves than the 218 of a real game fit in every move list.
TEST(Perft, BoardsBeyondGameMoveCounts) {
    for (const char* fen : {QueenSideFen, QueenSideMirroredFen}) {
        SCOPED_TRACE(fen);
        Position pos;
        ASSERT_TRUE(set_fen(pos, fen));
        MoveList pseudo, legal;
        generate_pseudo_legal(pos, pseudo, false);
        generate_legal(pos, legal);
        EXPECT_EQ(legal.size(), 260);
        EXPECT_EQ(legal_moves(pos).size(), 260u);
        EXPECT_GE(pseudo.size(), legal.size());
        EXPECT_LE(pseudo.size(), MoveList::Capacity);
        EXPECT_EQ(perft(pos, 1), 260u);
    }
}

TEST(Perft, DepthZeroIsOneNode) {
    Position pos;
    EXPECT_EQ(perft(pos, 0), 1u);
    EXPECT_EQ(perft(pos, -3), 1u);
}

}  // namespace
}  // namespace tavofish
