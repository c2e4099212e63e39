// The root features of a move: the recogniser list and its conditions, the
// feature levels, the outpost and shelter flags, forcing and sound moves and
// the order bonus, from hand-set results and small positions.

#include "engine/search/root/features.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "engine/judges/judge_test_support.h"
#include "engine/board/movegen.h"
#include "engine/knowledge/catalogue.h"

namespace tavofish {
namespace {

using namespace testing_support;
using enum RootRecogniser;

// Each name in RootRecogniserNames must resolve through recogniser_named and appear only once. The
// count of 149 and the late block are pinned, so adding, removing or reordering a recogniser fails
// here until these numbers are updated. The late block starts at
// knight_attacks_castled_king_shelter and runs 13 entries to the end.
TEST(RootFeatures, EveryNameIsAnsweredByOneRecogniserAndNamedOnce) {
    std::set<std::string> seen;
    for (const char* name : RootRecogniserNames) {
        EXPECT_NE(recogniser_named(name), nullptr) << name;
        EXPECT_TRUE(seen.insert(name).second) << name;
    }
    EXPECT_EQ(RootRecogniserCount, 149);
    EXPECT_EQ(std::string(RootRecogniserNames[static_cast<int>(FirstLateRootRecogniser)]),
              "knight_attacks_castled_king_shelter");
    EXPECT_EQ(RootRecogniserCount - static_cast<int>(FirstLateRootRecogniser), 13);
}

TEST(RootFeatures, AskedRecognisersGiveTheirJudgesAnswerAndSkippedOnesReadZero) {
    // A quiet tactic is available and the assessment is static: the
    // recognisers kept for quiet positions and the shelter eye are skipped.
    const char* fens[] = {
        StartFen,
        "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4",
        "r2q1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N2N2/PP2BPPP/R2Q1RK1 w - - 0 10",
    };
    // Counts non-zero verdicts that the call conditions kept out. Without it, the test would also
    // pass if every condition were false or every judge answered zero, and the skip path would go
    // untested.
    int skipped_answers = 0;
    for (const char* fen : fens) {
        // These are three ordinary positions (the start, an Italian-style opening and a
        // middlegame) with every legal move tried, so most recognisers meet both asked and skipped
        // cases.
        const Position pos = from_fen(fen);
        for (const Move& m : legal_moves(pos)) {
            RootMoveContext ctx;
            // The facts come from the real tactic analysis, so conditions that read ctx.facts see
            // the values the search would give them.
            ctx.facts = analyse_move_tactics(pos, m);
            ctx.quiet_tactic_available = true;
            RootRecogniserResults r;
            ask_root_recognisers(pos, m, ctx, r);
            for (int i = 0; i < RootRecogniserCount; ++i) {
                const auto rec = static_cast<RootRecogniser>(i);
                // The judge is called directly by name, apart from ask_root_recognisers, so the
                // batch call and the single call must agree value for value.
                const int answer = recogniser_named(RootRecogniserNames[i])->judge(pos, m);
                if (root_recogniser_asked(rec, ctx, m)) {
                    EXPECT_EQ(r.value[i], answer) << RootRecogniserNames[i] << " " << move_to_uci(m) << " " << fen;
                } else {
                    // A skipped recogniser must leave its slot at the zero of a fresh
                    // RootRecogniserResults, even when its judge would have answered.
                    EXPECT_EQ(r.value[i], 0) << RootRecogniserNames[i] << " " << move_to_uci(m);
                    if (answer != 0) ++skipped_answers;
                }
            }
        }
    }
    // The fixtures hold verdicts that the conditions keep out.
    EXPECT_GT(skipped_answers, 0);
}

// Each row sets one context and one move and states whether root_recogniser_asked should call the
// recogniser. Rows come in pairs that differ in one field, so each pair fixes one boundary.
// QueenRegroupsOnBackRank is asked at material 0 but not 1. KnightAttacksUndefendablePawn and
// FlankPawnStormPush are asked at o=100 but not 101. PawnPushAttacksPawnChain is asked for the
// a-pawn at e=o=50, but not for the d-pawn and not at e=51.
TEST(RootFeatures, CallConditions) {
    const Move wing(sq("a2"), sq("a4"));
    const Move centre(sq("d2"), sq("d4"));
    struct Case {
        RootRecogniser rec;
        bool quiet_tactic, checking_tactic, safe_pawn_trade, knight_fork, has_choice, dynamic;
        // Here e and o go into best_enemy_capture_after and best_own_capture_after_null of the
        // facts.
        int material, e, o;
        // Points at wing or centre, which outlive the table, so each row can pick either move.
        const Move* move;
        bool asked;
    };
    const Case cases[] = {
        {QueenRegroupsOnBackRank, false, false, false, false, true, true, 1, 0, 0, &centre, false},
        {QueenRegroupsOnBackRank, false, false, false, false, true, true, 0, 0, 0, &centre, true},
        {KingStepsToCornerUnderAttack, false, false, false, false, true, false, 5, 0, 0, &centre, true},
        {RookOffersTradeWithRecapture, false, true, false, false, false, false, 0, 0, 0, &centre, false},
        {RookOffersTradeWithRecapture, true, false, false, false, false, false, 0, 0, 0, &centre, true},
        {PawnLeverDamagesEnemyStructure, true, false, false, false, false, false, 0, 0, 0, &centre, false},
        {PawnLeverDamagesEnemyStructure, false, false, false, false, false, false, 0, 0, 0, &centre, true},
        // The undefendable-pawn knight: a fork lets it through a quiet tactic.
        {KnightAttacksUndefendablePawn, true, false, false, true, false, false, 0, 0, 100, &centre, true},
        {KnightAttacksUndefendablePawn, true, false, false, false, false, false, 0, 0, 100, &centre, false},
        {KnightAttacksUndefendablePawn, false, false, false, false, false, false, 0, 0, 101, &centre, false},
        {KnightAttacksUndefendablePawn, false, false, true, false, false, false, 0, 0, 0, &centre, false},
        {FlankPawnStormPush, false, false, false, false, false, false, 0, 0, 100, &centre, true},
        {FlankPawnStormPush, false, false, false, false, false, false, 0, 0, 101, &centre, false},
        {PawnPushAttacksPawnChain, false, false, false, false, false, false, 0, 50, 50, &wing, true},
        {PawnPushAttacksPawnChain, false, false, false, false, false, false, 0, 50, 50, &centre, false},
        {PawnPushAttacksPawnChain, false, false, false, false, false, false, 0, 51, 50, &wing, false},
        {HeavyPieceSupportsPawnLever, false, false, false, false, false, false, 0, 100, 0, &centre, true},
        {HeavyPieceSupportsPawnLever, false, false, false, false, false, false, 0, 101, 0, &centre, false},
        {IsolatedPawnPushAttacksPawn, false, false, false, false, false, false, 0, 300, 300, &centre, true},
        {IsolatedPawnPushAttacksPawn, false, false, false, false, false, false, 0, 301, 300, &centre, false},
        {KnightEyesSquareNearCastledKing, false, false, false, false, false, false, 0, 0, 0, &centre, false},
        {KnightEyesSquareNearCastledKing, false, false, false, false, false, true, 0, 0, 0, &centre, true},
        {MinorTradeForcesIsolatedPawn, true, false, false, false, false, false, 0, 0, 0, &centre, false},
        {SliderMovePinsPiece, true, true, true, false, true, true, 9, 900, 0, &centre, true},
    };
    for (const Case& c : cases) {
        RootMoveContext ctx;
        ctx.quiet_tactic_available = c.quiet_tactic;
        ctx.checking_tactic_available = c.checking_tactic;
        ctx.safe_pawn_trade_available = c.safe_pawn_trade;
        ctx.facts.knight_fork = c.knight_fork;
        ctx.has_choice = c.has_choice;
        ctx.dynamic = c.dynamic;
        ctx.material = c.material;
        ctx.facts.best_enemy_capture_after = c.e;
        ctx.facts.best_own_capture_after_null = c.o;
        // The failure message prints the recogniser name and both capture values, because rows for
        // one recogniser differ mostly in e or o.
        EXPECT_EQ(root_recogniser_asked(c.rec, ctx, *c.move), c.asked)
            << RootRecogniserNames[static_cast<int>(c.rec)] << " e=" << c.e << " o=" << c.o;
    }
}

// Each row gives some recogniser results and the expected summary. The level does not simply add
// up. CentralPawnPushUnmasksBishop alone gives 576, and adding BishopAttacksRestrictedEnemyBishop
// makes the summary fire but leaves the level at 576.
TEST(RootFeatures, FeatureLevels) {
    struct Case {
        std::initializer_list<std::pair<RootRecogniser, int>> results;
        int level;
        bool fired, rook_file_trade, queen_line_push;
    };
    const Case cases[] = {
        {{}, 0, false, false, false},
        // Level-only entries raise the level without firing.
        {{{CentralPawnPushUnmasksBishop, 1}}, 576, false, false, false},
        {{{RookAttacksMinorDefendingPawn, 3}, {MinorTradeForcesIsolatedPawn, -1}}, 448, false, false, false},
        {{{KnightMovePreparesRookMate, 1}, {QueenTradeRookRecaptureAllowsRookCheck, 2}}, 640, true, false, false},
        {{{CentralPawnPushUnmasksBishop, 1}, {BishopAttacksRestrictedEnemyBishop, 1}}, 576, true, false, false},
        // "Non-zero" entries fire on a negative result, "positive" ones do not.
        {{{AttackedBishopEscapesWithSafeCheck, -5}}, 208, true, false, false},
        {{{BishopAttacksRestrictedEnemyBishop, -5}}, 0, false, false, false},
        {{{KnightDevelopmentTradeOpensRookFile, 1}}, 384, true, true, false},
        {{{CentralPawnPushExchangeLineWithQueen, 2}}, 112, true, false, true},
        {{{PawnExchangeAnswersRecaptureWithLever, 1}, {LoneKnightEdgeRetreatStopsPawns, 1}}, 608, true, false, false},
        {{{IsolatedPawnPushAttacksPawn, 1}}, 320, true, false, false},
        // Recognisers outside the level list leave it alone.
        {{{RookJoinsRookOnOpenFile, 9}, {PawnPushGainsOutpostForMinor, 9}}, 0, false, false, false},
    };
    for (const Case& c : cases) {
        RootRecogniserResults r;
        // Each case writes into a fresh, zeroed result set, so entries not named in a row read
        // zero.
        for (auto [rec, v] : c.results) r[rec] = v;
        const RootFeatureSummary s = root_feature_summary(r);
        // The expected level tags the message. Three rows expect 0, so a failure there has to be
        // told apart by its other fields.
        EXPECT_EQ(s.level, c.level) << c.level;
        EXPECT_EQ(s.fired, c.fired) << c.level;
        EXPECT_EQ(s.rook_file_trade, c.rook_file_trade) << c.level;
        EXPECT_EQ(s.queen_line_push, c.queen_line_push) << c.level;
    }
}

// The third argument gives the side of the move: true for White's c3c4, false for Black's c6c5. A
// result of 20 gives a jump of 80 for a single step. A double step from the home rank gives 0, and
// so does a result of 19.
TEST(RootFeatures, OutpostValues) {
    RootRecogniserResults r;
    r[PawnMoveKnightOutpostGain] = 20;
    EXPECT_EQ(root_outpost_values(r, Move(sq("c3"), sq("c4")), true).jump, 80);
    EXPECT_EQ(root_outpost_values(r, Move(sq("c2"), sq("c4")), true).jump, 0);  // from the second rank
    EXPECT_EQ(root_outpost_values(r, Move(sq("c6"), sq("c5")), false).jump, 80);
    EXPECT_EQ(root_outpost_values(r, Move(sq("c7"), sq("c5")), false).jump, 0);
    r[PawnMoveKnightOutpostGain] = 19;
    EXPECT_EQ(root_outpost_values(r, Move(sq("c3"), sq("c4")), true).jump, 0);
    r[KnightMoveToOutpostQueenless] = 30;
    r[KnightApproachesOutpostWithTargets] = 45;
    r[MinorMoveAttacksOutpostGuard] = -3;
    r[BishopPreparesAttackOnOutpostGuard] = 12;
    r[RookToOutpostSquare] = -7;
    r[PawnMoveSupportsRookOutpost] = -9;
    // A knight move with two values in each slot. The larger one is reported each time: 45 over 30
    // for the jump, 12 over -3 for the guard, -7 over -9 for the support. The pawn entry, still at
    // 19, adds nothing.
    const RootOutpostValues v = root_outpost_values(r, Move(sq("b1"), sq("c3")), true);
    EXPECT_EQ(v.jump, 45);
    EXPECT_EQ(v.guard, 12);
    EXPECT_EQ(v.support, -7);
}

// The rows bear out two rules. Guard and support flags hold when e is at most 100 or o is at least
// e: e=101 with o=101 passes, o=100 fails. The jump flag also needs a jump value, and above e=100
// it needs o to be at least e plus 100: 420 passes against 320, 419 fails.
TEST(RootFeatures, OutpostAndShelterFlags) {
    struct Case {
        int jump, guard, support, e, o;
        bool outpost_jump, outpost_guard, outpost_support;
    };
    const Case cases[] = {
        {30, 5, -1, 320, 420, true, true, true},
        {30, 5, -1, 320, 419, false, true, true},
        {30, 5, -1, 320, 319, false, false, false},
        {30, 5, -1, 100, 0, true, true, true},
        {0, 5, -1, 100, 0, false, true, true},
        {0, 5, -1, 101, 100, false, false, false},
        {0, 5, -1, 101, 101, false, true, true},
        {0, -5, 0, 0, 0, false, false, false},
    };
    // The results stay empty through the table, so the outpost flags there depend only on the
    // values and the facts.
    RootRecogniserResults r;
    for (const Case& c : cases) {
        MoveFacts f;
        f.best_enemy_capture_after = c.e;
        f.best_own_capture_after_null = c.o;
        const RootOutpostFlags flags = root_outpost_flags(r, RootOutpostValues{c.jump, c.guard, c.support}, f);
        EXPECT_EQ(flags.outpost_jump, c.outpost_jump) << c.jump << " e=" << c.e << " o=" << c.o;
        EXPECT_EQ(flags.outpost_guard, c.outpost_guard) << c.jump << " e=" << c.e << " o=" << c.o;
        EXPECT_EQ(flags.outpost_support, c.outpost_support) << c.jump << " e=" << c.e << " o=" << c.o;
    }
    // Both recogniser-driven flags use the same 100 limit on the opponent's best capture as the
    // outpost flags: true at 100, false at 101.
    r[KnightEyesSquareNearCastledKing] = 1;
    r[PawnPushGainsOutpostForMinor] = 2;
    MoveFacts f;
    f.best_enemy_capture_after = 100;
    EXPECT_TRUE(root_outpost_flags(r, {}, f).shelter_knight);
    EXPECT_TRUE(root_outpost_flags(r, {}, f).outpost_push);
    f.best_enemy_capture_after = 101;
    EXPECT_FALSE(root_outpost_flags(r, {}, f).shelter_knight);
    EXPECT_FALSE(root_outpost_flags(r, {}, f).outpost_push);
}

// A move counts as forcing in any of these cases: a capture after a pass worth 320; a capture with
// SEE of at least 80 (79 fails); a pin that leaves a piece hanging, with o=80 and e at most 100;
// or a battery on the king shelter by itself. Default facts are not forcing.
TEST(RootFeatures, ForcingMovesAndKnightLines) {
    MoveFacts f;
    EXPECT_FALSE(root_move_forcing(f));
    f.best_own_capture_after_null = 320;
    EXPECT_TRUE(root_move_forcing(f));
    f = {};
    f.is_capture = true;
    f.see = 79;
    EXPECT_FALSE(root_move_forcing(f));
    f.see = 80;
    EXPECT_TRUE(root_move_forcing(f));
    f = {};
    f.creates_pin = f.leaves_opponent_piece_hanging = true;
    f.best_own_capture_after_null = 80;
    f.best_enemy_capture_after = 101;
    EXPECT_FALSE(root_move_forcing(f));
    f.best_enemy_capture_after = 100;
    EXPECT_TRUE(root_move_forcing(f));
    f = {};
    f.battery_on_shelter = true;
    EXPECT_TRUE(root_move_forcing(f));

    // The knight line needs the fork preparation and an opened line worth at least 72. The
    // opponent's best capture afterwards must stay at or below 320.
    RootRecogniserResults r;
    r[KnightMovePreparesFork] = 1;
    r[KnightOfferOpensLine] = 72;
    f = {};
    f.best_enemy_capture_after = 320;
    EXPECT_TRUE(root_knight_line(r, f));
    f.best_enemy_capture_after = 321;
    EXPECT_FALSE(root_knight_line(r, f));
    f.best_enemy_capture_after = 0;
    r[KnightOfferOpensLine] = -1;  // read unsigned: a negative result counts as large
    EXPECT_TRUE(root_knight_line(r, f));
    r[KnightOfferOpensLine] = 71;
    EXPECT_FALSE(root_knight_line(r, f));
}

TEST(RootFeatures, PawnPushThreat) {
    // Black's knight on b5 and bishop on d5 are both hit by the white pawn's step to c4, and the
    // white king move is the non-pawn control.
    const Position pos = from_fen("4k3/8/8/1n1b4/8/2P5/8/4K3 w - - 0 1");
    MoveFacts f;
    f.leaves_opponent_piece_hanging = true;
    f.best_own_capture_after_null = 220;
    f.best_enemy_capture_after = 100;
    EXPECT_TRUE(root_pawn_push_threat(pos, Move(sq("c3"), sq("c4")), f));
    EXPECT_FALSE(root_pawn_push_threat(pos, Move(sq("e1"), sq("d2")), f));  // not a pawn
    // Both limits are inclusive: our capture after a pass must reach 220, and the opponent's best
    // capture must not exceed 100.
    f.best_own_capture_after_null = 219;
    EXPECT_FALSE(root_pawn_push_threat(pos, Move(sq("c3"), sq("c4")), f));
    f.best_own_capture_after_null = 220;
    f.best_enemy_capture_after = 101;
    EXPECT_FALSE(root_pawn_push_threat(pos, Move(sq("c3"), sq("c4")), f));
}

// Each block resets the inputs it used, so each check shows the single mark or fact that makes the
// move sound.
TEST(RootFeatures, SoundMoves) {
    RootRecogniserResults r;
    RootMoveContext ctx;
    RootSoundMarks marks;
    EXPECT_FALSE(root_sound_move(r, ctx, marks));
    // Any non-zero queen-trap mark counts, including a negative one.
    marks.queen_trap = -1;
    EXPECT_TRUE(root_sound_move(r, ctx, marks));
    marks = {};
    marks.rook_pawn_sequence = true;
    EXPECT_TRUE(root_sound_move(r, ctx, marks));
    marks = {};

    r[KnightMovePreparesFork] = 1;
    ctx.facts.best_enemy_capture_after = 100;
    // The fork preparation counts as sound only while the opponent's best capture afterwards is at
    // most 100.
    EXPECT_TRUE(root_sound_move(r, ctx, marks));
    ctx.facts.best_enemy_capture_after = 101;
    EXPECT_FALSE(root_sound_move(r, ctx, marks));
    r = {};

    // A pin is sound only when it wins material at once.
    ctx = {};
    ctx.tactical = true;
    ctx.facts.creates_pin = true;
    ctx.facts.best_own_capture_after_null = 79;
    ctx.facts.leaves_opponent_piece_hanging = true;
    EXPECT_FALSE(root_sound_move(r, ctx, marks));
    ctx.facts.best_own_capture_after_null = 80;
    EXPECT_TRUE(root_sound_move(r, ctx, marks));

    // A tactical capture must not lose the exchange.
    ctx = {};
    ctx.tactical = true;
    ctx.facts.is_capture = true;
    // On a tactical capture, a SEE of -1 fails and 0 passes. An opponent's capture of 101
    // afterwards then fails again.
    ctx.facts.see = -1;
    EXPECT_FALSE(root_sound_move(r, ctx, marks));
    ctx.facts.see = 0;
    EXPECT_TRUE(root_sound_move(r, ctx, marks));
    ctx.facts.best_enemy_capture_after = 101;
    EXPECT_FALSE(root_sound_move(r, ctx, marks));
}

TEST(RootFeatures, OrderBonusSumsAndClamps) {
    // The tactic term is always in the sum, weighted 24 times, so every expected value below is an
    // offset from this baseline.
    const int empty_tactics = 24 * tactic_score(MoveFacts{});
    RootRecogniserResults r;
    RootMoveContext ctx;
    RootOrderInputs in;
    EXPECT_EQ(root_order_sum(r, ctx, in), empty_tactics);

    in.knight_pawn_fork = in.rook_pawn_sequence = true;
    // The two flags add 580000 to the raw sum. The bonus is capped at 350000.
    EXPECT_EQ(root_order_sum(r, ctx, in), 580000 + empty_tactics);
    EXPECT_EQ(root_order_bonus_of(r, ctx, in), 350000);
    in = {};
    in.pawn_push_hazard = true;
    r[KingStepsToCornerUnderAttack] = 100;
    // The pawn-push hazard together with the king step gives -60000 as the bonus.
    EXPECT_EQ(root_order_bonus_of(r, ctx, in), -60000);
    r = {};
    in = {};

    struct Case {
        RootRecogniser rec;
        int value, weighted;
    };
    const Case cases[] = {
        {RookJoinsRookOnOpenFile, 1, 2500},
        {OpeningPawnPushInsteadOfDevelopment, 2, -3200},
        {BishopCaptureControlsColourCentre, 1, -3600},
        {BishopTradePawnRecaptureUncoversEnemyRook, 1, -4600},
        {KnightEyesSquareNearCastledKing, 1, 2200},
        {QueenRegroupsOnBackRank, 1, -1200},
        {IsolatedPawnPushAttacksPawn, 3, 600},
        {KnightOutpostJumpWithBishopPair, 1, 600},
        {QueenTradeRookRecaptureAllowsRookCheck, 1, 900},
        {SliderSkewersQueenToRook, 5, 0},  // a feature level only
    };
    // Each row measures one recogniser alone against the baseline. The last row shows that an
    // entry used only for the feature level adds nothing to the order.
    for (const Case& c : cases) {
        r = {};
        r[c.rec] = c.value;
        EXPECT_EQ(root_order_sum(r, ctx, in) - empty_tactics, c.weighted) << RootRecogniserNames[static_cast<int>(c.rec)];
    }
    r = {};

    // Terms read only with a time limit.
    r[RookBehindAdvancedPassedPawn] = 2;
    // The push-threat flag and the rook entry add nothing until movetime_set is true. Then they
    // add 1200 and 160000 between them.
    in.pawn_push_threat = true;
    EXPECT_EQ(root_order_sum(r, ctx, in), empty_tactics);
    in.movetime_set = true;
    EXPECT_EQ(root_order_sum(r, ctx, in), empty_tactics + 1200 + 160000);
    r = {};
    in = {};

    // The outpost values and the central advance, the latter once more with a
    // choice on a quiet move.
    in[RootOrderExtra::OutpostJumpValue] = 10;
    in[RootOrderExtra::CentralPawnAdvanceScore] = 2;
    // Marking the move as tactical removes the extra 2400 again, so that term needs a choice and a
    // quiet move.
    EXPECT_EQ(root_order_sum(r, ctx, in), empty_tactics + 24000 + 2800);
    ctx.has_choice = true;
    EXPECT_EQ(root_order_sum(r, ctx, in), empty_tactics + 24000 + 2800 + 2400);
    ctx.tactical = true;
    EXPECT_EQ(root_order_sum(r, ctx, in), empty_tactics + 24000 + 2800);
    ctx = {};
    in = {};

    // The candidate score counts with a choice and a move that forces nothing.
    in.candidate_score = 777;
    // The candidate score needs has_choice. A checking move drops it, and the baseline there is
    // recomputed because giving check changes tactic_score.
    EXPECT_EQ(root_order_sum(r, ctx, in), empty_tactics);
    ctx.has_choice = true;
    EXPECT_EQ(root_order_sum(r, ctx, in), empty_tactics + 777);
    ctx.facts.gives_check = true;
    EXPECT_EQ(root_order_sum(r, ctx, in) - 24 * tactic_score(ctx.facts), 0);
    ctx = {};
    in = {};

    // The rook on the second rank costs unless our capture after a pass
    // wins enough.
    in.rook_second_rank = 200;
    // With a second-rank rook value of 200, an own capture of 219 costs 240000, and 220 removes
    // the cost.
    in.second_rank_own_capture = 219;
    EXPECT_EQ(root_order_sum(r, ctx, in), empty_tactics - 240000);
    in.second_rank_own_capture = 220;
    EXPECT_EQ(root_order_sum(r, ctx, in), empty_tactics);
}

}  // namespace
}  // namespace tavofish
