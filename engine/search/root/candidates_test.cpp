// The candidate set with its repairs and eviction slot, and the opening
// castling rule.

#include "engine/search/root/candidates.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/search/root/root_rules_test_support.h"

namespace tavofish {
namespace {

using namespace testing_support;

// The move a scripted repair accepts; the others fail it.
Move scripted_newcomer;
// Accepts only the global scripted_newcomer, which each step sets before its call.
bool scripted_repair(Searcher&, const Position&, const Move& m) { return m == scripted_newcomer; }

// Returns the root-move indices of the marked moves, in ascending order.
std::vector<int> candidate_places(const Searcher& s, const SearchResult& r) {
    std::vector<int> out;
    for (int i = 0; i < int(r.root_moves.size()); ++i)
        if (s.root.candidate_moves.test(r.root_moves[i].move.from * 64 + r.root_moves[i].move.to)) out.push_back(i);
    return out;
}

// Eight pawn moves of the start position, best first.
SearchResult eight_root_moves(const Position& pos) {
    // Scores descend, so each index equals the move's rank.
    return result_of(pos, {{"a2a3", 80}, {"b2b3", 70}, {"c2c3", 60}, {"d2d3", 50}, {"e2e3", 40}, {"f2f3", 30},
                           {"g2g3", 20}, {"h2h3", 10}});
}

// Does the first step of build_candidate_set without its gates, so repairs can be tested alone.
void mark_top_five(Searcher& s, const SearchResult& r) {
    s.root.candidate_moves.reset();
    for (int i = 0; i < 5; ++i) s.root.candidate_moves.set(r.root_moves[i].move.from * 64 + r.root_moves[i].move.to);
}

TEST(CandidateSet, RepairsEvictFromTheBottomOfTheTopFive) {
    const Position pos = from_fen(StartFen);
    auto s = rule_searcher();
    SearchResult r = eight_root_moves(pos);
    mark_top_five(*s, r);
    int slot = 4;
    scripted_newcomer = r.root_moves[6].move;  // the 7th passes the first repair
    // The slot starts at 4, so e2e3 at index 4 is evicted for g2g3 at index 6, and the slot drops
    // to 3.
    apply_candidate_repair(*s, r, pos, slot, scripted_repair);
    EXPECT_EQ(slot, 3);
    scripted_newcomer = NoMove;  // nothing passes the second
    // With no newcomer, nothing changes and the slot stays at 3.
    apply_candidate_repair(*s, r, pos, slot, scripted_repair);
    EXPECT_EQ(slot, 3);
    scripted_newcomer = r.root_moves[5].move;  // the 6th passes the third
    // d2d3 at index 3 gives way to f2f3 at index 5.
    apply_candidate_repair(*s, r, pos, slot, scripted_repair);
    EXPECT_EQ(slot, 2);
    EXPECT_EQ(candidate_places(*s, r), (std::vector<int>{0, 1, 2, 5, 6}));
    // A move already in the set is not brought in again.
    scripted_newcomer = r.root_moves[6].move;
    // g2g3 is already marked and every other move fails the test, so there is no newcomer.
    apply_candidate_repair(*s, r, pos, slot, scripted_repair);
    EXPECT_EQ(slot, 2);
    EXPECT_EQ(candidate_places(*s, r), (std::vector<int>{0, 1, 2, 5, 6}));
}

TEST(CandidateSet, TheBestMoveKeepsItsPlace) {
    const Position pos = from_fen(StartFen);
    auto s = rule_searcher();
    SearchResult r = eight_root_moves(pos);
    r.best_move = r.root_moves[4].move;  // fifth by a tie order
    mark_top_five(*s, r);
    int slot = 4;
    scripted_newcomer = r.root_moves[6].move;
    // The victim walk skips index 4, which holds the best move, and evicts index 3. The slot
    // becomes 3 - 1 = 2.
    apply_candidate_repair(*s, r, pos, slot, scripted_repair);
    EXPECT_EQ(slot, 2);
    EXPECT_EQ(candidate_places(*s, r), (std::vector<int>{0, 1, 2, 4, 6}));

    // Position 0 is never given up: a walk that reaches it ends the repair.
    r.best_move = r.root_moves[1].move;
    mark_top_five(*s, r);
    slot = 1;
    // Slot 1 holds the best move, so the walk ends at 0. The slot becomes 0 and the set is
    // unchanged.
    apply_candidate_repair(*s, r, pos, slot, scripted_repair);
    EXPECT_EQ(slot, 0);
    EXPECT_EQ(candidate_places(*s, r), (std::vector<int>{0, 1, 2, 3, 4}));
    // With slot 0 the repair returns before its test, even though g2g3 would still pass.
    apply_candidate_repair(*s, r, pos, slot, scripted_repair);
    EXPECT_EQ(candidate_places(*s, r), (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST(CandidateSet, BuildConditions) {
    struct Case {
        const char* label;
        const char* fen;
        std::int64_t movetime;
        int depth;
        int multipv;
        bool built;
    };
    // Depth 4 is the lowest depth that builds. Each failing case breaks exactly one gate.
    const Case cases[] = {
        {"timed, depth 4, one line", StartFen, 1000, 4, 1, true},
        {"no time limit", StartFen, 0, 6, 1, false},
        {"two lines", StartFen, 1000, 6, 2, false},
        {"depth 3", StartFen, 1000, 3, 1, false},
        {"kings and pawns only", "4k3/4p3/8/8/8/8/3PP3/4K3 w - - 0 1", 1000, 6, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const Position pos = from_fen(c.fen);
        auto s = rule_searcher();
        s->limits.movetime_ms = c.movetime;
        s->limits.multipv = c.multipv;
        // Bit 1 is a marker for checking that an earlier set survives when nothing is built.
        s->root.candidate_moves.set(1);  // an earlier set stays when no build runs
        const SearchResult r = result_of(pos, {{"d2d3", 30}, {"e2e3", 20}, {"e2e4", 10}}, c.depth);
        build_candidate_set(*s, r, pos);
        EXPECT_EQ(s->root.candidate_filter_active, c.built);
        if (c.built) {
            // Three root moves: all three marked, nothing for a repair.
            EXPECT_EQ(s->root.candidate_moves.count(), 3u);
            EXPECT_EQ(candidate_places(*s, r), (std::vector<int>{0, 1, 2}));
        } else {
            EXPECT_EQ(s->root.candidate_moves.count(), 1u);
            EXPECT_TRUE(s->root.candidate_moves.test(1));
        }
    }
    // No root moves: no set.
    auto s = rule_searcher();
    s->limits.movetime_ms = 1000;
    SearchResult empty;
    empty.info.depth = 6;
    // A timed, deep search with no root moves still builds nothing.
    build_candidate_set(*s, empty, from_fen(StartFen));
    EXPECT_FALSE(s->root.candidate_filter_active);
}

TEST(CandidateSet, ForwardBishopRepair) {
    const Position pos = from_fen("4k3/8/8/8/8/2B5/8/4K3 w - - 0 1");
    // Index 3 is the diagonal repair. The name check guards against a change in the table order.
    const CandidateRepair& repair = candidate_repairs()[3];
    ASSERT_EQ(std::string(repair.name), "add_bishop_diagonal_candidate");
    auto s = rule_searcher();
    // A lone bishop on c3 stepping forward to d4 or e5 passes the test.
    EXPECT_TRUE(repair.test(*s, pos, find_move(pos, "c3d4")));
    EXPECT_TRUE(repair.test(*s, pos, find_move(pos, "c3e5")));
    const Move d4 = find_move(pos, "c3d4");
    // A material-loss mark rejects the same move.
    s->root.material_loss[d4.from][d4.to] = 1;
    EXPECT_FALSE(repair.test(*s, pos, d4));
}

// A queen out early and chased (1.e4 e5 2.Qh5 Nc6 3.Bc4 g6 4.Nf3 ... 5.Nc3):
// the queen on h5 is attacked and White may castle.
constexpr char ChasedQueen[] = "r1bqkbnr/pppp1p1p/2n3p1/4p2Q/2B1P3/2N2N2/PPPP1PPP/R1B1K2R w KQkq - 0 6";
// The same position with White to move at move 11, which is twenty plies played. The test expects
// the rule to stay off here.
constexpr char ChasedQueenTwentyPlies[] =
    "r1bqkbnr/pppp1p1p/2n3p1/4p2Q/2B1P3/2N2N2/PPPP1PPP/R1B1K2R w KQkq - 0 11";
// The same for Black, 19 plies into the game.
constexpr char ChasedQueenBlack[] = "r1b1k2r/pppp1ppp/2n2n2/2b1p3/4P2q/2N3P1/PPPP1P1P/R1BQKBNR b KQkq - 0 10";

TEST(EarlyCastling, CastlingReplacesAChasedQueenSortie) {
    struct Case {
        const char* label;
        const char* fen;
        const char* queen;
        const char* castle;
        const char* other;
        int castle_score;
        bool replaced;
    };
    const Case cases[] = {
        {"castling 10 below", ChasedQueen, "h5h3", "e1g1", "c3d5", 40, true},
        {"castling 16 below", ChasedQueen, "h5h3", "e1g1", "c3d5", 34, true},
        {"castling 17 below", ChasedQueen, "h5h3", "e1g1", "c3d5", 33, false},
        {"twenty plies played", ChasedQueenTwentyPlies, "h5h3", "e1g1", "c3d5", 40, false},
        {"nineteen plies played, Black", ChasedQueenBlack, "h4h6", "e8g8", "c6d4", 40, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const Position pos = from_fen(c.fen);
        auto s = rule_searcher();
        // The queen sortie leads with 50, ahead of 45 and a castling score that varies by case.
        SearchResult r = result_of(pos, {{c.queen, 50}, {c.other, 45}, {c.castle, c.castle_score}});
        prefer_early_castling(*s, r, pos, CriticalAssessment{});
        if (c.replaced) {
            // Castling 16 below the top (50 - 16 = 34) is still accepted, while 17 below is not.
            EXPECT_EQ(move_to_uci(r.best_move), c.castle);
            // The castling score becomes 50 + 1.
            EXPECT_EQ(r.info.score, 51);
            EXPECT_EQ(root_order(r), (std::vector<std::string>{c.castle, c.queen, c.other}));
            ASSERT_EQ(r.info.pv.size(), 2u);
            EXPECT_EQ(move_to_uci(r.info.pv[0]), c.castle);
            // The replaced result reports the castling line, and the ponder move is its second
            // move.
            EXPECT_EQ(r.ponder_move, r.info.pv[1]);
        } else {
            EXPECT_EQ(move_to_uci(r.best_move), c.queen);
            EXPECT_EQ(r.info.score, 50);
            EXPECT_EQ(root_order(r), (std::vector<std::string>{c.queen, c.other, c.castle}));
        }
    }
}

TEST(EarlyCastling, GatesOfTheRule) {
    const Position pos = from_fen(ChasedQueen);
    {
        SCOPED_TRACE("a dynamic choice with a king shelter to keep");
        auto s = rule_searcher();
        SearchResult r = result_of(pos, {{"h5h3", 50}, {"e1g1", 40}});
        CriticalAssessment a;
        a.has_choice = true;
        a.dynamic = true;
        // Any positive shelter, together with both flags, keeps the queen move.
        a.king_shelter = 12;
        prefer_early_castling(*s, r, pos, a);
        EXPECT_EQ(move_to_uci(r.best_move), "h5h3");
    }
    {
        SCOPED_TRACE("a mate score at the top");
        auto s = rule_searcher();
        // A top score of this size counts as mate, so the rule stays off.
        SearchResult r = result_of(pos, {{"h5h3", 29950}, {"e1g1", 29940}});
        prefer_early_castling(*s, r, pos, CriticalAssessment{});
        EXPECT_EQ(move_to_uci(r.best_move), "h5h3");
    }
    {
        SCOPED_TRACE("a top move the opponent cannot harass");
        auto s = rule_searcher();
        // A knight move is not flagged as a harassable sortie, so castling at 40 does not replace
        // it.
        SearchResult r = result_of(pos, {{"c3d5", 50}, {"e1g1", 40}});
        prefer_early_castling(*s, r, pos, CriticalAssessment{});
        EXPECT_EQ(move_to_uci(r.best_move), "c3d5");
    }
}

}  // namespace
}  // namespace tavofish
