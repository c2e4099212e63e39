/*
 * Checks each guard rule and shared operation from the guard-rules header against small hand-built
 * positions. Rule tests give check_rule a list of cases: a label, a FEN, root moves with hand-set
 * scores, the chosen move and the expected replacement, where "0000" means the rule must return no
 * move. Some cases add a depth or a flag that their labels name. One test captures the explain
 * output of queen_line_opening_move, and the queen-capture and sound-capture tables also run on
 * the mirrored position, so each result must hold for both colours.
 */
#include "engine/choice/guard_rules.h"

#include <gtest/gtest.h>

#include "engine/choice/rule_test_support.h"
#include "engine/choice/choice_test_positions.h"

namespace tavofish {
namespace {

using namespace testing_support;

// White's d4 pawn stands between the b2 bishop and Black's queen on f6.
constexpr char QueenLine[] = "6k1/8/5q2/8/3P4/8/1B5P/2K5 w - - 0 1";
using choice_test::Italian;

// The undefended d5 knight makes Rxd5 a sound capture. It is taken 50 below the quiet Ke2 but
// refused 70 below, unless the optional sixth value (depth 8) widens the window to the 140 its
// label names. It is also refused with a single root move, with mate-range scores, when it is
// already the chosen move, and when no move is chosen.
TEST(GuardRules, SafeCaptureFirst) {
    constexpr char Fen[] = "4k3/8/8/3n4/8/8/8/3RK3 w - - 0 1";
    check_rule(safe_capture_first,
               {
                   {"the free knight within 60", Fen, {{"e1e2", 50}, {"d1d5", 0}}, "e1e2", "d1d5"},
                   {"70 below at depth 12", Fen, {{"e1e2", 50}, {"d1d5", -20}}, "e1e2", "0000"},
                   {"70 below at depth 8: within 140", Fen, {{"e1e2", 50}, {"d1d5", -20}}, "e1e2", "d1d5", 8},
                   {"a single root move", Fen, {{"e1e2", 50}}, "e1e2", "0000"},
                   {"a mate score", Fen, {{"e1e2", 29500}, {"d1d5", 29500}}, "e1e2", "0000"},
                   {"the chosen move is the sound capture", Fen, {{"d1d5", 50}, {"e1e2", 40}}, "d1d5", "0000"},
                   {"no chosen move", Fen, {{"e1e2", 50}, {"d1d5", 0}}, "0000", "0000"},
               });
}

// The score test applies only when the push is a root move. With the chosen move at 20, d4d5 at
// -300 is 320 below and refused, while -200 is 220 below and within 300, so it is taken.
TEST(GuardRules, QueenLineOpeningMove) {
    check_rule(queen_line_opening_move,
               {
                   // d4-d5 is no root move: a legal move skips the score test.
                   {"d5 opens the bishop onto the queen", QueenLine, {{"h2h3", 20}, {"c1d2", 10}}, "h2h3", "d4d5"},
                   {"listed 320 below the chosen move", QueenLine, {{"h2h3", 20}, {"d4d5", -300}}, "h2h3", "0000"},
                   {"listed within 300", QueenLine, {{"h2h3", 20}, {"d4d5", -200}}, "h2h3", "d4d5"},
                   {"the chosen move is the opening push", QueenLine, {{"d4d5", 20}, {"h2h3", 0}}, "d4d5", "0000"},
                   {"no enemy queen", "6k1/8/5r2/8/3P4/8/1B5P/2K5 w - - 0 1", {{"h2h3", 20}}, "h2h3", "0000"},
               });
}

// With explain on, the rule writes two lines: one naming the enemy queen's square and one naming
// the candidate.
TEST(GuardRules, QueenLineOpeningMoveExplainsItself) {
    TestEngine e;
    e.engine.explain = true;
    const Position pos = from_fen(QueenLine);
    const SearchResult result = hand_result(pos, {{"h2h3", 20}, {"c1d2", 10}});
    // RuleContext writes through the engine's choice_io, so the text lands in the TestEngine's
    // captured stream.
    RuleContext ctx(e.engine.choice_io(), pos, result);
    EXPECT_EQ(move_to_uci(queen_line_opening_move(ctx, result.best_move)), "d4d5");
    EXPECT_EQ(e.out.str(),
              "info string apprentissage degagement: dame adverse en 45\n"
              "info string apprentissage degagement candidat d4d5\n");

    // The queen is named even when no pawn move opens a line onto it.
    TestEngine quiet;
    quiet.engine.explain = true;
    // The b2 bishop already sees f6 across the empty c3, d4 and e5 squares, so no pawn move opens
    // a line onto the queen.
    const Position closed = from_fen("6k1/8/5q2/8/8/8/1B1P3P/2K5 w - - 0 1");
    const SearchResult closed_result = hand_result(closed, {{"h2h3", 20}, {"c1d1", 10}});
    RuleContext closed_ctx(quiet.engine.choice_io(), closed, closed_result);
    // No move comes back, yet the queen line below is still written: the first line does not
    // depend on a candidate being found.
    EXPECT_TRUE(queen_line_opening_move(closed_ctx, closed_result.best_move).is_none());
    EXPECT_EQ(quiet.out.str(), "info string apprentissage degagement: dame adverse en 45\n");
}

// The shelter case with the d1d3 queen move passes at score 10 and move 30. It is refused when
// d1d3 scores 200 or the game is only at move 12.
TEST(GuardRules, QueenEndingKingShelterMove) {
    // Black's queen on a2 and White's on d1, move 30.
    constexpr char Shelter[] = "6k1/5ppp/8/8/8/8/q4PPP/3Q3K w - - 0 30";
    // Without the f2 pawn, Kg1 gains no shelter, so the rule keeps the queen move.
    constexpr char Bare[] = "6k1/5ppp/8/8/8/8/q5PP/3Q3K w - - 0 30";
    // The b-pawn pair of cases pins the gain needed: 12 to 14 (2 better) is refused, 12 to 16 (4
    // better) is taken. Kb4 and Kc4 both reach 16 there, and b3b4 wins because ties keep the
    // earlier root move.
    check_rule(queen_ending_king_shelter_move,
               {
                   {"a queen move: Kg1 shelters 42 against 26", Shelter, {{"d1d3", 10}, {"h1g1", 0}}, "d1d3", "h1g1"},
                   {"Kg1 shelters no better", Bare, {{"d1d3", 10}, {"h1g1", 0}}, "d1d3", "0000"},
                   {"the score is not balanced", Shelter, {{"d1d3", 200}, {"h1g1", 0}}, "d1d3", "0000"},
                   {"too early in the game", "6k1/5ppp/8/8/8/8/q4PPP/3Q3K w - - 0 12",
                    {{"d1d3", 10}, {"h1g1", 0}}, "d1d3", "0000"},
                   // The king on b3 shelters 12 (a2); Kb4 reaches b5 (14), Kb4 or Kc4 reach c5 (16).
                   {"a shelter 2 better is not enough", "6k1/8/8/1P6/8/1K6/P7/3Q2q1 w - - 0 30",
                    {{"d1d3", 10}, {"b3b4", 0}, {"b3c4", -10}}, "d1d3", "0000"},
                   {"a shelter 4 better", "6k1/8/8/2P5/8/1K6/P7/3Q2q1 w - - 0 30",
                    {{"d1d3", 10}, {"b3b4", 0}, {"b3c4", -10}}, "d1d3", "b3b4"},
                   // A king move: the fallback takes the better shelter.
                   {"a king move: Kh1 back behind g2 and h2", "q5k1/5ppp/8/8/8/8/6PP/3Q2K1 w - - 0 30",
                    {{"g1f1", 0}, {"g1h1", -50}}, "g1f1", "g1h1"},
               });
}

// From the chosen 30, exd4 at 0 is 30 below and taken, while -200 is 230 below and past 220. A
// pawn on d5 (its fourth rank) and a rook's pawn on a4 are never candidates.
TEST(GuardRules, AdvancedPawnCaptureMove) {
    constexpr char Fen[] = "4k3/8/8/8/3p4/4P3/8/4K3 w - - 0 1";
    check_rule(advanced_pawn_capture_move,
               {
                   {"exd4 takes the pawn on its fifth rank", Fen, {{"e1f2", 30}, {"e3d4", 0}}, "e1f2", "e3d4"},
                   {"more than 220 below", Fen, {{"e1f2", 30}, {"e3d4", -200}}, "e1f2", "0000"},
                   {"the pawn on its fourth rank", "4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1",
                    {{"e1f2", 30}, {"e4d5", 0}}, "e1f2", "0000"},
                   {"a rook's pawn", "4k3/8/8/8/p7/1P6/8/4K3 w - - 0 1", {{"e1f2", 30}, {"b3a4", 0}}, "e1f2", "0000"},
               });
}

// Attacked by the c6 pawn, Ba4 gives way to Bd3 60 below but not 310 below. When the bishop is not
// attacked, the replacement a1d1 is not a root move, so it is found among the legal moves. A
// retreat to c4 is not to the edge and is left alone.
TEST(GuardRules, BishopEdgeRetreatAlternative) {
    constexpr char Attacked[] = "7k/8/2p5/1B6/8/8/8/4K3 w - - 0 1";
    constexpr char Quiet[] = "7k/8/8/1B6/8/8/PPP2PPP/R3K3 w - - 0 1";
    check_rule(bishop_edge_retreat_alternative,
               {
                   {"attacked: Bd3 instead of Ba4", Attacked, {{"b5a4", 10}, {"e1e2", 20}, {"b5d3", -50}}, "b5a4",
                    "b5d3"},
                   {"attacked: Bd3 too far below", Attacked, {{"b5a4", 10}, {"b5d3", -300}}, "b5a4", "0000"},
                   {"not attacked: the a1 rook to the open d-file", Quiet, {{"b5a4", 10}, {"e1f1", 0}}, "b5a4",
                    "a1d1"},
                   {"a retreat off the edge", Quiet, {{"b5c4", 10}, {"e1f1", 0}}, "b5c4", "0000"},
               });
}

// Nf3 is taken 70 below Bxc6 and refused 170 below. With only one white bishop there is no pair to
// keep.
TEST(GuardRules, BishopPairKeepingAlternative) {
    constexpr char Fen[] = "4k3/3bb3/2n5/1B6/8/8/8/2B1K1N1 w - - 0 1";
    check_rule(bishop_pair_keeping_alternative,
               {
                   {"Nf3 instead of Bxc6 Bxc6", Fen, {{"b5c6", 20}, {"g1f3", -50}}, "b5c6", "g1f3"},
                   {"Nf3 too far below", Fen, {{"b5c6", 20}, {"g1f3", -150}}, "b5c6", "0000"},
                   {"one white bishop", "4k3/3bb3/2n5/1B6/8/8/8/4K1N1 w - - 0 1", {{"b5c6", 20}, {"g1f3", -50}},
                    "b5c6", "0000"},
               });
}

// O-O replaces Kf1 at 100 below and not at 300 below. A non-king move such as d2d3 is never
// replaced.
TEST(GuardRules, CastlingInsteadOfKingWalk) {
    check_rule(castling_instead_of_king_walk,
               {
                   {"O-O instead of Kf1", Italian, {{"e1f1", 0}, {"e1g1", -100}}, "e1f1", "e1g1"},
                   {"O-O 300 below", Italian, {{"e1f1", 0}, {"e1g1", -300}}, "e1f1", "0000"},
                   {"another move", Italian, {{"d2d3", 0}, {"e1g1", -100}}, "d2d3", "0000"},
               });
}

// From dxe5 at 0, d5 at -200 is within the 286 the label sums (176 + 110), and -300 is not. The
// 29500/29400 case shows mate-range scores do not stop this rule. Only moves of the capturing pawn
// count, so h2h3 is no candidate.
TEST(GuardRules, KeepPawnTensionAlternative) {
    // dxe5 lets the f6 pawn undouble Black's f-pawns.
    constexpr char Fen[] = "4k3/5p2/5p2/4p3/3P4/8/8/4K3 w - - 0 1";
    check_rule(keep_pawn_tension_alternative,
               {
                   {"d5 instead of dxe5", Fen, {{"d4e5", 0}, {"d4d5", -200}}, "d4e5", "d4d5"},
                   {"d5 below 176 + 110", Fen, {{"d4e5", 0}, {"d4d5", -300}}, "d4e5", "0000"},
                   {"a mate score does not stop it", Fen, {{"d4e5", 29500}, {"d4d5", 29400}}, "d4e5", "d4d5"},
                   {"another pawn's move is no candidate", "4k3/5p2/5p2/4p3/3P4/8/7P/4K3 w - - 0 1",
                    {{"d4e5", 0}, {"h2h3", -10}}, "d4e5", "0000"},
               });
}

// Nf3 lands where the e4 pawn can take it. Ne2 is taken 100 below and refused 400 below (past
// 360). A knight move to a safe square and a king move are left alone.
TEST(GuardRules, FragileMinorMoveAlternative) {
    // Nf3 walks into the e4 pawn; Ne2 does not.
    constexpr char Fen[] = "4k3/8/8/8/4p3/8/8/4K1N1 w - - 0 1";
    check_rule(fragile_minor_move_alternative,
               {
                   {"Ne2 instead of Nf3", Fen, {{"g1f3", 0}, {"g1e2", -100}}, "g1f3", "g1e2"},
                   {"Ne2 more than 360 below", Fen, {{"g1f3", 0}, {"g1e2", -400}}, "g1f3", "0000"},
                   {"a safe knight move", Fen, {{"g1e2", 0}, {"e1d2", -10}}, "g1e2", "0000"},
                   {"a king move", Fen, {{"e1d2", 0}, {"g1e2", -10}}, "e1d2", "0000"},
               });
}

// e5 chases the f6 knight. Nf3 is taken 80 below and refused 280 below, unless the seventh value
// (clock pressure, per its label) widens the window to 900. Nh3 earns no development bonus, so it
// is never a replacement.
TEST(GuardRules, PrematurePawnChaseAlternative) {
    constexpr char Fen[] = "rnbqkb1r/pppppppp/5n2/8/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 1 2";
    check_rule(premature_pawn_chase_alternative,
               {
                   {"Nf3 instead of e5", Fen, {{"e4e5", 30}, {"g1f3", -50}}, "e4e5", "g1f3"},
                   {"Nf3 280 below", Fen, {{"e4e5", 30}, {"g1f3", -250}}, "e4e5", "0000"},
                   {"Nf3 280 below under clock pressure: within 900", Fen, {{"e4e5", 30}, {"g1f3", -250}}, "e4e5",
                    "g1f3", 12, true},
                   {"Nh3 is no development", Fen, {{"e4e5", 30}, {"g1h3", -50}}, "e4e5", "0000"},
               });
}

// The exchange values are pinned exactly: 900 for a free queen, 400 when a pawn defends it, and
// 680 when Nxd5 beats Rxd5. A capture allowing a back-rank mate, or a queen trade under the 300
// bar, gives "0000" and 0.
TEST(GuardRules, FindFreeQueenCapture) {
    struct Case {
        const char* label;
        const char* fen;
        const char* move;
        int see;
    };
    for (const Case& c : {
             Case{"Rxd5 wins the queen", "6k1/5ppp/8/3q4/8/8/5PPP/3R2K1 w - - 0 1", "d1d5", 900},
             Case{"defended by a pawn: 400", "6k1/5ppp/2p5/3q4/8/8/5PPP/3R2K1 w - - 0 1", "d1d5", 400},
             Case{"Rxd5 allows Re1 mate", "4r1k1/5ppp/8/3q4/8/8/5PPP/3R2K1 w - - 0 1", "0000", 0},
             Case{"a queen trade wins nothing", "6k1/5ppp/2p5/3q4/8/8/5PPP/3Q2K1 w - - 0 1", "0000", 0},
             Case{"the better of two (Nxd5 cxd5 Rxd5)", "6k1/5ppp/2p5/3q4/8/2N5/5PPP/3R2K1 w - - 0 1", "c3d5", 680},
         }) {
        SCOPED_TRACE(c.label);
        for (const bool mirror : {false, true}) {
            const Position pos = mirror ? mirrored_fen(c.fen) : from_fen(c.fen);
            const QueenCapture q = find_free_queen_capture(pos);
            // "0000" is kept as it is under mirroring, since it names no squares.
            const std::string expected = mirror && std::string(c.move) != "0000" ? mirrored_uci(c.move) : c.move;
            EXPECT_EQ(move_to_uci(q.move), expected);
            EXPECT_EQ(q.see, c.see);
        }
    }
}

// At the bounds: a checking rook capture may lose 100 but not 101, and without check it may lose
// nothing. A queen capture with check may lose 1, while a bishop capture may not even with check.
// A pawn capture is refused even at a gain of 100.
TEST(GuardRules, SoundCaptures) {
    // The exchange test at its bounds.
    EXPECT_TRUE(is_sound_exchange('r', -100, true));
    EXPECT_FALSE(is_sound_exchange('r', -101, true));
    EXPECT_FALSE(is_sound_exchange('r', -100, false));
    EXPECT_TRUE(is_sound_exchange('q', -1, true));
    EXPECT_FALSE(is_sound_exchange('b', -1, true));
    EXPECT_TRUE(is_sound_exchange('n', 0, false));
    EXPECT_FALSE(is_sound_exchange('p', 100, true));

    struct Case {
        const char* label;
        const char* fen;
        const char* move;
        bool sound;
    };
    // Each case is checked on the position and on its mirror with the mirrored move. Bxc6 and
    // Qxe8+ lose more than their kinds allow, and the pawn captures, including en passant, are
    // never sound.
    for (const Case& c : {
             Case{"a free knight", "4k3/8/8/3n4/8/8/8/3RK3 w - - 0 1", "d1d5", true},
             Case{"a free pawn is no sound capture", "4k3/8/8/3p4/8/8/8/3RK3 w - - 0 1", "d1d5", false},
             Case{"a pawn takes a knight", "4k3/8/8/3n4/4P3/8/8/4K3 w - - 0 1", "e4d5", true},
             Case{"en passant", "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 2", "e5d6", false},
             Case{"Bxc6 Bxc6 loses 15", "4k3/3bb3/2n5/1B6/8/8/8/2B1K1N1 w - - 0 1", "b5c6", false},
             Case{"Qxe8+ Kxe8 loses 400 with check", "4rk2/6pp/8/8/8/8/8/4Q1K1 w - - 0 1", "e1e8", false},
             Case{"a quiet move", "4k3/8/8/3n4/8/8/8/3RK3 w - - 0 1", "d1d4", false},
         }) {
        SCOPED_TRACE(c.label);
        const Position pos = from_fen(c.fen);
        EXPECT_EQ(is_sound_capture(pos, find_move(pos, c.move)), c.sound);
        const Position flipped = mirrored_fen(c.fen);
        EXPECT_EQ(is_sound_capture(flipped, find_move(flipped, mirrored_uci(c.move))), c.sound) << "mirrored";
    }
    // NoMove is never a sound capture.
    EXPECT_FALSE(is_sound_capture(from_fen(StartFen), NoMove));
}

// Rim squares (h3, a6) and pawn moves earn 0, while Nf3, Nf6 and Bc4 reach the 40 floor. Qd5 faces
// the d8 queen on the open file and offers a trade; Qa4 and a king move do not.
TEST(GuardRules, SmallMoveTests) {
    const Position start = from_fen(StartFen);
    EXPECT_EQ(development_bonus(start, find_move(start, "g1h3")), 0);
    EXPECT_GE(development_bonus(start, find_move(start, "g1f3")), 40);
    EXPECT_EQ(development_bonus(start, find_move(start, "e2e4")), 0);
    EXPECT_EQ(development_bonus(start, NoMove), 0);
    const Position black = from_fen("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1");
    EXPECT_GE(development_bonus(black, find_move(black, "g8f6")), 40);
    EXPECT_EQ(development_bonus(black, find_move(black, "b8a6")), 0);
    const Position bishop = from_fen("rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 2");
    EXPECT_GE(development_bonus(bishop, find_move(bishop, "f1c4")), 40);

    const Position queens = from_fen("3qk3/8/8/8/8/8/8/3QK3 w - - 0 1");
    EXPECT_TRUE(offers_queen_trade(queens, find_move(queens, "d1d5")));
    EXPECT_FALSE(offers_queen_trade(queens, find_move(queens, "d1a4")));
    EXPECT_FALSE(offers_queen_trade(queens, find_move(queens, "e1e2")));

    // The d5 knight is undefended and attacked by the d1 rook, so even a quiet move such as a2-a3
    // leaves it hanging and counts as forcing.
    const Position pos = from_fen("4k3/8/8/3n4/8/8/P7/3RK2R w - - 0 1");
    EXPECT_TRUE(is_forcing_move(pos, find_move(pos, "d1d5")));   // a capture
    EXPECT_TRUE(is_forcing_move(pos, find_move(pos, "h1h8")));   // a check
    // a2-a3 leaves the d5 knight hanging, which counts; e2-e4 at the start does nothing.
    EXPECT_TRUE(is_forcing_move(pos, find_move(pos, "a2a3")));
    EXPECT_FALSE(is_forcing_move(start, find_move(start, "e2e4")));
    EXPECT_FALSE(is_forcing_move(pos, NoMove));
}

// With top 40, castling at 0 is 40 below: found within margin 60, not within 30. An empty root
// list returns its own end.
TEST(GuardRules, FindSafeCastlingMove) {
    const Position pos = from_fen(Italian);
    const SearchResult result = hand_result(pos, {{"d2d3", 40}, {"e1f1", 10}, {"e1g1", 0}});
    Searcher& searcher = shared_test_engine().searcher;
    auto it = find_safe_castling_move(result.root_moves, 40, 60, searcher, pos);
    ASSERT_NE(it, result.root_moves.end());
    EXPECT_EQ(move_to_uci(it->move), "e1g1");
    EXPECT_EQ(find_safe_castling_move(result.root_moves, 40, 30, searcher, pos), result.root_moves.end());
    const std::vector<RootMove> none;
    EXPECT_EQ(find_safe_castling_move(none, 0, 900, searcher, pos), none.end());
}

}  // namespace
}  // namespace tavofish
