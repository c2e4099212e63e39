#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "engine/board/attacks.h"
#include "engine/board/mate_score.h"
#include "engine/board/movegen.h"
#include "engine/search/info_line.h"
#include "engine/search/searcher.h"
#include "engine/judges/judge_test_support.h"
#include "engine/search/search_test_support.h"

namespace tavofish {
namespace {

using testing_support::from_fen;
using testing_support::make_searcher;

SearchLimits depth_limits(int depth) {
    SearchLimits l;
    l.depth = depth;
    return l;
}

bool is_legal(const Position& pos, const Move& m) {
    for (const Move& l : legal_moves(pos))
        if (l == m) return true;
    return false;
}

TEST(Search, FixedDepthReturnsLegalMoveScoreAndLine) {
    const char* fens[] = {
        StartFen,
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3",
    };
    for (const char* fen : fens) {
        SCOPED_TRACE(fen);
        auto s = make_searcher();
        const Position pos = from_fen(fen);
        int reports = 0;
        SearchResult r = s->search(pos, depth_limits(5), nullptr, [&](const SearchInfo& info) {
            ++reports;
            EXPECT_EQ(info.depth, reports);
        });
        EXPECT_TRUE(is_legal(pos, r.best_move));
        EXPECT_EQ(r.info.depth, 5);
        ASSERT_FALSE(r.info.pv.empty());
        EXPECT_EQ(r.info.pv.front(), r.best_move);
        // The whole line is playable.
        Position walk = pos;
        for (const Move& m : r.info.pv) {
            ASSERT_TRUE(is_legal(walk, m)) << move_to_uci(m);
            make_move(walk, m);
        }
        EXPECT_FALSE(r.interrupted);
        EXPECT_EQ(reports, 5);
        EXPECT_FALSE(r.root_moves.empty());
        EXPECT_GT(r.info.nodes, 0u);
    }
}

TEST(Search, FindsMatesWithExactScores) {
    struct Case {
        const char* label;
        const char* fen;
        int plies;
    };
    const Case cases[] = {
        {"back rank mate in 1", "6k1/5ppp/8/8/8/8/8/R3K3 w - - 0 1", 1},
        {"black mates in 1", "r3k3/8/8/8/8/8/5PPP/6K1 b - - 0 1", 1},
        // Mate lengths confirmed with an independent engine.
        {"mate in 2", "r2qkb1r/pp2nppp/3p4/2pNN1B1/2BnP3/3P4/PPP2PPP/R2bK2R w KQkq - 1 1", 3},
        {"mate in 3 with black", "2r3k1/p4p2/3Rp2p/1p2P1pK/8/1P4P1/P3Q2P/1q6 b - - 0 1", 5},
        {"mate in 3 against a wandering king", "r1b1kb1r/pppp1ppp/5q2/4n3/3KP3/2N3PN/PPP4P/R1BQ1B1R b kq - 0 1", 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto s = make_searcher();
        const Position pos = from_fen(c.fen);
        SearchResult r = s->search(pos, depth_limits(c.plies + 4), nullptr, {});
        EXPECT_EQ(r.info.score, 30000 - c.plies);
        // The line may be cut short by a table hit, but it starts with the
        // best move, and a mate in one is the move itself.
        ASSERT_FALSE(r.info.pv.empty());
        EXPECT_EQ(r.info.pv.front(), r.best_move);
        if (c.plies == 1) {
            const Position after = position_after_move(pos, r.best_move);
            EXPECT_TRUE(in_check(after));
            EXPECT_TRUE(legal_moves(after).empty());
        }
        EXPECT_FALSE(r.interrupted);
    }
}

// Positions lost to a forced mate (confirmed with an independent engine),
// where root moves that lose to it are searched in windows their root bonus
// shifts. Such a move's bound at the shifted window edge is no mate, and the
// bonus must not carry it into the mate band: scored as mated on the spot it
// ranked below a move that allows mate in one, or left the iteration with no
// line and a "mate 0" score, and a mate score ends the deepening. Every line
// has a move, no score says the side to move is mated now, and a mate shown
// is the real one, against the side to move.
TEST(Search, LostPositionsKeepTheirLinesAndRealMateScores) {
    struct Case {
        const char* label;
        const char* fen;
        int depth;
        const char* best;  // the search's move, or nullptr when not asserted
    };
    const Case cases[] = {
        // Kh8 is mated at once by Qe5; Kh6 lasts longer.
        {"the king must not walk into mate in one", "8/4Q1kp/p5p1/8/2B2p2/5P2/PP3KPP/8 b - - 2 37", 8, "g7h6"},
        {"a single legal move", "6k1/p4ppp/4p3/P1p5/2P5/1P4P1/5P1P/2q2rK1 w - - 0 36", 7, "g1g2"},
        {"several moves lose to mate", "2q3k1/5ppp/8/8/8/5q2/5P1P/4Q1K1 w - - 0 1", 7, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const Position pos = from_fen(c.fen);
        // The engine's default table: the lines depend on its size.
        auto s = make_searcher();
        s->set_hash_size(64);
        std::vector<SearchInfo> reports;
        const SearchResult r =
            s->search(pos, depth_limits(c.depth), nullptr, [&](const SearchInfo& info) { reports.push_back(info); });
        EXPECT_FALSE(r.interrupted);
        ASSERT_FALSE(reports.empty());
        int iterations = 0;
        for (const SearchInfo& info : reports) {
            SCOPED_TRACE(search_info_line(pos, info));
            ASSERT_FALSE(info.pv.empty());
            EXPECT_TRUE(is_legal(pos, info.pv.front()));
            // Above mated now; below any mate for the side that is lost.
            EXPECT_GT(info.score, -MateScore);
            EXPECT_LT(info.score, SearchMateBound);
            const std::string line = search_info_line(pos, info);
            EXPECT_EQ(line.find("score mate 0 "), std::string::npos);
            EXPECT_NE(line.find(" pv " + move_to_uci(info.pv.front())), std::string::npos);
            if (info.completed_iteration) {
                EXPECT_EQ(info.depth, ++iterations);
            }
        }
        for (const RootMove& rm : r.root_moves) {
            SCOPED_TRACE(move_to_uci(rm.move));
            EXPECT_GT(rm.score, -MateScore);
            EXPECT_LT(rm.score, SearchMateBound);
        }
        ASSERT_FALSE(r.info.pv.empty());
        EXPECT_EQ(r.info.pv.front(), r.best_move);
        // Only a mate ends the deepening before its depth.
        if (r.info.depth < c.depth) {
            EXPECT_TRUE(is_mate_score(r.info.score, SearchMateBound)) << r.info.score;
        }
        if (c.best) {
            EXPECT_EQ(move_to_uci(r.best_move), c.best);
            EXPECT_EQ(move_to_uci(reports.back().pv.front()), c.best);
        }
    }
}

TEST(Search, NoLegalMoveGivesTheNoMove) {
    for (const char* fen : {"6k1/5ppp/8/8/8/8/8/K5R1 b - - 0 1" /* not mate: control */,
                            "R5k1/5ppp/8/8/8/8/8/K7 b - - 0 1" /* mate */, "k7/8/1Q6/8/8/8/8/7K b - - 0 1"}) {
        SCOPED_TRACE(fen);
        const Position pos = from_fen(fen);
        auto s = make_searcher();
        int reports = 0;
        SearchResult r = s->search(pos, depth_limits(4), nullptr, [&](const SearchInfo&) { ++reports; });
        if (legal_moves(pos).empty()) {
            EXPECT_EQ(move_to_uci(r.best_move), "0000");
            EXPECT_EQ(r.info.depth, 0);
            EXPECT_EQ(r.info.score, 0);
            EXPECT_EQ(r.info.multipv, 1);
            EXPECT_TRUE(r.root_moves.empty());
            EXPECT_FALSE(r.interrupted);
            EXPECT_EQ(reports, 0);
        } else {
            EXPECT_TRUE(is_legal(pos, r.best_move));
        }
    }
}

// A root drawn by rule (bare material, the fifty-move count) is scored as a
// draw without searching its moves; each line still names the move played.
TEST(Search, ARootDrawnByRuleStillShowsItsMove) {
    for (const char* fen : {"8/4k3/8/8/4K3/8/8/1N6 w - - 0 1", "8/4k3/8/8/4K3/8/8/1R6 w - - 100 80"}) {
        SCOPED_TRACE(fen);
        const Position pos = from_fen(fen);
        auto s = make_searcher();
        std::vector<SearchInfo> reports;
        const SearchResult r =
            s->search(pos, depth_limits(3), nullptr, [&](const SearchInfo& info) { reports.push_back(info); });
        EXPECT_TRUE(is_legal(pos, r.best_move));
        EXPECT_EQ(r.info.score, 0);
        ASSERT_EQ(reports.size(), 3u);
        for (const SearchInfo& info : reports) {
            EXPECT_EQ(info.score, 0);
            ASSERT_EQ(info.pv.size(), 1u);
            EXPECT_EQ(info.pv.front(), r.best_move);
        }
    }
}

TEST(Search, StopNodeAndTimeLimitsInterrupt) {
    const Position pos = from_fen("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1");
    {
        // Stop flag already set: the first move of the root order with its
        // static score, depth 0, one-move line.
        auto s = make_searcher();
        std::atomic<bool> stop{true};
        SearchResult r = s->search(pos, depth_limits(20), &stop, {});
        EXPECT_TRUE(r.interrupted);
        EXPECT_EQ(r.info.depth, 0);
        EXPECT_EQ(r.info.score, -s->evaluate(position_after_move(pos, r.best_move)));
        EXPECT_TRUE(is_legal(pos, r.best_move));
        EXPECT_NE(r.best_move, legal_moves(pos).front());
        ASSERT_EQ(r.info.pv.size(), 1u);
        ASSERT_EQ(r.root_moves.size(), 1u);
        EXPECT_EQ(r.root_moves[0].order, 1);
    }
    {
        // Node limit: stops, keeps the last completed iteration's move.
        auto s = make_searcher();
        SearchLimits l = depth_limits(30);
        l.nodes = 200000;
        int last_depth = 0;
        Move last_best;
        SearchResult r = s->search(pos, l, nullptr, [&](const SearchInfo& info) {
            last_depth = info.depth;
            last_best = info.pv.front();
        });
        EXPECT_TRUE(r.interrupted);
        EXPECT_LE(s->nodes, 200000u + 8);
        EXPECT_EQ(r.info.depth, last_depth);
        EXPECT_EQ(r.best_move, last_best);
        EXPECT_TRUE(is_legal(pos, r.best_move));
    }
    {
        // Time limit.
        auto s = make_searcher();
        SearchLimits l = depth_limits(60);
        l.movetime_ms = 300;
        const Position start;
        SearchResult r = s->search(start, l, nullptr, {});
        EXPECT_TRUE(is_legal(start, r.best_move));
        EXPECT_GE(r.info.depth, 1);
        EXPECT_LT(r.info.depth, 60);
    }
}

// A budget far below what the first iteration costs (some 5,000 nodes
// here), with 100 s on the clock: the search completes its first iteration
// before it stops, so the move played has been searched. Without time to
// spare, a node limit or the stop flag, the search ends before that.
TEST(Search, NoUnsearchedMoveWhileTheClockHasTimeToSpare) {
    const Position pos = from_fen("r1bq1rk1/ppp2ppp/2np1n2/2b1p3/2B1P3/2PP1N2/PP3PPP/RNBQ1RK1 w - - 0 7");
    SearchLimits l = depth_limits(60);
    l.clock_ms = 100'000;
    l.movetime_ms = 1;
    {
        auto s = make_searcher();
        SearchLimits short_clock = l;
        short_clock.clock_ms = 9;
        SearchResult r = s->search(pos, short_clock, nullptr, {});
        EXPECT_TRUE(r.interrupted);
        EXPECT_EQ(r.info.depth, 0);
    }
    {
        auto s = make_searcher();
        int reports = 0;
        SearchResult r = s->search(pos, l, nullptr, [&](const SearchInfo&) { ++reports; });
        EXPECT_GE(r.info.depth, 1);
        EXPECT_GE(reports, 1);
        EXPECT_TRUE(s->iteration_completed);
        EXPECT_TRUE(is_legal(pos, r.best_move));
        EXPECT_LT(r.info.time_ms, 10'000);
    }
    {
        auto s = make_searcher();
        SearchLimits limited = l;
        limited.nodes = 16;
        SearchResult r = s->search(pos, limited, nullptr, {});
        EXPECT_TRUE(r.interrupted);
        EXPECT_EQ(r.info.depth, 0);
        EXPECT_FALSE(s->iteration_completed);
    }
    {
        auto s = make_searcher();
        std::atomic<bool> stop{true};
        SearchResult r = s->search(pos, l, &stop, {});
        EXPECT_TRUE(r.interrupted);
        EXPECT_EQ(r.info.depth, 0);
    }
}

// A search stopped before its first iteration completes plays the move it
// judged best: the best exactly scored root move searched so far, else the
// first move of the root order, never the first move generated (a rook
// shuffle in this sharp position). One line reports the move with what was
// measured: no completed iteration (depth 0), the nodes searched, and a
// score only when the move was searched. It is no iteration record.
TEST(Search, AnUnfinishedFirstIterationPlaysAJudgedMove) {
    const Position pos = from_fen("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1");
    const Move generated_first = legal_moves(pos).front();
    ASSERT_EQ(move_to_uci(generated_first), "a1b1");

    // The root order of these limits: the move a complete first iteration
    // searches first.
    Move order_first = NoMove;
    {
        auto s = make_searcher();
        s->search(pos, depth_limits(1), nullptr, {});
        for (const RootMove& rm : s->root_moves)
            if (rm.order == 1) order_first = rm.move;
        ASSERT_FALSE(order_first.is_none());
    }

    struct Case {
        const char* label;
        std::uint64_t nodes;
        bool stop_at_once;
        bool moves_searched;  // some root move completed before the stop
    };
    const Case cases[] = {
        {"stopped before the root pass", 0, true, false},
        {"stopped inside the first root move", 8, false, false},
        {"stopped after some root moves", 15000, false, true},
        {"stopped later in the iteration", 30000, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto s = make_searcher();
        SearchLimits l = depth_limits(20);
        l.nodes = c.nodes;
        std::atomic<bool> stop{c.stop_at_once};
        std::vector<SearchInfo> reports;
        SearchResult r = s->search(pos, l, &stop, [&](const SearchInfo& info) { reports.push_back(info); });
        EXPECT_TRUE(r.interrupted);
        EXPECT_FALSE(s->iteration_completed);
        EXPECT_EQ(r.info.depth, 0);
        EXPECT_TRUE(is_legal(pos, r.best_move));
        EXPECT_NE(r.best_move, generated_first);
        ASSERT_EQ(reports.size(), 1u);
        ASSERT_FALSE(reports[0].pv.empty());
        EXPECT_EQ(reports[0].pv.front(), r.best_move);
        EXPECT_EQ(reports[0].score, r.info.score);
        EXPECT_EQ(reports[0].depth, 0);
        EXPECT_EQ(reports[0].nodes, s->nodes);
        EXPECT_FALSE(reports[0].completed_iteration);
        EXPECT_EQ(reports[0].searched_score, c.moves_searched);
        EXPECT_EQ(r.info.searched_score, c.moves_searched);
        const std::string line = search_info_line(pos, reports[0]);
        EXPECT_EQ(line.rfind("info depth 0 multipv 1 ", 0), 0u) << line;
        EXPECT_EQ(line.find(" score ") != std::string::npos, c.moves_searched) << line;
        EXPECT_NE(line.find(" nodes " + std::to_string(s->nodes) + " "), std::string::npos) << line;
        if (c.stop_at_once) continue;
        ASSERT_EQ(!s->root_moves.empty(), c.moves_searched);
        if (!c.moves_searched) {
            EXPECT_EQ(r.best_move, order_first);
            continue;
        }
        // The earliest of the highest scores, with its score and line.
        const RootMove* judged = &s->root_moves.front();
        for (const RootMove& rm : s->root_moves)
            if (rm.score > judged->score) judged = &rm;
        EXPECT_EQ(r.best_move, judged->move);
        EXPECT_EQ(r.info.score, judged->score);
        EXPECT_EQ(r.info.pv, judged->pv);
    }
}

// When a final rule plays another move than the last iteration's, one more
// line reports it: the last line a client reads shows the move played. That
// line is no iteration: the iterations alone are records, in increasing depth.
TEST(Search, TheLastLineShowsTheMoveAFinalRulePlays) {
    // The last iteration prefers a quiet move; a final rule plays Nd5.
    const Position pos = from_fen("r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10");
    auto s = make_searcher();
    std::vector<SearchInfo> reports;
    SearchResult r = s->search(pos, depth_limits(4), nullptr, [&](const SearchInfo& info) { reports.push_back(info); });
    EXPECT_FALSE(r.interrupted);
    ASSERT_GE(reports.size(), 2u);
    const SearchInfo& iteration = reports[reports.size() - 2];
    const SearchInfo& last = reports.back();
    EXPECT_EQ(iteration.depth, 4);
    EXPECT_NE(iteration.pv.front(), r.best_move) << "the final rules kept the searched move";
    ASSERT_FALSE(last.pv.empty());
    EXPECT_EQ(last.pv.front(), r.best_move);
    EXPECT_EQ(last.pv, r.info.pv);
    EXPECT_EQ(last.score, r.info.score);
    EXPECT_EQ(last.depth, 4);
    EXPECT_FALSE(last.completed_iteration);
    ASSERT_EQ(reports.size(), 5u);
    for (int d = 1; d <= 4; ++d) {
        EXPECT_EQ(reports[std::size_t(d - 1)].depth, d);
        EXPECT_TRUE(reports[std::size_t(d - 1)].completed_iteration);
    }
}

// A final rule that names a move alone leaves the result with the searched
// move's score; the line reporting the move played still shows the move's
// own root score and line.
TEST(Search, TheLineOfAMoveAFinalRulePlaysIsItsOwn) {
    // The last iteration takes on b5 with the knight; a final rule plays
    // Nf3 alone, a move the search scored lower.
    const Position pos = from_fen("rnb5/2pkpq2/3b2p1/pp1P4/PP3p2/N1P4P/3K4/R1B3NR w - - 1 27");
    auto s = make_searcher();
    std::vector<SearchInfo> reports;
    const SearchResult r =
        s->search(pos, depth_limits(6), nullptr, [&](const SearchInfo& info) { reports.push_back(info); });
    EXPECT_FALSE(r.interrupted);
    ASSERT_GE(reports.size(), 2u);
    const SearchInfo& iteration = reports[reports.size() - 2];
    const SearchInfo& last = reports.back();
    EXPECT_TRUE(iteration.completed_iteration);
    EXPECT_FALSE(last.completed_iteration);
    ASSERT_FALSE(iteration.pv.empty());
    EXPECT_NE(iteration.pv.front(), r.best_move) << "the final rules kept the searched move";
    const RootMove* own = nullptr;
    for (const RootMove& rm : r.root_moves)
        if (rm.move == r.best_move) own = &rm;
    ASSERT_NE(own, nullptr);
    ASSERT_FALSE(own->pv.empty());
    EXPECT_NE(own->score, iteration.score);
    EXPECT_EQ(last.score, own->score);
    EXPECT_EQ(last.pv, own->pv);
    EXPECT_EQ(last.depth, iteration.depth);
}

// A board far beyond the move counts of real games (260 legal moves) is
// searched like any other, with several lines (each root move is recorded).
TEST(Search, BoardWithMoreMovesThanAGameGives) {
    const Position pos = from_fen("kpQQQQQQ/ppQ4Q/QQ5Q/Q6Q/Q6Q/Q6Q/Q6Q/QQQQKQQQ w - - 0 1");
    // Taking on b7 mates, and the motifs prove it: the search answers at once.
    auto s = make_searcher();
    SearchLimits l = depth_limits(2);
    l.multipv = 3;
    SearchResult r = s->search(pos, l, nullptr, {});
    EXPECT_TRUE(is_legal(pos, r.best_move));
    EXPECT_EQ(r.info.score, 29'999);
    EXPECT_EQ(r.info.depth, 1);
    const Position after = position_after_move(pos, r.best_move);
    EXPECT_TRUE(in_check(after));
    EXPECT_EQ(count_legal_moves(after), 0);

    // Without the mates every other root move is searched and recorded.
    for (const Move& m : legal_moves(pos)) {
        const Position q = position_after_move(pos, m);
        if (!(in_check(q) && count_legal_moves(q) == 0)) l.searchmoves.push_back(m);
    }
    ASSERT_GT(l.searchmoves.size(), 250u);
    s = make_searcher();
    r = s->search(pos, l, nullptr, {});
    EXPECT_TRUE(is_legal(pos, r.best_move));
    EXPECT_EQ(r.root_moves.size(), l.searchmoves.size());
    EXPECT_EQ(s->root.records.size(), l.searchmoves.size());
    EXPECT_TRUE(legal_moves(after).empty());
}

TEST(Search, MultiPvGivesOrderedLines) {
    const Position pos;
    auto s = make_searcher();
    SearchLimits l = depth_limits(4);
    l.multipv = 3;
    std::vector<SearchInfo> last;
    SearchResult r = s->search(pos, l, nullptr, [&](const SearchInfo& info) {
        if (info.multipv == 1) last.clear();
        last.push_back(info);
    });
    ASSERT_EQ(last.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(last[i].multipv, i + 1);
        EXPECT_EQ(last[i].depth, 4);
        ASSERT_FALSE(last[i].pv.empty());
        if (i) {
            EXPECT_GE(last[i - 1].score, last[i].score);
        }
    }
    EXPECT_FALSE(last[0].pv.front() == last[1].pv.front());
    EXPECT_FALSE(last[1].pv.front() == last[2].pv.front());
    // With several lines every root move is searched and recorded.
    EXPECT_EQ(r.root_moves.size(), 20u);
}

// The root moves of an iteration are sorted best first and keep the order in
// which they were searched among equal scores: the moves that failed low
// share a score, and the first of them is the one searched first.
TEST(Search, RootMovesOfEqualScoreKeepTheSearchOrder) {
    const char* fens[] = {
        StartFen,
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3",
    };
    int ties = 0;
    for (const char* fen : fens) {
        SCOPED_TRACE(fen);
        auto s = make_searcher();
        s->search(from_fen(fen), depth_limits(5), nullptr, {});
        ASSERT_GE(s->root_moves.size(), 2u);
        for (std::size_t i = 1; i < s->root_moves.size(); ++i) {
            const RootMove& a = s->root_moves[i - 1];
            const RootMove& b = s->root_moves[i];
            EXPECT_GE(a.score, b.score);
            if (a.score == b.score) {
                ++ties;
                EXPECT_LT(a.order, b.order) << move_to_uci(a.move) << " " << move_to_uci(b.move);
            }
        }
    }
    EXPECT_GT(ties, 0);
}

TEST(Search, RootScoresSayWhetherTheyAreValuesOrBounds) {
    // With one line the best move's score is its value; a move that failed
    // low against it is recorded as no better than its score, which lies at
    // or below the best score. The aspiration window held, so no move is
    // recorded as failing high.
    const Position pos = from_fen("r3kb1r/pp1n1ppp/4p3/2pp4/3P4/2n2N2/PPP2PPP/R1B2RK1 w kq - 0 11");
    auto s = make_searcher();
    const SearchResult r = s->search(pos, depth_limits(6), nullptr, {});
    ASSERT_FALSE(r.root_moves.empty());
    int exact = 0, upper = 0;
    for (const RootMove& rm : r.root_moves) {
        SCOPED_TRACE(move_to_uci(rm.move));
        EXPECT_NE(rm.kind, ScoreKind::Lower);
        if (rm.kind == ScoreKind::Exact) ++exact;
        if (rm.kind == ScoreKind::Upper) {
            ++upper;
            EXPECT_LE(rm.score, r.info.score);
        }
        if (rm.move == r.best_move) {
            EXPECT_EQ(rm.kind, ScoreKind::Exact);
        }
    }
    EXPECT_GE(exact, 1);
    EXPECT_GE(upper, 1);

    // With three lines the three best are values.
    SearchLimits l = depth_limits(4);
    l.multipv = 3;
    const SearchResult m = s->search(pos, l, nullptr, {});
    ASSERT_GE(m.root_moves.size(), 3u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(m.root_moves[std::size_t(i)].kind, ScoreKind::Exact) << i;
}

TEST(Search, SearchmovesRestrictsTheRoot) {
    const Position pos;
    auto s = make_searcher();
    SearchLimits l = depth_limits(3);
    l.searchmoves = {Move(1, 16)};  // b1a3
    SearchResult r = s->search(pos, l, nullptr, {});
    EXPECT_EQ(move_to_uci(r.best_move), "b1a3");
    ASSERT_EQ(r.root_moves.size(), 1u);
}

TEST(Search, ShortClockAnswers) {
    // With a short clock a mate in one is answered at once.
    const Position pos = from_fen("6k1/5ppp/8/8/8/8/8/R3K3 w - - 0 1");
    auto s = make_searcher();
    SearchLimits l = depth_limits(10);
    l.clock_ms = 12000;
    int reports = 0;
    SearchResult r = s->search(pos, l, nullptr, [&](const SearchInfo&) { ++reports; });
    EXPECT_EQ(move_to_uci(r.best_move), "a1a8");
    EXPECT_EQ(r.info.score, 29999);
    EXPECT_EQ(r.info.depth, 1);
    EXPECT_EQ(s->nodes, 0u);
    EXPECT_EQ(reports, 0);
}

TEST(Search, GenerationAdvancesAndHistoriesAge) {
    auto s = make_searcher();
    s->tt_generation = 255;
    s->quiet_history[0][12][28] = 7;
    s->quiet_history[0][11][27] = -7;
    s->search(from_fen("6k1/5ppp/8/8/8/8/8/R3K3 w - - 0 1"), depth_limits(1), nullptr, {});
    EXPECT_EQ(s->tt_generation, 0);
    EXPECT_EQ(s->quiet_history[0][12][28], 3);
    EXPECT_EQ(s->quiet_history[0][11][27], -3);
}

}  // namespace
}  // namespace tavofish
