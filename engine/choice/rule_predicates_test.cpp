/*
 * Checks the board predicates that the move-choice rules rely on. Each test builds positions from
 * FEN strings and compares a predicate's result with a value worked out by hand. Most tests hand
 * check_cases rows of a label, a FEN, a UCI move and the expected number for a predicate taking a
 * position and a move. The rest call the predicate directly under SCOPED_TRACE, so a failing case
 * names its square, label or FEN. Several tests reuse the shared FENs above, so editing one
 * changes every expectation built on it.
 */
#include "engine/choice/rule_predicates.h"

#include <gtest/gtest.h>

#include "engine/board/movegen.h"
#include "engine/knowledge/recogniser_test_support.h"

namespace tavofish {
namespace {

using namespace testing_support;

// Two rooks each; Rf1-b1 lets Rxe4 dxe4 Rxb1+ follow, and nothing takes back on b1.
constexpr char TwoRooksBishop[] = "1r2r1k1/5ppp/8/8/4B3/3P4/5PPR/5RK1 w - - 0 1";
// Same as TwoRooksBishop but with a knight on e4, so the two expected losses differ only by the
// piece lost: 330 against 320.
constexpr char TwoRooksKnight[] = "1r2r1k1/5ppp/8/8/4N3/3P4/5PPR/5RK1 w - - 0 1";
// One rook each: Rd5 Rxd5 exd5+ Kxd5 and Black's h-pawn is two moves from queening.
constexpr char PawnRace[] = "3r4/8/4k3/8/4P3/7p/8/3R2K1 w - - 0 1";

// Every expected value matches the distance to the nearest of d4, e4, d5 and e5. a1 is three files
// and three ranks from d4, giving 6 steps and 3 king steps. h4 is three files from e4, so both
// measures give 3.
TEST(RulePredicates, CentreDistances) {
    struct Case {
        const char* square;
        int steps;
        int king_steps;
    };
    for (const Case c : {Case{"a1", 6, 3}, Case{"d4", 0, 0}, Case{"e5", 0, 0}, Case{"h8", 6, 3}, Case{"b2", 4, 2},
                         Case{"c6", 2, 1}, Case{"h4", 3, 3}}) {
        // Names the square in any failure, since all cases share the same two expectations.
        SCOPED_TRACE(c.square);
        EXPECT_EQ(centre_distance(sq(c.square)), c.steps);
        EXPECT_EQ(centre_chebyshev_distance(sq(c.square)), c.king_steps);
    }
}

// The reach counts the squares on both diagonals through the square, whatever stands on it. From
// d4 on an empty board, 3 + 4 squares on a1-h8 and 3 + 3 on a7-g1 give 13.
TEST(RulePredicates, DiagonalReach) {
    const Position open = from_fen("k7/8/8/8/8/8/8/7K w - - 0 1");
    EXPECT_EQ(diagonal_reach(open, sq("a1")), 7);
    EXPECT_EQ(diagonal_reach(open, sq("d4")), 13);
    // The first occupied square of each diagonal still counts.
    const Position boxed = from_fen("k7/8/8/2p1p3/3B4/2P1P3/8/7K w - - 0 1");
    // Each of c5, e5, c3 and e3 adds one square and ends its ray, hence 4.
    EXPECT_EQ(diagonal_reach(boxed, sq("d4")), 4);
    EXPECT_EQ(diagonal_reach(open, sq("h8")), 7);
    // Six squares lead up to a7 and one to h2, giving 6 + 1.
    EXPECT_EQ(diagonal_reach(open, sq("g1")), 7);  // stops on the a7 edge, blocked by nothing
}

// Either side's letter for a piece is expected to give the same value.
TEST(RulePredicates, PieceValueByLetter) {
    const std::pair<char, int> cases[] = {{'K', 2000}, {'k', 2000}, {'Q', 900}, {'r', 500},
                                          {'B', 335},  {'n', 320},  {'P', 100}};
    // The letter is streamed into the failure message to show which case failed.
    for (const auto& [letter, value] : cases) EXPECT_EQ(piece_value_by_letter(letter), value) << letter;
}

TEST(RulePredicates, FindPieceSquare) {
    const Position pos = from_fen("r3k2r/8/8/8/8/8/8/R3K2R w - - 0 1");
    // Each side has two rooks, and the a-file rook is the one expected. A piece kind not on the
    // board gives -1.
    EXPECT_EQ(find_piece_square(pos, 'R'), sq("a1"));
    EXPECT_EQ(find_piece_square(pos, 'r'), sq("a8"));
    EXPECT_EQ(find_piece_square(pos, 'q'), -1);
}

TEST(RulePredicates, BoardPieceAttacks) {
    // White bishop b4, knight e4, pawn a2, rook a1 and king e1 face a black pawn on d6, so one
    // position covers every attacker kind.
    const Position pos = from_fen("4k3/8/3p4/8/1B2N3/8/P7/R3K3 w - - 0 1");
    const Board& b = pos.board;
    // Attacks are read from whatever piece stands on the from-square, so a pawn's direction
    // follows its colour (a2 up, d6 down).
    EXPECT_TRUE(board_piece_attacks(b, sq("b4"), sq("d6")));   // bishop along a free diagonal
    EXPECT_TRUE(board_piece_attacks(b, sq("e4"), sq("d6")));   // knight jump
    EXPECT_TRUE(board_piece_attacks(b, sq("a2"), sq("b3")));   // white pawn forward-right
    EXPECT_FALSE(board_piece_attacks(b, sq("a2"), sq("a3")));  // pawns do not take straight
    EXPECT_TRUE(board_piece_attacks(b, sq("d6"), sq("e5")));   // black pawn downward
    EXPECT_FALSE(board_piece_attacks(b, sq("d6"), sq("e7")));
    EXPECT_FALSE(board_piece_attacks(b, sq("a1"), sq("a3")));  // blocked by the a2 pawn
    EXPECT_TRUE(board_piece_attacks(b, sq("a1"), sq("d1")));
    EXPECT_TRUE(board_piece_attacks(b, sq("e1"), sq("d2")));
    // c3 is empty, so nothing attacks from it.
    EXPECT_FALSE(board_piece_attacks(b, sq("c3"), sq("d4")));  // empty square
    // A piece is not expected to attack its own square.
    EXPECT_FALSE(board_piece_attacks(b, sq("b4"), sq("b4")));
}

TEST(RulePredicates, KingPawnShelterAfterMove) {
    // The lambda fixes the side to the one to move; the second argument of
    // king_pawn_shelter_after_move selects whose shelter is scored.
    check_cases([](const Position& p, const Move& m) { return king_pawn_shelter_after_move(p, p.white_to_move, m); },
                {
                    {"Kg1 behind f2 g2 h2", "7k/8/8/8/8/8/5PPP/7K w - - 0 1", "h1g1", 16 + 14 + 12},
                    {"Kh1 keeps g2 and h2", "7k/8/8/8/8/8/5PPP/6K1 w - - 0 1", "g1h1", 14 + 12},
                    {"a pawn move changes the shelter", "7k/8/8/8/8/8/5PPP/6K1 w - - 0 1", "h2h3", 16 + 14},
                });
    // The other side's shelter: Black's king has no pawn beside it.
    const Position pos = from_fen("7k/8/8/8/8/8/5PPP/7K w - - 0 1");
    // With the side set to Black, the same white king move scores Black's king, which has no
    // pawns, so 0.
    EXPECT_EQ(king_pawn_shelter_after_move(pos, false, find_move(pos, "h1g1")), 0);
}

TEST(RulePredicates, RookEndingKingActivity) {
    // The expectations fit 72 per rank gained plus 24 per step closer by centre_distance. a1 (6)
    // to b2 (4) gives 72 + 2 x 24 = 120, and d1 (3) to d2 (2) gives 72 + 24. A knight on the
    // board, a missing enemy rook or a non-king move gives 0.
    check_cases(rook_ending_king_activity,
                {
                    {"a1-b2: one rank and two centre steps", "5rk1/8/8/8/8/8/8/K6R w - - 0 1", "a1b2", 120},
                    {"sideways away from the centre", "5rk1/8/8/8/8/8/8/3K3R w - - 0 1", "d1c1", 0},
                    {"d1-d2: one rank, one centre step", "5rk1/8/8/8/8/8/8/3K3R w - - 0 1", "d1d2", 72 + 24},
                    {"a knight on the board", "5rk1/8/8/8/8/8/8/K5NR w - - 0 1", "a1b2", 0},
                    {"no enemy rook", "6k1/8/8/8/8/8/8/K6R w - - 0 1", "a1b2", 0},
                    {"a rook move", "5rk1/8/8/8/8/8/8/K6R w - - 0 1", "h1h2", 0},
                });
}

// Distances are counted in moves. a2 needs five with the double step, and six when a3 is occupied.
// Both colours give 99 when the side has no passed pawn.
TEST(RulePredicates, PromotionDistanceAndRace) {
    struct Case {
        const char* label;
        const char* fen;
        int white;
        int black;
    };
    for (const Case& c : {
             Case{"a2 with a free double step", "4k3/8/8/8/8/8/P7/4K3 w - - 0 1", 5, 99},
             Case{"a2 blocked on a3", "4k3/8/8/8/8/K7/P7/8 w - - 0 1", 6, 99},
             Case{"the a2 and b5 pawns stop each other", "4k3/8/8/1p6/8/8/P7/4K3 w - - 0 1", 99, 99},
             Case{"black h3", PawnRace, 4, 2},
         }) {
        SCOPED_TRACE(c.label);
        const Position pos = from_fen(c.fen);
        EXPECT_EQ(passed_pawn_promotion_distance(pos, true), c.white);
        EXPECT_EQ(passed_pawn_promotion_distance(pos, false), c.black);
    }
    // After Rd5 Rxd5 exd5+ Kxd5, the loss depends on our fastest remaining passer against h3. An
    // a6 pawn needs two moves like h3 and gives 0; an a5 pawn needs three, one move slower.
    check_cases(rook_trade_pawn_race_loss,
                {
                    {"no passed pawn of ours: 700 + 50 x 5", PawnRace, "d1d5", 950},
                    {"our a6 pawn as fast as theirs", "3r4/8/P3k3/8/4P3/7p/8/3R2K1 w - - 0 1", "d1d5", 0},
                    {"our a5 pawn one move slower", "3r4/8/4k3/P7/4P3/7p/8/3R2K1 w - - 0 1", "d1d5", 350 + 80},
                    {"a rook move the enemy rook cannot take", PawnRace, "d1d2", 0},
                });
}

TEST(RulePredicates, TwoRooksExchangeLoss) {
    // A loss is expected only when the e4 piece is taken with a pawn recapture on e4 and nothing
    // can retake on b1. Removing d3 or adding the a1 rook gives 0, as does a move other than the
    // rook's.
    check_cases(two_rooks_exchange_loss,
                {
                    {"the bishop is lost", TwoRooksBishop, "f1b1", 330},
                    {"the knight is lost", TwoRooksKnight, "f1b1", 320},
                    {"the a1 rook takes back on b1", "1r2r1k1/5ppp/8/8/4B3/3P4/5PP1/R4RK1 w - - 0 1", "f1b1", 0},
                    {"nothing retakes the rook on e4", "1r2r1k1/5ppp/8/8/4B3/8/5PPR/5RK1 w - - 0 1", "f1b1", 0},
                    {"a king move", TwoRooksBishop, "g1h1", 0},
                });
}

TEST(RulePredicates, OpponentAdvancedPassedPawn) {
    struct Case {
        const char* label;
        const char* fen;
        bool any;
        bool by_king;
    };
    // e3 counts as advanced for Black, e4 does not, and a white pawn on the next file ahead (d2)
    // stops the pawn being passed. The by-king flag further needs the owner's king beside the
    // pawn.
    for (const Case& c : {
             Case{"black e3 beside its king", "8/8/8/8/8/4pk2/8/K7 w - - 0 1", true, true},
             Case{"black e3 alone", "5k2/8/8/8/8/4p3/8/K7 w - - 0 1", true, false},
             Case{"black e4 is not far enough", "8/8/8/8/4pk2/8/8/K7 w - - 0 1", false, false},
             Case{"a white d2 pawn stops it", "8/8/8/8/8/4pk2/3P4/K7 w - - 0 1", false, false},
             Case{"mirrored", "k7/8/4PK2/8/8/8/8/8 b - - 0 1", true, true},
         }) {
        SCOPED_TRACE(c.label);
        const Position pos = from_fen(c.fen);
        EXPECT_EQ(opponent_advanced_passed_pawn(pos, false), c.any);
        EXPECT_EQ(opponent_advanced_passed_pawn(pos, true), c.by_king);
    }
}

TEST(RulePredicates, ChecksAfterMoves) {
    // Rook checks on the first rank and beside the king; the queen adds
    // Qd1, Qd5, Qa8 (the long diagonal) and Qh4.
    check_cases(checking_replies_after_move,
                {
                    {"rook checks on a1 and from the h-file", "7k/8/8/8/8/8/r7/6K1 w - - 0 1", "g1f1", 2},
                    {"queen and rook checks", "3q3k/8/8/8/8/8/r7/6K1 w - - 0 1", "g1h1", 6},
                });
    check_cases(queen_checks_after_move, {
                                             {"only the queen counts", "3q3k/8/8/8/8/8/r7/6K1 w - - 0 1", "g1h1", 4},
                                             {"no queen", "7k/8/8/8/8/8/r7/6K1 w - - 0 1", "g1h1", 0},
                                         });
    // Only Ra8+ and Rh2+ check the h8 king, giving 2.
    EXPECT_EQ(count_checking_moves(from_fen("7k/8/8/8/8/8/R7/6K1 w - - 0 1")), 2);
}

TEST(RulePredicates, RepliesAndCaptures) {
    // Bxf6: Black can take back with the e7 bishop, or with the g7 pawn.
    const Position pos = from_fen("4k3/4b1p1/5n2/8/8/8/1B6/4K3 w - - 0 1");
    const Move take = find_move(pos, "b2f6");
    const Position after = position_after_move(pos, take);
    const MoveVector replies = legal_moves(after);
    EXPECT_TRUE(bishop_recapture_exists(replies, after, take));
    EXPECT_TRUE(minor_recapture_exists(replies, after, take));
    const Position knight = from_fen("4k3/6p1/4nn2/8/8/8/1B6/4K3 w - - 0 1");
    const Move take2 = find_move(knight, "b2f6");
    const Position after2 = position_after_move(knight, take2);
    const MoveVector replies2 = legal_moves(after2);
    EXPECT_FALSE(bishop_recapture_exists(replies2, after2, take2));
    // The g7 pawn can still retake, but a pawn is neither a bishop nor a minor piece.
    EXPECT_FALSE(minor_recapture_exists(replies2, after2, take2));  // e6 knight does not reach f6

    // Rxe7+ is a safe checking capture; Rxa7 takes safely without check.
    const Position checks = from_fen("4k3/p3p3/8/8/8/8/4R3/4R1K1 w - - 0 1");
    const MoveVector moves = legal_moves(checks);
    // Rxe7+ is backed by the e1 rook, so the king cannot take back.
    EXPECT_TRUE(has_safe_checking_capture(moves, checks));
    const Position quiet = from_fen("4k3/p3p3/3q4/8/8/8/8/R3R1K1 w - - 0 1");
    const MoveVector quiet_moves = legal_moves(quiet);
    EXPECT_FALSE(has_safe_checking_capture(quiet_moves, quiet));  // Rxe7+ Qxe7

    // The d1 rook takes an undefended d5 knight, and the result equals the knight's letter value.
    // A pawn there gives 0, so only minor pieces count.
    EXPECT_EQ(minor_piece_capturable(from_fen("4k3/8/8/3n4/8/8/8/3RK3 w - - 0 1")), 320);
    EXPECT_EQ(minor_piece_capturable(from_fen("4k3/8/8/3p4/8/8/8/3RK3 w - - 0 1")), 0);
}

TEST(RulePredicates, QueenExchangesAndCaptures) {
    // The bool is cast to int because check_cases compares numbers.
    check_cases([](const Position& p, const Move& m) { return int(offers_queen_exchange_on_target(p, m)); },
                {
                    {"Qd5 offers the trade, the e4 pawn takes back", "3qk3/8/8/8/4P3/8/8/3QK3 w - - 0 1", "d1d5", 1},
                    {"Qd4 is taken with nothing to take back",
                     "3qk3/8/8/8/8/8/8/3QK3 w - - 0 1", "d1d4", 0},
                });
    // The d4 knight screens the queen from the d8 rook; moving it opens the file, and a king move
    // leaves the screen in place.
    check_cases([](const Position& p, const Move& m) { return int(allows_queen_capture(p, m)); },
                {
                    {"the knight leaves, the rook takes the queen", "3rk3/8/8/8/3N4/8/8/3QK3 w - - 0 1", "d4f5", 1},
                    {"the knight stays in front", "3rk3/8/8/8/3N4/8/8/3QK3 w - - 0 1", "e1f2", 0},
                });
    // Only the double step lands beside the d4 pawn, so only e2-e4 gives Black an en passant
    // reply.
    check_cases([](const Position& p, const Move& m) { return int(en_passant_reply_available(p, m)); },
                {
                    {"e2-e4 beside the d4 pawn", "4k3/8/8/8/3p4/8/4P3/4K3 w - - 0 1", "e2e4", 1},
                    {"e2-e3", "4k3/8/8/8/3p4/8/4P3/4K3 w - - 0 1", "e2e3", 0},
                });
}

TEST(RulePredicates, RookMoves) {
    // Rd1 stands on the pawn's own file behind it; Rc1 is on the next file and gives 0.
    check_cases([](const Position& p, const Move& m) { return int(rook_behind_own_pawn(p, m)); },
                {
                    {"Rd1 behind d2", "4k3/8/8/8/8/8/3P4/R3K3 w - - 0 1", "a1d1", 1},
                    {"Rc1 next to it", "4k3/8/8/8/8/8/3P4/R3K3 w - - 0 1", "a1c1", 0},
                });
    // Black's chain b7-c6-d5: its base b7 defends c6; the head d5 defends
    // nothing.
    check_cases([](const Position& p, const Move& m) {
                    // The table also asks the no-move, whose from-square is off the board.
                    if (m.from < 0) return rook_attacks_chain_base(p, 'p', m);
                    // The letter passed is the enemy pawn of the mover's colour. The guard above
                    // keeps the board from being read at a negative index.
                    return rook_attacks_chain_base(p, is_white_piece(p.board[m.from]) ? 'p' : 'P', m);
                },
                {
                    {"Rb1 hits b7 defending c6", "6k1/1p6/2p5/3p4/8/8/8/R5K1 w - - 0 1", "a1b1",
                     450 + 80 * 5 + 200},
                    {"Ra7 hits b7 along the rank", "6k1/1p6/2p5/3p4/8/8/8/R5K1 w - - 0 1", "a1a7", 450 + 80 * 5 + 500},
                    {"Rd1 hits the head d5", "6k1/1p6/2p5/3p4/8/8/8/R5K1 w - - 0 1", "a1d1", 80 * 3 + 200},
                    {"Ra2 hits nothing", "6k1/1p6/2p5/3p4/8/8/8/R5K1 w - - 0 1", "a1a2", 0},
                });
    // A bonus of 1 is expected when our single rook meets theirs and the trade happens or is
    // offered with a recapture (the e4 pawn guards d5). Two rooks of ours, a move away from the
    // enemy rook, or an unprotected offer give 0.
    check_cases(rook_trade_bonus_single_rooks,
                {
                    {"Rxd8 takes the rook", "3r2k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", "d1d8", 1},
                    {"two rooks of ours", "3r2k1/5ppp/8/8/8/8/5PPP/2R1R1K1 w - - 0 1", "e1e2", 0},
                    {"Rc1 nowhere near it", "3r2k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", "d1c1", 0},
                    {"Rd5 offered and taken back", "3r2k1/5ppp/8/8/4P3/8/5PP1/3R2K1 w - - 0 1", "d1d5", 1},
                    {"Rd5 taken for nothing", "3r2k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", "d1d5", 0},
                });
}

TEST(RulePredicates, MinorChallengesKingAttacker) {
    // Black's f4 bishop eyes White's king; Be3 meets it, and each attacks the other.
    constexpr char Duel[] = "4k3/8/8/8/5b2/8/8/2B1K3 w - - 0 1";
    const Position duel = from_fen(Duel);
    const Move be3 = find_move(duel, "c1e3");
    // NoMove excludes nothing; Be3 meets the f4 bishop, each attacks the other, and nothing else
    // attacks e3.
    EXPECT_TRUE(minor_challenges_king_attacker(duel, NoMove, true, sq("e1"), be3));
    EXPECT_FALSE(minor_challenges_king_attacker(duel, be3, true, sq("e1"), be3));  // the excluded move
    // Bb2 does not meet the attacker.
    EXPECT_FALSE(minor_challenges_king_attacker(duel, NoMove, true, sq("e1"), find_move(duel, "c1b2")));
    // A second attacker of e3 (the d4 pawn) spoils it.
    const Position two = from_fen("4k3/8/8/8/3p1b2/8/8/2B1K3 w - - 0 1");
    EXPECT_FALSE(minor_challenges_king_attacker(two, NoMove, true, sq("e1"), find_move(two, "c1e3")));
    // An attacker on h6 is too far from the king, unless no king square is given.
    const Position far = from_fen("4k3/8/7b/8/8/8/8/2B1K3 w - - 0 1");
    EXPECT_FALSE(minor_challenges_king_attacker(far, NoMove, true, sq("e1"), find_move(far, "c1e3")));
    // A king square of -1 turns off the distance test, so the far h6 bishop counts.
    EXPECT_TRUE(minor_challenges_king_attacker(far, NoMove, true, -1, find_move(far, "c1e3")));
    // The colour-swapped position lets Black's c8 bishop answer from e6 beside its e8 king.
    const Position black = mirrored_fen(Duel);
    EXPECT_TRUE(minor_challenges_king_attacker(black, NoMove, false, sq("e8"), find_move(black, "c8e6")));
}

TEST(RulePredicates, CommonGatesOfTheRules) {
    // White: Nd4 can take the e6 pawn, Qd1-a4 gives check; Black's pawn on
    // e6 is defended by the f7 pawn.
    const Position pos = from_fen("4k3/5p2/4p3/8/3N4/8/8/3QK3 w - - 0 1");
    // A capture is not quiet, even when the pawn taken is defended.
    EXPECT_FALSE(quiet(pos, find_move(pos, "d4e6")));
    EXPECT_TRUE(quiet(pos, find_move(pos, "d4f5")));
    // Qa4+ gives check and still counts as quiet.
    EXPECT_TRUE(quiet(pos, find_move(pos, "d1a4")));

    struct Count {
        const char* fen;
        int pieces;
        bool any_queen;
        bool any_rook;
    };
    for (const Count c : {Count{"4k3/8/8/8/8/8/8/4K3 w - - 0 1", 0, false, false},
                          Count{"r3k3/pppp4/8/8/8/8/PPPP4/3QK1N1 w - - 0 1", 3, true, true},
                          Count{"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", 1, false, true}}) {
        SCOPED_TRACE(c.fen);
        const Position p = from_fen(c.fen);
        // Kings and pawns are left out: the second position's r, Q and N make 3.
        EXPECT_EQ(piece_count(p.board), c.pieces);
        // The kind letter is lowercase but matches White's queen and rook too.
        EXPECT_EQ(any_of_kind(p.board, 'q'), c.any_queen);
        EXPECT_EQ(any_of_kind(p.board, 'r'), c.any_rook);
    }
}

}  // namespace
}  // namespace tavofish
