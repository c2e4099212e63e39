/*
 * Checks the move heuristic and the move prior built from FEN positions: the sizes and catalogue
 * links of the term lists, the clamp on the summed parts, the outpost and bishop-pair terms, the
 * score ranges over every legal move, the halving of a negative heuristic, and what each motif
 * adds to the prior up to its caps. The heuristic cases call the term functions directly; the
 * prior cases pass hand-built motif lists to move_prior_score.
 */
#include "engine/knowledge/move_heuristic.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "engine/knowledge/catalogue.h"
#include "engine/knowledge/minor_pieces.h"
#include "engine/board/move_words.h"
#include "engine/knowledge/recogniser_test_support.h"

namespace tavofish {
namespace {

using namespace testing_support;

// Builds a bare motif for the prior tests; motif_prior_bonus reads only its kind, confidence, gain
// and move list.
Motif motif(int kind, int confidence, int gain, std::initializer_list<Move> moves) {
    Motif m;
    m.kind = std::uint8_t(kind);
    m.confidence = confidence;
    m.gain = gain;
    m.moves = moves;
    return m;
}

// The counts are pinned, so adding or dropping a heuristic term must update them.
TEST(MoveHeuristic, WalksFortyFiveTermsAndSixPenalties) {
    EXPECT_EQ(heuristic_bonus_terms().size(), 45u);
    EXPECT_EQ(heuristic_penalty_terms().size(), 6u);
    // Every term but the board's king-zone defence is a catalogue row.
    for (const auto terms : {heuristic_bonus_terms(), heuristic_penalty_terms()})
        for (const RecogniserEntry& t : terms) {
            if (std::string_view(t.name) == "move_defends_king_zone") continue;
            // Each term must be found under its name and share that row's judge function.
            const RecogniserEntry* row = recogniser_named(t.name);
            ASSERT_NE(row, nullptr) << t.name;
            EXPECT_EQ(row->judge, t.judge) << t.name;
        }
}

TEST(MoveHeuristic, ClampsTheSum) {
    // 0 - 300 gives -300, clamped to -120.
    EXPECT_EQ(heuristic_from_parts({0, 300, 0, 0}), -120);
    EXPECT_EQ(heuristic_from_parts({500, 0, 0, 0}), 120);
    // 100 - 30 - 18 + 20 = 72, inside the bound, so the sum stands unclamped.
    EXPECT_EQ(heuristic_from_parts({100, 30, -18, 20}), 72);
}

TEST(MoveHeuristic, OutpostRiseCostsTwicePerPoint) {
    // g5-g4 lets White's knights reach a better square: the potential goes
    // from 20 to 29.
    const Position pos = from_fen("1rbqk2r/1pppn3/3b1p1p/p3p1p1/PPP1P3/N4Nn1/3PQP1P/R1B1KB1R b KQk - 1 13");
    const Move push = find_move(pos, "g5g4");
    ASSERT_EQ(knight_outpost_potential(pos, true), 20);
    ASSERT_EQ(knight_outpost_potential(position_after_move(pos, push), true), 29);
    // The potential rises by 29 - 20 = 9, and 9 times -2 gives -18.
    EXPECT_EQ(heuristic_outpost_term(pos, push), -18);
    EXPECT_EQ(move_heuristic_parts(pos, push).outpost, -18);
    // Only quiet pawn moves pay it.
    EXPECT_EQ(heuristic_outpost_term(pos, find_move(pos, "e7g6")), 0);
}

TEST(MoveHeuristic, BishopPairTermWantsAnOpenCentre) {
    // In the lone-bishop case White's balance goes from -1 to 0, still a rise; in the knight case
    // Black keeps its pair, so the balance stays level and the term is 0.
    check_cases(heuristic_bishop_pair_term,
                {
                    {"Bxh3 wins the pair balance, two rams", "2b1k3/8/8/2pp4/2PP4/7b/8/2B1KB2 w - - 0 1", "f1h3", 20},
                    {"three rams", "2b1k3/8/8/2ppp3/2PPP3/7b/8/2B1KB2 w - - 0 1", "f1h3", 0},
                    {"the enemy keeps its pair", "2b1k2b/8/8/2pp4/2PP4/7n/8/2B1KB2 w - - 0 1", "f1h3", 0},
                    {"a lone bishop ending the enemy's pair", "2b1k3/8/8/2pp4/2PP4/7b/8/4KB2 w - - 0 1", "f1h3", 20},
                    {"no capture", "2b1k3/8/8/2pp4/2PP4/7b/8/2B1KB2 w - - 0 1", "f1g2", 0},
                });
}

TEST(MoveHeuristic, ScoresStayInRangeAndAnswerZeroForNoMove) {
    const char* fens[] = {StartFen, "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4",
                          "r2q1rk1/pp2bppp/2n1pn2/3p4/3P4/2NBPN2/PP3PPP/R2Q1RK1 w - - 0 10",
                          "8/5k2/8/1p1p4/1P1P4/8/5K2/8 w - - 0 1"};
    for (const char* fen : fens) {
        SCOPED_TRACE(fen);
        const Position pos = from_fen(fen);
        for (const Move& m : legal_moves(pos)) {
            const int h = move_heuristic_score(pos, m);
            EXPECT_GE(h, -120);
            EXPECT_LE(h, 120);
            const int p = move_prior_score(pos, m, {});
            EXPECT_GE(p, -80);
            // The 180 cap applies only to a move that neither checks, captures nor promotes.
            EXPECT_LE(p, is_quiet(pos, m) && !gives_check(pos, m) ? 180 : 220);
        }
        EXPECT_EQ(move_heuristic_score(pos, NoMove), 0);
        EXPECT_EQ(move_prior_score(pos, NoMove, {}), 0);
        // a5 is empty in all four positions, so the guard answers 0 before any motif work.
        EXPECT_EQ(move_prior_with_motifs(pos, Move(sq("a5"), sq("a6"))), 0);  // from an empty square
    }
}

TEST(MovePrior, HeuristicShare) {
    // Integer division rounds toward zero: -7 / 2 = -3; a positive heuristic counts whole.
    EXPECT_EQ(prior_heuristic_share(-7), -3);
    EXPECT_EQ(prior_heuristic_share(-120), -60);
    EXPECT_EQ(prior_heuristic_share(0), 0);
    EXPECT_EQ(prior_heuristic_share(7), 7);
}

TEST(MovePrior, MotifBonuses) {
    const Move m(sq("e2"), sq("e4"));
    // Kind 30 adds 96, plus 100 / 4 = 25 capped at 24.
    EXPECT_EQ(motif_prior_bonus(motif(30, 100, 0, {m}), m), 96 + 24);
    // The spare tempo kind adds nothing, however large its gain.
    EXPECT_EQ(motif_prior_bonus(motif(5, 100, 900, {m}), m), 0);
    EXPECT_EQ(motif_prior_bonus(motif(30, 100, 0, {Move(sq("d2"), sq("d4"))}), m), 0);
    EXPECT_EQ(motif_prior_bonus(motif(0, 60, 0, {m}), m), 48 + 15);
    EXPECT_EQ(motif_prior_bonus(motif(4, 98, 0, {m}), m), 72 + 24);
    // A confidence of -4 is below the floor of -3, so only the kind's 24 counts.
    EXPECT_EQ(motif_prior_bonus(motif(11, -4, 0, {m}), m), 24);
    EXPECT_EQ(motif_prior_bonus(motif(15, 0, 150, {m}), m), 4 + 6);
    // 5000 / 25 = 200, capped at 40.
    EXPECT_EQ(motif_prior_bonus(motif(27, 0, 5000, {m}), m), 12 + 40);
    // Kinds beyond the table add their confidence and gain only.
    EXPECT_EQ(motif_prior_bonus(motif(40, 100, 0, {m}), m), 24);
    // The promotion letter is part of the move.
    const Move queen(sq("a7"), sq("a8"), 'q');
    // Moves must match whole, so an a8 knight promotion is not the queen promotion.
    EXPECT_EQ(motif_prior_bonus(motif(1, 0, 0, {Move(sq("a7"), sq("a8"), 'n')}), queen), 0);
}

TEST(MovePrior, MotifsAddUpToTheCaps) {
    // A quiet king step in a pawn ending, with room below the cap.
    const Position pos = from_fen("8/5k2/8/1p1p4/1P1P4/8/5K2/8 w - - 0 1");
    const Move step = find_move(pos, "f2e3");
    const int plain = move_prior_score(pos, step, {});
    ASSERT_LE(plain, 180 - 19 - 27);
    EXPECT_EQ(move_prior_score(pos, step, {motif(5, 100, 0, {step})}), plain);
    // Kind 15 gives 4 + 60 / 4 = 19; kind 27 below gives 12 + 15 = 27.
    EXPECT_EQ(move_prior_score(pos, step, {motif(15, 60, 0, {step})}), plain + 19);
    EXPECT_EQ(move_prior_score(pos, step, {motif(15, 60, 0, {step}), motif(27, 60, 0, {step})}), plain + 19 + 27);
    const std::vector<Motif> many = {motif(30, 100, 0, {step}), motif(31, 100, 0, {step})};
    // Two motifs worth 120 each overshoot, so the quiet cap of 180 binds.
    EXPECT_EQ(move_prior_score(pos, step, many), 180);

    // A capture may reach 220.
    const Position rook_pos = from_fen("8/5k2/8/1p1p4/1P1P4/8/6K1/7r w - - 0 1");
    const Move take = find_move(rook_pos, "g2h1");
    // The king captures the h1 rook, so the forcing cap of 220 applies instead.
    EXPECT_EQ(move_prior_score(rook_pos, take, {motif(30, 100, 0, {take}), motif(31, 100, 0, {take})}), 220);
}

}  // namespace
}  // namespace tavofish
