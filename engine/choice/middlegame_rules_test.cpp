/*
 * Tests the middlegame replacement rules on hand-built search results. Each case gives a name, a
 * FEN, root moves with their scores (and optionally a line to follow), the chosen move and the
 * expected replacement, with "0000" (the UCI null move) meaning the rule returns nothing. Most
 * cases come in pairs that differ by a few centipawns, so that together they bound each rule's
 * score margin from both sides. Other cases show that the rule stays silent when the chosen move
 * is not the kind the rule targets.
 */
#include "engine/choice/middlegame_rules.h"

#include <gtest/gtest.h>

#include "engine/choice/rule_test_support.h"

namespace tavofish {
namespace {

using namespace testing_support;

// Wraps material_debt_alternative in the two-argument form that check_rule and RuleFunction
// expect, discarding the reported debt; the debt itself is tested directly at the end of
// MaterialDebtAlternative.
Move material_debt_rule(RuleContext& ctx, const Move& chosen) {
    int debt = 0;
    return material_debt_alternative(ctx, chosen, debt);
}

// Nd5 is accepted 20 below the chosen move and refused 60 below, so the allowed gap lies somewhere
// between the two. Equal mate scores give nothing, as does a chosen move that is itself the
// preparation.
TEST(MiddlegameRules, ForcingChecksDefenceMove) {
    // Ne3-d5 prepares Nc7+ and Nxa8; White is a rook and pawns down.
    constexpr char Fen[] = "r3k3/3ppp2/8/8/8/4N3/8/6K1 w - - 0 1";
    check_rule(forcing_checks_defence_move,
               {
                   {"Nd5 within 48", Fen, {{"g1h1", -200}, {"e3d5", -220}}, "g1h1", "e3d5"},
                   {"Nd5 60 below", Fen, {{"g1h1", -200}, {"e3d5", -260}}, "g1h1", "0000"},
                   {"the chosen move is the preparation", Fen, {{"e3d5", -200}, {"g1h1", -210}}, "e3d5", "0000"},
                   {"a mate score", Fen, {{"g1h1", -29500}, {"e3d5", -29500}}, "g1h1", "0000"},
               });
}

// The king move's 96 minus its deficit must exceed 16. At -79 that is 96 - 79 = 17, so Ke2
// replaces; at -80 it is exactly 16, so nothing replaces. A later king move must beat the current
// pick's value by more than 16. Ke2 at -50 gives 46, so Kd2 at -34 (62) stays out, while Kd2 at
// -33 (63) replaces.
TEST(MiddlegameRules, RookShuttleAlternative) {
    // A rook ending: Ke2 gains a rank and a step to the centre (96).
    constexpr char Fen[] = "r7/5k2/8/8/8/8/8/4K2R w - - 0 1";
    check_rule(rook_shuttle_alternative,
               {
                   {"Ke2 more than 16 better", Fen, {{"h1h2", 0}, {"e1e2", -79}}, "h1h2", "e1e2"},
                   {"Ke2 exactly 16 better", Fen, {{"h1h2", 0}, {"e1e2", -80}}, "h1h2", "0000"},
                   // Kd2 (96) must beat Ke2's pick by more than 16 as well.
                   {"a second king move 16 better stays out", Fen, {{"h1h2", 0}, {"e1e2", -50}, {"e1d2", -34}},
                    "h1h2", "e1e2"},
                   {"a second king move 17 better", Fen, {{"h1h2", 0}, {"e1e2", -50}, {"e1d2", -33}}, "h1h2",
                    "e1d2"},
                   {"a king move is chosen", Fen, {{"e1f1", 0}, {"e1e2", -50}}, "e1f1", "0000"},
               });
}

// Without castling rights, exd4 replaces when it is 130 ahead but not when it is 100 ahead. With
// rights, castling replaces a modest grab, but a grab 600 above castling still wins. Castling is
// never proposed when the capture itself fails to qualify. When the chosen move is the grab
// itself, castling replaces it even from 20 below.
TEST(MiddlegameRules, CastleOrTakeAdvancedPawn) {
    constexpr char NoCastling[] = "4k3/8/8/8/3p4/4P3/8/4K3 w - - 0 1";
    constexpr char Castling[] = "4k3/8/8/8/3p4/4P3/8/R3K2R w KQ - 0 1";
    check_rule(castle_or_take_advanced_pawn,
               {
                   {"no castling: exd4", NoCastling, {{"e1f2", 0}, {"e3d4", 130}}, "e1f2", "e3d4"},
                   {"exd4 not 120 ahead", NoCastling, {{"e1f2", 0}, {"e3d4", 100}}, "e1f2", "0000"},
                   {"a modest grab: castle instead", Castling, {{"a1b1", 0}, {"e3d4", 130}, {"e1g1", 100}}, "a1b1",
                    "e1g1"},
                   {"the grab 500 ahead of castling", Castling, {{"a1b1", 0}, {"e3d4", 700}, {"e1g1", 100}}, "a1b1",
                    "e3d4"},
                   {"never castling without a capture", Castling, {{"a1b1", 0}, {"e3d4", 50}, {"e1g1", 100}}, "a1b1",
                    "0000"},
                   // The search's own grab counts without the lead and castling replaces it.
                   {"the searched grab", Castling, {{"e3d4", 0}, {"e1g1", -20}}, "e3d4", "e1g1"},
               });
}

// Kh1 replaces Rxd7+ from 10 below but not from 40 below. A positive search score on the capture
// blocks the rule, whatever the static evaluation says.
TEST(MiddlegameRules, KeepRooksInsteadOfRookCheckCapture) {
    constexpr char Fen[] = "3k4/3p4/8/8/8/8/q7/3R2K1 w - - 0 1";
    check_rule(keep_rooks_instead_of_rook_check_capture,
               {
                   {"Kh1 instead of Rxd7+", Fen, {{"d1d7", -1000}, {"g1h1", -1010}}, "d1d7", "g1h1"},
                   {"Kh1 40 below", Fen, {{"d1d7", -1000}, {"g1h1", -1040}}, "d1d7", "0000"},
                   // The evaluation is below 0, the search score is not.
                   {"the search score at 10", Fen, {{"d1d7", 10}, {"g1h1", 0}}, "d1d7", "0000"},
               });
}

// The fork replaces a quiet king move from 100 below but not from 700 below, and nothing is
// returned when the fork is already the chosen move.
TEST(MiddlegameRules, PinOrForkFirst) {
    // Nf6 forks the queen on d7 and the rook on h7.
    constexpr char Fen[] = "k7/3q3r/8/8/4N3/8/8/6K1 w - - 0 1";
    check_rule(pin_or_fork_first,
               {
                   {"Nf6 forks", Fen, {{"g1f1", 0}, {"e4f6", -100}}, "g1f1", "e4f6"},
                   {"Nf6 700 below", Fen, {{"g1f1", 0}, {"e4f6", -700}}, "g1f1", "0000"},
                   {"the fork is the chosen move", Fen, {{"e4f6", 0}, {"g1f1", -100}}, "e4f6", "0000"},
               });
}

// h3 replaces the rook trade from 70 below (50 against -20) but not from 90 below. When no trade
// is chosen, the rule stays silent.
TEST(MiddlegameRules, KeepLastRookAlternative) {
    constexpr char Fen[] = "3r2k1/5ppp/8/8/8/8/5PPP/3RK3 w - - 0 1";
    check_rule(keep_last_rook_alternative,
               {
                   {"h3 instead of the rook trade", Fen, {{"d1d8", 50}, {"h2h3", -20}}, "d1d8", "h2h3"},
                   {"h3 more than 81 below", Fen, {{"d1d8", 50}, {"h2h3", -40}}, "d1d8", "0000"},
                   {"no trade chosen", Fen, {{"h2h3", 50}, {"g2g3", 40}}, "h2h3", "0000"},
               });
}

// The enemy pawn on h3 next to the g-pawn is enough to switch the rule off. A king move is not a
// shield-pawn push, so it is left alone.
TEST(MiddlegameRules, KeepKingShieldAlternative) {
    constexpr char Fen[] = "r1b1k2r/ppppqppp/2n5/8/8/8/3Q1PPP/3R2K1 w - - 0 1";
    check_rule(keep_king_shield_alternative,
               {
                   {"Kh1 instead of g4", Fen, {{"g2g4", 0}, {"g1h1", -100}}, "g2g4", "g1h1"},
                   {"an enemy pawn beside the push", "r1b1k2r/ppppqppp/2n5/8/8/7p/3Q1PPP/3R2K1 w - - 0 1",
                    {{"g2g4", 0}, {"g1h1", -100}}, "g2g4", "0000"},
                   {"not a shield pawn", Fen, {{"g1f1", 0}, {"g1h1", -100}}, "g1f1", "0000"},
               });
}

// The chosen Nd4 carries the line cxd4, which is where its loss comes from. The cases show that
// among moves with equal loss the higher score wins, and that on equal loss and equal score the
// earlier root entry is kept.
TEST(MiddlegameRules, MaterialDebtAlternative) {
    // Nd4 drops the knight to cxd4.
    constexpr char Fen[] = "4k3/8/8/2p5/8/8/4N3/4K3 w - - 0 1";
    check_rule(material_debt_rule,
               {
                   {"Nc3 keeps the knight", Fen, {{"e2d4", -200, {"c5d4"}}, {"e2c3", -250}}, "e2d4", "e2c3"},
                   // Equal losses: the higher score wins over the earlier entry.
                   {"the higher of two clean moves", Fen, {{"e2d4", -200, {"c5d4"}}, {"e1d2", -300}, {"e2c3", -250}},
                    "e2d4", "e2c3"},
                   {"full ties keep the earlier entry", Fen,
                    {{"e2d4", -200, {"c5d4"}}, {"e1d2", -250}, {"e2c3", -250}}, "e2d4", "e1d2"},
                   {"nothing lost", Fen, {{"e2c3", -200}, {"e1d2", -250}}, "e2c3", "0000"},
                   {"a single root move", Fen, {{"e2d4", -200, {"c5d4"}}}, "e2d4", "0000"},
               });
    const Position pos = from_fen(Fen);
    const SearchResult losing = hand_result(pos, {{"e2d4", -200, {"c5d4"}}, {"e2c3", -250}});
    RuleContext ctx(shared_test_engine().choice_io(), pos, losing);
    // Starting at -1 shows that the function writes the debt itself: at least 80 when it returns a
    // move.
    int debt = -1;
    EXPECT_EQ(move_to_uci(material_debt_alternative(ctx, losing.best_move, debt)), "e2c3");
    EXPECT_GE(debt, 80);
    const SearchResult clean = hand_result(pos, {{"e2c3", -200}, {"e1d2", -250}});
    RuleContext clean_ctx(shared_test_engine().choice_io(), pos, clean);
    // Reset to -1 so the expected 0 can only come from the call, which writes 0 when it returns
    // nothing.
    debt = -1;
    EXPECT_TRUE(material_debt_alternative(clean_ctx, clean.best_move, debt).is_none());
    EXPECT_EQ(debt, 0);
}

// Nc4 replaces a3 from 50 below but not from 200 below. A chosen king move is not a slow pawn
// move, so it gets no replacement.
TEST(MiddlegameRules, SaveAttackedPieceFirst) {
    // The d4 pawn attacks the e3 knight; a3 does nothing about it.
    constexpr char Fen[] = "4k3/8/8/8/3p4/4N3/P7/4K3 w - - 0 1";
    check_rule(save_attacked_piece_first,
               {
                   {"Nc4 instead of a3", Fen, {{"a2a3", 0}, {"e3c4", -50}}, "a2a3", "e3c4"},
                   {"Nc4 more than 140 below", Fen, {{"a2a3", 0}, {"e3c4", -200}}, "a2a3", "0000"},
                   {"a king move", Fen, {{"e1d2", 0}, {"e3c4", -50}}, "e1d2", "0000"},
               });
}

// Nf3 replaces dxc5 from 50 below but not from 730 below. A quiet d5 is not a capture, so the rule
// does not apply.
TEST(MiddlegameRules, AvoidCentralLiquidationAlternative) {
    // dxc5 opens the d-file: Qxd1+ Kxd1 follows.
    constexpr char Fen[] = "rnbqkbnr/pp2pppp/8/2p5/3P4/8/PPP1PPPP/RNBQKBNR w KQkq - 0 3";
    check_rule(avoid_central_liquidation_alternative,
               {
                   {"Nf3 instead of dxc5", Fen, {{"d4c5", 30}, {"g1f3", -20}}, "d4c5", "g1f3"},
                   {"Nf3 650 below", Fen, {{"d4c5", 30}, {"g1f3", -700}}, "d4c5", "0000"},
                   {"a quiet pawn move", Fen, {{"d4d5", 30}, {"g1f3", -20}}, "d4d5", "0000"},
               });
}

// Nxe5 replaces a3 from 110 below only while e5 is unguarded. A chosen d-pawn move is central, so
// the rule stays silent.
TEST(MiddlegameRules, FreeCentralPawnCapture) {
    check_rule(free_central_pawn_capture,
               {
                   {"Nxe5 instead of a3", "4k3/8/8/4p3/8/5N2/P7/4K3 w - - 0 1", {{"a2a3", 10}, {"f3e5", -100}}, "a2a3",
                    "f3e5"},
                   {"the e5 pawn is guarded", "4k3/8/3p4/4p3/8/5N2/P7/4K3 w - - 0 1", {{"a2a3", 10}, {"f3e5", -100}},
                    "a2a3", "0000"},
                   {"a central pawn move", "4k3/8/8/4p3/8/5N2/P2P4/4K3 w - - 0 1", {{"d2d3", 10}, {"f3e5", -100}},
                    "d2d3", "0000"},
               });
}

// Re1 replaces h3 from 100 below but not from 200 below. Only a chosen pawn or queen move is
// replaced; knight, rook, king and bishop moves are all left alone.
TEST(MiddlegameRules, SafeActivityAlternative) {
    constexpr char Fen[] = "7k/8/8/8/8/8/P5PP/R4NK1 w - - 0 1";
    check_rule(safe_activity_alternative,
               {
                   {"Re1 on an open file instead of h3", Fen, {{"h2h3", 0}, {"a1e1", -100}}, "h2h3", "a1e1"},
                   {"Re1 200 below", Fen, {{"h2h3", 0}, {"a1e1", -200}}, "h2h3", "0000"},
                   {"a knight move", Fen, {{"f1e3", 0}, {"a1e1", -100}}, "f1e3", "0000"},
                   {"a rook move", Fen, {{"a1b1", 0}, {"a1e1", -100}}, "a1b1", "0000"},
                   {"a king move", Fen, {{"g1f2", 0}, {"a1e1", -100}}, "g1f2", "0000"},
                   {"a bishop move", "7k/8/8/8/8/8/P5PP/R4BK1 w - - 0 1", {{"f1d3", 0}, {"a1e1", -100}}, "f1d3",
                    "0000"},
               });
}

// Kh1 replaces Qa7. A pawn alternative is never offered, and a queen move that stays as near the
// king draws no response.
TEST(MiddlegameRules, KeepQueenNearKingAlternative) {
    constexpr char Fen[] = "6k1/5ppp/8/8/8/7q/5QPP/6K1 w - - 0 1";
    check_rule(keep_queen_near_king_alternative,
               {
                   {"Kh1 instead of Qa7", Fen, {{"f2a7", 0}, {"g1h1", -100}}, "f2a7", "g1h1"},
                   {"only king moves are proposed", Fen, {{"f2a7", 0}, {"g2g3", -10}}, "f2a7", "0000"},
                   {"the queen stays as near", Fen, {{"f2f1", 0}, {"g1h1", -100}}, "f2f1", "0000"},
               });
}

// Each of the thirteen rules above, given a case whose chosen move is "0000", must return "0000"
// as well.
TEST(MiddlegameRules, InvalidChosenMoveGivesNothing) {
    constexpr char Fen[] = "4k3/8/8/4p3/8/5N2/P7/4K3 w - - 0 1";
    for (const RuleFunction rule :
         {forcing_checks_defence_move, rook_shuttle_alternative, castle_or_take_advanced_pawn, keep_rooks_instead_of_rook_check_capture,
          pin_or_fork_first, keep_last_rook_alternative, keep_king_shield_alternative, material_debt_rule, save_attacked_piece_first,
          avoid_central_liquidation_alternative, free_central_pawn_capture, safe_activity_alternative,
          keep_queen_near_king_alternative})
        EXPECT_EQ(run_rule(rule, {"no chosen move", Fen, {{"a2a3", 10}, {"f3e5", -100}}, "0000", "0000"}, false),
                  "0000");
}

// e3 replaces e4 from 50 below but not from 251 below, and a chosen single step draws no response.
TEST(MiddlegameRules, DoubleStepEnPassantRefused) {
    // e4 lets dxe3 en passant.
    constexpr char Fen[] = "4k3/8/8/8/3p4/8/4P3/6K1 w - - 0 30";
    check_rule(double_step_en_passant_refused,
               {
                   {"e3 instead of e4", Fen, {{"e2e4", 0}, {"e2e3", -50}}, "e2e4", "e2e3"},
                   {"e3 251 below", Fen, {{"e2e4", 0}, {"e2e3", -251}}, "e2e4", "0000"},
                   {"a single step chosen", Fen, {{"e2e3", 0}, {"g1h1", -50}}, "e2e3", "0000"},
               });
}

}  // namespace
}  // namespace tavofish
