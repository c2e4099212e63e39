#include "engine/choice/learned_correction.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/choice/choice_test_positions.h"
#include "engine/choice/rule_test_support.h"

namespace tavofish {
namespace {

using namespace testing_support;

Move learned(RuleContext& ctx, const Move& chosen) { return learned_correction_move(ctx, chosen); }

struct Answer {
    std::string move;
    std::string reference;
};

// The proposal and the reference for a hand-built result; the reference
// starts as a real move so that the test sees it reset.
Answer ask(const char* fen, const std::vector<HandRoot>& roots, const char* chosen, int search_score = 0) {
    const Position pos = from_fen(fen);
    SearchResult result = hand_result(pos, roots);
    if (search_score) result.info.score = search_score;
    RuleContext ctx(shared_test_engine().choice_io(), pos, result);
    Move reference = legal_moves(pos).front();
    const Move m = learned_correction_move(ctx, chosen ? find_move(pos, chosen) : NoMove, &reference);
    return {move_to_uci(m), move_to_uci(reference)};
}

using choice_test::EnPassant;

TEST(LearnedCorrection, GatesAnswerNothingAndResetTheReference) {
    // The en passant capture is proposed when the gates pass...
    EXPECT_EQ(ask(EnPassant, {{"e5d6", 50}, {"e1e2", 0}}, "e5d6").move, "e5d6");
    // ...and nothing with a single root move, a mate score or no chosen move.
    for (const Answer& a : {ask(EnPassant, {{"e5d6", 50}}, "e5d6"),
                            ask(EnPassant, {{"e5d6", 29000}, {"e1e2", 0}}, "e5d6"),
                            ask(EnPassant, {{"e5d6", -29500}, {"e1e2", 0}}, "e5d6"),
                            ask(EnPassant, {{"e5d6", 50}, {"e1e2", 0}}, nullptr)}) {
        EXPECT_EQ(a.move, "0000");
        EXPECT_EQ(a.reference, "0000");
    }
}

TEST(LearnedCorrection, Rules) {
    check_rule(learned, {
        // En passant: the chosen capture itself.
        {"en passant proposes the chosen move", EnPassant, {{"e5d6", 50}, {"e1e2", 0}}, "e5d6", "e5d6"},
        // A chosen move off the root list measures its windows from the
        // search score: 0 admits the capture 450 below, 100 does not.
        {"off the list, search score 0", EnPassant, {{"e1d2", 0}, {"e5d6", -450}}, "e1f2", "e5d6"},
        {"off the list, search score 100", EnPassant, {{"e1d2", 100}, {"e5d6", -450}}, "e1f2", "0000"},
        // A pawn capture instead of a quiet move: of two with equal keys, the
        // earlier root move.
        {"equal keys: exf5 first", "4k3/8/8/3p1p2/4P3/8/8/4K3 w - - 0 1",
         {{"e1d1", 0}, {"e4f5", -20}, {"e4d5", -20}}, "e1d1", "e4f5"},
        {"equal keys: exd5 first", "4k3/8/8/3p1p2/4P3/8/8/4K3 w - - 0 1",
         {{"e1d1", 0}, {"e4d5", -20}, {"e4f5", -20}}, "e1d1", "e4d5"},
        // Back-rank recapture: with a Black pawn on b2, the better of two
        // captures of heavy pieces on the back rank; a single such capture
        // proposes nothing.
        {"two back-rank captures", "k7/3R3R/8/8/6K1/8/1p6/3r3r w - - 0 1",
         {{"h7h1", 200}, {"d7d1", 100}, {"g4f4", 0}}, "d7d1", "h7h1"},
        {"one back-rank capture", "k7/3R3R/8/8/6K1/8/1p6/3r3n w - - 0 1",
         {{"h7h1", 200}, {"d7d1", 100}, {"g4f4", 0}}, "d7d1", "0000"},
        // The queen lost: it takes a guarded knight; the clamped window stops
        // at -28999, so a move at -29000 is never proposed.
        {"clamped window excludes -29000", "4k3/8/2p1p3/3n4/8/8/8/3QK3 w - - 0 1",
         {{"d1d5", -28700}, {"e1e2", -29000}}, "d1d5", "0000"},
        {"clamped window admits -28999", "4k3/8/2p1p3/3n4/8/8/8/3QK3 w - - 0 1",
         {{"d1d5", -28700}, {"e1e2", -28999}}, "d1d5", "e1e2"},
    });
}

// Black's queen and knight close in on White's king; Qc1, Qb3 and g3 each
// leave a danger of mate.
constexpr char Siege[] = "6k1/5ppp/8/8/3q4/Q3n3/6PP/6K1 w - - 0 30";

TEST(LearnedCorrection, LateRules) {
    check_rule(learned, {
        // Promotion threats: a checking chosen move gets nothing, a quiet one
        // the rook that stops the b-pawn.
        {"a check stops the sequence", "4k3/8/8/8/8/8/1p2K3/7R w - - 0 1",
         {{"h1b1", 300}, {"h1h7", 100}, {"h1h8", 100}}, "h1h8", "0000"},
        {"a quiet move: the promotion answer", "4k3/8/8/8/8/8/1p2K3/7R w - - 0 1",
         {{"h1b1", 300}, {"h1h7", 100}, {"h1h8", 100}}, "h1h7", "h1b1"},
        // An early sound pawn capture 150 ahead ends the correction before the
        // promotion-threat answer could meet the g-pawn; 149 ahead does not.
        {"early pawn capture 150 ahead", "4k3/8/8/3p4/4P3/8/2K3p1/R7 w - - 0 5",
         {{"e4d5", 300}, {"a1g1", 150}, {"c2d2", 0}}, "e4d5", "0000"},
        {"early pawn capture 149 ahead", "4k3/8/8/3p4/4P3/8/2K3p1/R7 w - - 0 5",
         {{"e4d5", 300}, {"a1g1", 151}, {"c2d2", 0}}, "e4d5", "a1g1"},
        // King toward the promotion squares: the chosen king move is the first
        // to come nearest c1.
        {"the chosen king move toward the promotion square", "4k3/7B/8/8/4K3/2p5/8/8 w - - 0 40",
         {{"e4d3", 0}, {"e4d4", -10}, {"e4e3", -20}}, "e4d3", "e4d3"},
        // Mate danger: g3 leaves a mate threat; Kf2 leaves none and is proposed
        // however far below it scores.
        {"the smallest danger whatever the score", Siege,
         {{"g2g3", 0}, {"h2h3", -10}, {"a3c3", -20}, {"g1f2", -2000}}, "g2g3", "g1f2"},
        // King against a rook on the second rank: with two Black rooks there,
        // the king steps toward the later one, h2.
        {"toward the later rook", "4k3/8/8/8/2P5/4K3/r6r/8 w - - 0 40",
         {{"c4c5", -800}, {"e3d3", -820}, {"e3f3", -820}}, "c4c5", "e3f3"},
        // A pawn about to promote beside the king: the g2 pawn calls the rook
        // to d1, also when an earlier pawn on White's second rank (b2) stands
        // away from the king; a pawn on that rank away from the king alone
        // calls nothing.
        {"the first pawn beside the king", "4k3/8/8/3n4/8/8/P5p1/R5K1 w - - 0 30", {{"a2a3", 0}, {"a1d1", -50}},
         "a2a3", "a1d1"},
        {"an earlier pawn away from the king", "4k3/8/8/3n4/8/8/Pp4p1/R5K1 w - - 0 30", {{"a2a3", 0}, {"a1d1", -50}},
         "a2a3", "a1d1"},
        {"only a pawn away from the king", "4k3/8/8/3n4/8/8/Pp6/R5K1 w - - 0 30", {{"a2a3", 0}, {"a1d1", -50}},
         "a2a3", "0000"},
    });
}

TEST(LearnedCorrection, ReferenceOnlyFromTheRegroupingRules) {
    // Back-rank regrouping: behind Qc1 the king steps off the back rank; the
    // proposal is also the reference.
    Answer a = ask(Siege, {{"a3c1", 0}, {"g1f2", -300}}, "a3c1");
    EXPECT_EQ(a.move, "g1f2");
    EXPECT_EQ(a.reference, "g1f2");
    // The mate-danger situation proposes the same king step for g3 without a
    // reference.
    a = ask(Siege, {{"g2g3", 0}, {"g1f2", -300}}, "g2g3");
    EXPECT_EQ(a.move, "g1f2");
    EXPECT_EQ(a.reference, "0000");
}

using choice_test::Challenge;

TEST(LearnedCorrection, ChallengeOutsideTheRootList) {
    const Answer a = ask(Challenge, {{"a2a3", -900}, {"g1f2", -950}}, "a2a3");
    EXPECT_EQ(a.move, "c2f5");
    EXPECT_EQ(a.reference, "c2f5");
}

TEST(LearnedCorrection, HigherCalculationKept) {
    // In check from the e2 rook: Kd1 was chosen, the searched Kxe2 scores
    // 100 more.
    constexpr char Check[] = "4k3/8/8/8/8/8/4r3/R3K3 w - - 0 30";
    // g4 moves two ranks beside the own king.
    constexpr char Storm[] = "4k3/8/8/8/8/8/5PPP/3Q2K1 w - - 0 30";
    struct Case {
        const char* label;
        const char* fen;
        std::vector<HandRoot> roots;
        const char* chosen;
        std::function<void(ChoiceState&, const Position&)> setup;
        const char* expected;
    } cases[] = {
        {"in check, 100 below", Check, {{"e1e2", 100}, {"e1d1", 0}}, "e1d1", {}, "e1e2"},
        {"in check, 32 below", Check, {{"e1e2", 32}, {"e1d1", 0}}, "e1d1", {}, "0000"},
        {"the learned reference itself", Check, {{"e1e2", 100}, {"e1d1", 0}}, "e1d1",
         [](ChoiceState& s, const Position& pos) {
             s.learned_accepted = true;
             s.reference = find_move(pos, "e1d1");
         },
         "0000"},
        {"a reference not accepted", Check, {{"e1e2", 100}, {"e1d1", 0}}, "e1d1",
         [](ChoiceState& s, const Position& pos) { s.reference = find_move(pos, "e1d1"); }, "e1e2"},
        {"a material guard fired", Check, {{"e1e2", 100}, {"e1d1", 0}}, "e1d1",
         [](ChoiceState& s, const Position&) { s.material_guard_fired = true; }, "0000"},
        // The searched h3 leaves far more to take than the chosen g4.
        {"the searched move far more exposed", Storm, {{"h2h3", 50}, {"g2g4", 0}}, "g2g4",
         [](ChoiceState& s, const Position&) {
             s.learned_accepted = true;
             s.best_exposure = 300;
         },
         "0000"},
        {"a pawn storm after an accepted correction", Storm, {{"h2h3", 50}, {"g2g4", 0}}, "g2g4",
         [](ChoiceState& s, const Position&) { s.learned_accepted = true; }, "h2h3"},
        {"a pawn storm without one", Storm, {{"h2h3", 50}, {"g2g4", 0}}, "g2g4", {}, "0000"},
        {"the quiet queen move of the activity rule", Storm, {{"h2h3", 50}, {"d1d4", 0}}, "d1d4",
         [](ChoiceState& s, const Position& pos) { s.safe_activity_move = find_move(pos, "d1d4"); }, "h2h3"},
        {"another quiet queen move", Storm, {{"h2h3", 50}, {"d1d4", 0}}, "d1d4",
         [](ChoiceState& s, const Position& pos) { s.safe_activity_move = find_move(pos, "d1d3"); }, "0000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const Position pos = from_fen(c.fen);
        const SearchResult result = hand_result(pos, c.roots);
        RuleContext ctx(shared_test_engine().choice_io(), pos, result);
        ChoiceState state;
        state.chosen = find_move(pos, c.chosen);
        if (c.setup) c.setup(state, pos);
        EXPECT_EQ(move_to_uci(higher_calculation_kept(ctx, state)), c.expected);
    }

    const SequenceRun r = run_rows(Check, {{"e1e2", 100}, {"e1d1", 0}}, "e1d1", false, clock_to_mate_defence_rows());
    EXPECT_EQ(r.out.substr(0, r.out.find('\n') + 1),
              "info string apprentissage refuse: calcul superieur preserve par e1e2\n");
    EXPECT_EQ(r.move, "e1e2");
}

// White has no queen against Black's queen on b2, and a depth-1 search on a
// short clock chose the knight's capture on f7. No early situation matches;
// the late one that lowers the mate danger searches the danger of every
// root move before it proposes one.
constexpr const char* KnightTookOnF7 = "N4b1r/pp1k1ppp/5n2/4pbN1/4pB2/8/1q2BPPP/4K2R w - e6 0 17";
const std::vector<HandRoot> KnightTookOnF7Roots = {
    {"g5f7", -955},  {"g2g3", -955},  {"g5h3", -955},  {"e2d1", -955},  {"e2f1", -955},  {"e2c4", -955},
    {"g5f3", -955},  {"e2f3", -955},  {"e1d1", -955},  {"e2a6", -955},  {"h1f1", -955},  {"e2h5", -955},
    {"a8c7", -955},  {"e1f1", -955},  {"h1g1", -955},  {"h2h4", -955},  {"h2h3", -955},  {"g5e6", -955},
    {"e2d3", -955},  {"g5e4", -955},  {"f2f3", -955},  {"f4e5", -955},  {"g5h7", -955},  {"e2g4", -1098},
    {"f4g3", -1098}, {"f4e3", -1098}, {"f4d2", -1118}, {"f4c1", -1557}, {"g2g4", -1557}, {"a8b6", -1557},
    {"e2b5", -1797},
};

// A clock that moves on only while the watched context searches mate
// dangers: one millisecond per move searched.
const RuleContext* watched_context = nullptr;
std::int64_t danger_probe_clock() {
    return watched_context ? std::int64_t(watched_context->dangers_probed()) * 1'000'000 : 0;
}

// Once the move's choice deadline has passed, the correction searches the danger
// of no further move and proposes nothing, wherever in its scans the limit
// falls.
TEST(LearnedCorrection, NoDangerSearchedPastTheHardTimeLimit) {
    const Position pos = from_fen(KnightTookOnF7);
    const SearchResult result = hand_result(pos, KnightTookOnF7Roots, 1);
    ChoiceIo io = shared_test_engine().choice_io();
    io.clock_ns = danger_probe_clock;
    const Move chosen = find_move(pos, "g5f7");

    // Without a deadline the scan searches nearly every root move and the
    // correction proposes a move.
    io.choice_deadline_ns = 0;
    int searched = 0;
    {
        RuleContext ctx(io, pos, result);
        watched_context = &ctx;
        EXPECT_TRUE(is_real_move(learned_correction_move(ctx, chosen)));
        searched = ctx.dangers_probed();
    }
    ASSERT_GT(searched, 20);

    // With the limit after the first search, halfway and before the last,
    // the scan stops there.
    for (const int limit : {1, searched / 2, searched - 1}) {
        SCOPED_TRACE(limit);
        io.choice_deadline_ns = std::int64_t(limit) * 1'000'000;
        RuleContext ctx(io, pos, result);
        watched_context = &ctx;
        EXPECT_EQ(move_to_uci(learned_correction_move(ctx, chosen)), "0000");
        EXPECT_EQ(ctx.dangers_probed(), limit);
    }
    watched_context = nullptr;
}

}  // namespace
}  // namespace tavofish
