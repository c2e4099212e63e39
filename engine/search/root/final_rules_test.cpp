// The overrides of the root search and its final-move rules.

#include "engine/search/root/final_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/board/movegen.h"
#include "engine/search/root/root_rules_test_support.h"

namespace tavofish {
namespace {

using namespace testing_support;

using Names = std::vector<std::string>;

Motif motif_of(const Position& pos, MotifKind kind, int confidence, std::vector<const char*> moves) {
    Motif m;
    m.kind = kind;
    m.side = pos.white_to_move ? 1 : 0;
    m.confidence = confidence;
    for (const char* uci : moves) m.moves.push_back(find_move(pos, uci));
    return m;
}

void mark(RootFlags& table, const Move& m) { table[m.from][m.to] = 1; }

TEST(RootOverrides, PromoteRootMove) {
    const Position pos = from_fen(StartFen);
    SearchResult r = result_of(pos, {{"e2e4", 30}, {"d2d4", 20}, {"g1f3", 10}, {"c2c4", 5}});
    r.root_moves[2].pv = {r.root_moves[2].move};  // a one-move line: no ponder move
    promote_root_move(r, 2);
    EXPECT_EQ(root_order(r), (Names{"g1f3", "e2e4", "d2d4", "c2c4"}));
    EXPECT_EQ(move_to_uci(r.best_move), "g1f3");
    EXPECT_TRUE(r.ponder_move.is_none());
    EXPECT_EQ(r.info.score, 10);
    EXPECT_EQ(r.info.pv, r.root_moves[0].pv);
}

TEST(RootOverrides, TieBreak) {
    const Position pos = from_fen(StartFen);
    auto s = rule_searcher();
    // Three moves at the top score: the second continues the rook-pawn
    // sequence, the first is recommended by an unproven wrong-bishop motif.
    SearchResult r = result_of(pos, {{"d2d4", 20}, {"e2e4", 20}, {"g1f3", 20}, {"c2c4", 5}});
    mark(s->root.rook_pawn_sequence, r.root_moves[1].move);
    s->root.motifs = {motif_of(pos, MotifWrongBishopRookPawn, 96, {"d2d4", "g1f3"})};
    break_score_tie(*s, r, pos);
    EXPECT_EQ(move_to_uci(r.best_move), "e2e4");
    EXPECT_EQ(r.info.score, 20);
    EXPECT_EQ(root_order(r), (Names{"e2e4", "d2d4", "g1f3", "c2c4"}));

    // Without the sequence the unproven motif picks its first move; a proven
    // one (confidence 100) does not count, and neither does a lower score.
    auto t = rule_searcher();
    r = result_of(pos, {{"d2d4", 20}, {"e2e4", 20}, {"g1f3", 20}, {"c2c4", 5}});
    t->root.motifs = {motif_of(pos, MotifWrongBishopRookPawn, 100, {"e2e4"}),
                      motif_of(pos, MotifWrongBishopRookPawn, 99, {"c2c4", "g1f3"})};
    break_score_tie(*t, r, pos);
    EXPECT_EQ(root_order(r), (Names{"g1f3", "d2d4", "e2e4", "c2c4"}));
}

// White: Kc8, Pc7, Ra1 (and Re4); the defending king on h7, five files from
// the pawn, or on e7, two files from it.
constexpr char LucenaFar[] = "2K5/2P4k/8/8/4R3/8/8/R7 w - - 0 1";
constexpr char LucenaNear[] = "2K5/2P1k3/8/8/8/8/8/R7 w - - 0 1";

TEST(RootOverrides, LucenaBridge) {
    struct Case {
        const char* label;
        const char* fen;
        std::vector<ScoredUci> root;
        std::vector<const char*> recommended;
        const char* expected;
    };
    const Case cases[] = {
        {"far king: the bridge on one file earns 24 over a higher bridge", LucenaFar,
         {{"c8b8", 100}, {"e4d4", 80}, {"a1a4", 60}, {"a1h1", 90}}, {"e4d4", "a1a4", "a1h1"}, "a1a4"},
        {"far king: a check is not admitted", LucenaFar, {{"c8b8", 100}, {"a1h1", 90}}, {"a1h1"}, "c8b8"},
        {"96 below the top", LucenaFar, {{"c8b8", 100}, {"a1a4", 4}}, {"a1a4"}, "a1a4"},
        {"97 below the top", LucenaFar, {{"c8b8", 100}, {"a1a4", 3}}, {"a1a4"}, "c8b8"},
        {"a recommended move that is no root move", LucenaFar, {{"c8b8", 100}, {"e4d4", 80}}, {"a1a4"}, "c8b8"},
        {"near king: only checks", LucenaNear, {{"c8b8", 100}, {"a1a4", 90}, {"a1e1", 20}}, {"a1a4", "a1e1"},
         "a1e1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const Position pos = from_fen(c.fen);
        SearchResult r = result_of(pos, c.root);
        const std::vector<Motif> motifs = {motif_of(pos, MotifLucenaBridge, 90, c.recommended)};
        prefer_lucena_bridge(r, pos, motifs);
        EXPECT_EQ(move_to_uci(r.best_move), c.expected);
        EXPECT_EQ(move_to_uci(r.root_moves.front().move), c.expected);
        EXPECT_EQ(r.info.score, 100);  // the chosen move takes the top score
        EXPECT_EQ(r.root_moves.front().score, 100);
    }
    // A bridge motif of the other side is not ours to play.
    const Position pos = from_fen(LucenaFar);
    SearchResult r = result_of(pos, {{"c8b8", 100}, {"a1a4", 60}});
    Motif theirs = motif_of(pos, MotifLucenaBridge, 90, {"a1a4"});
    theirs.side = 0;
    prefer_lucena_bridge(r, pos, {theirs});
    EXPECT_EQ(move_to_uci(r.best_move), "c8b8");
}

// The knight on c3 is held by the rook on c1 against the rook on c8: Rc2
// keeps it, Rd1 leaves it to be taken.
constexpr char HeldKnight[] = "2r1k3/8/8/8/8/2N5/8/2R1K3 w - - 0 1";

TEST(RootOverrides, DefensiveMotif) {
    const Position pos = from_fen(HeldKnight);
    const std::vector<Motif> motifs = {motif_of(pos, MotifPhilidorBarrier, 90, {"c1d1", "c1c2"})};
    {
        SCOPED_TRACE("the holding move is promoted, every other non-mate move falls below 0");
        SearchResult r = result_of(pos, {{"c3e4", 50}, {"c1c2", 10}, {"c1d1", 30}, {"e1e2", 29990}});
        r.info.score = 50;
        prefer_defensive_motif(r, pos, motifs);
        EXPECT_EQ(move_to_uci(r.best_move), "c1c2");
        EXPECT_EQ(r.info.score, 0);
        EXPECT_EQ(root_order(r), (Names{"c1c2", "e1e2", "c3e4", "c1d1"}));
        EXPECT_EQ(r.root_moves[0].score, 0);
        EXPECT_EQ(r.root_moves[1].score, 29990);
        EXPECT_EQ(r.root_moves[2].score, -1);
        EXPECT_EQ(r.root_moves[3].score, -1);
    }
    {
        SCOPED_TRACE("already the best move: the scores still change");
        SearchResult r = result_of(pos, {{"c1c2", 60}, {"c3e4", -30}, {"c1d1", 30}});
        prefer_defensive_motif(r, pos, motifs);
        EXPECT_EQ(move_to_uci(r.best_move), "c1c2");
        EXPECT_EQ(r.info.score, 0);
        EXPECT_EQ(root_order(r), (Names{"c1c2", "c1d1", "c3e4"}));
        EXPECT_EQ(r.root_moves[1].score, -1);
        EXPECT_EQ(r.root_moves[2].score, -30);
    }
    {
        SCOPED_TRACE("a quiet move that gives up the knight is not accepted");
        SearchResult r = result_of(pos, {{"c3e4", 50}, {"c1d1", 30}});
        prefer_defensive_motif(r, pos, {motif_of(pos, MotifPhilidorBarrier, 90, {"c1d1"})});
        EXPECT_EQ(move_to_uci(r.best_move), "c3e4");
        EXPECT_EQ(r.info.score, 50);
        EXPECT_EQ(r.root_moves[1].score, 30);
    }
    {
        SCOPED_TRACE("a lost cause of -500 is not accepted");
        SearchResult r = result_of(pos, {{"c3e4", 50}, {"c1c2", -500}});
        prefer_defensive_motif(r, pos, motifs);
        EXPECT_EQ(move_to_uci(r.best_move), "c3e4");
    }
}

// Bb2 eyes g7 beside the h6 pawn; Kxd1 takes a bishop.
constexpr char BishopEnding[] = "7k/8/7P/8/8/8/8/2BbK3 w - - 0 1";

TEST(RootOverrides, BishopEndingPlan) {
    const Position pos = from_fen(BishopEnding);
    auto s = rule_searcher();
    SearchResult r = result_of(pos, {{"e1d1", 100}, {"e1f2", 90}, {"c1b2", 36}});
    prefer_bishop_ending_plan(*s, r, pos);
    // A top move taking a bishop leaves the rule on; the plan keeps its own
    // score, so the list is no longer in score order.
    EXPECT_EQ(move_to_uci(r.best_move), "c1b2");
    EXPECT_EQ(r.info.score, 36);
    EXPECT_EQ(root_order(r), (Names{"c1b2", "e1d1", "e1f2"}));

    r = result_of(pos, {{"e1d1", 100}, {"e1f2", 90}, {"c1b2", 35}});
    prefer_bishop_ending_plan(*s, r, pos);
    EXPECT_EQ(move_to_uci(r.best_move), "e1d1");  // 65 below the top
}

TEST(RootOverrides, MateScoresAreNeverChanged) {
    // Each gated rule with a pattern that fires at a normal score.
    const Position start = from_fen(StartFen);
    const Position held = from_fen(HeldKnight);
    const Position bishop = from_fen(BishopEnding);
    const Position lucena = from_fen(LucenaFar);
    for (int score : {10, 29950}) {
        SCOPED_TRACE(score);
        const bool mate = score == 29950;
        auto s = rule_searcher();
        SearchResult tie = result_of(start, {{"d2d4", score}, {"e2e4", score}});
        mark(s->root.rook_pawn_sequence, tie.root_moves[1].move);
        break_score_tie(*s, tie, start);
        EXPECT_EQ(move_to_uci(tie.best_move), mate ? "d2d4" : "e2e4");

        SearchResult def = result_of(held, {{"c3e4", score}, {"c1c2", score - 5}});
        prefer_defensive_motif(def, held, {motif_of(held, MotifPhilidorBarrier, 90, {"c1c2"})});
        EXPECT_EQ(move_to_uci(def.best_move), mate ? "c3e4" : "c1c2");

        SearchResult plan = result_of(bishop, {{"e1d1", score}, {"c1b2", score - 5}});
        prefer_bishop_ending_plan(*s, plan, bishop);
        EXPECT_EQ(move_to_uci(plan.best_move), mate ? "e1d1" : "c1b2");

        SearchResult bridge = result_of(lucena, {{"c8b8", score}, {"a1a4", score - 5}});
        prefer_lucena_bridge(bridge, lucena, {motif_of(lucena, MotifLucenaBridge, 90, {"a1a4"})});
        EXPECT_EQ(move_to_uci(bridge.best_move), mate ? "c8b8" : "a1a4");
    }
}

// Ra6 hits the knight that guards a7 (class 2); Ne3 or Nf4 threatens Nd5+
// forking king and rook (class 5).
constexpr char MotiveClasses[] = "8/p1r1kn2/2n5/7B/8/8/6N1/R5K1 w - - 0 1";

TEST(FinalRules, MotiveClassTable) {
    const Position pos = from_fen(MotiveClasses);
    auto s = rule_searcher();
    const int pieces = count_pieces_beyond_pawns(pos);
    EXPECT_EQ(pieces, 6);
    EXPECT_EQ(move_motive_class(*s, pos, pieces, find_move(pos, "a1a6")), 2);
    EXPECT_EQ(move_motive_class(*s, pos, pieces, find_move(pos, "g2e3")), 5);
    EXPECT_EQ(move_motive_class(*s, pos, pieces, find_move(pos, "g1h1")), 0);
    // The rows run from the highest class down.
    int previous = 15;
    for (const MotiveClassRow& row : motive_class_rows()) {
        EXPECT_LT(row.motive_class, previous);
        previous = row.motive_class;
    }
    EXPECT_EQ(previous, 1);
}

TEST(FinalRules, HigherMotiveClass) {
    const Position pos = from_fen(MotiveClasses);
    struct Case {
        const char* label;
        std::vector<ScoredUci> root;
        std::vector<const char*> mate_replies;
        const char* expected;
        int expected_score;
        std::size_t pv_length;
    };
    const Case cases[] = {
        {"class 5 over class 2 at 300 below", {{"a1a6", 0}, {"g2e3", -300}}, {}, "g2e3", -300, 2},
        {"not at 400 below (margin 384)", {{"a1a6", 0}, {"g2e3", -400}}, {}, "a1a6", 0, 2},
        {"a higher class outside the root list: no margin", {{"a1a6", 0}}, {}, "g2e3", 0, 1},
        {"a move the opponent mates after is passed over", {{"a1a6", 0}, {"g2e3", -10}, {"g2f4", -20}},
         {"g2e3"}, "g2f4", -20, 2},
        {"all such moves marked: nothing changes", {{"a1a6", 0}, {"g2e3", -10}}, {"g2e3", "g2f4"}, "a1a6", 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto s = rule_searcher();
        for (const char* m : c.mate_replies) mark(s->root.mate_reply, find_move(pos, m));
        SearchResult r = result_of(pos, c.root);
        prefer_by_motive_class(r, pos, *s, s->limits);
        EXPECT_EQ(move_to_uci(r.best_move), c.expected);
        EXPECT_EQ(r.info.score, c.expected_score);
        EXPECT_EQ(r.info.pv.size(), c.pv_length);
        EXPECT_EQ(root_order(r).front(), move_to_uci(r.root_moves.front().move));  // never reordered
    }
    // A mate score is left alone.
    auto s = rule_searcher();
    SearchResult r = result_of(pos, {{"a1a6", 29950}, {"g2e3", 29940}});
    prefer_by_motive_class(r, pos, *s, s->limits);
    EXPECT_EQ(move_to_uci(r.best_move), "a1a6");
}

// Black's Qxe4+ checks, attacks twice and pins, and nothing can take back
// more than a pawn.
constexpr char ForcingCheck[] = "r1b1kbnr/ppp2ppp/4B3/3pp3/1P2P2q/5N2/1PPP1PPP/RNBQK2R b KQkq - 0 6";
// Nd4 prepares a fork of king and rook from e6.
constexpr char PreparedFork[] = "8/2r3k1/8/8/8/1N6/8/4K3 w - - 0 1";

TEST(FinalRules, ForcingTactic) {
    {
        const Position pos = from_fen(ForcingCheck);
        for (int depth : {4, 5}) {
            SCOPED_TRACE(depth);
            auto s = rule_searcher();
            SearchResult r = result_of(pos, {{"a7a6", 40}, {"h4e4", 20}}, depth);
            const bool skip = prefer_forcing_tactic(r, pos, *s, s->limits);
            EXPECT_EQ(skip, depth == 5);
            EXPECT_EQ(move_to_uci(r.best_move), depth == 5 ? "h4e4" : "a7a6");
            EXPECT_EQ(r.info.score, 40);
            EXPECT_EQ(r.info.pv.size(), depth == 5 ? 1u : 2u);
        }
        // Never a check the opponent mates after.
        auto s = rule_searcher();
        mark(s->root.mate_reply, find_move(pos, "h4e4"));
        SearchResult r = result_of(pos, {{"a7a6", 40}, {"h4e4", 20}}, 5);
        EXPECT_FALSE(prefer_forcing_tactic(r, pos, *s, s->limits));
        EXPECT_NE(move_to_uci(r.best_move), "h4e4");
    }
    {
        const Position pos = from_fen(PreparedFork);
        auto s = rule_searcher();
        SearchResult r = result_of(pos, {{"e1e2", 10}}, 5);
        EXPECT_FALSE(prefer_forcing_tactic(r, pos, *s, s->limits));
        EXPECT_EQ(move_to_uci(r.best_move), "b3d4");
        EXPECT_EQ(r.info.pv.size(), 1u);
        EXPECT_TRUE(r.ponder_move.is_none());
    }
    {
        // A best move that checks stays.
        const Position pos = from_fen(ForcingCheck);
        auto s = rule_searcher();
        SearchResult r = result_of(pos, {{"h4f2", 40}, {"h4e4", 20}}, 6);
        EXPECT_FALSE(prefer_forcing_tactic(r, pos, *s, s->limits));
        EXPECT_EQ(move_to_uci(r.best_move), "h4f2");
    }
}

TEST(FinalRules, ExcludedBestMove) {
    const Position pos = from_fen(StartFen);
    const MoveVector legal = legal_moves(pos);
    auto s = rule_searcher();
    SearchResult r = result_of(pos, {{"e2e4", 30}, {"d2d4", 20}, {"g1f3", 10}});
    mark(s->root.mate_reply, r.root_moves[0].move);
    replace_excluded_best(r, *s, legal, s->limits);
    EXPECT_EQ(move_to_uci(r.best_move), "d2d4");
    EXPECT_EQ(r.info.score, 20);
    EXPECT_EQ(r.info.pv, r.root_moves[1].pv);

    // Every root move marked: the first unmarked legal move, with its own
    // one-move line and the score kept.
    r = result_of(pos, {{"e2e4", 30}, {"d2d4", 20}, {"g1f3", 10}});
    for (const RootMove& rm : r.root_moves) mark(s->root.mate_reply, rm.move);
    mark(s->root.mate_reply, legal[0]);
    replace_excluded_best(r, *s, legal, s->limits);
    EXPECT_EQ(r.best_move, legal[1]);
    EXPECT_EQ(r.info.score, 30);
    EXPECT_EQ(r.info.pv, MoveVector{legal[1]});
    EXPECT_TRUE(r.ponder_move.is_none());

    // Searchmoves: only its moves may replace.
    SearchLimits limits;
    limits.searchmoves = {find_move(pos, "e2e4"), find_move(pos, "h2h4")};
    r = result_of(pos, {{"e2e4", 30}, {"d2d4", 20}});
    replace_excluded_best(r, *s, legal, limits);
    EXPECT_EQ(move_to_uci(r.best_move), "h2h4");

    // Every legal move marked: nothing changes.
    for (const Move& m : legal) mark(s->root.mate_reply, m);
    r = result_of(pos, {{"e2e4", 30}, {"d2d4", 20}});
    replace_excluded_best(r, *s, legal, s->limits);
    EXPECT_EQ(move_to_uci(r.best_move), "e2e4");
    EXPECT_EQ(find_allowed_root_move(r.root_moves, s->limits, *s), r.root_moves.size());
    EXPECT_EQ(find_allowed_root_move_in_list(legal, s->limits, *s), legal.size());
}

}  // namespace
}  // namespace tavofish
