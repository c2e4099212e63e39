// The root pass before the first iteration: proven mates among the motifs,
// the assessment on short clocks, the trap tests, the tactical rules of a
// move and the marks kept after the last move.

#include "engine/search/root/forced_lines.h"

#include <gtest/gtest.h>

#include <memory>

#include "engine/board/attacks.h"
#include "engine/eval/pawns.h"
#include "engine/judges/judge_test_support.h"
#include "engine/search/search_test_support.h"
#include "engine/search/root/root_search.h"

namespace tavofish {
namespace {

using namespace testing_support;

Motif mate_motif(std::uint8_t kind, std::uint8_t side, int value, std::initializer_list<Move> moves) {
    Motif m;
    m.kind = kind;
    m.side = side;
    m.confidence = 100;
    m.value = value;
    m.moves.assign(moves.begin(), moves.end());
    return m;
}

// White mates on the back rank with Re8; the queen and the knight can also move.
constexpr const char* BackRankMate = "6k1/rn3ppp/8/1Q6/8/8/5PPP/4R1K1 w - - 0 1";

TEST(RootProvenMate, ShortestOwnMateWithALegalAllowedMove) {
    const Position pos = from_fen(BackRankMate);
    const MoveVector legal = legal_moves(pos);
    const Move re8 = find_move(pos, "e1e8"), qb7 = find_move(pos, "b5b7"), qe8 = find_move(pos, "b5e8");
    const Move illegal{sq("a7"), sq("a1")};  // a black move

    // A mating net in three and a mate in one: the mate in one wins, 29999.
    std::vector<Motif> motifs = {mate_motif(MotifForcedMatingNet, 1, 3, {qb7}),
                                 mate_motif(MotifProvenMatePicture, 1, 0, {re8})};
    auto mate = find_root_proven_mate(motifs, pos, legal, {});
    ASSERT_TRUE(mate.has_value());
    EXPECT_EQ(mate->move, re8);
    EXPECT_EQ(mate->distance, 1);
    EXPECT_EQ(30'001 - 2 * mate->distance, 29'999);

    // The first of equal distances wins; the list's first allowed move plays it.
    motifs = {mate_motif(MotifBackRankMate, 1, 0, {qe8, re8}), mate_motif(MotifProvenMatePicture, 1, 0, {re8})};
    mate = find_root_proven_mate(motifs, pos, legal, {});
    ASSERT_TRUE(mate.has_value());
    EXPECT_EQ(mate->move, qe8);
    mate = find_root_proven_mate(motifs, pos, legal, {re8});
    ASSERT_TRUE(mate.has_value());
    EXPECT_EQ(mate->move, re8);

    // Searchmoves without a motif move: no shortcut.
    EXPECT_FALSE(find_root_proven_mate(motifs, pos, legal, {qb7}).has_value());

    // The opponent's mate, or a move that is not ours to play, never counts.
    motifs = {mate_motif(MotifBackRankMate, 0, 0, {illegal}), mate_motif(MotifProvenMatePicture, 1, 0, {illegal})};
    EXPECT_FALSE(find_root_proven_mate(motifs, pos, legal, {}).has_value());

    // Kinds other than the proven mates, and mates of length 0, are skipped.
    motifs = {mate_motif(MotifProfitableForcedAttack, 1, 1, {re8}), mate_motif(MotifForcedMatingNet, 1, 0, {re8}),
              mate_motif(MotifBackRankMateInTwo, 1, 0, {})};
    EXPECT_FALSE(find_root_proven_mate(motifs, pos, legal, {}).has_value());
}

TEST(RootProvenMate, EndsTheSearchAtOnceWithOneReport) {
    const Position pos = from_fen("k7/3N4/1K6/8/2B5/8/8/8 w - - 0 1");  // Bd5 mates
    auto s = make_searcher();
    SearchLimits limits;
    limits.depth = 6;
    int reports = 0;
    const SearchResult r = s->search(pos, limits, nullptr, [&](const SearchInfo& info) {
        ++reports;
        EXPECT_EQ(info.score, 29'999);
        EXPECT_EQ(info.depth, 1);
    });
    EXPECT_EQ(reports, 1);
    EXPECT_EQ(move_to_uci(r.best_move), "c4d5");
    EXPECT_EQ(r.info.score, 29'999);
    ASSERT_EQ(r.root_moves.size(), 1u);
    EXPECT_EQ(r.root_moves[0].score, 29'999);
    EXPECT_FALSE(r.interrupted);
    EXPECT_TRUE(r.ponder_move.is_none());
}

TEST(RootProvenMate, TheOpponentsMateDoesNotEndTheSearch) {
    // Black threatens Ra1 mate; White to move has no mate of its own.
    const Position pos = from_fen("r5k1/5ppp/8/8/8/8/5PPP/6K1 w - - 0 1");
    auto s = make_searcher();
    SearchLimits limits;
    limits.depth = 3;
    const SearchResult r = s->search(pos, limits, nullptr, {});
    bool legal = false;
    for (const Move& m : legal_moves(pos)) legal |= m == r.best_move;
    EXPECT_TRUE(legal);
    EXPECT_EQ(r.info.depth, 3);
    EXPECT_LT(r.info.score, 29'000);
}

TEST(RootPass, AssessmentSkippedOnlyOnAShortClock) {
    // White is a knight up: the assessment's material is not zero.
    const Position pos = from_fen("r1bqkb1r/pppp1ppp/5n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 0 4");
    auto reference = make_searcher();
    const CriticalAssessment expected = assess_position(reference->eval, pos);
    ASSERT_NE(expected.material, 0);
    struct Case {
        std::int64_t clock_ms;
        bool computed;
    };
    for (const Case c : {Case{8000, false}, Case{1, false}, Case{12'000, false}, Case{0, true}, Case{12'001, true}}) {
        auto s = make_searcher();
        SearchLimits limits;
        limits.depth = 1;
        limits.clock_ms = c.clock_ms;
        s->search(pos, limits, nullptr, {});
        SCOPED_TRACE(c.clock_ms);
        EXPECT_EQ(s->root.assessment.total, c.computed ? expected.total : 0);
        EXPECT_EQ(s->root.assessment.material, c.computed ? expected.material : 0);
        EXPECT_EQ(s->root.assessment.has_choice, c.computed && expected.has_choice);
    }
}

TEST(RootPass, SafePawnTrades) {
    const JudgeCase<bool> cases[] = {
        {"exd5, guarded by nothing", "4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1", "e4d5", true},
        {"exd6 en passant", "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 2", "e5d6", true},
        {"exd6 en passant, Black", "4k3/8/8/8/3Pp3/8/8/4K3 b - d3 0 2", "e4d3", true},
        {"a piece takes a pawn", "4k3/8/8/3p4/5N2/8/8/4K3 w - - 0 1", "f4d5", false},
        {"a pawn takes a knight", "4k3/8/8/3n4/4P3/8/8/4K3 w - - 0 1", "e4d5", false},
        {"a quiet pawn step", "4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1", "e4e5", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const Position pos = from_fen(c.fen);
        EXPECT_EQ(is_safe_pawn_trade(pos, find_move(pos, c.uci_move)), c.expected);
    }
}

TEST(RootTraps, KnightTakesPawnForkingQueenAndBishop) {
    // Nxc6 hits the queen on d8 and the bishop on e7, both sides keeping two bishops.
    const Position pos = from_fen("2bq2k1/4b3/2p5/8/3N4/8/8/2B2BK1 w - - 0 1");
    RootPassContext ctx;
    count_root_material(pos, ctx);
    const Move m = find_move(pos, "d4c6");
    MoveFacts f = analyse_move_tactics(pos, m);
    f.see = 0;
    f.best_enemy_capture_after = 100;
    EXPECT_TRUE(knight_pawn_capture_forks_queen_bishop(pos, ctx, m, f));
    f.best_enemy_capture_after = 101;
    EXPECT_FALSE(knight_pawn_capture_forks_queen_bishop(pos, ctx, m, f));
    f.best_enemy_capture_after = 0;
    f.see = -1;
    EXPECT_FALSE(knight_pawn_capture_forks_queen_bishop(pos, ctx, m, f));
    // One bishop short: no trap.
    const Position fewer = from_fen("2bq2k1/4b3/2p5/8/3N4/8/8/2B3K1 w - - 0 1");
    RootPassContext fewer_ctx;
    count_root_material(fewer, fewer_ctx);
    f.see = 0;
    EXPECT_FALSE(knight_pawn_capture_forks_queen_bishop(fewer, fewer_ctx, find_move(fewer, "d4c6"), f));
}

TEST(RootTraps, AttackedKnightTakesBishop) {
    // The knight on d4 is hit by the pawn on e5 and takes the bishop on c6,
    // which the pawn on b7 takes back.
    const char* fen = "2b1k3/1p6/2b5/4p2n/3N4/8/8/2B1KB2 w - - 0 1";
    const Position pos = from_fen(fen);
    RootPassContext ctx;
    count_root_material(pos, ctx);
    const Move m = find_move(pos, "d4c6");
    const MoveFacts f = analyse_move_tactics(pos, m);
    EXPECT_TRUE(knight_takes_bishop_recapture_test(pos, ctx, m, f));
    // Nothing attacks the knight: not a trap.
    const Position calm = from_fen("2b1k3/1p6/2b5/7n/3N4/8/8/2B1KB2 w - - 0 1");
    RootPassContext calm_ctx;
    count_root_material(calm, calm_ctx);
    const Move n = find_move(calm, "d4c6");
    EXPECT_FALSE(knight_takes_bishop_recapture_test(calm, calm_ctx, n, analyse_move_tactics(calm, n)));
}

TEST(RootTraps, MinorTakesPawnIntoADrawnPawnEnding) {
    // Bxa6 bxa6 leaves a rook pawn whose corner the white king holds.
    const Position pos = from_fen("7k/1p6/p7/8/2B5/8/1K6/8 w - - 0 1");
    const Move grab = find_move(pos, "c4a6");
    const Position child = position_after_move(pos, grab);
    ASSERT_TRUE(is_king_pawn_draw(position_after_move(child, find_move(child, "b7a6"))));
    EXPECT_TRUE(minor_takes_pawn_recapture_draw(pos, grab));
    // A king move takes nothing; a pawn-free square is no grab.
    EXPECT_FALSE(minor_takes_pawn_recapture_draw(pos, find_move(pos, "b2c3")));
    EXPECT_FALSE(minor_takes_pawn_recapture_draw(pos, find_move(pos, "c4b5")));
}

struct TacticalRun {
    std::unique_ptr<Searcher> s;
    Move move;
};

// Runs the tactical rules of every legal move of the position.
TacticalRun run_tactics(const char* fen, const char* uci) {
    TacticalRun run{make_searcher(), NoMove};
    const Position pos = from_fen(fen);
    const MoveVector legal = legal_moves(pos);
    std::vector<MoveFacts> facts;
    for (const Move& m : legal) facts.push_back(analyse_move_tactics(pos, m));
    RootPassContext ctx;
    count_root_material(pos, ctx);
    for (int i = 0; i < int(legal.size()); ++i) apply_root_tactical_rules(*run.s, pos, legal, facts, i, ctx);
    run.move = find_move(pos, uci);
    return run;
}

TEST(RootTacticalRules, JustifiedLosingCaptureKeepsItsScore) {
    // Qxb7 gives the queen for a knight, but the only recapture Rxb7 lets
    // Re8 mate: the capture is justified and pays no penalty.
    TacticalRun run = run_tactics(BackRankMate, "b5b7");
    EXPECT_GE(run.s->root.tactical_adjust[run.move.from][run.move.to], 0);
    // Without the rook on e1 nothing answers the recapture: the penalty is
    // the queen's loss, limited to 900.
    run = run_tactics("6k1/rn3ppp/8/1Q6/8/8/5PPP/6K1 w - - 0 1", "b5b7");
    EXPECT_EQ(run.s->root.tactical_adjust[run.move.from][run.move.to], -900);
}

TEST(RootTacticalRules, OpponentMateInOneMarksTheReply) {
    // A knight move leaves the back rank to Ra1 mate; a pawn move makes room.
    const char* fen = "r5k1/5ppp/8/8/7N/8/5PPP/6K1 w - - 0 1";
    TacticalRun run = run_tactics(fen, "h2h3");
    EXPECT_EQ(run.s->root.mate_reply[run.move.from][run.move.to], 0);
    run = run_tactics(fen, "h4f5");
    EXPECT_EQ(run.s->root.mate_reply[run.move.from][run.move.to], 1);
}

TEST(RootFinish, CheckSacrificesKeptOnlyWhenAlone) {
    const Position pos = from_fen("4k3/8/8/8/8/8/8/R3K2R w - - 0 1");
    const MoveVector legal = legal_moves(pos);
    std::vector<MoveFacts> facts(legal.size());
    auto s = make_searcher();
    s->root.check_sacrifice[legal[0].from][legal[0].to] = 1;
    s->root.check_sacrifice[legal[1].from][legal[1].to] = 1;
    s->root.check_sacrifice[legal[2].from][legal[2].to] = 1;
    s->root.king_attack_sacrifice[legal[0].from][legal[0].to] = 1;
    finish_root_tactics(*s, legal, facts, 3, 1);
    for (const Move& m : legal) EXPECT_EQ(s->root.check_sacrifice[m.from][m.to], 0);
    EXPECT_EQ(s->root.king_attack_sacrifice[legal[0].from][legal[0].to], 1);
}

TEST(RootFinish, StrongTacticsReducedToTheBestAndItsSiblings) {
    // Three marked moves; a check lifts the tactic score of the first.
    const Position pos = from_fen("4k3/8/8/8/8/8/8/R3K2R w - - 0 1");
    const Move a1a8 = find_move(pos, "a1a8"), h1h8 = find_move(pos, "h1h8"), a1a5 = find_move(pos, "a1a5");
    MoveVector moves = {a1a8, h1h8, a1a5};
    std::vector<MoveFacts> facts(3);
    facts[0].gives_check = true;
    facts[1].gives_check = true;
    facts[1].double_attack = false;
    ASSERT_GE(tactic_score(facts[0]), tactic_score(facts[2]));
    auto mark = [&](Searcher& s) {
        for (const Move& m : moves) s.root.strong_tactic[m.from][m.to] = 1;
    };

    // The best (a1a8, first on ties with h1h8) shares a8 with no one: it alone stays.
    auto s = make_searcher();
    mark(*s);
    finish_root_tactics(*s, moves, facts, 0, 0);
    EXPECT_EQ(s->root.strong_tactic[a1a8.from][a1a8.to], 1);
    EXPECT_EQ(s->root.strong_tactic[h1h8.from][h1h8.to], 0);
    EXPECT_EQ(s->root.strong_tactic[a1a5.from][a1a5.to], 0);

    // Two marked moves to one square with the best: both stay, the third goes.
    const Move h1a8{sq("h1"), sq("a8")};  // stands for a second piece reaching a8
    moves = {a1a8, h1a8, a1a5};
    s = make_searcher();
    mark(*s);
    finish_root_tactics(*s, moves, facts, 0, 0);
    EXPECT_EQ(s->root.strong_tactic[a1a8.from][a1a8.to], 1);
    EXPECT_EQ(s->root.strong_tactic[h1a8.from][h1a8.to], 1);
    EXPECT_EQ(s->root.strong_tactic[a1a5.from][a1a5.to], 0);
}

}  // namespace
}  // namespace tavofish

namespace tavofish {
namespace {

using namespace testing_support;

TEST(RootPass, ARecognisedTrapReachesTheTables) {
    // Nxc6 takes a pawn and forks the queen and a bishop: the trap marks the
    // move, lifts its order bonus to the top and its knowledge bonus to 220.
    const Position pos = from_fen("2bq2k1/4b3/2p5/8/3N4/8/8/2B2BK1 w - - 0 1");
    auto s = make_searcher();
    SearchLimits limits;
    limits.depth = 3;
    const SearchResult r = s->search(pos, limits, nullptr, {});
    const Move fork = find_move(pos, "d4c6");
    EXPECT_EQ(s->root.knight_pawn_fork[fork.from][fork.to], 1);
    EXPECT_EQ(s->root.order_bonus[fork.from][fork.to], 350'000);
    EXPECT_GE(s->root.knowledge_bonus[fork.from][fork.to], 220);
    EXPECT_GE(s->root.tactical_adjust[fork.from][fork.to], 0);
    bool recorded = false;
    for (const RootMove& rm : r.root_moves) recorded |= rm.move == fork;
    EXPECT_TRUE(recorded);
}

}  // namespace
}  // namespace tavofish
