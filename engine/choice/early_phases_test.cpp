#include "engine/choice/early_phases.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "engine/choice/final_move.h"
#include "engine/choice/rule_sequence.h"
#include "engine/choice/rule_test_support.h"
#include "engine/choice/choice_test_positions.h"

namespace tavofish {
namespace {

using namespace testing_support;

// Everything the final choice writes for a hand-built result.
std::vector<std::string> decide(const char* fen, const std::vector<ScoredMove>& roots, bool interrupted,
                                int depth = 12, bool explain = false) {
    static TestEngine* e = new TestEngine;
    e->out.str("");
    e->engine.explain = explain;
    const Position pos = from_fen(fen);
    SearchResult result = hand_result(pos, roots, depth);
    result.interrupted = interrupted;
    e->engine.send_bestmove(choose_final_move(e->engine.choice_io(), pos, result, NoMove));
    return lines_of(e->out.str());
}

// The queen checks from e2 (h5) or h6 (h5); Black's queen sits on c1 in
// White's camp and the b5 pawn hangs to the c3 knight.
constexpr char CheckAway[] = "4k3/4p3/8/1p6/8/2N5/4QPPP/2q2BK1 w - - 0 1";
constexpr char CheckToward[] = "4k3/4p3/7Q/1p6/8/2N5/5PPP/2q2BK1 w - - 0 1";

TEST(EarlyPhases, DefensiveCaptureOverDecorativeCheck) {
    check_rule(defensive_capture_over_decorative_check, {
        {"queen walks away from the king: the capture", CheckAway, {{"c3b5", 300}, {"e2h5", 100}}, "e2h5", "c3b5", 12,
         true},
        {"only after a search cut short", CheckAway, {{"c3b5", 300}, {"e2h5", 100}}, "e2h5", "0000", 12, false},
        {"a lead under 120", CheckAway, {{"c3b5", 219}, {"e2h5", 100}}, "e2h5", "0000", 12, true},
        {"queen comes toward the king: no choice", CheckToward, {{"c3b5", 300}, {"h6h5", 100}}, "h6h5", "0000", 12,
         true},
    });
}

// Nxe5 is taken back by the d6 pawn.
constexpr char TwoPawns[] = "4k3/8/3p4/4p3/8/5N2/P7/4K3 w - - 0 1";

TEST(EarlyPhases, MinorPieceKeptBeforeTwoPawns) {
    check_rule(minor_piece_kept_before_two_pawns, {
        {"a quiet move up to 700 below", TwoPawns, {{"f3e5", 100}, {"a2a3", -600}}, "f3e5", "a2a3"},
        {"701 below is too far", TwoPawns, {{"f3e5", 100}, {"a2a3", -601}}, "f3e5", "0000"},
    });
}

TEST(EarlyPhases, ReentryWritesItsLineThenTheInnerCall) {
    // The inner call starts with a2a3 imposed: no phase before the main
    // sequence runs again, and it writes the extra info line and bestmove.
    const std::vector<std::string> lines = decide(TwoPawns, {{"f3e5", 100}, {"a2a3", -600}}, true);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "info string hierarchie materielle: piece mineure conservee avant deux pions par a2a3");
    EXPECT_EQ(lines[1].rfind("info depth 12 multipv 1 score cp -600 ", 0), 0u) << lines[1];
    EXPECT_EQ(lines[2], "bestmove a2a3");
}

TEST(EarlyPhases, ReenteredCallRunsTheRulesOfAnImposedMove) {
    // Nd4 is re-entered imposed; it drops the knight to exd4, so the
    // material debt of the main sequence (which also judges imposed moves)
    // replaces it by Nh4. With the explain report on, the inner call closes
    // it; the outer call writes nothing after the inner one.
    const std::vector<std::string> lines =
        decide(TwoPawns, {{"f3e5", 100}, {"f3d4", -600, {"e5d4"}}, {"f3h4", -620}}, true, 12, true);
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[0], "info string hierarchie materielle: piece mineure conservee avant deux pions par f3d4");
    EXPECT_EQ(lines[1], "info string hierarchie materielle finale: abandon de 320 cp refuse; alternative f3h4");
    EXPECT_EQ(lines[2].rfind("info depth 12 multipv 1 score cp -620 ", 0), 0u) << lines[2];
    EXPECT_EQ(lines[3], "info string reflexion etape 4 calcul 1 f3e5 evaluation_100cp");
    EXPECT_EQ(lines[4], "info string reflexion etape 4 calcul 2 f3d4 evaluation_-600cp");
    EXPECT_EQ(lines[5], "info string reflexion etape 4 calcul 3 f3h4 evaluation_-620cp");
    EXPECT_EQ(lines[6].rfind("info string reflexion etape 5 choix f3h4 profondeur_12 evaluation_-620cp ", 0), 0u)
        << lines[6];
    EXPECT_EQ(lines[7], "bestmove f3h4");
}

// Qd5 invites Qxd5 cxd5; with the d3 pawn that doubles White's d-pawns.
constexpr char DoubledTrade[] = "3q2k1/5ppp/8/7Q/2P5/3P4/6PP/6K1 w - - 0 1";
constexpr char SingleTrade[] = "3q2k1/5ppp/8/7Q/2P5/8/6PP/6K1 w - - 0 1";

TEST(EarlyPhases, QueenTradeIntoDoubledPawns) {
    check_rule(queen_trade_into_doubled_pawns, {
        {"doubled pawns: a quiet pawn move", DoubledTrade, {{"h5d5", 0}, {"h2h3", -150}}, "h5d5", "h2h3", 12, true},
        {"a single pawn on the file: nothing", SingleTrade, {{"h5d5", 0}, {"h2h3", -150}}, "h5d5", "0000", 12, true},
    });
}

using choice_test::Italian;

TEST(EarlyPhases, KingBroughtToSafetyMarginsByDepth) {
    check_rule(king_brought_to_safety, {
        {"depth 3 admits 400 below", Italian, {{"d2d3", 0}, {"e1g1", -400}}, "d2d3", "e1g1", 3},
        {"depth 3 stops past 500", Italian, {{"d2d3", 0}, {"e1g1", -501}}, "d2d3", "0000", 3},
        {"depth 4 stops past 300", Italian, {{"d2d3", 0}, {"e1g1", -301}}, "d2d3", "0000", 4},
        {"depth 4 admits 300 below", Italian, {{"d2d3", 0}, {"e1g1", -300}}, "d2d3", "e1g1", 4},
        {"depth 5 stops past 45", Italian, {{"d2d3", 0}, {"e1g1", -46}}, "d2d3", "0000", 5},
        {"depth 5 admits 45 below", Italian, {{"d2d3", 0}, {"e1g1", -45}}, "d2d3", "e1g1", 5},
    });
}

// A rook ending with a rook each: after Rd4 Black has a quiet threat on the rook.
constexpr char RookEnding[] = "r5k1/7p/3p4/8/R7/8/7P/6K1 w - - 0 40";
// The same with a bishop for Black's rook.
constexpr char RookAgainstBishop[] = "1b4k1/7p/3p4/8/R7/8/7P/6K1 w - - 0 40";

TEST(EarlyPhases, CalmThreatStandsAsideInPlainRookEndings) {
    check_rule(calm_threat_reduced, {
        {"a rook on each side: the rule stands aside", RookEnding, {{"a4d4", 0}, {"a4g4", -50}}, "a4d4", "0000"},
        {"one side without a rook: the calmer move", RookAgainstBishop, {{"a4d4", 0}, {"a4g4", -50}}, "a4d4",
         "a4g4"},
        {"beyond the window (180, 250 below depth 9)", RookAgainstBishop, {{"a4d4", 0}, {"a4g4", -200}}, "a4d4",
         "0000"},
        {"within the shallow window", RookAgainstBishop, {{"a4d4", 0}, {"a4g4", -200}}, "a4d4", "a4g4", 8},
    });
}

struct Review {
    std::vector<std::string> lines;
    ChoiceState state;
};

// The review of the learned correction over a hand-built result.
Review review(const char* fen, const std::vector<ScoredMove>& roots, const char* chosen) {
    static TestEngine* e = new TestEngine;
    e->out.str("");
    const Position pos = from_fen(fen);
    const SearchResult result = hand_result(pos, roots);
    RuleContext ctx(e->engine.choice_io(), pos, result);
    ChoiceState state;
    state.chosen = find_move(pos, chosen);
    SequenceCall call{ctx, state};
    review_learned_correction(call);
    return {lines_of(e->out.str()), state};
}

// Behind with a bare king, Bf5 challenges the queen that sits near it.
constexpr char Challenge[] = "rr4k1/5ppp/8/8/8/7q/P1B5/6K1 w - - 0 30";
// White's e5 pawn may take d5 en passant.
constexpr char EnPassant[] = "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 2";

TEST(EarlyPhases, ReviewOfTheLearnedCorrection) {
    // A proposal 70 below without a reference: the search keeps its say.
    Review r = review(EnPassant, {{"e1e2", 0}, {"e5d6", -70}}, "e1e2");
    EXPECT_EQ(r.lines, (std::vector<std::string>{"info string apprentissage refuse: autorite du calcul tactique preservee"}));
    EXPECT_EQ(move_to_uci(r.state.chosen), "e1e2");
    EXPECT_FALSE(r.state.learned_accepted);

    // The regrouping rule vouches for its move 70 below: accepted.
    r = review(Challenge, {{"a2a3", -900}, {"g1f2", -950}, {"c2f5", -970}}, "a2a3");
    EXPECT_EQ(r.lines, (std::vector<std::string>{
                           "info string apprentissage: faute tactique ou défense passive évitée par c2f5"}));
    EXPECT_EQ(move_to_uci(r.state.chosen), "c2f5");
    EXPECT_EQ(move_to_uci(r.state.reference), "c2f5");
    EXPECT_TRUE(r.state.learned_accepted);

    // The acceptance turns off the pin-or-fork and safe-activity rules, and
    // the material debt leaves the vouched-for move alone.
    ChoiceState accepted = r.state;
    accepted.group_open = true;
    for (const SequenceRow& row : defence_to_development_rows())
        if (row.rule == RuleName::PinOrForkFirst || row.rule == RuleName::SafeActivity) {
            EXPECT_FALSE(row_may_run(row, accepted)) << row.line;
        }
    ChoiceState fresh;
    fresh.group_open = true;
    for (const SequenceRow& row : defence_to_development_rows())
        if (row.rule == RuleName::PinOrForkFirst || row.rule == RuleName::SafeActivity) {
            EXPECT_TRUE(row_may_run(row, fresh)) << row.line;
        }

    // The material debt leaves the vouched-for move alone; without the
    // reference it would take the bishop back out of danger.
    {
        static TestEngine* e = new TestEngine;
        const Position pos = from_fen(Challenge);
        const SearchResult result = hand_result(pos, {{"a2a3", -900}, {"g1f2", -950}, {"c2f5", -970}});
        RuleContext ctx(e->engine.choice_io(), pos, result);
        const SequenceRow* debt = nullptr;
        for (const SequenceRow& row : defence_to_development_rows())
            if (row.rule == RuleName::MaterialDebt) debt = &row;
        ASSERT_NE(debt, nullptr);
        ChoiceState state = accepted;
        SequenceCall call{ctx, state};
        const Proposal kept = debt->propose(call);
        EXPECT_TRUE(kept.move.is_none());
        EXPECT_FALSE(kept.refused);
        state.reference = NoMove;
        EXPECT_EQ(move_to_uci(debt->propose(call).move), "a2a3");
    }

    // No proposal: no line.
    r = review(EnPassant, {{"e1e2", 0}, {"e1d1", -70}}, "e1e2");
    EXPECT_TRUE(r.lines.empty());
}

TEST(EarlyPhases, RowsInOrder) {
    std::vector<RuleName> names;
    for (const SequenceRow& row : EarlyRows) names.push_back(row.rule);
    for (const SequenceRow& row : ClockPressureRows) names.push_back(row.rule);
    EXPECT_EQ(names, (std::vector<RuleName>{
                         RuleName::CheckingSacrificeRefused, RuleName::EarlyBishopPairKept,
                         RuleName::EarlyCastlingBeforeKingWalk, RuleName::PawnTensionKept,
                         RuleName::ClockSafeCaptureFirst, RuleName::ClockFragileMinorMove,
                         RuleName::ClockPrematurePawnChase, RuleName::CalmThreatReduced,
                         RuleName::QueenTradeDeficitRefused, RuleName::LosingPushAvoided,
                         RuleName::KingBroughtToSafety, RuleName::RedeploymentAvoided}));
    for (const SequenceRow& row : ClockPressureRows)
        EXPECT_EQ(std::string(row.line).rfind("info string ", 0), 0u) << row.line;
}

}  // namespace
}  // namespace tavofish
