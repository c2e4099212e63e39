#include "engine/board/eval/evaluation.h"

#include <gtest/gtest.h>

#include <memory>

#include "engine/board/eval/eval_test_util.h"
#include "engine/board/eval/king_safety.h"
#include "engine/board/movegen.h"
#include "engine/search/searcher.h"

namespace tavofish {
namespace {

using eval_test::fen;

std::unique_ptr<Searcher> searcher_with_cache() {
    auto s = std::make_unique<Searcher>();
    s->eval_cache.resize(DefaultEvalCacheEntries);
    return s;
}

TEST(Evaluation, StartPositionIsTheTempo) {
    auto s = std::make_unique<Searcher>();
    const Position start;
    EXPECT_EQ(s->evaluate(start), 8);
    const HandWrittenValue e = hand_written_evaluation(start);
    EXPECT_EQ(e.value, 8);
    EXPECT_EQ(e.phase, 24);
    EXPECT_EQ(e.middlegame, 8);
    EXPECT_EQ(e.endgame, 5);
    // With Black to move the tempo is Black's and the sign turns: 8 again.
    EXPECT_EQ(s->evaluate(fen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1")), 8);
}

TEST(Evaluation, CacheHoldsTheHandWrittenValue) {
    auto s = searcher_with_cache();
    const Position pos = fen("r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4");
    const int value = s->evaluate(pos);
    EXPECT_EQ(value, hand_written_evaluation(pos).value);
    int cached = 0;
    ASSERT_TRUE(s->eval_cache_lookup(pos.key, cached));
    EXPECT_EQ(cached, value);
    // A cached value is returned as it stands.
    s->eval_cache_store(pos.key, 1234);
    EXPECT_EQ(s->evaluate(pos), 1234);
}

TEST(Evaluation, KingPawnDrawIsZeroWhateverTheCache) {
    auto s = searcher_with_cache();
    const Position pos = fen("8/8/4k3/8/8/8/4P3/K7 b - - 0 1");
    s->eval_cache_store(pos.key, 777);
    EXPECT_EQ(s->evaluate(pos), 0);
    int cached = 0;
    ASSERT_TRUE(s->eval_cache_lookup(pos.key, cached));
    EXPECT_EQ(cached, 777) << "the drawn exit writes nothing";
}

TEST(Evaluation, WrongBishopDrawIsZeroAndNotCached) {
    auto s = searcher_with_cache();
    // Bishop on a dark square, promotion square h8 light, Black king on h8.
    const Position pos = fen("7k/8/8/7P/8/8/2B5/4K3 w - - 0 1");
    const HandWrittenValue e = hand_written_evaluation(pos);
    EXPECT_TRUE(e.exact_draw);
    EXPECT_EQ(e.value, 0);
    EXPECT_EQ(s->evaluate(pos), 0);
    int cached = 0;
    EXPECT_FALSE(s->eval_cache_lookup(pos.key, cached));
    // The right bishop wins on.
    const Position right = fen("7k/8/8/7P/8/8/3B4/4K3 w - - 0 1");
    EXPECT_FALSE(hand_written_evaluation(right).exact_draw);
    EXPECT_GT(s->evaluate(right), 200);
}

TEST(Evaluation, PhaseAboveTwentyFourIsTwentyFour) {
    // Three queens a side after promotions: phase 32.
    const Position pos = fen("qqbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/QQBQKBNR w Kk - 0 30");
    const HandWrittenValue e = hand_written_evaluation(pos);
    EXPECT_GT(e.phase, 24);
    EXPECT_EQ(e.value, e.middlegame) << "the endgame sum has weight 0, never negative";
}

TEST(Evaluation, QueenAgainstLighterPiecesKeepsThreeQuarters) {
    // Material lead 900 + 200 - 320 - 100 = 680: at least 510.
    const Position white = fen("4k3/8/2n1p3/8/8/8/1P1P4/3QK3 w - - 0 40");
    EXPECT_GE(hand_written_evaluation(white).value, 510);
    const Position black = fen("4k3/8/2n1p3/8/8/8/1P1P4/3QK3 b - - 0 40");
    EXPECT_LE(hand_written_evaluation(black).value, -510);
}

TEST(Evaluation, SideToMoveChangesTempoAndSign) {
    const Position w = fen("r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10");
    Position b = w;
    b.white_to_move = false;
    const HandWrittenValue ew = hand_written_evaluation(w), eb = hand_written_evaluation(b);
    EXPECT_EQ(ew.middlegame - eb.middlegame, 16);
    EXPECT_EQ(ew.endgame - eb.endgame, 10);
    EXPECT_EQ(ew.value, ew.middlegame * 24 / 24 + 0);
}

TEST(Evaluation, OutsideEvaluatorBlends) {
    const Position pos = fen("r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4");
    auto s = searcher_with_cache();
    auto outside = [](const Position&) { return std::optional<int>(100); };
    auto with = [&](int weight, std::uint8_t mode) {
        s->set_external_evaluator(outside, weight, mode);
        s->eval_cache_store(pos.key, 20);  // the hand-written value, as cached
        return s->evaluate(pos);
    };
    EXPECT_EQ(with(50, 0), 60);
    EXPECT_EQ(with(50, 1), 70);
    EXPECT_EQ(with(0, 0), 20);
    EXPECT_EQ(with(100, 0), 100);
    // Weight 100, mode 0: the outside value even in a drawn ending.
    s->set_external_evaluator(outside, 100, 0);
    EXPECT_EQ(s->evaluate(fen("8/8/4k3/8/8/8/4P3/K7 b - - 0 1")), 100);
    // No value from outside: the hand-written one.
    s->set_external_evaluator([](const Position&) { return std::optional<int>(); }, 50, 0);
    EXPECT_EQ(s->evaluate(pos), hand_written_evaluation(pos).value);
    // Mode 1 saturates.
    s->set_external_evaluator([](const Position&) { return std::optional<int>(2'000'000'000); }, 100, 1);
    s->eval_cache_store(pos.key, 2'000'000'000);
    EXPECT_EQ(s->evaluate(pos), 2'147'483'647);
}

TEST(Evaluation, MobilityCountsTheGeneratorsMoves) {
    const char* extra[] = {
        "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1",
        "r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1",
        "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3",
        "8/2P5/8/8/8/8/5p2/K6k w - - 0 1",
        "1n2k3/P7/8/8/8/8/8/4K3 w - - 0 1",
        "r3k2r/8/8/8/4q3/8/8/R3K2R w KQkq - 0 1",
    };
    std::vector<Position> positions = eval_test::game_positions(40, 120);
    for (const char* f : extra) positions.push_back(fen(f));
    for (const Position& pos : positions) {
        EvalContext x(pos);
        for (bool white : {true, false}) {
            Position turn = pos;
            turn.white_to_move = white;
            MoveList list;
            generate_pseudo_legal(turn, list, false);
            ASSERT_EQ(pseudo_legal_move_count(x, white), list.size())
                << position_to_fen(pos) << (white ? " white" : " black");
        }
    }
}

TEST(Evaluation, MirroredPositionsEvaluateAlike) {
    // Every term is the same for both colours but one: king_attack_score
    // counts "locked" centre pairs by the White pawn's rank (c3..f6), so a
    // mirrored position may count other pairs. The check allows exactly the
    // difference of that term. The mirror cannot keep the number of plies
    // played (the side to move changes), so the opening plies are left out.
    for (const Position& pos : eval_test::game_positions(60, 100)) {
        if (plies_played(pos) <= 21) continue;
        const Position m = eval_test::mirrored(pos);
        const HandWrittenValue a = hand_written_evaluation(pos), b = hand_written_evaluation(m);
        const int ka = king_attack_score(pos, true, nullptr, nullptr) - king_attack_score(pos, false, nullptr, nullptr);
        const int kb = king_attack_score(m, false, nullptr, nullptr) - king_attack_score(m, true, nullptr, nullptr);
        EXPECT_EQ(a.middlegame - ka, -(b.middlegame - -kb)) << position_to_fen(pos);
        EXPECT_EQ(a.endgame, -b.endgame) << position_to_fen(pos);
        if (ka == kb) {
            EXPECT_EQ(a.value, b.value) << position_to_fen(pos);
        }
    }
}

}  // namespace
}  // namespace tavofish
