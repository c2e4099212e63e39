/*
 * Tests the six-ply exchange recogniser on one position, its colour-mirrored copy and variants
 * that drop a needed piece or capture with a pawn, plus a null move.
 */
#include "engine/knowledge/minor_exchanges.h"

#include <gtest/gtest.h>

#include "engine/board/judge_test_support.h"

namespace tavofish {
namespace {

using namespace testing_support;

// Nxd5 Nxd5 Bxd5 Rxd5 Rxd5 exd5: the e6 pawn leaves, and e5 (guarded by f4)
// is a passed pawn.
constexpr const char* PasserAfterTrades = "3r3k/8/4pn2/3bP3/5P2/1BN5/8/3R3K w - - 0 1";

TEST(MinorExchanges, SequenceWinsProtectedPasser) {
    const JudgeCase<int> cases[] = {
        {"the six-ply sequence frees a guarded e-pawn", PasserAfterTrades, "c3d5", 384},
        {"mirrored for Black", "3r3k/8/1bn5/5p2/3Bp3/4PN2/8/3R3K b - - 0 1", "c6d4", 384},
        {"without the f4 pawn the passer is unguarded", "3r3k/8/4pn2/3bP3/8/1BN5/8/3R3K w - - 0 1", "c3d5",
         0},
        {"no black rook: the sequence breaks at the fourth ply",
         "7k/8/4pn2/3bP3/5P2/1BN5/8/3R3K w - - 0 1", "c3d5", 0},
        {"a pawn capture is no minor exchange", "3r3k/8/4pn2/3bP3/2P2P2/1BN5/8/3R3K w - - 0 1", "c4d5", 0},
    };
    // SCOPED_TRACE attaches each case's label to any failing expectation inside the loop.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const Position pos = from_fen(c.fen);
        EXPECT_EQ(minor_exchange_sequence_wins_protected_passer(pos, find_move(pos, c.uci_move)), c.expected);
    }
    // A null move must score 0 even in the position where the real sequence scores.
    EXPECT_EQ(minor_exchange_sequence_wins_protected_passer(from_fen(PasserAfterTrades), NoMove), 0);
}

}  // namespace
}  // namespace tavofish
