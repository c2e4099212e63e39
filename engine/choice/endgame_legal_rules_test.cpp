#include "engine/choice/endgame_legal_rules.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "engine/choice/final_move.h"
#include "engine/choice/rule_test_support.h"

namespace tavofish {
namespace {

using namespace testing_support;

// A pawn ending: White's a-pawn may break, while the king can come nearer
// the f5 pawn on d3 or e3.
constexpr char WingBreak[] = "8/4k3/8/5p2/8/8/P2K4/8 w - - 0 30";

TEST(EndgameLegalRules, LateRulesWaitForTheFortiethPly) {
    const std::vector<HandRoot> roots = {{"a2a4", 0}, {"d2e3", -10}, {"d2d3", 0}};
    struct Gate {
        const char* fen;
        const char* chosen;
        const char* expected;
    } gates[] = {
        {"8/4k3/8/5p2/8/8/P2K4/8 w - - 0 20", "a2a4", "0000"},  // ply 38
        {"8/p2k4/8/8/5P2/8/4K3/8 b - - 0 20", "a7a5", "0000"},  // ply 39
        {"8/4k3/8/5p2/8/8/P2K4/8 w - - 0 21", "a2a4", "d2d3"},  // ply 40
        {"8/p2k4/8/8/5P2/8/4K3/8 b - - 0 21", "a7a5", "d7d6"},  // ply 41
    };
    for (const Gate& g : gates) {
        SCOPED_TRACE(g.fen);
        const bool black = std::string(g.fen).find(" b ") != std::string::npos;
        RuleCase c{"gate", g.fen, roots, g.chosen, g.expected};
        if (black) c.roots = {{"a7a5", 0}, {"d7e6", -10}, {"d7d6", 0}};
        EXPECT_EQ(run_rule(delay_wing_break_alternative, c, false), g.expected);
    }
}

TEST(EndgameLegalRules, DelayWingBreakAlternative) {
    // Kd3 and Ke3 both come a step nearer f5 and are as central; Kd3 scores
    // higher.
    check_rule(delay_wing_break_alternative,
               {
                   {"Kd3 before a4", WingBreak, {{"a2a4", 0}, {"d2e3", -10}, {"d2d3", 0}}, "a2a4", "d2d3"},
                   {"both 251 below", WingBreak, {{"a2a4", 0}, {"d2e3", -251}, {"d2d3", -251}}, "a2a4", "0000"},
                   {"not a rim pawn", "8/4k3/8/5p2/8/8/1P1K4/8 w - - 0 30", {{"b2b4", 0}, {"d2d3", 0}}, "b2b4",
                    "0000"},
                   {"a knight on the board", "7n/4k3/8/5p2/8/8/P2K4/8 w - - 0 30",
                    {{"a2a4", 0}, {"d2e3", -10}, {"d2d3", 0}}, "a2a4", "0000"},
                   {"a bishop on the board", "8/4k3/8/5p2/8/8/P2K4/7B w - - 0 30",
                    {{"a2a4", 0}, {"d2e3", -10}, {"d2d3", 0}}, "a2a4", "0000"},
                   {"a rook on the board", "7r/4k3/8/5p2/8/8/P2K4/8 w - - 0 30",
                    {{"a2a4", 0}, {"d2e3", -10}, {"d2d3", 0}}, "a2a4", "0000"},
                   {"a queen on the board", "8/4k3/8/5p2/8/8/P2K4/Q7 w - - 0 30",
                    {{"a2a4", 0}, {"d2e3", -10}, {"d2d3", 0}}, "a2a4", "0000"},
               });
}

TEST(EndgameLegalRules, QueenCheckWinningMaterial) {
    // Qh5+ forks the king and the b5 piece; every other queen check loses
    // the queen or wins nothing.
    check_rule(queen_check_winning_material,
               {
                   {"the bishop counts 330", "4k3/8/8/1b6/8/8/8/3Q2K1 w - - 0 30", {{"g1h2", 0}}, "g1h2", "d1h5"},
                   {"a pawn: exactly 100", "4k3/8/8/2p5/8/8/8/3Q2K1 w - - 0 30", {{"g1h2", 0}}, "g1h2", "d1h5"},
                   // Kxd7 or Bxd7 takes the knight first.
                   {"replies that win the knight", "4k3/3N4/8/1b6/8/8/8/3Q2K1 w - - 0 30", {{"g1h2", 0}}, "g1h2", "0000"},
                   {"the chosen move checks", "4k3/8/8/1b6/8/8/8/3Q2K1 w - - 0 30", {{"d1h5", 0}}, "d1h5", "0000"},
                   // The queen that takes is no defender of the square: a
                   // target its side guards is won only when another piece
                   // of ours guards it too (each case runs mirrored too).
                   {"a defended bishop", "4k3/8/2p5/1b6/8/8/8/3Q2K1 w - - 0 30", {{"g1h2", 0}}, "g1h2", "0000"},
                   {"a defended bishop backed by a rook", "4k3/8/2p5/1b6/8/8/8/1R1Q2K1 w - - 0 30", {{"g1h2", 0}},
                    "g1h2", "d1h5"},
                   {"Qa4+ only meets defended pieces", "rnbqkb1r/ppp2ppp/4pn2/3p4/2PP4/2N5/PP2PPPP/R1BQKBNR w KQkq - 2 4",
                    {{"g1f3", 0}}, "g1f3", "0000"},
               });
}

TEST(EndgameLegalRules, AdvancePawnBeforePassiveKing) {
    // e6 is a passed pawn on its way; the chosen move shuffles the rook.
    constexpr char Fen[] = "1k5r/8/8/4P3/8/8/8/R5K1 w - - 0 30";
    check_rule(advance_pawn_before_passive_king,
               {
                   {"e6 instead of Ra2", Fen, {{"a1a2", 0}, {"e5e6", -50}}, "a1a2", "e5e6"},
                   {"e6 10001 below", Fen, {{"a1a2", 0}, {"e5e6", -10001}}, "a1a2", "0000"},
                   {"an own queen", "1k5r/8/8/4P3/8/8/8/R3Q1K1 w - - 0 30", {{"a1a2", 0}, {"e5e6", -50}}, "a1a2",
                    "0000"},
                   {"a pawn move chosen", Fen, {{"e5e6", 0}, {"a1a2", -50}}, "e5e6", "0000"},
               });

    // With the explain option on, one line per examined pawn, even when
    // the pawn is refused.
    TestEngine t;
    t.engine.explain = true;
    const Position pos = from_fen(Fen);
    const SearchResult result = hand_result(pos, {{"a1a2", 0}, {"e5e6", -10001}});
    RuleContext ctx(t.engine.choice_io(), pos, result);
    EXPECT_TRUE(advance_pawn_before_passive_king(ctx, find_move(pos, "a1a2")).is_none());
    EXPECT_EQ(t.out.str(), "info string finale pion candidat e5e6 score_-10001 passe_1 gain_adverse_0\n");
}

TEST(EndgameLegalRules, DefendPawnAttackedByKing) {
    // The black king on c4 hits the c3 pawn; only Kd2 guards it.
    constexpr char Fen[] = "8/8/8/8/2k5/2P5/8/4K3 w - - 0 30";
    check_rule(defend_pawn_attacked_by_king,
               {
                   {"Kd2 instead of Kf1", Fen, {{"e1f1", 0}, {"e1d2", -100}}, "e1f1", "e1d2"},
                   {"the chosen move itself", Fen, {{"e1d2", 0}, {"e1f1", -10}}, "e1d2", "e1d2"},
                   {"Kd2 701 below", Fen, {{"e1f1", 0}, {"e1d2", -701}}, "e1f1", "0000"},
                   {"a queen on the board", "7q/8/8/8/2k5/2P5/8/4K3 w - - 0 30", {{"e1f1", 0}, {"e1d2", -100}},
                    "e1f1", "0000"},
               });
}

TEST(EndgameLegalRules, ContainConnectedPawnsMove) {
    // Black's c3 and d3 pawns stand deep in White's half.
    constexpr char Fen[] = "8/8/4k3/8/8/2pp4/6K1/7R w - - 0 30";
    check_rule(contain_connected_pawns_move,
               {
                   {"Re1+ instead of Kf2", Fen, {{"g2f2", 0}, {"h1h6", -100}, {"h1e1", -50}}, "g2f2", "h1e1"},
                   {"pawns too far apart", "8/8/4k3/8/8/p2p4/6K1/7R w - - 0 30",
                    {{"g2f2", 0}, {"h1h6", -100}, {"h1e1", -50}}, "g2f2", "0000"},
                   {"a rook move chosen", Fen, {{"h1h3", 0}, {"h1e1", -50}}, "h1h3", "0000"},
               });
}

TEST(EndgameLegalRules, QueenInterpositionNeedsAKingCapture) {
    constexpr char Fen[] = "6k1/8/8/8/8/8/2q4r/3Q2K1 w - - 0 30";
    check_rule(queen_interposition_against_checks,
               {
                   {"a queen move chosen", Fen, {{"d1d2", 0}, {"d1d3", -50}}, "d1d2", "0000"},
               });
}

TEST(EndgameLegalRules, QueenInterpositionAgainstChecks) {
    // Kxf2 takes the rook but leaves the king to seven checks of the a3
    // queen; Qf1 cuts them down, and Rxf1+ Kxf1 answers on its square.
    constexpr char Fen[] = "6k1/5ppp/8/8/8/q7/5rPP/3Q2K1 w - - 0 30";
    check_rule(queen_interposition_against_checks,
               {
                   {"Qf1 instead of Kxf2", Fen, {{"g1f2", 0}, {"d1d2", -100}}, "g1f2", "d1f1"},
                   {"the queen on her fourth rank", "6k1/5ppp/8/8/q7/8/5rPP/3Q2K1 w - - 0 30",
                    {{"g1f2", 0}, {"d1d2", -100}}, "g1f2", "0000"},
                   {"a king move that takes nothing", Fen, {{"g1h1", 0}, {"d1d2", -100}}, "g1h1", "0000"},
               });
}

TEST(EndgameLegalRules, RepelInfiltratedQueenMove) {
    // Black's queen sits on c2, four steps from the king; Qd8+ chases it
    // safely instead of the quiet Qe3.
    constexpr char Fen[] = "6k1/5pp1/7p/8/3Q4/8/2q2PPP/6K1 w - - 0 30";
    check_rule(repel_infiltrated_queen_move,
               {
                   {"Qd8+ instead of Qe3", Fen, {{"d4e3", 0}, {"d4d8", -50}}, "d4e3", "d4d8"},
                   {"Qd8+ 301 below", Fen, {{"d4e3", 0}, {"d4d8", -301}}, "d4e3", "0000"},
                   {"before the fortieth ply", "6k1/5pp1/7p/8/3Q4/8/2q2PPP/6K1 w - - 0 20",
                    {{"d4e3", 0}, {"d4d8", -50}}, "d4e3", "0000"},
                   {"the queen on the third rank", "6k1/5pp1/7p/8/3Q4/2q5/5PPP/6K1 w - - 0 30",
                    {{"d4e3", 0}, {"d4d8", -50}}, "d4e3", "0000"},
                   {"the queen five steps away", "6k1/5pp1/7p/8/3Q4/8/1q3PPP/6K1 w - - 0 30",
                    {{"d4e3", 0}, {"d4d8", -50}}, "d4e3", "0000"},
                   {"a pawn move chosen", Fen, {{"h2h3", 0}, {"d4d8", -50}}, "h2h3", "0000"},
               });
}

TEST(EndgameLegalRules, SavePieceBeforeKingWalk) {
    // The e8 rook hits the e4 knight; Kf2 walks away, Nc3 saves it.
    constexpr char Fen[] = "4r1k1/8/8/8/4N3/8/6K1/8 w - - 0 30";
    check_rule(save_piece_before_king_walk,
               {
                   {"Nc3 instead of Kf2", Fen, {{"g2f2", 0}, {"e4c3", -100}}, "g2f2", "e4c3"},
                   {"the knight not attacked", "3r2k1/8/8/8/4N3/8/6K1/8 w - - 0 30", {{"g2f2", 0}, {"e4c3", -100}},
                    "g2f2", "0000"},
                   {"a queen on the board", "4r1k1/8/8/8/4N3/8/6K1/Q7 w - - 0 30", {{"g2f2", 0}, {"e4c3", -100}},
                    "g2f2", "0000"},
                   {"before the fortieth ply", "4r1k1/8/8/8/4N3/8/6K1/8 w - - 0 20", {{"g2f2", 0}, {"e4c3", -100}},
                    "g2f2", "0000"},
                   {"a knight move chosen", Fen, {{"e4g3", 0}, {"e4c3", -100}}, "e4g3", "0000"},
               });
}

TEST(EndgameLegalRules, AttackPawnChainBaseMove) {
    // Black's chain d6-e5: Ra6 hits its base along the sixth rank.
    constexpr char Fen[] = "7k/7r/3p4/4p3/8/8/8/R5K1 w - - 0 30";
    check_rule(attack_pawn_chain_base_move,
               {
                   {"Ra6 instead of Ra2", Fen, {{"a1a2", 0}, {"a1a6", 0}, {"a1d1", 0}}, "a1a2", "a1a6"},
                   // The chosen move's own total must be beaten by 100.
                   {"never the chosen move", Fen, {{"a1a6", 0}, {"a1a2", 0}, {"a1d1", 0}}, "a1a6", "0000"},
                   {"a knight on the board", "7k/7r/3p4/4p3/8/8/8/R5KN w - - 0 30",
                    {{"a1a2", 0}, {"a1a6", 0}, {"a1d1", 0}}, "a1a2", "0000"},
               });
}

TEST(EndgameLegalRules, KingBroughtCloserAmongAllLegalKingMoves) {
    // Only Kf1 was searched; Kd2 comes two steps nearer the a5 pawn and is
    // scored by the evaluation after it.
    constexpr char Fen[] = "7k/8/8/p7/8/8/8/4K3 w - - 0 30";
    const std::vector<std::string> lines = final_choice_lines(Fen, {{"e1f1", 0}}, true);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "info string finale sans dames: roi rapproche des pions passes par e1d2");
    EXPECT_EQ(lines.back(), "bestmove e1d2");
}

}  // namespace
}  // namespace tavofish
