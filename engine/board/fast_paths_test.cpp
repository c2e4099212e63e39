// The fast legality, tactical generation, static exchange and check test
// against their plain references on a sample of random-game positions (the
// full comparison is in fast_paths_slow_test.cpp).

#include <gtest/gtest.h>

#include "engine/judges/judge_test_support.h"
#include "engine/board/reference_test_support.h"

namespace tavofish {
namespace {

using namespace testing_support;

constexpr int SampleSize = 3'000;

TEST(FastPaths, GeneratorsMatchTheReferenceOnASample) { expect_generators_match(random_game_positions(SampleSize)); }

TEST(FastPaths, ExchangeMatchesTheReferenceOnASample) { expect_exchange_matches(random_game_positions(SampleSize)); }

TEST(FastPaths, ChecksMatchTheReferenceOnASample) { expect_checks_match(random_game_positions(SampleSize)); }

TEST(FastPaths, CheckCandidatesKeepEveryTacticalMoveAndCheckOnASample) {
    expect_check_candidates_match(random_game_positions(SampleSize));
}

// Positions chosen for the cases a random sample meets rarely.
TEST(FastPaths, HandPickedPositions) {
    const char* fens[] = {
        // Double check: only king moves.
        "4k3/8/8/8/1b6/8/3N4/r3K3 w - - 0 1",
        "4k3/4r3/8/8/8/5n2/8/4K3 w - - 0 1",
        // Check by a knight with a pinned piece that could take it.
        "4k3/4r3/8/8/8/3n4/4B3/4K3 w - - 0 1",
        // En passant that would expose the king along the rank, and one that
        // answers a pawn's check.
        "8/8/8/KPp4r/8/8/8/7k w - c6 0 1",
        "8/8/8/2k5/3Pp3/8/8/4K3 b - d3 0 1",
        // Promotions, quiet and capturing, while in check and pinned.
        "1n2k3/P7/8/8/8/8/8/4K2r w - - 0 1",
        "r3k3/1P6/8/8/8/8/8/4K3 w - - 0 1",
        // Castling through and out of attack.
        "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1",
        "r3k2r/8/8/8/8/8/5q2/R3K2R w KQkq - 0 1",
        // Exchanges with x-rays, pinned recapturers and a king that may not retake.
        "4k3/8/3q4/3r4/3p4/2N1N3/3R4/3QK3 w - - 0 1",
        "4k3/8/8/3p4/4B3/5Q2/8/r3K1b1 w - - 0 1",
        "3rk3/8/8/3p4/8/8/3Q4/K2R4 w - - 0 1",
        "6k1/8/8/8/8/2b5/1n6/K7 w - - 0 1",
        // Mates and a stalemate: the king boxed in, a piece that can block
        // or take, and none.
        "R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1",
        "R5k1/5ppp/8/8/8/b7/8/6K1 b - - 0 1",
        "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1",
        // Discovered checks, by a pawn, a knight and a king.
        "4k3/8/8/8/4P3/8/4R3/K7 w - - 0 1",
        "4k3/8/8/8/8/8/4N3/K3R3 w - - 0 1",
        "8/8/8/k2K3R/8/8/8/8 w - - 0 1",
        // Promotions that check along the line the pawn leaves, by a push
        // and by a capture.
        "8/4P3/8/8/4k3/8/8/K7 w - - 0 1",
        "3r4/4P3/5k2/8/8/8/8/K7 w - - 0 1",
        // Checks by a pawn's single and double step, by a promotion, by a
        // piece uncovering a queen's diagonal, and by castling's rook.
        "8/8/8/3k4/8/8/2P1P3/4K3 w - - 0 1",
        "3k4/1P6/8/8/8/8/8/4K3 w - - 0 1",
        "7k/8/8/8/3N4/8/1Q6/4K3 w - - 0 1",
        "5k2/8/8/8/8/8/8/4K2R w K - 0 1",
        // Pawns counted together: promotions by push and by capture on both
        // wings, double steps that block a check, a pinned pawn that takes
        // its pinner and one that may only push along the pin.
        "r3k2r/1P4P1/8/8/8/8/1p4p1/R3K2R w KQkq - 0 1",
        "r3k2r/1P4P1/8/8/8/8/1p4p1/R3K2R b KQkq - 0 1",
        "4k3/8/8/8/b7/8/3P1P2/4K3 w - - 0 1",
        "4k3/8/8/8/8/2b5/3P4/4K3 w - - 0 1",
        "4k3/4r3/8/8/8/8/4P3/4K3 w - - 0 1",
        "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1",
        // King steps along the checking rook's line and onto a defended
        // checker.
        "4k3/8/8/8/8/8/8/r3K3 w - - 0 1",
        "4k3/8/8/8/8/2b5/3p4/4K3 w - - 0 1",
        // The enemy king attacked already (after a null move, below).
        "4k3/8/8/8/8/8/8/4R1K1 b - - 0 1",
    };
    std::vector<Position> positions;
    for (const char* fen : fens) positions.push_back(from_fen(fen));
    expect_generators_match(positions);
    expect_exchange_matches(positions);
    expect_checks_match(positions);
    expect_check_candidates_match(positions);
}

}  // namespace
}  // namespace tavofish
