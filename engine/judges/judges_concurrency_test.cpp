// The move judges, the assessment and the material look-ahead keep no state:
// several threads, each with its own searcher, get the answers a single
// thread gets, and the positions they were handed stay as they were.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/judges/assessment.h"
#include "engine/judges/judge_test_support.h"
#include "engine/judges/king_safety_moves.h"
#include "engine/judges/material_loss.h"
#include "engine/judges/move_facts.h"
#include "engine/board/movegen.h"
#include "engine/judges/safety.h"
#include "engine/search/searcher.h"

namespace tavofish {
namespace {

using namespace testing_support;

constexpr const char* Positions[] = {
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4",
    "6k1/5ppp/5n2/8/8/3Q4/8/5R1K w - - 0 1",
    "3r2k1/8/8/3p3r/2B5/8/3R4/3Q2K1 w - - 0 1",
    "8/4k3/8/4pK2/P7/8/8/8 w - - 0 1",
};

// Every answer about one move, the facts' main figures first.
std::vector<std::int64_t> all_answers_for_move(Searcher& searcher, const Position& pos, const Move& m,
                                               const CriticalAssessment& a) {
    const MoveFacts f = analyse_move_tactics(pos, m);
    return {
        tactic_score(f),
        f.reply_count,
        f.best_enemy_capture_after,
        f.best_own_capture_after_null,
        f.follow_up_gain,
        score_candidate(searcher.eval, pos, m, f, a),
        material_loss_along_line(pos, m, {}),
        move_passes_time_safety(pos, m),
        central_pawn_threat_after_move(pos, m),
        king_move_allows_safe_check(pos, m),
        pawn_push_allows_knight_fork(pos, m),
        rook_takes_pawn_sequence_check(pos, m),
        heavy_piece_sacrifice_has_follow_up(pos, m),
        pawn_attack_on_minor_has_counter(pos, m),
        minor_capture_opens_line_to_own_king(pos, m) + move_leaves_king_side_piece_to_queen(pos, m),
        move_allows_rook_to_second_rank(pos, m),
        rook_trade_penalty_when_behind(pos, m),
        move_defends_king_zone(pos, m),
        move_guards_king_shelter_pawn(pos, m),
    };
}

// Every answer about a position and each of its legal moves, in one list.
std::vector<std::int64_t> all_answers(Searcher& searcher, const Position& pos) {
    std::vector<std::int64_t> out;
    const CriticalAssessment a = assess_position(searcher.eval, pos);
    for (std::int64_t v : {std::int64_t(a.king_shelter), std::int64_t(a.material),
                           std::int64_t(a.material_without_queens), std::int64_t(a.mobility_gain),
                           std::int64_t(a.total), std::int64_t(a.dominant_factor), std::int64_t(a.dynamic),
                           std::int64_t(a.queen_trade_welcome), std::int64_t(a.queen_trade_unwelcome)})
        out.push_back(v);
    out.push_back(position_is_tactical(pos));
    out.push_back(best_quiet_move_gain(searcher.eval, pos));

    MoveList moves;
    generate_legal(pos, moves);
    for (const Move& m : moves) {
        const std::vector<std::int64_t> per_move = all_answers_for_move(searcher, pos, m, a);
        out.insert(out.end(), per_move.begin(), per_move.end());
    }
    return out;
}

TEST(JudgesConcurrency, ThreadsAgreeWithOneThread) {
    std::vector<Position> positions;
    for (const char* fen : Positions) positions.push_back(from_fen(fen));
    const std::vector<Position> originals = positions;

    std::vector<std::vector<std::int64_t>> expected;
    {
        auto searcher = std::make_unique<Searcher>();
        for (const Position& pos : positions) expected.push_back(all_answers(*searcher, pos));
    }

    // Each thread walks the same shared positions, in a different order.
    constexpr int Threads = 4;
    std::vector<std::vector<std::vector<std::int64_t>>> answers(Threads);
    std::vector<std::thread> workers;
    for (int t = 0; t < Threads; ++t) {
        workers.emplace_back([&, t] {
            auto searcher = std::make_unique<Searcher>();
            searcher->size_empty_tables();  // a real cache, filled differently by each thread
            const int n = int(positions.size());
            answers[t].resize(n);
            for (int i = 0; i < n; ++i) {
                const int k = (i + t) % n;
                answers[t][k] = all_answers(*searcher, positions[k]);
            }
        });
    }
    for (std::thread& w : workers) w.join();

    for (int t = 0; t < Threads; ++t)
        for (std::size_t k = 0; k < positions.size(); ++k) {
            SCOPED_TRACE(Positions[k]);
            EXPECT_EQ(answers[t][k], expected[k]) << "thread " << t;
        }
    for (std::size_t k = 0; k < positions.size(); ++k) {
        EXPECT_EQ(position_to_fen(positions[k]), position_to_fen(originals[k]));
        EXPECT_EQ(positions[k].key, originals[k].key);
        EXPECT_EQ(positions[k].history_count, originals[k].history_count);
    }
}

// Moves that are not moves of the position: squares off the board are
// refused before the board is read; a move from an empty square or of the
// other side's piece must not crash any judge.
TEST(JudgesRobustness, ForeignMoves) {
    auto searcher = std::make_unique<Searcher>();
    const Position pos = from_fen(Positions[1]);
    const CriticalAssessment a = assess_position(searcher->eval, pos);
    for (const Move& m : {Move(64, 12), Move(12, 64), Move(-1, 12), Move(100, 200)}) {
        SCOPED_TRACE(std::to_string(m.from) + "-" + std::to_string(m.to));
        EXPECT_EQ(tactic_score(analyse_move_tactics(pos, m)), 540);  // the empty record
        EXPECT_EQ(material_loss_along_line(pos, m, {}), 0);
        EXPECT_EQ(unanswered_material_loss_after_move(pos, m), 0);
        EXPECT_FALSE(move_passes_time_safety(pos, m));
        EXPECT_EQ(score_candidate(searcher->eval, pos, m, MoveFacts{}, a), 0);
        std::vector<std::int64_t> nothing(19, 0);
        nothing[0] = 540;  // the score of the empty record
        EXPECT_EQ(all_answers_for_move(*searcher, pos, m, a), nothing);
    }
    for (const Move& m : {Move(27, 35), Move(52, 36), Move(59, 31)}) {  // d4-d5 empty, e7-e5, Qd8-h4
        SCOPED_TRACE(std::to_string(m.from) + "-" + std::to_string(m.to));
        all_answers_for_move(*searcher, pos, m, a);
    }
}

}  // namespace
}  // namespace tavofish
