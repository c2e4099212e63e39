#include "engine/eval/king_safety.h"

#include <gtest/gtest.h>

#include "engine/eval/eval_test_util.h"

namespace tavofish {
namespace {

using eval_test::fen;

TEST(AttackCountMap, CountsTheFirstBlockerAndAdds) {
    // Ra1 with a White pawn on a4: a2, a3, a4 and the first rank up to e1.
    const Position pos = fen("4k3/8/8/8/P7/8/8/R3K3 w - - 0 1");
    int map[64] = {};
    attack_count_map(pos, true, map);
    EXPECT_EQ(map[8], 1);
    EXPECT_EQ(map[16], 1);
    EXPECT_EQ(map[24], 1) << "the blocker itself is attacked";
    EXPECT_EQ(map[32], 0) << "nothing beyond it";
    EXPECT_EQ(map[33], 1) << "the pawn's capture square, b5";
    EXPECT_EQ(map[3], 2) << "d1: rook and king";
    EXPECT_EQ(map[5], 1);
    attack_count_map(pos, true, map);
    EXPECT_EQ(map[3], 4) << "a second call doubles every count";
    EXPECT_EQ(map[16], 2);
    // The evaluation's bit planes hold the same counts.
    const EvalContext x(pos);
    int fresh[64] = {};
    attack_count_map(pos, true, fresh);
    for (int sq = 0; sq < 64; ++sq) ASSERT_EQ(x.attack_count(0, sq), fresh[sq]) << sq;
}

TEST(KingAttack, OpeningPhaseGivesZero) {
    const Position pos = fen("rnbqkbnr/pppp1ppp/8/4p3/4P3/5Q2/PPPP1PPP/RNB1KBNR w KQkq - 0 3");
    int w[64] = {}, b[64] = {};
    attack_count_map(pos, true, w);
    attack_count_map(pos, false, b);
    ASSERT_TRUE(is_opening_phase(pos));
    EXPECT_EQ(king_attack_score(pos, true, w, b), 0);
    EXPECT_EQ(threatened_pieces_penalty(pos, true, w, b), 0);
    EXPECT_EQ(threatened_pieces_penalty(pos, false, w, b), 0);
}

TEST(KingAttack, ShelteredKingHalvesTheScore) {
    // Kg8 behind f7, g7, h7 (all three files sheltered); Re1 attacks e6, e7
    // and e8, the knight on f6 defends: a 3, d 2, won 1 (e7).
    // F = 3 + 5 = 8, halved to 4.
    const Position pos = fen("6k1/5ppp/5n2/8/8/8/5PPP/4R1K1 w - - 0 30");
    EXPECT_EQ(king_attack_score(pos, true, nullptr, nullptr), 4);
    // Without h7: near files 2 (bare 1), the h-file open (10), won 1, a - d
    // 1 (5): 12 + 10 + 3 + 5 = 30, + 8 for an open file and a rook: 38.
    EXPECT_EQ(king_attack_score(fen("6k1/5pp1/5n2/8/8/8/5PPP/4R1K1 w - - 0 30"), true, nullptr, nullptr), 38);
    // The maps given by the caller and the evaluation's planes agree.
    int w[64] = {}, b[64] = {};
    attack_count_map(pos, true, w);
    attack_count_map(pos, false, b);
    EXPECT_EQ(king_attack_score(pos, true, w, b), 4);
}

TEST(ThreatenedPieces, LooseKnightAttackedByAPawn) {
    // 11 (undefended) + 320 / 32 + 320 / 45 + (320 - 100) / 22 = 38.
    const Position pos = fen("4k3/8/3p4/4N3/8/8/8/4K3 w - - 0 30");
    EXPECT_EQ(threatened_pieces_penalty(pos, true, nullptr, nullptr), 38);
    // Defended once by a pawn: no longer loose, attacked as often as defended:
    // 320 / 45 for fewer than two defenders, + 10 for the cheaper attacker.
    EXPECT_EQ(threatened_pieces_penalty(fen("4k3/8/3p4/4N3/3P4/8/8/4K3 w - - 0 30"), true, nullptr, nullptr),
              7 + 10);
    // Defended and not attacked: nothing. A loose rook: 17 + 8.
    EXPECT_EQ(threatened_pieces_penalty(fen("4k3/8/8/4N3/3P4/8/8/4K3 w - - 0 30"), true, nullptr, nullptr), 0);
    EXPECT_EQ(threatened_pieces_penalty(fen("4k3/8/8/3R4/8/8/8/K7 w - - 0 30"), true, nullptr, nullptr), 25);
}

TEST(ThreatenedPieces, PinnedCapturerIsNotCounted) {
    // Ne5 attacked by the d6 pawn, which the Bb4 pins against Ke7. The loose
    // bishop costs 11 on b4 and on b1 alike.
    const Position pinned = fen("8/4k3/3p4/4N3/1B6/8/8/4K3 w - - 0 30");
    const Position free = fen("8/4k3/3p4/4N3/8/8/8/1B2K3 w - - 0 30");
    EXPECT_EQ(threatened_pieces_penalty(free, true, nullptr, nullptr) -
                  threatened_pieces_penalty(pinned, true, nullptr, nullptr),
              10)
        << "the pinned pawn is not a capturer: (320 - 100) / 22 is left out";
}

TEST(KingValues, CentralisationInQueenlessEndings) {
    // A king on e1 is three from the centre: no W x (3 - dc) term; on e3 it
    // is one away: W = 16 (only kings and pawns), + 32.
    const EvalContext e1(fen("4k3/p7/8/8/8/8/P7/4K3 w - - 0 40"));
    const EvalContext e3(fen("4k3/p7/8/8/8/4K3/P7/8 w - - 0 40"));
    const MgEg v1 = king_square_value(e1, 4), v3 = king_square_value(e3, 20);
    // ctr: e1 = 18 - (7 + 1) = 10; e3 = 18 - (3 + 1) = 14. near, times 3:
    // from e1 a2 is 4 away (1) and a7 6 (0); from e3 both are 4 away.
    EXPECT_EQ(v1.eg, 10 + 0 + 3);
    EXPECT_EQ(v3.eg, 14 + 16 * 2 + 6);
    // With a queen on the board only the centralisation counts.
    EXPECT_EQ(king_square_value(EvalContext(fen("4k3/p7/8/8/8/4K3/P7/7Q w - - 0 40")), 20).eg, 14);
}

TEST(KingValues, Shelter) {
    // Kg1 behind f2, g2, h2: 30 + 18; the start position's king: 30.
    const EvalContext castled(fen("6k1/5ppp/8/8/8/8/5PPP/6K1 w - - 0 30"));
    EXPECT_EQ(king_square_value(castled, 6).mg, 48);
    EXPECT_EQ(king_square_value(castled, 62).mg, 48);
    EXPECT_EQ(king_square_value(EvalContext(Position()), 4).mg, 30);
    // No pawns at all beside the king: three open files.
    EXPECT_EQ(king_square_value(EvalContext(fen("6k1/8/8/8/8/8/8/6K1 w - - 0 30")), 6).mg, 18 - 27);
    // The named term is 0 in the opening phase.
    EXPECT_EQ(king_pawn_shelter_score(Position(), true), 0);
    EXPECT_EQ(king_pawn_shelter_score(fen("6k1/5ppp/8/8/8/8/5PPP/6K1 w - - 0 30"), true), 48);
    EXPECT_EQ(king_pawn_shelter_score(fen("6k1/5ppp/8/8/8/8/5PPP/6K1 w - - 0 30"), false), 48);
}

TEST(PawnStorm, Cases) {
    // g5 and h5 against Kg8: (40 + 40) + 18 for the pair, / 3 without a queen.
    EXPECT_EQ(pawn_storm_score(fen("6k1/8/8/6PP/8/8/8/4K3 w - - 0 30"), true), 98 / 3);
    EXPECT_EQ(pawn_storm_score(fen("6k1/8/8/6PP/8/8/8/3QK3 w - - 0 30"), true), 98);
    // A single advanced pawn gives nothing, however close.
    EXPECT_EQ(pawn_storm_score(fen("6k1/8/7P/8/8/8/8/3QK3 w - - 0 30"), true), 0);
    // g6, h6: 72 + 72, each attacks a square next to the king (f7/h7, g7):
    // 80 x 3, + 18: capped at 240.
    EXPECT_EQ(pawn_storm_score(fen("6k1/8/6PP/8/8/8/8/3QK3 w - - 0 30"), true), 240);
}

TEST(PawnStorm, SupportedStormBonus) {
    // g5, h5 side by side, g3 behind g5, a queen, Kg8 on its back rank.
    EXPECT_EQ(supported_pawn_storm_bonus(fen("6k1/8/8/6PP/8/6P1/8/3QK3 w - - 0 30"), true), 120);
    EXPECT_EQ(supported_pawn_storm_bonus(fen("6k1/8/8/6PP/8/8/8/3QK3 w - - 0 30"), true), 0);
    EXPECT_EQ(supported_pawn_storm_bonus(fen("6k1/8/8/6PP/8/6P1/8/4K3 w - - 0 30"), true), 0);
    EXPECT_EQ(supported_pawn_storm_bonus(fen("4k3/8/8/6PP/8/6P1/8/3QK3 w - - 0 30"), true), 0);
}

TEST(PawnStorm, SupportedStormReach) {
    // The pair's nearer pawn within two files of the king, the support one
    // to three ranks behind either pawn of the pair.
    struct Case {
        const char* label;
        const char* fen;
        bool white;
        int expected;
    };
    const Case cases[] = {
        {"d5 e5 against Kg8, two files off", "6k1/8/8/3PP3/8/3P4/8/3QK3 w - - 0 30", true, 120},
        {"c5 d5 against Kg8, three files off", "6k1/8/8/2PP4/8/2P5/8/3QK3 w - - 0 30", true, 0},
        {"d5 e5 against Kb8, two files off", "1k6/8/8/3PP3/8/3P4/8/3QK3 w - - 0 30", true, 120},
        {"e5 f5 against Kb8, three files off", "1k6/8/8/4PP2/8/4P3/8/3QK3 w - - 0 30", true, 0},
        {"support behind the right pawn", "1k6/8/8/3PP3/4P3/8/8/3QK3 w - - 0 30", true, 120},
        {"support three ranks behind", "1k6/8/3PP3/8/8/3P4/8/3QK3 w - - 0 30", true, 120},
        {"support four ranks behind", "1k6/8/3PP3/8/8/8/3P4/3QK3 w - - 0 30", true, 0},
        {"Black: support three ranks behind", "3qk3/8/3p4/8/8/3pp3/8/1K6 b - - 0 30", false, 120},
        {"Black: support four ranks behind", "3qk3/3p4/8/8/8/3pp3/8/1K6 b - - 0 30", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(supported_pawn_storm_bonus(fen(c.fen), c.white), c.expected);
    }
}

TEST(PawnMoves, PushNearCastledKing) {
    // g4-g5 with h5 beside it, g2 behind, a queen, Kg8 castled.
    const Position pos = fen("6k1/8/8/7P/6P1/8/6P1/2KQ4 w - - 0 30");
    EXPECT_EQ(pawn_push_near_castled_king(pos, Move(30, 38)), 120);
    EXPECT_EQ(pawn_push_near_castled_king(fen("6k1/8/8/7P/6P1/8/6P1/2K5 w - - 0 30"), Move(30, 38)), 0);
    EXPECT_EQ(pawn_push_near_castled_king(fen("6k1/8/8/8/6P1/8/6P1/2KQ4 w - - 0 30"), Move(30, 38)), 0);
    EXPECT_EQ(pawn_push_near_castled_king(pos, NoMove), 0);
}

TEST(PawnMoves, CaptureNearOwnKing) {
    // g2xf3 next to Kg1 with a Black queen on f6 bearing on f3: weight 3.
    const Position pos = fen("4k3/8/5q2/8/8/5p2/6P1/6K1 w - - 0 30");
    EXPECT_EQ(pawn_capture_near_own_king(pos, Move(14, 21, 0, MoveCapture)), 96);
    // A knight alone: 80.
    EXPECT_EQ(pawn_capture_near_own_king(fen("4k3/8/8/8/3n4/5p2/6P1/6K1 w - - 0 30"), Move(14, 21, 0, MoveCapture)),
              80);
    EXPECT_EQ(pawn_capture_near_own_king(fen("4k3/8/8/8/8/5p2/6P1/6K1 w - - 0 30"), Move(14, 21, 0, MoveCapture)), 0);
    // The king on e1 (or d1): 0.
    EXPECT_EQ(pawn_capture_near_own_king(fen("4k3/8/5q2/8/8/5p2/6P1/4K3 w - - 0 30"), Move(14, 21, 0, MoveCapture)),
              0);
}

TEST(CentralKing, DevelopmentLead) {
    // Kg1 against Ke8; developed Nc3, Nf3, Bc4 against none: L 3. Pawns d4,
    // e4 (h 2), both defended (j 2): 4 + 8 + 4 + 2.
    const Position pos = fen("rnbqkbnr/pppp1ppp/8/8/2BPP3/2N2N2/PPP2PPP/R1BQ1RK1 w kq - 0 30");
    EXPECT_EQ(development_lead_against_central_king(pos, true), 18);
    EXPECT_EQ(development_lead_against_central_king(pos, false), 0);
    // Without the queens: 0.
    EXPECT_EQ(development_lead_against_central_king(
                  fen("rnb1kbnr/pppp1ppp/8/8/2BPP3/2N2N2/PPP2PPP/R1B2RK1 w kq - 0 30"), true),
              0);
}

TEST(CentralKing, CentralPawnPressure) {
    // e5, defended by d4, bears on f6 next to Kg8's zone: 7 + 6 + 3 = 16;
    // no piece attacks the zone: (16 + 0 + 1) / 2 = 8.
    EXPECT_EQ(central_pawn_pressure_on_king(fen("6k1/5ppp/8/4P3/3P4/8/8/3QK3 w - - 0 30"), true), 8);
    EXPECT_EQ(central_pawn_pressure_on_king(fen("6k1/5ppp/8/4P3/3P4/8/8/4K3 w - - 0 30"), true), 0);
    EXPECT_EQ(central_pawn_pressure_on_king(fen("4k3/5ppp/8/4P3/3P4/8/8/3QK3 w - - 0 30"), true), 0);
}

TEST(OpeningRules, StartPositionAndDevelopment) {
    const EvalContext start{Position()};
    // Nothing attacks the centre squares, no centre pawn, nothing developed,
    // rooks at home.
    EXPECT_EQ(opening_rules_value(start, true), 0);
    EXPECT_EQ(opening_rules_value(start, false), 0);
    EXPECT_EQ(opening_development_score(Position(), true), 0);
    // After the king's pawn opening: 28 for the pawn and 4 for its attack on d5.
    const Position e4 = fen("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1");
    const EvalContext x(e4);
    EXPECT_EQ(opening_rules_value(x, true), 28 + 4 * 1);
    EXPECT_EQ(opening_development_score(e4, true), -(28 + 4));
    // An early queen with all four minor pieces at home: 20 + 20. The e4
    // pawn attacks d5 and Qh5 attacks e5 (4 x 2), and e4 earns 28.
    const Position queen = fen("rnbqkbnr/pppp1ppp/8/4p2Q/4P3/8/PPPP1PPP/RNB1KBNR b KQkq - 1 2");
    EXPECT_EQ(opening_rules_value(EvalContext(queen), true), 4 * 2 + 28 - 40);
    // A rook off its squares costs 34; after castling d1 and f1 are home.
    EXPECT_EQ(opening_rules_value(EvalContext(fen("rnbqkbnr/pppppppp/8/8/8/R7/1PPPPPPP/1NBQKBNR w Kkq - 0 1")), true),
              -34 + 4 * 0);
    // Castled with Nf3 and Be2 out: the knight attacks d4 and e5.
    EXPECT_EQ(opening_rules_value(EvalContext(fen("rnbqkbnr/pppppppp/8/8/8/5N2/PPPPBPPP/RNBQ1RK1 w kq - 0 1")), true),
              4 * 2 + 10 * 2 + 28);
}

}  // namespace
}  // namespace tavofish
