// The base value of a root move's knowledge bonus: the style-scaled prior
// and tactic terms, the additions for trades, follow-ups and pawn tactics,
// their caps and the floor.

#include "engine/search/root/bonus_rules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <vector>

#include "engine/judges/judge_test_support.h"

namespace tavofish {
namespace {

// The prior scale runs from 28 at style 25 down to 8 at 75 and stays at those ends outside that
// range. The scaled prior rounds scale times min(|t|, 180) over 180 and then restores the sign, so
// 4 at style 50 gives (72 + 90) / 180 = 0 and 5 gives (90 + 90) / 180 = 1.
TEST(RootBaseValue, StyleScales) {
    EXPECT_EQ(root_prior_scale(25), 28);
    EXPECT_EQ(root_prior_scale(10), 28);
    EXPECT_EQ(root_prior_scale(50), 18);
    EXPECT_EQ(root_prior_scale(75), 8);
    EXPECT_EQ(root_prior_scale(90), 8);
    EXPECT_EQ(root_tactic_style_weight(51), 1);
    EXPECT_EQ(root_tactic_style_weight(75), 24);
    // A prior of 180 is the full size, so the result equals the style's scale: 28 at style 25 and
    // 8 at 75.
    EXPECT_EQ(root_scaled_prior(180, 25), 28);
    EXPECT_EQ(root_scaled_prior(180, 75), 8);
    EXPECT_EQ(root_scaled_prior(500, 50), 18);  // |t| above 180 counts as 180
    EXPECT_EQ(root_scaled_prior(-180, 50), -18);
    EXPECT_EQ(root_scaled_prior(4, 50), 0);  // (18 * 4 + 90) / 180
    EXPECT_EQ(root_scaled_prior(5, 50), 1);
}

// With every other input left at its default, the base value comes from the prior alone. Once the
// prior is at full size, the style decides the result.
TEST(RootBaseValue, QuietMovesFollowThePriorWithinTheScale) {
    RootBaseInputs in;
    in.prior = 180;
    in.style = 25;
    EXPECT_EQ(root_base_value(in), 28);
    in.style = 75;
    EXPECT_EQ(root_base_value(in), 8);
    in.style = 50;
    in.prior = -180;
    EXPECT_EQ(root_base_value(in), -18);

    // A move the opponent can punish keeps no positive prior.
    in.prior = 180;
    // An enemy capture of 320 after the move turns the prior of 180 into 0. It is reset afterwards
    // so that the candidate checks below start from an unpunished move.
    in.facts.best_enemy_capture_after = 320;
    EXPECT_EQ(root_base_value(in), 0);
    in.facts.best_enemy_capture_after = 0;

    // The candidate score adds a 150th of itself, at most 120, or -80 when very bad.
    in.prior = 0;
    in.candidate_counted = true;
    // A 150th of 9000 is 60. That 60 is scaled the way a prior is, (18 * 60 + 90) / 180 = 6, so
    // the candidate term joins the prior before scaling.
    in.candidate_score = 150 * 60;
    EXPECT_EQ(root_base_value(in), (18 * 60 + 90) / 180);
    // A 150th of -12150 is -81, which is read as -80. At style 50 that gives -(1440 + 90) / 180 =
    // -8, using integer division.
    in.candidate_score = -12150;
    EXPECT_EQ(root_base_value(in), -(18 * 80 + 90) / 180);
}

// A mate motif at the root removes even a full-size prior. The queen-sortie penalty is bounded
// below by RootBaseFloor.
TEST(RootBaseValue, MateMotifZeroesAndFloorHolds) {
    RootBaseInputs in;
    in.prior = 180;
    in.mate_motif = true;
    EXPECT_EQ(root_base_value(in), 0);

    // A queen sortie that the opening rules punish: -200 plus the prior
    // stops at the floor.
    in = {};
    // The inputs are reset so that the mate motif does not hide the queen rule.
    in.quiet_queen_move = true;
    in.opening_move_bonus = -200;
    // With no prior, -200 is below the floor of -56, so the floor is what comes back.
    EXPECT_EQ(root_base_value(in), RootBaseFloor);
    in.opening_move_bonus = -30;
    // A penalty of -30 lies above the floor and passes through unchanged.
    EXPECT_EQ(root_base_value(in), -30);
    in.early_queen_raid = 1;  // a raid that pays keeps its bonus elsewhere
    // With a nonzero early_queen_raid, the opening_move_bonus is no longer added, so the base
    // value returns to the prior's 0.
    EXPECT_EQ(root_base_value(in), 0);
}

// Only a quiet pawn push reads its outposts. A rise in knight outpost potential counts against the
// move, while a fall costs nothing.
TEST(RootBaseValue, OutpostPotentialOfAPawnPush) {
    RootBaseInputs in;
    in.quiet_pawn_push = true;
    in.outpost_potential_before = 10;
    in.outpost_potential_after = 30;  // o = 30
    // Going from 10 to 30 is a gain of 20, which the comment above turns into o = 30. The value
    // comes back as -o.
    EXPECT_EQ(root_base_value(in), -30);
    in.outpost_potential_after = 60;  // o = 75, limited to 48, then floored
    // From 10 to 60 gives o = 75. The penalty is limited to 48, and the floor of -56 lies below
    // that, so it does not act.
    EXPECT_EQ(root_base_value(in), -48);
    in.outpost_potential_after = 0;
    // When the potential falls, o is not positive, so the push keeps its base value of 0.
    EXPECT_EQ(root_base_value(in), 0);
}

// A checking move that is both tactical and forcing draws on its tactic score only above style 50.
// The expected value here is worked out from the same tactic_score the code reads.
TEST(RootBaseValue, TacticalMovesAboveStyleFifty) {
    RootBaseInputs in;
    in.tactical = true;
    in.forcing = true;
    in.facts.gives_check = true;
    const int t = tactic_score(in.facts);
    // q counts whole 1200s of the tactic score, at most 12. At style 75 it is multiplied by the
    // weight 24.
    const int q = std::min(t / 1200, 12);
    in.style = 75;
    EXPECT_EQ(root_base_value(in), std::min(24, (q * 24 + 6) / 6));
    in.style = 50;  // no tactic term, and the cap is the prior scale
    EXPECT_EQ(root_base_value(in), 0);
    in.style = 75;
    in.forcing = false;
    // At style 75, a tactical move that forces nothing gets no tactic term.
    EXPECT_EQ(root_base_value(in), 0);
}

// Each row changes one group of inputs from the defaults, where the style is 50 and the prior
// scale 18, and gives the base value expected afterwards.
TEST(RootBaseValue, AdditionsAndCaps) {
    struct Case {
        const char* what;
        void (*set)(RootBaseInputs&);
        int expected;
    };
    const Case cases[] = {
        {"pawn win", [](RootBaseInputs& in) { in.pawn_capture_wins = true; }, 336},
        {"pawn win losing the exchange", [](RootBaseInputs& in) {
             in.pawn_capture_wins = true;
             in.facts.is_capture = true;
             in.facts.see = -1;
         }, 0},
        {"uncovered attack", [](RootBaseInputs& in) { in.facts.pawn_push_uncovers_attack = true; }, 160},
        {"uncovered attack with a prior", [](RootBaseInputs& in) {
             in.facts.pawn_push_uncovers_attack = true;
             in.prior = 180;
         }, 168},
        {"pawn fork", [](RootBaseInputs& in) {
             in.facts.prepares_pawn_fork = true;
             in.prior = 180;
         }, 28},
        {"shelter capture", [](RootBaseInputs& in) {
             in.facts.is_capture = true;
             in.shelter_capture_value = 120;
         }, 96},
        {"queen trade", [](RootBaseInputs& in) {
             in.facts.is_capture = true;
             in.queen_takes_queen = in.queen_trade_welcome = true;
             in.material = 500;
         }, 48},
        {"queen trade while short of material", [](RootBaseInputs& in) {
             in.facts.is_capture = true;
             in.queen_takes_queen = in.queen_trade_welcome = true;
             in.material = 499;
         }, 0},
        {"small follow-up", [](RootBaseInputs& in) {
             in.facts.has_follow_up = true;
             in.facts.follow_up_gain = 47;
         }, 24},
        {"follow-up", [](RootBaseInputs& in) {
             in.facts.has_follow_up = true;
             in.facts.follow_up_gain = 300;
         }, 48},
        {"strong follow-up", [](RootBaseInputs& in) {
             in.facts.has_follow_up = true;
             in.facts.follow_up_gain = 300;
             in.facts.follow_up_capture_value = 900;
             in.material = 100;
             in.simplify_when_ahead = true;
         }, 96},
        {"follow-up in a dynamic choice", [](RootBaseInputs& in) {
             in.facts.has_follow_up = true;
             in.facts.follow_up_gain = 300;
             in.has_choice = in.dynamic = true;
         }, 0},
    };
    // Every case starts from fresh default inputs, so a setter from one row cannot leak into the
    // next, and a failure message names the row.
    for (const Case& c : cases) {
        RootBaseInputs in;
        c.set(in);
        EXPECT_EQ(root_base_value(in), c.expected) << c.what;
    }
}

}  // namespace
}  // namespace tavofish

namespace tavofish {
namespace {

using namespace testing_support;

// The three outputs of the closing rules after one move.
struct ClosingOutcome {
    std::int32_t bonus, adjust;
    bool material_loss;
};

// Parses the FEN, finds the move, takes its facts from analyse_move_tactics and runs the closing
// rules on copies of bonus and adjust. loss starts false, so only a rule can set it.
ClosingOutcome close_move(const char* fen, const char* move, std::int32_t bonus, std::int32_t adjust,
                          const RootClosingInputs& in = {}) {
    const Position pos = from_fen(fen);
    const Move m = find_move(pos, move);
    bool loss = false;
    apply_root_closing_rules(pos, m, analyse_move_tactics(pos, m), in, bonus, adjust, loss);
    return {bonus, adjust, loss};
}

// The black pawns on c6 and d5 make up the test bed. Whether e4 is guarded by f3, and whether d5
// is loose, decides which pawn rule fires.
TEST(RootClosingRules, PawnsLeftEnPriseWonAndTakenWithTempo) {
    struct Case {
        const char* what;
        const char* fen;
        const char* move;
        std::int32_t bonus, adjust;
        bool material_loss;
    };
    const Case cases[] = {
        {"pawn pushed en prise", "4k3/8/2p5/3p4/8/4P3/8/4K3 w - - 0 1", "e3e4", 0, -100, true},
        {"pawn pushed to a guarded square", "4k3/8/2p5/3p4/8/4PP2/8/4K3 w - - 0 1", "e3e4", 30, 0, false},
        {"pawn won", "4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1", "e4d5", 30, 100, false},
        {"pawn trade that removes an attacked pawn", "4k3/8/2p5/3p4/4P3/8/8/4K3 w - - 0 1", "e4d5", 30, 80, false},
        {"pawn trade without tempo", "4k3/8/2p5/3p4/4P3/5P2/8/4K3 w - - 0 1", "e4d5", 30, 0, false},
        {"pawn pushed en prise while it attacks", "4k3/8/8/3p4/8/4P3/8/4K3 w - - 0 1", "e3e4", 30, 0, false},
        {"king move", "4k3/8/2p5/3p4/8/4P3/8/4K3 w - - 0 1", "e1d2", 30, 0, false},
    };
    for (const Case& c : cases) {
        // Every case starts from bonus 30 and A of 0, so a rule that cuts the bonus shows as a
        // change from 30.
        const ClosingOutcome out = close_move(c.fen, c.move, 30, 0);
        EXPECT_EQ(out.bonus, c.bonus) << c.what;
        EXPECT_EQ(out.adjust, c.adjust) << c.what;
        EXPECT_EQ(out.material_loss, c.material_loss) << c.what;
    }
}

// The rook-pawn sequence sets A to 0 whether it was a penalty of -300 or a gain of 50. An
// uncovered enemy rook worth 500 cuts both B and A.
TEST(RootClosingRules, RookPawnSequenceAndUncoveredRook) {
    const char* fen = "4k3/8/8/8/8/8/8/R3K3 w - - 0 1";
    RootClosingInputs in;
    in.rook_pawn_sequence = true;
    EXPECT_EQ(close_move(fen, "a1a5", 30, -300, in).adjust, 0);
    EXPECT_EQ(close_move(fen, "a1a5", 30, 50, in).adjust, 0);
    in = {};
    in.uncovers_enemy_rook = 500;
    const ClosingOutcome out = close_move(fen, "a1a5", 100, 0, in);
    EXPECT_EQ(out.bonus, -360);
    EXPECT_EQ(out.adjust, -280);
    // a1a8 checks the king on e8 along the empty eighth rank.
    const ClosingOutcome check = close_move(fen, "a1a8", 100, 0, in);  // a checking move keeps both
    EXPECT_EQ(check.bonus, 100);
    EXPECT_EQ(check.adjust, 0);
}

// Each evaluation is from its own side to move's view, so a child_eval of -40 means the castled
// position looks better for us. A child_eval of 70 means the opponent gains, and the bonus is
// withheld.
TEST(RootClosingRules, EarlyCastlingThatKeepsTheEvaluation) {
    const char* fen = "r1bqk2r/pppp1ppp/2n2n2/2b1p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4";
    RootClosingInputs in;
    in.root_eval = 20;
    in.child_eval = -40;
    EXPECT_EQ(close_move(fen, "e1g1", 0, 0, in).bonus, 120);
    in.child_eval = -59;  // 20 - 80 <= 59
    EXPECT_EQ(close_move(fen, "e1g1", 0, 0, in).bonus, 120);
    in.child_eval = 70;
    EXPECT_EQ(close_move(fen, "e1g1", 0, 0, in).bonus, 0);
    in.child_eval = -40;
    // Castling gets no bonus at a dynamic root with a choice when king_shelter is set.
    in.has_choice = in.dynamic = true;
    in.king_shelter = 1;
    EXPECT_EQ(close_move(fen, "e1g1", 0, 0, in).bonus, 0);
    in = {};
    EXPECT_EQ(close_move(fen, "e1f1", 0, 0, in).bonus, 0);  // not castling
    // Past the tenth move the rule is over.
    EXPECT_EQ(close_move("r1bqk2r/pppp1ppp/2n2n2/2b1p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 11", "e1g1", 0,
                         0, in).bonus,
              0);
}

}  // namespace
}  // namespace tavofish

namespace tavofish {
namespace {

// The bonus, the adjustment and the central pawn threat after one run of the knowledge rules.
struct RuleRun {
    std::int32_t bonus, adjust, central_threat;
};

// threat starts at 0, so a run in which the central-pawn rule does not fire reports 0.
RuleRun run_rules(const RootRecogniserResults& r, const RootRuleInputs& in, std::int32_t bonus,
                  std::int32_t adjust) {
    std::int32_t threat = 0;
    apply_root_knowledge_rules(r, in, bonus, adjust, threat);
    return {bonus, adjust, threat};
}

// Checks the table length and its first and last rows, because rule order decides which max and
// min effects win.
TEST(RootKnowledgeRules, RowsRunInTableOrder) {
    const auto rules = root_knowledge_rules();
    ASSERT_EQ(int(rules.size()), RootKnowledgeRuleCount);
    ASSERT_EQ(RootKnowledgeRuleCount, 171);
    // The pawn fork that regains material opens the run, the king stepping
    // into an attacked corner closes it.
    EXPECT_TRUE(rules.front().tested.extra);
    EXPECT_EQ(rules.front().tested.index, static_cast<int>(RootOrderExtra::PawnForkRegain));
    EXPECT_FALSE(rules.back().tested.extra);
    EXPECT_EQ(rules.back().tested.index, static_cast<int>(RootRecogniser::KingStepsToCornerUnderAttack));
}

TEST(RootKnowledgeRules, EachOwnRuleNamesOneRowInItsOrder) {
    // The rules with a condition or effect of their own, in run order.
    const OwnRule expected[] = {
        OwnRule::QueenTrapBackedBySecondPiece, OwnRule::EvenTradeDamagingRecapture,
        OwnRule::PinLeavingPieceHanging, OwnRule::ForcingThreat,
        OwnRule::MiddlegamePatterns, OwnRule::PawnPlayPatterns,
        OwnRule::RookOutpostSupport, OwnRule::PawnRamPushKnightOutpost,
        OwnRule::KnightMovePreparesFork, OwnRule::QuietKnightOfferOpensLine,
        OwnRule::KnightOfferOpensLineWithPieceAtRisk, OwnRule::PawnPushAttacksPieceOrOpensLine,
        OwnRule::KnightAttacksPawnsAndMinor, OwnRule::KingCoverPawnPush,
        OwnRule::FlankPawnEyesUnmovedCentralPawn, OwnRule::KnightMoveGainWithoutQueens,
        OwnRule::ExchangeStructureBalance, OwnRule::RookToSecondRank,
        OwnRule::KingZoneDefence, OwnRule::KingActivityInEnding,
        OwnRule::TwoPawnsAgainstOneEnding, OwnRule::KingPawnEndingManoeuvres,
        OwnRule::RepeatedMinorMove,
    };
    std::vector<OwnRule> named;
    for (const RootKnowledgeRule& rule : root_knowledge_rules()) {
        // A row needs an OwnRule exactly when it asks for an own test or an own effect. The list
        // collected below must then match the enum order, with each own rule appearing once.
        const bool own = (rule.conditions & RuleIf::OwnTest) || rule.bonus == BonusEffect::Own ||
                         rule.adjust == AdjustEffect::Own;
        EXPECT_EQ(own, rule.own != OwnRule::None);
        if (rule.own != OwnRule::None) named.push_back(rule.own);
    }
    EXPECT_EQ(named, std::vector<OwnRule>(std::begin(expected), std::end(expected)));
}

// Default recogniser results and inputs meet no rule's test, so B and A come back untouched.
TEST(RootKnowledgeRules, NothingFiresOnAnEmptyRecord) {
    const RuleRun out = run_rules({}, {}, 18, -40);
    EXPECT_EQ(out.bonus, 18);
    EXPECT_EQ(out.adjust, -40);
}

// Both recognisers are set. The minor's pawn grab has no conditions, so it fires either way, while
// the central push is skipped when a mate motif is present.
TEST(RootKnowledgeRules, MateMotifSkipsOnlyTheRulesThatAskForNone) {
    RootRecogniserResults r;
    r[RootRecogniser::MinorGrabsPawnWithRecaptureSupport] = 250;  // no condition: applies
    r[RootRecogniser::CentralPawnPushGainsOutposts] = 100;        // needs no mate motif
    RootRuleInputs in;
    in.mate_motif = true;
    RuleRun out = run_rules(r, in, 0, -300);
    // The grab raises B to its value of 250 and lifts the penalty of -300 to 0.
    EXPECT_EQ(out.bonus, 250);
    EXPECT_EQ(out.adjust, 0);
    in.mate_motif = false;
    out = run_rules(r, in, 0, -300);
    // Once the motif is gone the central push fires, and its 336 overtakes the grab's 250.
    EXPECT_EQ(out.bonus, 336);  // min(100, 88) + 248
}

// The open-file rook rule runs after the central push and applies min(B, 24) + 48. It cuts 336
// down to 72, and it raises a starting B of -30 to 18.
TEST(RootKnowledgeRules, ALaterRuleCanLowerAnEarlierBonus) {
    RootRecogniserResults r;
    r[RootRecogniser::CentralPawnPushGainsOutposts] = 100;
    EXPECT_EQ(run_rules(r, {}, 0, 0).bonus, 336);
    r[RootRecogniser::RookJoinsRookOnOpenFile] = 40;
    EXPECT_EQ(run_rules(r, {}, 0, 0).bonus, 72);  // min(B, 24) + 48
    r[RootRecogniser::CentralPawnPushGainsOutposts] = 0;
    EXPECT_EQ(run_rules(r, {}, -30, 0).bonus, 18);
}

// A recogniser of the first kind lifts a penalty to 0 but keeps a gain of 150. One of the second
// kind sets A to 0 in both cases.
TEST(RootKnowledgeRules, ZeroAndAtLeastZeroOnTheAdjustment) {
    RootRecogniserResults keeps;  // A >= 0
    keeps[RootRecogniser::RookTakesMinorSequenceHoldsMaterial] = 220;
    EXPECT_EQ(run_rules(keeps, {}, 0, -200).adjust, 0);
    EXPECT_EQ(run_rules(keeps, {}, 0, 150).adjust, 150);
    EXPECT_EQ(run_rules(keeps, {}, 0, 0).bonus, 176);
    RootRecogniserResults clears;  // A = 0
    clears[RootRecogniser::KnightOfferToBishopKeepsPair] = 336;
    EXPECT_EQ(run_rules(clears, {}, 0, -200).adjust, 0);
    EXPECT_EQ(run_rules(clears, {}, 0, 150).adjust, 0);
}

// Each row sets a single recogniser on default inputs. The expected bonus shows whether the rule's
// conditions on E, O, hanging pieces or piece kinds let it fire.
TEST(RootKnowledgeRules, ConditionsOnTheMoveFacts) {
    struct Case {
        const char* what;
        RootRecogniser recogniser;
        std::int32_t v;
        void (*set)(RootRuleInputs&);
        std::int32_t bonus;
    };
    const Case cases[] = {
        {"safe queen battery", RootRecogniser::QueenFormsBatteryOrDoubleAttack, 144, [](RootRuleInputs&) {}, 192},
        {"queen battery at risk", RootRecogniser::QueenFormsBatteryOrDoubleAttack, 144,
         [](RootRuleInputs& in) { in.facts.best_enemy_capture_after = 336; }, 0},
        {"queen battery, rook at risk", RootRecogniser::QueenFormsBatteryOrDoubleAttack, 144,
         [](RootRuleInputs& in) { in.facts.best_enemy_capture_after = 335; }, 192},
        {"pin that leaves a piece hanging", RootRecogniser::SliderMovePinsPiece, 240,
         [](RootRuleInputs& in) {
             in.facts.leaves_opponent_piece_hanging = true;
             in.facts.best_own_capture_after_null = 80;
         }, 96},
        {"pin with nothing hanging", RootRecogniser::SliderMovePinsPiece, 240, [](RootRuleInputs&) {}, 0},
        {"skewer that wins a rook", RootRecogniser::SliderSkewersQueenToRook, 480,
         [](RootRuleInputs& in) { in.facts.best_own_capture_after_null = 500; }, 480},
        {"skewer that wins nothing", RootRecogniser::SliderSkewersQueenToRook, 480, [](RootRuleInputs&) {}, 0},
        {"knight offer, negative verdict, quiet", RootRecogniser::KnightOfferOpensLine, -5,
         [](RootRuleInputs&) {}, 24},
        {"knight offer with the piece at risk and a knight line", RootRecogniser::KnightOfferOpensLine, 80,
         [](RootRuleInputs& in) {
             in.facts.best_enemy_capture_after = 320;
             in.knight_line = true;
         }, 120},
        {"bishop takes a knight in an even trade", RootRecogniser::EvenTradeRecaptureDamageScore, 40,
         [](RootRuleInputs& in) {
             in.mover = 'b';
             in.captured = 'n';
         }, 176},
        {"knight takes a bishop in an even trade", RootRecogniser::EvenTradeRecaptureDamageScore, 40,
         [](RootRuleInputs& in) {
             in.mover = 'n';
             in.captured = 'b';
         }, 112},
    };
    // Every case starts from B = 0 and A = 0, with only this row's recogniser set.
    for (const Case& c : cases) {
        RootRecogniserResults r;
        r[c.recogniser] = c.v;
        RootRuleInputs in;
        c.set(in);
        EXPECT_EQ(run_rules(r, in, 0, 0).bonus, c.bonus) << c.what;
    }
}

// A central pawn threat of 300 takes B from 100 to 0 and subtracts at most 240 from A, with A
// floored at -900.
TEST(RootKnowledgeRules, PenaltiesOnTheAdjustment) {
    RootRuleInputs in;
    in[RootOrderExtra::CentralPawnThreatAfterMove] = 300;
    RuleRun out = run_rules({}, in, 100, -800);
    EXPECT_EQ(out.bonus, 0);
    EXPECT_EQ(out.adjust, -900);  // -800 - 240, floored
    EXPECT_EQ(out.central_threat, 300);
    // A checking move is exempt, so A stays at -800 and no threat value is stored.
    in.facts.gives_check = true;  // a check is exempt, and stores nothing
    out = run_rules({}, in, 100, -800);
    EXPECT_EQ(out.adjust, -800);
    EXPECT_EQ(out.central_threat, 0);

    in = {};
    // The recapture loss counts from 80 up. At 79 nothing fires, and at 80 A becomes -80.
    in[RootOrderExtra::MinorMovePawnRecaptureLoss] = 79;
    EXPECT_EQ(run_rules({}, in, 100, 0).adjust, 0);
    in[RootOrderExtra::MinorMovePawnRecaptureLoss] = 80;
    EXPECT_EQ(run_rules({}, in, 100, 0).adjust, -80);

    // A pawn push next to the own king: the bonus shrinks, and with a trap
    // at hand elsewhere the adjustment drops to -240.
    RootRecogniserResults r;
    r[RootRecogniser::KingCoverPawnPushScore] = 100;
    // B = 40 - 100 = -60. A moves only when a trap is available elsewhere.
    EXPECT_EQ(run_rules(r, {}, 40, 0).bonus, -60);
    EXPECT_EQ(run_rules(r, {}, 40, 0).adjust, 0);
    in = {};
    in.trap_available = true;
    EXPECT_EQ(run_rules(r, in, 40, 0).adjust, -240);
}

// The t in the comments changes sign between style 25 and style 75, so the same ending score cuts
// more or less deeply depending on the style.
TEST(RootKnowledgeRules, StyleScaledEndingRules) {
    RootRuleInputs in;
    in.mover = 'k';
    in[RootOrderExtra::TwoPawnsVsOneEndingMoveScore] = -160;
    in.style = 25;  // t = 12
    EXPECT_EQ(run_rules({}, in, 20, 0).bonus, -16);
    in.style = 75;  // t = -12
    EXPECT_EQ(run_rules({}, in, 20, 0).bonus, 8);
    in = {};
    in[RootOrderExtra::KingPawnEndingManoeuvres] = 1;
    in.style = 25;  // t = 16
    // The king-pawn ending raise is 112 at style 25 and 80 at style 75, which is twice the t of 16
    // apart.
    EXPECT_EQ(run_rules({}, in, 0, 0).bonus, 112);
    in.style = 75;  // t = -16
    EXPECT_EQ(run_rules({}, in, 0, 0).bonus, 80);
    in.tactical = true;
    // The rule does not fire for a tactical move, so the bonus stays at 0.
    EXPECT_EQ(run_rules({}, in, 0, 0).bonus, 0);
}

}  // namespace
}  // namespace tavofish
