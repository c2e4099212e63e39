/*
 * Tests for assess_position, pawn_structure_score, best_quiet_move_gain,
 * assessment_no_dynamic_choice, score_candidate and position_is_tactical, each checked against
 * worked figures on small positions. Most tests use a fixture that owns a Searcher and passes its
 * evaluation cache to the function under test, the way one thread would. Table-driven cases wrap
 * each row in SCOPED_TRACE so that a failure names its row. Expected values are seen by the side
 * to move, so the same board with the other side to move flips the sign.
 */
#include "engine/judges/assessment.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/judges/judge_test_support.h"
#include "engine/board/movegen.h"
#include "engine/search/searcher.h"

namespace tavofish {
namespace {

using namespace testing_support;

class Assessment : public ::testing::Test {
protected:
    // gtest builds a new fixture for every test, so each test starts with a fresh Searcher and an
    // evaluation cache that holds no entries from other tests.
    std::unique_ptr<Searcher> searcher = std::make_unique<Searcher>();

    // Parses the FEN and assesses it through the fixture's own cache, the same cache
    // `searcher->evaluate` uses for the expected values below.
    CriticalAssessment assess(const char* fen) { return assess_position(searcher->eval, from_fen(fen)); }
};

TEST_F(Assessment, StartPosition) {
    const CriticalAssessment a = assess(StartFen);
    EXPECT_EQ(a.material, 0);
    EXPECT_EQ(a.king_shelter, 0);
    EXPECT_EQ(a.pawn_structure, 0);
    EXPECT_EQ(a.centre_total, 0);
    EXPECT_EQ(a.space, 0);
    EXPECT_FALSE(a.exchange_choice);
    EXPECT_TRUE(a.structure_choice);  // c3, d4, e4 ...
    EXPECT_TRUE(a.has_choice);
    EXPECT_GE(a.mobility_gain, -120);
    EXPECT_LE(a.mobility_gain, 120);
}

struct ShelterCase {
    const char* label;
    const char* fen;
    int expected;  // own shelter minus the opponent's
};

// Each expected value adds 34 because the opponent's bare king scores -34 and the field is own
// minus opponent. For example, g1 gives 63 - (-34) = 97. With Black to move on the a1 board the
// roles swap: -34 - 30 = -64.
TEST_F(Assessment, KingShelter) {
    // The opponent's king on a8 or h8 with no pawns: two files, each -9
    // without a pawn in front and -8 without a pawn on the file: -34.
    const ShelterCase cases[] = {
        {"g1 behind f2 g2 h2: 3 x 15 + 18 = 63", "k7/8/8/8/8/8/5PPP/6K1 w - - 0 1", 63 + 34},
        {"e1 behind d2 e2 f2, queens on, no right: 45 - 22 - 40", "k6q/8/8/8/8/8/3PPP2/4K2R w - - 0 1",
         -17 + 34},
        {"the same with the king-side right: 45 - 22 + 18", "k6q/8/8/8/8/8/3PPP2/4K2R w K - 0 1", 41 + 34},
        {"a1 looks at the a- and b-files only: 30", "7k/8/8/8/8/8/PPP5/K7 w - - 0 1", 30 + 34},
        {"seen by Black it is the opponent's shelter", "7k/8/8/8/8/8/PPP5/K7 b - - 0 1", -34 - 30},
        {"mirrored: g8 behind f7 g7 h7", "6k1/5ppp/8/8/8/8/8/K7 b - - 0 1", 63 + 34},
    };
    for (const ShelterCase& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(assess(c.fen).king_shelter, c.expected);
    }
}

TEST_F(Assessment, DominantFactorAndQueens) {
    const CriticalAssessment sheltered = assess("k7/8/8/8/8/8/5PPP/6K1 w - - 0 1");
    EXPECT_EQ(sheltered.dominant_factor, 1);  // |97| >= 35, though three pawns up
    // Without queens the queenless figure is the material and the shelter
    // does not make the plan dynamic.
    EXPECT_EQ(sheltered.material_without_queens, sheltered.material);
    // Three pawns at 100 each; the kings are not counted.
    EXPECT_EQ(sheltered.material, 300);

    // One queen each: the evaluation of the board with both taken off.
    const char* with_queens = "3qk3/8/8/8/8/8/3Q4/R3K3 w - - 0 1";
    const CriticalAssessment a = assess(with_queens);
    // The queens cancel, leaving only the rook's 500.
    EXPECT_EQ(a.material, 500);
    // The expected figure is the full evaluation of the same board with both queens removed and
    // White still to move, not a material count.
    EXPECT_EQ(a.material_without_queens, searcher->evaluate(from_fen("4k3/8/8/8/8/8/8/R3K3 w - - 0 1")));
    // Two white queens against one: no trade to weigh.
    EXPECT_EQ(assess("3qk3/8/8/8/8/8/3Q4/Q3K3 w - - 0 1").material_without_queens, 900);
}

TEST_F(Assessment, CentreAndSpace) {
    // e4 stands on the centre (9) and guards d5 (5); it holds d5 and f5.
    const CriticalAssessment e4 = assess("4k3/8/8/8/4P3/8/8/4K3 w - - 0 1");
    // 9 for standing on e4 plus 5 for guarding d5.
    EXPECT_EQ(e4.centre_pawns, 14);
    EXPECT_EQ(e4.centre_control, 0);  // the pawn's own guard of d5 is not counted twice
    EXPECT_EQ(e4.space, 8);
    // The same board with Black to move: every figure keeps its size and changes sign.
    const CriticalAssessment e4_black = assess("4k3/8/8/8/4P3/8/8/4K3 b - - 0 1");
    EXPECT_EQ(e4_black.centre_pawns, -14);
    EXPECT_EQ(e4_black.space, -8);
    // A knight on f3 attacks d4 and e5: 4 each.
    EXPECT_EQ(assess("4k3/8/8/8/8/5N2/8/4K3 w - - 0 1").centre_control, 8);
    // A knight on e4 adds 7 for standing there; it attacks no centre square.
    EXPECT_EQ(assess("4k3/8/8/8/4N3/8/8/4K3 w - - 0 1").centre_control, 7);
}

// Exchange choices need a capture between pieces whose values are within 180 of each other.
// Structure choices need a pawn capture or a move by a pawn on files c to f.
TEST_F(Assessment, Choices) {
    struct ChoiceCase {
        const char* label;
        const char* fen;
        bool exchange;
        bool structure;
    };
    const ChoiceCase cases[] = {
        {"a knight can take a rook: 180 apart", "k7/8/8/3r4/8/4N3/8/K7 w - - 0 1", true, false},
        {"only a queen can take the rook: 400 apart", "k7/8/8/3r4/8/8/8/K2Q4 w - - 0 1", false, false},
        {"a knight takes a pawn", "k7/8/8/3p4/8/4N3/8/K7 w - - 0 1", false, true},
        {"a pawn on the a-file moves", "k7/8/8/8/8/8/P7/K7 w - - 0 1", false, false},
        {"a pawn on the c-file moves", "k7/8/8/8/8/8/2P5/K7 w - - 0 1", false, true},
    };
    for (const ChoiceCase& c : cases) {
        SCOPED_TRACE(c.label);
        const CriticalAssessment a = assess(c.fen);
        EXPECT_EQ(a.exchange_choice, c.exchange);
        EXPECT_EQ(a.structure_choice, c.structure);
        // In these positions has_choice is expected to follow the two flags alone.
        EXPECT_EQ(a.has_choice, c.exchange || c.structure);
    }

    // Without a legal move the only choice is the end of a forced line.
    Position mated = from_fen("R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1");
    EXPECT_FALSE(assess_position(searcher->eval, mated).has_choice);
    // Marking the previous move as forced is enough to turn has_choice on, even with no legal
    // reply.
    mated.last_move_forced = true;
    EXPECT_TRUE(assess_position(searcher->eval, mated).has_choice);
}

// Tracing the figures: two pawns on one file cost -15 (doubled) and -22 (isolated), -37 in all.
// Each advanced centre pawn adds 5, giving -27, or -32 when only d5 counts. Each pawn beside a
// neighbour earns 5 more, so d4 and e4 give 2 x (5 + 5) = 20, and Black's d6 and e6 give 10.
TEST(PawnStructureScore, WorkedValues) {
    struct Case {
        const char* label;
        std::vector<int> squares;
        bool white;
        int expected;
    };
    const Case cases[] = {
        {"two on one file, none beside: -15 - 22", {sq("a2"), sq("a3")}, true, -37},
        {"the same on the d-file, both advanced: +5 each", {sq("d4"), sq("d5")}, true, -27},
        {"a white d3 is not advanced", {sq("d3"), sq("d5")}, true, -32},
        {"d4 and e4 side by side: 5 + 5 each", {sq("d4"), sq("e4")}, true, 20},
        {"Black's d5 and e5 are advanced", {sq("d5"), sq("e5")}, false, 20},
        {"Black's d6 and e6 are not", {sq("d6"), sq("e6")}, false, 10},
        {"no pawns", {}, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The file counts are built from the same squares, so the two inputs agree, as the
        // function expects.
        std::array<int, 8> counts{};
        for (int s : c.squares) ++counts[file_of(s)];
        EXPECT_EQ(pawn_structure_score(c.squares, counts, c.white), c.expected);
    }
}

// A stalemated side has no quiet move, so the gain is 0; in the other positions it must stay
// within 0..120.
TEST_F(Assessment, BestQuietMoveGain) {
    // Stalemate: no move at all.
    EXPECT_EQ(best_quiet_move_gain(searcher->eval, from_fen("k7/2Q5/1K6/8/8/8/8/8 b - - 0 1")), 0);
    for (const char* fen :
         {StartFen, "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10"}) {
        const int gain = best_quiet_move_gain(searcher->eval, from_fen(fen));
        EXPECT_GE(gain, 0);
        EXPECT_LE(gain, 120);
    }
}

// Only has_choice together with dynamic gives false; every other combination gives true.
TEST(AssessmentNoDynamicChoice, TruthTable) {
    CriticalAssessment a{};
    EXPECT_TRUE(assessment_no_dynamic_choice(a));
    a.has_choice = true;
    EXPECT_TRUE(assessment_no_dynamic_choice(a));
    a.dynamic = true;
    EXPECT_FALSE(assessment_no_dynamic_choice(a));
    a.has_choice = false;
    EXPECT_TRUE(assessment_no_dynamic_choice(a));
}

// ---------------------------------------------------------------------------
// score_candidate
// ---------------------------------------------------------------------------

struct CandidateCase {
    const char* label;
    const char* fen;
    const char* uci_move;
    MoveFacts facts;
    // The assessment is given directly rather than computed, so each case sets only the flags it
    // tests.
    CriticalAssessment assessment;
    int expected;
};

TEST_F(Assessment, ScoreCandidate) {
    // Every assessment built below starts from this one and is dynamic, except static_plan, which
    // is default-built and so static.
    CriticalAssessment dynamic{};
    dynamic.dynamic = true;
    CriticalAssessment welcome_queens = dynamic;
    welcome_queens.queen_trade_welcome = true;
    CriticalAssessment unwelcome_queens = dynamic;
    unwelcome_queens.queen_trade_unwelcome = true;
    CriticalAssessment welcome_trades = dynamic;
    welcome_trades.exchanges_welcome = true;
    CriticalAssessment behind = dynamic;
    // A deficit of 100 in material, with the plan still dynamic.
    behind.material = -100;
    CriticalAssessment choices = dynamic;
    choices.exchange_choice = choices.structure_choice = true;
    CriticalAssessment simplify = dynamic;
    simplify.simplify_when_ahead = true;
    CriticalAssessment static_plan{};

    MoveFacts everything{};  // a record no move has, to reach the ceiling
    everything.gives_check = everything.threatens_mate = everything.leaves_opponent_piece_hanging = true;
    everything.battery_on_shelter = everything.discovered_attack = true;
    MoveFacts check{};
    check.gives_check = true;
    MoveFacts even_capture{};
    even_capture.is_capture = true;
    MoveFacts queen_grab{};
    queen_grab.is_capture = true;
    queen_grab.see = 900;

    // Like pieces face each other on the d-file with nothing between them, so d1d8 captures the
    // enemy piece.
    constexpr const char* QueensFace = "3qk3/8/8/8/8/8/8/3QK3 w - - 0 1";
    constexpr const char* RooksFace = "3rk3/8/8/8/8/8/8/3RK3 w - - 0 1";
    const CandidateCase cases[] = {
        {"dynamic: a check", RooksFace, "d1d7", check, dynamic, 14000},
        {"dynamic: 56500 of ideas stop at the ceiling", RooksFace, "d1d7", everything, dynamic, 24000},
        {"dynamic: a c-, d-, e- or f-pawn move", "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", "e2e4", MoveFacts{},
         dynamic, 2500},
        {"dynamic: an a-pawn move", "4k3/8/8/8/8/8/P7/4K3 w - - 0 1", "a2a4", MoveFacts{}, dynamic, 0},
        {"queen takes queen, trade welcome", QueensFace, "d1d8", even_capture, welcome_queens, 12000},
        {"queen takes queen, trade unwelcome", QueensFace, "d1d8", even_capture, unwelcome_queens, -12000},
        {"queen takes queen, neither: no adjustment", QueensFace, "d1d8", even_capture, dynamic, 0},
        {"queen takes queen is no even trade of pieces", QueensFace, "d1d8", even_capture, welcome_trades, 0},
        {"rook takes rook, trades welcome", RooksFace, "d1d8", even_capture, welcome_trades, 5000},
        {"ahead: simplify", RooksFace, "d1d8", even_capture, simplify, 3000},
        {"behind in a dynamic position: avoid trades", RooksFace, "d1d8", even_capture, behind, -2500},
        {"behind, but the trade checks", RooksFace, "d1d8", MoveFacts{true, true}, behind, 14000},
        {"a capture among exchange choices", RooksFace, "d1d8", queen_grab, choices, 1000},
        // The static evaluation gains about a rook: 10 x that is held at 4500.
        {"static: the queen takes the rook", "3rk3/8/8/8/8/8/8/3QK3 w - - 0 1", "d1d8", queen_grab,
         static_plan, 4500},
    };
    // find_move turns the UCI text into the move in that position; the facts come from the table,
    // not from analysing the move.
    for (const CandidateCase& c : cases) {
        SCOPED_TRACE(c.label);
        const Position pos = from_fen(c.fen);
        EXPECT_EQ(score_candidate(searcher->eval, pos, find_move(pos, c.uci_move), c.facts, c.assessment),
                  c.expected);
    }
}

// With a static, level plan and nothing welcome, the score is ten times the change of evaluation,
// limited to -4500..4500. A change of +30 gives 300, and a change of +500 gives 5000, which is
// limited to 4500.
TEST_F(Assessment, ScoreCandidateStaticIsTheEvaluationChange) {
    const Position pos = from_fen("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3");
    const CriticalAssessment plan{};  // static, level, nothing welcome
    MoveList moves;
    generate_legal(pos, moves);
    for (const Move& m : moves) {
        SCOPED_TRACE(move_to_uci(m));
        // After the move the opponent is to move, so the evaluation is negated to read it from the
        // mover's side before the old evaluation is subtracted.
        const int change = -searcher->evaluate(position_after_move(pos, m)) - searcher->evaluate(pos);
        const int expected = std::clamp(10 * change, -4500, 4500);
        // The real facts of each move are passed, and the expected value ignores them: under this
        // plan the facts must not change the score.
        EXPECT_EQ(score_candidate(searcher->eval, pos, m, analyse_move_tactics(pos, m), plan), expected);
    }
}

// ---------------------------------------------------------------------------
// position_is_tactical
// ---------------------------------------------------------------------------

TEST_F(Assessment, PositionIsTactical) {
    struct Case {
        const char* label;
        const char* fen;
        bool expected;
    };
    // Rook and knight against a bishop; ...Bc5 would attack the loose rook.
    const Case cases[] = {
        {"485 ahead, the opponent threatens 500", "5bk1/8/8/8/3R4/8/8/1N4K1 w - - 0 1", true},
        {"the same with a queen on the board", "5bk1/8/8/8/3R4/8/7Q/1N4K1 w - - 0 1", false},
        {"only 165 ahead", "5bk1/8/8/8/3R4/8/8/6K1 w - - 0 1", false},
        {"the rook is guarded: ...Bc5 threatens only 165", "5bk1/8/8/8/3R4/4P3/8/1N4K1 w - - 0 1", false},
        {"a second rook; the h5 knight does not check", "5bk1/8/8/7n/3R4/8/8/RN4K1 w - - 0 1", true},
        {"the same with the knight checking from h3", "5bk1/8/8/8/3R4/7n/8/RN4K1 w - - 0 1", false},
    };
    // Each row after the first changes one condition: a queen on the board, a smaller lead, a
    // guarded rook, or a checking knight. Each of these turns the answer false, while a second
    // rook and a knight that gives no check keep it true.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(position_is_tactical(from_fen(c.fen)), c.expected);
    }
}

}  // namespace
}  // namespace tavofish
