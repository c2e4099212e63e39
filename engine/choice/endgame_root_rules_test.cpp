#include "engine/choice/endgame_root_rules.h"

#include <gtest/gtest.h>

#include "engine/choice/rule_test_support.h"

namespace tavofish {
namespace {

using namespace testing_support;

TEST(EndgameRootRules, SafeMinorCheckWithTempo) {
    // The e4 knight checks safely from d6 or f6 instead of Nc3.
    constexpr char Fen[] = "4k3/8/8/8/4N3/8/8/6K1 w - - 0 30";
    check_rule(safe_minor_check_with_tempo,
               {
                   {"Nd6+ instead of Nc3", Fen, {{"e4c3", 0}, {"e4d6", -50}, {"e4f6", -100}}, "e4c3", "e4d6"},
                   {"both checks 121 below", Fen, {{"e4c3", 0}, {"e4d6", -121}, {"e4f6", -121}}, "e4c3", "0000"},
                   {"a rook on the board", "r3k3/8/8/8/4N3/8/8/6K1 w - - 0 30",
                    {{"e4c3", 0}, {"e4d6", -50}, {"e4f6", -100}}, "e4c3", "0000"},
                   {"a queen on the board", "4k3/8/8/8/4N3/8/8/Q5K1 w - - 0 30",
                    {{"e4c3", 0}, {"e4d6", -50}, {"e4f6", -100}}, "e4c3", "0000"},
                   {"two minor pieces in all", "4k3/8/8/8/4N3/8/8/6KB w - - 0 30",
                    {{"e4c3", 0}, {"e4d6", -50}, {"e4f6", -100}}, "e4c3", "e4d6"},
                   {"three minor pieces in all", "n3k3/8/8/8/4N3/8/8/6KB w - - 0 30",
                    {{"e4c3", 0}, {"e4d6", -50}, {"e4f6", -100}}, "e4c3", "0000"},
               });
}

TEST(EndgameRootRules, PawnStopKnightForkAlternative) {
    // e4 would give up f4, where Nf4+ forks the king and the queen.
    constexpr char Fen[] = "k7/8/8/7n/8/3QP3/6K1/8 w - - 0 30";
    check_rule(pawn_stop_knight_fork_alternative,
               {
                   {"Kg1 instead of e4", Fen, {{"e3e4", 0}, {"g2g1", -50}}, "e3e4", "g2g1"},
                   {"Kg1 701 below", Fen, {{"e3e4", 0}, {"g2g1", -701}}, "e3e4", "0000"},
                   {"no fork after the push", "k7/8/8/7n/8/2Q1P3/6K1/8 w - - 0 30", {{"e3e4", 0}, {"g2g1", -50}},
                    "e3e4", "0000"},
               });
}

TEST(EndgameRootRules, KeepShieldPawnQueenEnding) {
    // hxg4+ lets the black king take on g4; Nf1 brings the knight to the king.
    constexpr char Fen[] = "8/q7/8/5k2/6p1/7P/3N2K1/8 w - - 0 30";
    check_rule(keep_shield_pawn_queen_ending,
               {
                   {"Nf1 instead of hxg4+", Fen, {{"h3g4", 0}, {"d2f1", -100}}, "h3g4", "d2f1"},
                   {"Nf1 501 below", Fen, {{"h3g4", 0}, {"d2f1", -501}}, "h3g4", "0000"},
                   {"no enemy queen", "8/8/8/5k2/6p1/7P/3N2K1/8 w - - 0 30", {{"h3g4", 0}, {"d2f1", -100}}, "h3g4",
                    "0000"},
               });
}

TEST(EndgameRootRules, KeepLastMinorAlternative) {
    // Nc5 offers the last knight to the a7 bishop; White is 250 behind
    // (knight and pawn against two bishops).
    constexpr char Fen[] = "6k1/b7/b7/8/4N3/8/P7/7K w - - 0 30";
    check_rule(keep_last_minor_alternative,
               {
                   {"a deficit of 250", Fen, {{"e4c5", 0}, {"e4g3", -50}, {"e4d2", -60}}, "e4c5", "e4g3"},
                   {"a deficit of 150", "6k1/b7/b7/8/4N3/8/PP6/7K w - - 0 30",
                    {{"e4c5", 0}, {"e4g3", -50}, {"e4d2", -60}}, "e4c5", "0000"},
                   {"a single root move", Fen, {{"e4c5", 0}}, "e4c5", "0000"},
                   {"the retreats 121 below", Fen, {{"e4c5", 0}, {"e4g3", -121}, {"e4d2", -121}}, "e4c5", "0000"},
               });
}

TEST(EndgameRootRules, CheckBeforePromotionRace) {
    // Black's a3 pawn runs; before Bxh8, Re1+ checks safely.
    constexpr char Fen[] = "7n/4k3/8/8/8/p7/1B6/3R2K1 w - - 0 30";
    check_rule(check_before_promotion_race,
               {
                   {"Re1+ before Bxh8", Fen, {{"b2h8", 0}, {"d1e1", -50}}, "b2h8", "d1e1"},
                   {"Re1+ 251 below", Fen, {{"b2h8", 0}, {"d1e1", -251}}, "b2h8", "0000"},
                   {"capturing the runner itself", Fen, {{"b2a3", 0}, {"d1e1", -50}}, "b2a3", "0000"},
                   {"a pawn in front of it", "7n/4k3/8/8/8/p7/PB6/3R2K1 w - - 0 30", {{"b2h8", 0}, {"d1e1", -50}},
                    "b2h8", "0000"},
               });
}

TEST(EndgameRootRules, DeflectionCheckWinsQueen) {
    // Rd8+ leaves Kh7 alone; the c2 knight then takes the a1 queen.
    constexpr char Fen[] = "6k1/5pp1/7p/8/8/8/2N4K/q2R4 w - - 0 30";
    check_rule(deflection_check_wins_queen,
               {
                   {"Rd8+ instead of Kg3", Fen, {{"h2g3", 0}, {"d1d8", -1100}}, "h2g3", "d1d8"},
                   {"Rd8+ 1201 below", Fen, {{"h2g3", 0}, {"d1d8", -1201}}, "h2g3", "0000"},
                   {"the queen capture chosen", Fen, {{"c2a1", 0}, {"d1d8", -50}}, "c2a1", "0000"},
                   // Without the luft Rd8 mates: no reply, no deflection.
                   {"a check that mates", "6k1/5ppp/8/8/8/8/2N4K/q2R4 w - - 0 30", {{"h2g3", 0}, {"d1d8", -50}},
                    "h2g3", "0000"},
                   // Kf7, Kg7, Kh7 and Nf8 answer Rd8+: four replies still
                   // deflect; Bf8 makes five, and the check is no deflection.
                   {"a check with four replies", "6k1/8/6n1/8/8/8/2N4K/q2R4 w - - 0 30", {{"h2g3", 0}, {"d1d8", -50}},
                    "h2g3", "d1d8"},
                   {"a check with five replies", "6k1/8/6n1/2b5/8/8/2N4K/q2R4 w - - 0 30",
                    {{"h2g3", 0}, {"d1d8", -50}}, "h2g3", "0000"},
               });
}

TEST(EndgameRootRules, RefuseMinorCaptureAllowingQueenCheck) {
    // Nxb5 lets the queen check three times; after h3 she has two checks,
    // after Kg1 one: the fewest checks win over the higher score.
    constexpr char Fen[] = "4k3/q7/p7/1p6/3N4/2P3P1/7P/7K w - - 0 30";
    check_rule(refuse_minor_capture_allowing_queen_check,
               {
                   {"Kg1 with one check", Fen, {{"d4b5", 0}, {"h2h3", -10}, {"h1g1", -100}}, "d4b5", "h1g1"},
                   {"h3 alone", Fen, {{"d4b5", 0}, {"h2h3", -10}}, "d4b5", "h2h3"},
                   {"Kg1 251 below", Fen, {{"d4b5", 0}, {"h1g1", -251}}, "d4b5", "0000"},
                   {"a quiet move chosen", Fen, {{"h2h3", 0}, {"h1g1", -100}}, "h2h3", "0000"},
               });
}

TEST(EndgameRootRules, BlockadeAdvancedPassedPawn) {
    // The d3 pawn stops d4 and the f5 bishop hits it: Kf1 would leave it
    // undefended, Kd2 keeps it guarded, Ke1 does not.
    constexpr char Fen[] = "6k1/8/8/5b2/3p4/3P4/4K3/8 w - - 0 30";
    check_rule(blockade_advanced_passed_pawn,
               {
                   {"Kd2 instead of Kf1", Fen, {{"e2f1", 0}, {"e2e1", -10}, {"e2d2", -50}}, "e2f1", "e2d2"},
                   {"Kd2 181 below", Fen, {{"e2f1", 0}, {"e2e1", -10}, {"e2d2", -181}}, "e2f1", "0000"},
                   {"the blocker stays guarded", Fen, {{"e2d2", 0}, {"e2f1", -10}}, "e2d2", "0000"},
               });

    // Kc1 leaves both b3 (hit by the d5 bishop) and d3 (hit by the f4
    // knight) undefended. Only the blocker of the first enemy pawn, b4,
    // counts: Kb2 keeps it guarded, Kd2 guards d3 alone.
    constexpr char Two[] = "7k/8/8/3b4/1p1p1n2/1P1P4/2K5/8 w - - 0 30";
    check_rule(blockade_advanced_passed_pawn,
               {
                   {"Kb2 for the first blocker", Two, {{"c2c1", 0}, {"c2d2", -10}, {"c2b2", -50}}, "c2c1", "c2b2"},
                   {"Kd2 guards the second blocker only", Two, {{"c2c1", 0}, {"c2d2", -10}}, "c2c1", "0000"},
               });
}

TEST(EndgameRootRules, AvoidCaptureCheckQueenFork) {
    // Qc4 allows a forced mate from Rb1. Qxf7+ Kxf7 runs into Ne5+, forking
    // the king and the d7 queen; any other piece that can take back on f7
    // refuses it.
    constexpr char Fen[] = "1r4k1/3qpbpp/8/3Q4/8/5N2/5PPP/6K1 w - - 0 30";
    const std::vector<HandRoot> roots = {{"d5c4", 0}, {"d5f7", -100}, {"h2h3", -20}};
    // The same with the bishop on g6: Qxg6+ Kxg6 Ne5+ forks the king and
    // the queen, unless the f7 pawn takes back.
    constexpr char Pawn[] = "1r6/3q1p1k/6b1/8/8/3Q1N2/5PPP/6K1 w - - 0 30";
    const std::vector<HandRoot> pawn_roots = {{"d3a6", 0}, {"d3g6", -100}, {"h2h3", -20}};
    check_rule(avoid_capture_check_queen_fork,
               {
                   {"Qxf7+ instead of Qc4", Fen, roots, "d5c4", "d5f7"},
                   {"Qxf7+ 351 below", Fen, {{"d5c4", 0}, {"d5f7", -351}, {"h2h3", -20}}, "d5c4", "0000"},
                   {"no danger after the chosen move", Fen, {{"h2h3", 0}, {"d5f7", -100}}, "h2h3", "0000"},
                   {"no fork after Kxf7", "1r4k1/3qpbpp/8/3Q4/8/5B2/5PPP/6K1 w - - 0 30", roots, "d5c4", "0000"},
                   {"a knight takes back", "1r1n2k1/3qpbpp/8/3Q4/8/5N2/5PPP/6K1 w - - 0 30", roots, "d5c4", "0000"},
                   {"a bishop takes back", "1r2b1k1/3qpbpp/8/3Q4/8/5N2/5PPP/6K1 w - - 0 30", roots, "d5c4", "0000"},
                   {"a rook takes back", "1r3rk1/3qpbpp/8/3Q4/8/5N2/5PPP/6K1 w - - 0 30", roots, "d5c4", "0000"},
                   {"Qxg6+ with the king alone to take back", "1r6/3q3k/6b1/8/8/3Q1N2/5PPP/6K1 w - - 0 30",
                    pawn_roots, "d3a6", "d3g6"},
                   {"a pawn takes back", Pawn, pawn_roots, "d3a6", "0000"},
               });
}

TEST(EndgameRootRules, PieceOfferForStrongerAttack) {
    // Nc5 uncovers the e1 rook on the e8 rook; with a bishop on e8 the
    // uncovered piece is worth 335, too little.
    constexpr char Fen[] = "4r1k1/5ppp/8/8/4N3/8/5KPP/4R3 w - - 0 30";
    const std::vector<HandRoot> roots = {{"h2h3", 0}, {"e4c5", -50}, {"e4c3", -60}};
    check_rule(piece_offer_for_stronger_attack,
               {
                   {"Nc5 uncovers a rook", Fen, roots, "h2h3", "e4c5"},
                   {"a bishop uncovered", "4b1k1/5ppp/8/8/4N3/8/5KPP/4R3 w - - 0 30", roots, "h2h3", "0000"},
                   {"a knight uncovered", "4n1k1/5ppp/8/8/4N3/8/5KPP/4R3 w - - 0 30", roots, "h2h3", "0000"},
                   {"a single root move", Fen, {{"h2h3", 0}}, "h2h3", "0000"},
               });
}

TEST(EndgameRootRules, ActiveRookCheckKept) {
    constexpr char Fen[] = "6k1/5pp1/7p/8/8/8/8/3R2K1 w - - 0 30";
    check_rule(active_rook_check_kept,
               {
                   {"Rd8+ 200 above Kh1", Fen, {{"d1d8", 100}, {"g1h1", -100}}, "g1h1", "d1d8"},
                   {"Rd8+ 149 above Kh1", Fen, {{"d1d8", 49}, {"g1h1", -100}}, "g1h1", "0000"},
                   {"a rook move chosen", Fen, {{"d1d8", 100}, {"d1d2", -100}}, "d1d2", "0000"},
               });
}

TEST(EndgameRootRules, KingInFrontOfProtectedPasser) {
    // Black's e3 pawn stands next to its king; Kf1 comes in front of it,
    // Kh3 only nearer the pawn.
    constexpr char Fen[] = "7B/8/8/8/4k3/4p3/6K1/8 w - - 0 30";
    check_rule(king_in_front_of_protected_passer,
               {
                   {"Kf1 instead of Bg7", Fen, {{"h8g7", 0}, {"g2f1", -100}, {"g2h3", -50}}, "h8g7", "g2f1"},
                   {"Kf1 401 below", Fen, {{"h8g7", 0}, {"g2f1", -401}, {"g2h3", -50}}, "h8g7", "0000"},
                   {"a rook on the board", "7B/r7/8/8/4k3/4p3/6K1/8 w - - 0 30",
                    {{"h8g7", 0}, {"g2f1", -100}}, "h8g7", "0000"},
                   {"the pawn without its king", "k6B/8/8/8/8/4p3/6K1/8 w - - 0 30", {{"h8g7", 0}, {"g2f1", -100}},
                    "h8g7", "0000"},
                   {"a king move chosen", Fen, {{"g2h3", 0}, {"g2f1", -100}}, "g2h3", "0000"},
               });
}

TEST(EndgameRootRules, PieceKeptWithCounterplay) {
    // Black's a3 pawn runs; Nf5 drops the knight to gxf5, Nb5 hits the
    // pawn, Nb3 only retreats.
    constexpr char Fen[] = "6k1/8/6p1/8/3N4/p7/8/6K1 w - - 0 30";
    check_rule(piece_kept_with_counterplay,
               {
                   {"Nb5 instead of Nf5", Fen, {{"d4f5", 0}, {"d4b5", -100}, {"d4b3", -50}}, "d4f5", "d4b5"},
                   {"Nb5 401 below", Fen, {{"d4f5", 0}, {"d4b5", -401}, {"d4b3", -50}}, "d4f5", "0000"},
                   {"the knight safe on f5", "6k1/8/8/8/3N4/p7/8/6K1 w - - 0 30", {{"d4f5", 0}, {"d4b5", -100}},
                    "d4f5", "0000"},
                   {"no advanced passed pawn", "6k1/8/6p1/8/p2N4/8/8/6K1 w - - 0 30", {{"d4f5", 0}, {"d4b5", -100}},
                    "d4f5", "0000"},
               });
}

TEST(EndgameRootRules, PawnNearPromotionCaptured) {
    // Black's b3 pawn is two steps from queening; Nxb3 takes it.
    constexpr char Fen[] = "6k1/8/8/8/8/1p6/8/2N3K1 w - - 0 30";
    check_rule(pawn_near_promotion_captured,
               {
                   {"Nxb3 instead of Kf2", Fen, {{"g1f2", 0}, {"c1b3", -300}}, "g1f2", "c1b3"},
                   {"Nxb3 701 below", Fen, {{"g1f2", 0}, {"c1b3", -701}}, "g1f2", "0000"},
                   {"the capture chosen", Fen, {{"c1b3", 0}, {"g1f2", -300}}, "c1b3", "0000"},
                   // The a4 king guards b3: the knight would be lost.
                   {"a capture that loses the knight", "8/8/8/8/k7/1p6/8/2N3K1 w - - 0 30",
                    {{"g1f2", 0}, {"c1b3", -300}}, "g1f2", "0000"},
               });
}

TEST(EndgameRootRules, RookTradeRaceRefused) {
    // Rd5 lets Rxd5 exd5 Kxd5, and the h3 pawn then queens first.
    constexpr char Fen[] = "3r4/8/4k3/8/4P3/7p/8/3R2K1 w - - 0 30";
    check_rule(rook_trade_race_refused,
               {
                   {"Rf1 instead of Rd5", Fen, {{"d1d5", 0}, {"d1f1", -100}, {"g1h2", -300}}, "d1d5", "d1f1"},
                   // The loss of 950 widens the window to 900 at most.
                   {"both 901 below", Fen, {{"d1d5", 0}, {"d1f1", -901}, {"g1h2", -901}}, "d1d5", "0000"},
                   {"a rook move that offers nothing", Fen, {{"d1f1", 0}, {"g1h2", -100}}, "d1f1", "0000"},
                   {"a single root move", Fen, {{"d1d5", 0}}, "d1d5", "0000"},
               });
}

TEST(EndgameRootRules, ActiveRookBeforeKingWalk) {
    // Rd7 prepares Rd8+ Re8 Rxe8; Ra1 scores higher but prepares no check.
    constexpr char Fen[] = "6k1/p4ppp/8/8/8/7P/4rPP1/3R2K1 w - - 0 30";
    check_rule(active_rook_before_king_walk,
               {
                   {"Rd7 instead of Kh2", Fen, {{"g1h2", 0}, {"d1a1", -5}, {"d1d7", -10}}, "g1h2", "d1d7"},
                   {"Rd7 13 below", Fen, {{"g1h2", 0}, {"d1a1", -5}, {"d1d7", -13}}, "g1h2", "0000"},
                   {"a rook move chosen", Fen, {{"d1a1", 0}, {"d1d7", -10}}, "d1a1", "0000"},
                   {"a knight on the board", "6k1/p4ppp/8/8/8/7P/4rPP1/3R2KN w - - 0 30",
                    {{"g1h2", 0}, {"d1a1", -5}, {"d1d7", -10}}, "g1h2", "0000"},
               });
}

}  // namespace
}  // namespace tavofish
