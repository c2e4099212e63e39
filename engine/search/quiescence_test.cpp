#include <gtest/gtest.h>

#include <memory>

#include "engine/judges/judge_test_support.h"
#include "engine/search/searcher.h"

namespace tavofish {
namespace {

using namespace testing_support;

constexpr int Infinity = 32'000;

// A fresh searcher for each question, so that node counts start at 0.
std::unique_ptr<Searcher> fresh_searcher() { return std::make_unique<Searcher>(); }

TEST(Quiescence, EarlyReturns) {
    struct Case {
        const char* label;
        const char* fen;
        int ply;
        int expected;
    };
    const Case cases[] = {
        {"mated at ply 3: no stand-pat", "R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1", 3, 3 - 30'000},
        {"mated at ply 7", "R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1", 7, 7 - 30'000},
        {"insufficient material is a draw, also in check", "k7/8/8/8/8/5n2/8/6K1 w - - 0 1", 2, 0},
        {"a drawn king-and-pawn ending", "8/8/4k3/8/8/8/4P3/K7 b - - 0 1", 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto s = fresh_searcher();
        EXPECT_EQ(s->quiescence(from_fen(c.fen), c.ply, -Infinity, Infinity, 1, false), c.expected);
        EXPECT_EQ(s->nodes, 1u);
    }
}

TEST(Quiescence, DeepestPlyReturnsTheEvaluationEvenInCheck) {
    const Position mated = from_fen("R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1");
    auto s = fresh_searcher();
    const int eval = s->evaluate(mated);
    EXPECT_EQ(s->quiescence(mated, 96, -Infinity, Infinity, 1, false), eval);
    EXPECT_EQ(s->quiescence(mated, 95, -Infinity, Infinity, 1, false), 95 - 30'000);
}

TEST(Quiescence, StandPat) {
    // No capture, promotion or allowed check: the evaluation itself.
    const Position quiet = from_fen("4k3/pp6/8/8/8/8/PP6/4K2R w - - 0 1");
    auto s = fresh_searcher();
    const int eval = s->evaluate(quiet);
    struct Case {
        const char* label;
        int alpha, beta, expected;
    };
    const Case cases[] = {
        {"inside the window", eval - 100, eval + 100, eval},
        {"below alpha: still the stand-pat score", eval + 50, eval + 100, eval},
        {"at beta: beta", eval - 100, eval, eval},
        {"above beta: beta, not the stand-pat score", eval - 100, eval - 40, eval - 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(s->quiescence(quiet, 1, c.alpha, c.beta, 1, false), c.expected);
    }
}

TEST(Quiescence, MateDistanceBounds) {
    const Position quiet = from_fen("4k3/pp6/8/8/8/8/PP6/4K2R w - - 0 1");
    auto s = fresh_searcher();
    // A window entirely beyond the best mate reachable from ply 5.
    EXPECT_EQ(s->quiescence(quiet, 5, 29'996, Infinity, 1, false), 29'996);
}

TEST(Quiescence, DeltaPruning) {
    struct Case {
        const char* label;
        const char* fen;
        int alpha_over_eval;  // alpha = stand-pat + this
        bool searched;        // the capture's child was visited
    };
    const Case cases[] = {
        // Qxd5 takes a pawn: 200 + 100 cannot reach an alpha 350 above.
        {"hopeless pawn capture with 1400 of pieces", "4k3/8/8/3p4/8/8/8/R2QK3 w - - 0 1", 350,
         false},
        {"the same capture when it could reach alpha", "4k3/8/8/3p4/8/8/8/R2QK3 w - - 0 1", 250,
         true},
        {"900 of pieces: never pruned", "4k3/8/8/3p4/8/8/8/3QK3 w - - 0 1", 350, true},
        {"a capture that gives check is never pruned", "4k3/3p4/8/8/Q7/8/8/R3K3 w - - 0 1", 350,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const Position pos = from_fen(c.fen);
        auto s = fresh_searcher();
        const int alpha = s->evaluate(pos) + c.alpha_over_eval;
        const int score = s->quiescence(pos, 1, alpha, alpha + 1'000, 1, false);
        EXPECT_EQ(s->nodes > 1, c.searched);
        if (!c.searched) {
            EXPECT_EQ(score, alpha);
        }
    }
}

TEST(Quiescence, QuietChecksOnlyAfterCapturesOfPiecesChecksOrEvasions) {
    // After exd5 Black could answer Ra1+. Taking a pawn does not open quiet
    // checks for the child; taking a knight does.
    struct Case {
        const char* label;
        const char* fen;
        std::uint64_t nodes;  // 0 when more than two
    };
    const Case cases[] = {
        {"pawn takes pawn: the child only stands pat", "r6k/8/8/3p4/4P3/8/8/4K3 w - - 0 1", 2},
        {"pawn takes knight: the child tries Ra1+", "r6k/8/8/3n4/4P3/8/8/4K3 w - - 0 1", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto s = fresh_searcher();
        s->quiescence(from_fen(c.fen), 1, -Infinity, Infinity, 1, false);
        if (c.nodes) {
            EXPECT_EQ(s->nodes, c.nodes);
        } else {
            EXPECT_GT(s->nodes, 2u);
        }
    }

    // With quiet checks allowed at the root they are generated there; with no
    // checks left on the line they are not.
    const Position pos = from_fen("r6k/8/8/8/8/8/8/4K3 b - - 0 1");
    auto s = fresh_searcher();
    s->quiescence(pos, 1, -Infinity, Infinity, 1, true);
    EXPECT_GT(s->nodes, 1u);
    s = fresh_searcher();
    s->quiescence(pos, 1, -Infinity, Infinity, 0, true);
    EXPECT_EQ(s->nodes, 1u);
    s = fresh_searcher();
    s->quiescence(pos, 1, -Infinity, Infinity, 1, false);
    EXPECT_EQ(s->nodes, 1u);
}

TEST(Quiescence, WinsAHangingPieceAndSeesTheRecapture) {
    auto s = fresh_searcher();
    // A free rook: the score rises well above the stand-pat.
    const Position free_rook = from_fen("4k3/8/8/3r4/8/8/8/3QK3 w - - 0 1");
    const int eval = s->evaluate(free_rook);
    EXPECT_GT(s->quiescence(free_rook, 1, -Infinity, Infinity, 1, false), eval + 300);
    // A rook defended by a pawn: the queen does not take it.
    const Position guarded = from_fen("4k3/2p5/3r4/8/8/8/8/3QK3 w - - 0 1");
    EXPECT_EQ(s->quiescence(guarded, 1, -Infinity, Infinity, 1, false), s->evaluate(guarded));
}

TEST(Quiescence, AStoppedSearchReturnsZero) {
    const Position pos = from_fen("4k3/8/8/3r4/8/8/8/3QK3 w - - 0 1");
    auto s = fresh_searcher();
    s->nodes = 7;  // the next node is a polling node
    s->stopped = true;
    EXPECT_EQ(s->quiescence(pos, 1, -Infinity, Infinity, 1, false), 0);
    EXPECT_EQ(s->nodes, 8u);
}

}  // namespace
}  // namespace tavofish
