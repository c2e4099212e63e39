/*
 * Checks each exchange recogniser from exchanges.h through check_cases, with one table per
 * function. Each case gives a FEN, a capture in UCI notation and the exact score. Every position
 * has White to move and making the capture. Each table pairs a position that earns the fixed value
 * with positions that remove one condition and must give 0.
 */
#include "engine/knowledge/exchanges.h"

#include <gtest/gtest.h>

#include "engine/judges/judge_test_support.h"
#include "engine/knowledge/recogniser_test_support.h"

namespace tavofish {
namespace {

using namespace testing_support;

// c2-c4 answers the only pawn recapture, f6xe5, by hitting d5. Without the c2 pawn nothing attacks
// d5. With a knight on f7 in place of the f6 pawn, no pawn recaptures at all.
TEST(Exchanges, PawnExchangeAnswersRecaptureWithLever) {
    check_cases(pawn_exchange_answers_recapture_with_lever, {
        {"f6xe5 is met by c2-c4 against d5", "6k1/8/5p2/3pp3/3P4/8/2P5/6K1 w - - 0 1", "d4e5", 608},
        {"no pawn can attack d5", "6k1/8/5p2/3pp3/3P4/8/8/6K1 w - - 0 1", "d4e5", 0},
        {"only a piece recaptures", "6k1/5n2/8/3pp3/3P4/8/2P5/6K1 w - - 0 1", "d4e5", 0},
        {"a capture onto the g-file", "6k1/8/7p/6p1/5P2/8/8/6K1 w - - 0 1", "f4g5", 0},
    });
}

// c4xd5 doubles with d2, leaves the c-file to Rc1, and from d5 hits c6 and e6. b7 and f7 pawns
// that can contest both squares take the bonus away.
TEST(Exchanges, PawnTakesMinorOpensFileForRook) {
    check_cases(pawn_takes_minor_opens_file_for_rook, {
        {"cxd5 doubles, opens c for the rook and gains c6", "6k1/8/8/3n4/2P5/8/3P4/2R3K1 w - - 0 1", "c4d5", 400},
        {"no second d-pawn: nothing doubled", "6k1/8/8/3n4/2P5/8/8/2R3K1 w - - 0 1", "c4d5", 0},
        {"no rook behind the pawn", "6k1/8/8/3n4/2P5/8/3P4/6K1 w - - 0 1", "c4d5", 0},
        {"b7 and f7 pawns can contest c6 and e6", "6k1/1p3p2/8/3n4/2P5/8/3P4/2R3K1 w - - 0 1", "c4d5", 0},
    });
}

TEST(Exchanges, MinorTradeDrawsRookRecapture) {
    check_cases(minor_trade_draws_rook_recapture, {
        {"Rxe6 leaves the open e-file to Ra1-e1", "4r1k1/8/4n3/8/2B5/8/8/R5K1 w - - 0 1", "c4e6", 416},
        {"an e-pawn keeps the file closed", "4r1k1/8/4n3/8/2B5/8/4P3/R5K1 w - - 0 1", "c4e6", 0},
        {"no rook can reach the file", "4r1k1/8/4n3/8/2B5/8/8/6K1 w - - 0 1", "c4e6", 0},
    });
}

TEST(Exchanges, RookTakesPawnAllowsRookTrade) {
    check_cases(rook_takes_pawn_allows_rook_trade, {
        {"Rxd7 Rxd7 Rxd7", "r2r2k1/3p4/8/8/8/3R4/8/3R2K1 w - - 0 1", "d3d7", 480},
        {"a single white rook", "r2r2k1/3p4/8/8/8/3R4/8/6K1 w - - 0 1", "d3d7", 0},
        {"no rook recaptures", "rr4k1/3p4/8/8/8/3R4/8/3R2K1 w - - 0 1", "d3d7", 0},
    });
}

// The chain is queen takes, rook retakes, rook takes again and the king ends it. A bishop on b5
// covering d7 stops the king's step, so the chain breaks.
TEST(Exchanges, QueenTradeDrawsKingRecapture) {
    check_cases(queen_trade_draws_king_recapture, {
        {"Qxd7 Rxd7 Rxd7 Kxd7", "3rk3/3q4/8/8/8/3Q4/8/3R2K1 w - - 0 1", "d3d7", 640},
        {"no white rook to retake", "3rk3/3q4/8/8/8/3Q4/8/6K1 w - - 0 1", "d3d7", 0},
        {"the king cannot retake under the b5 bishop", "3rk3/3q4/8/1B6/8/3Q4/8/3R2K1 w - - 0 1", "d3d7", 0},
    });
}

// fxe6 moves a pawn from f to e. Beside a g-pawn this splits f-g into e and g. With no g-pawn it
// only moves the lone pawn's island.
TEST(Exchanges, RookTradeForcesPawnIsland) {
    check_cases(rook_trade_forces_pawn_island, {
        {"fxe6 splits f and g", "6k1/pp3pp1/4r3/8/8/8/8/4R1K1 w - - 0 1", "e1e6", 512},
        {"fxe6 only moves an island", "6k1/pp3p2/4r3/8/8/8/8/4R1K1 w - - 0 1", "e1e6", 0},
    });
}

TEST(Exchanges, MinorTradeAgainstIsolatedPawn) {
    check_cases(minor_trade_against_isolated_pawn, {
        {"the isolated d5 pawn", "r2q1rk1/pp3ppp/4bn2/3p4/3N4/8/PP2BPPP/R2Q1RK1 w - - 0 1", "d4e6", 224},
        {"c6 keeps d5 company", "r2q1rk1/pp3ppp/2p1bn2/3p4/3N4/8/PP2BPPP/R2Q1RK1 w - - 0 1", "d4e6", 0},
        {"an isolated h-pawn does not count", "r2q1rk1/ppppp2p/4bn2/8/3N4/8/PP2BPPP/R2Q1RK1 w - - 0 1", "d4e6", 0},
        {"too few pieces left", "6k1/pp6/4b3/3p4/3N4/8/PP2B3/6K1 w - - 0 1", "d4e6", 0},
    });
}

// A rook on e8 offers a recapture that is not by a pawn, which is enough for 0 even though f7xe6
// is also possible.
TEST(Exchanges, MinorTradeForcesIsolatedPawn) {
    check_cases(minor_trade_forces_isolated_pawn, {
        {"fxe6 leaves the e6 pawn alone", "6k1/p4p1p/4n3/8/2B5/8/8/6K1 w - - 0 1", "c4e6", 256},
        {"a rook may recapture instead", "4r1k1/p4p1p/4n3/8/2B5/8/8/6K1 w - - 0 1", "c4e6", 0},
        {"a d7 pawn stands beside the recapture", "6k1/p2p1p1p/4n3/8/2B5/8/8/6K1 w - - 0 1", "c4e6", 0},
    });
}

}  // namespace
}  // namespace tavofish
