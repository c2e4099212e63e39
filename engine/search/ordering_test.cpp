/*
 * Checks move ordering against hand-worked numbers. It tests Searcher::move_order_score on its
 * own, then the lists that score_moves and score_quiescence_moves fill and sort, the sort of
 * ScoredMoveList, and the two pawn patterns. Each test builds a fresh Searcher and writes straight
 * into its public tables (killers, histories, countermoves, the root tables). It then compares
 * exact scores, so a changed weight in ordering.cpp shows up here as a changed sum. Table-driven
 * tests run one JudgeCase per row under SCOPED_TRACE, so a failure names its row's label.
 */
#include "engine/search/ordering.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/judges/judge_test_support.h"
#include "engine/board/movegen.h"
#include "engine/search/searcher.h"

namespace tavofish {
namespace {

using namespace testing_support;

// ---------------------------------------------------------------------------
// The common base, away from the root with empty memories
// ---------------------------------------------------------------------------

TEST(MoveOrderScore, CapturesPromotionsAndPatterns) {
    auto s = std::make_unique<Searcher>();
    // Each expected value is the sum in its label. A capture is 100000 plus the victim bonus (pawn
    // 1000, knight 3200, queen 9000) less the taker's value (pawn 100, rook 500, king 20000). A
    // quiet promotion is 80000 plus the new piece's value (queen 900, knight 320). A push to the
    // sixth rank is 70000, but a supported lever takes 95000 in its place, and a push to the fifth
    // rank scores 0.
    const JudgeCase<int> cases[] = {
        {"pawn takes queen: 100000 + 9000 - 100", "4k3/8/8/3q4/4P3/8/8/4K3 w - - 0 1", "e4d5",
         108'900},
        {"king takes pawn: 100000 + 1000 - 20000", "4k3/8/8/8/8/8/3p4/4K3 w - - 0 1", "e1d2",
         81'000},
        {"en passant takes a pawn", "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6", 100'900},
        {"black rook takes a knight", "4k3/8/8/8/8/8/7K/N2r4 b - - 0 1", "d1a1", 100'000 + 3'200 - 500},
        {"quiet promotion to a queen", "4k3/1P6/8/8/8/8/8/4K3 w - - 0 1", "b7b8q", 80'900},
        {"quiet promotion to a knight", "4k3/1P6/8/8/8/8/8/4K3 w - - 0 1", "b7b8n", 80'320},
        {"pawn push to the sixth rank", "4k3/8/8/4P3/8/8/8/4K3 w - - 0 1", "e5e6", 70'000},
        {"supported lever instead of the plain push bonus", "4k3/3p1p2/8/3PPP2/8/8/8/4K3 w - - 0 1",
         "e5e6", 95'000},
        {"pawn push to the fifth rank", "4k3/8/8/8/4P3/8/8/4K3 w - - 0 1", "e4e5", 0},
        {"pawn storm at the castled king: 1200 x 120", "6k1/8/8/7P/6P1/8/6P1/3QK3 w - - 0 1",
         "g4g5", 144'000},
        {"castling", "4k3/8/8/8/8/8/8/4K2R w K - 0 1", "e1g1", 1'000},
        {"knight fork", "8/1r1p4/8/8/4N3/8/8/K6k w - - 0 1", "e4c5", 2'500},
        {"rook cuts the king off: 12 x 56", "6k1/5ppp/8/8/8/8/8/1R4K1 w - - 0 1", "b1d1", 672},
        {"a plain quiet move", "6k1/5ppp/8/8/8/8/8/1R4K1 w - - 0 1", "g1f2", 0},
    };
    for (const JudgeCase<int>& c : cases) {
        SCOPED_TRACE(c.label);
        const Position pos = from_fen(c.fen);
        // The arguments after the move are the table move, the ply and the previous move. Ply 1
        // with NoMove for both keeps the root tables, the table move bonus and the countermove
        // out, so only the terms in the labels remain.
        EXPECT_EQ(s->move_order_score(pos, find_move(pos, c.uci_move), NoMove, 1, NoMove), c.expected);
    }
}

// Writes one table at a time and checks the sum after each write: 37 from the history, 90000 for
// the first killer slot, 80000 for the second, and 85000 for a countermove on top of a killer.
TEST(MoveOrderScore, KillersCountermovesAndHistories) {
    auto s = std::make_unique<Searcher>();
    const Position pos = from_fen("6k1/5ppp/8/8/8/8/5PPP/1R4K1 w - - 0 1");
    const Move quiet = find_move(pos, "g1f1");
    const Move other = find_move(pos, "g1h1");
    const Move previous(sq("g8"), sq("h8"));
    // Index 0 is White's table; White is to move, so only the 37 is read.
    s->quiet_history[0][quiet.from][quiet.to] = 37;
    s->quiet_history[1][quiet.from][quiet.to] = 1'000;  // Black's table is not read

    EXPECT_EQ(s->move_order_score(pos, quiet, NoMove, 3, NoMove), 37);

    s->killers[3][0] = quiet;
    EXPECT_EQ(s->move_order_score(pos, quiet, NoMove, 3, NoMove), 90'037);
    // Only ply 3's killer slots were written; ply 4's still match nothing.
    EXPECT_EQ(s->move_order_score(pos, quiet, NoMove, 4, NoMove), 37) << "killers are per ply";

    s->killers[3][0] = other;
    s->killers[3][1] = quiet;
    // The move now sits in the second slot only: 80000 + 37.
    EXPECT_EQ(s->move_order_score(pos, quiet, NoMove, 3, NoMove), 80'037);

    // A killer remembered with a promotion letter gives nothing to a move
    // with the same squares.
    s->killers[3][1] = Move(quiet.from, quiet.to, 'q');
    EXPECT_EQ(s->move_order_score(pos, quiet, NoMove, 3, NoMove), 37);
    s->killers[3][0] = Move(quiet.from, quiet.to, 'q');
    EXPECT_EQ(s->move_order_score(pos, quiet, NoMove, 3, NoMove), 37);
    s->killers[3][1] = quiet;  // the second slot is still asked
    EXPECT_EQ(s->move_order_score(pos, quiet, NoMove, 3, NoMove), 80'037);
    // Puts the other move back into the first slot, so the cases below find the quiet move in the
    // second slot only.
    s->killers[3][0] = other;

    // The countermove of the previous move adds to a killer bonus.
    s->killers[3][1] = quiet;
    s->countermoves[previous.from][previous.to] = quiet;
    // The countermove entry of g8-h8 holds the quiet move, so 80037 + 85000 = 165037.
    EXPECT_EQ(s->move_order_score(pos, quiet, NoMove, 3, previous), 80'037 + 85'000);
    EXPECT_EQ(s->move_order_score(pos, quiet, NoMove, 3, NoMove), 80'037) << "no previous move";
    // Moves compare with their promotion letter, so this entry matches nothing and the sum falls
    // back to 80037.
    s->countermoves[previous.from][previous.to] = Move(quiet.from, quiet.to, 'q');
    EXPECT_EQ(s->move_order_score(pos, quiet, NoMove, 3, previous), 80'037);

    // At ply 96 and deeper no killer or history term is added.
    EXPECT_EQ(s->move_order_score(pos, quiet, NoMove, 96, previous), 0);
    // At ply 120 the history's 37 and the countermove's 85000 are gone as well, though neither
    // table is indexed by ply.
    EXPECT_EQ(s->move_order_score(pos, quiet, NoMove, 120, previous), 0);
}

// Both moves get a ply-2 killer entry and a quiet history of 500, yet no 500 appears in the sums
// below.
TEST(MoveOrderScore, PromotionsAndCapturesTakeNoQuietTerms) {
    auto s = std::make_unique<Searcher>();
    const Position pos = from_fen("1n2k3/P7/8/8/8/8/8/4K3 w - - 0 1");
    const Move push = find_move(pos, "a7a8q");
    const Move take = find_move(pos, "a7b8q");
    for (const Move& m : {push, take}) {
        s->killers[2][0] = Move(m.from, m.to);
        s->quiet_history[0][m.from][m.to] = 500;
    }
    // Capture history is indexed like the quiet one, White's table first. Its 64 joins the capture
    // sum below: 100000 + 3200 - 100 + 64 + 80000 + 900 = 184064.
    s->capture_history[0][take.from][take.to] = 64;
    // The same 80000 + 900 as the quiet queen promotion in the first test.
    EXPECT_EQ(s->move_order_score(pos, push, NoMove, 2, NoMove), 80'900);
    // Knight taken by a pawn promoting to a queen: capture and promotion terms.
    EXPECT_EQ(s->move_order_score(pos, take, NoMove, 2, NoMove),
              100'000 + 3'200 - 100 + 64 + 80'000 + 900);
}

// Black to move reads table 1, so the score is 11 and White's 999 is ignored.
TEST(MoveOrderScore, BlackReadsItsOwnHistory) {
    auto s = std::make_unique<Searcher>();
    const Position pos = from_fen("1r4k1/8/8/8/8/8/5PPP/6K1 b - - 0 1");
    const Move m = find_move(pos, "g8f8");
    s->quiet_history[1][m.from][m.to] = 11;
    s->quiet_history[0][m.from][m.to] = 999;
    EXPECT_EQ(s->move_order_score(pos, m, NoMove, 1, NoMove), 11);
}

// ---------------------------------------------------------------------------
// The root tables and the table move
// ---------------------------------------------------------------------------

TEST(MoveOrderScore, RootTablesComeFirst) {
    // The root tables are read only at ply 0, and there the order bonus adds its value. The three
    // flags instead give fixed scores that step upward rather than add: 1030000 for
    // pawn_capture_wins, then 1050000 once exchange_ok is also set. The 4321 bonus shows in
    // neither score. With mate_follow_up the score is 1100000, above the table move's 1000000.
    auto s = std::make_unique<Searcher>();
    const Position pos = from_fen("6k1/1P3ppp/8/8/8/8/8/1R4K1 w - - 0 1");
    const Move rook = find_move(pos, "b1b5");
    const Move queen = find_move(pos, "b7b8q");
    const Move knight = find_move(pos, "b7b8n");

    // A move equal to the table move scores 1000000 outright.
    EXPECT_EQ(s->move_order_score(pos, rook, rook, 1, NoMove), 1'000'000) << "the table move";

    s->root.order_bonus[rook.from][rook.to] = 4'321;
    EXPECT_EQ(s->move_order_score(pos, rook, NoMove, 0, NoMove), 4'321);
    EXPECT_EQ(s->move_order_score(pos, rook, NoMove, 1, NoMove), 0) << "root bonus at the root only";

    s->root.pawn_capture_wins[rook.from][rook.to] = 1;
    EXPECT_EQ(s->move_order_score(pos, rook, NoMove, 0, NoMove), 1'030'000);
    s->root.exchange_ok[rook.from][rook.to] = 1;
    EXPECT_EQ(s->move_order_score(pos, rook, NoMove, 0, NoMove), 1'050'000);
    s->root.mate_follow_up[rook.from][rook.to] = 1;
    EXPECT_EQ(s->move_order_score(pos, rook, rook, 0, NoMove), 1'100'000)
        << "ahead of the table move";
    EXPECT_EQ(s->move_order_score(pos, rook, rook, 1, NoMove), 1'000'000)
        << "root tables are not read below the root";

    // The promotion letter is not part of the index: both promotions share
    // one entry.
    s->root.exchange_ok[queen.from][queen.to] = 1;
    // Entries are indexed by from and to only, so the queen and knight promotions on b7-b8 read
    // the same exchange_ok flag.
    EXPECT_EQ(s->move_order_score(pos, queen, NoMove, 0, NoMove), 1'050'000);
    EXPECT_EQ(s->move_order_score(pos, knight, NoMove, 0, NoMove), 1'050'000);
}

// ---------------------------------------------------------------------------
// The searches' lists
// ---------------------------------------------------------------------------

int score_of(const ScoredMoveList& list, const Move& m) {
    // Searches the list in order for the move. A missing move records a non-fatal failure and
    // returns 0, so the test goes on.
    for (const ScoredMove& sm : list)
        if (sm.move == m) return sm.order_score;
    ADD_FAILURE() << "move not in the list: " << move_to_uci(m);
    return 0;
}

// Returns nullptr for a move not in the list.
const ScoredMove* entry_of(const ScoredMoveList& list, const Move& m) {
    for (const ScoredMove& sm : list)
        if (sm.move == m) return &sm;
    return nullptr;
}

// Checks only that scores never rise; the order among ties is left unchecked here.
void expect_sorted(const ScoredMoveList& list) {
    for (int i = 1; i < list.size(); ++i) EXPECT_GE(list[i - 1].order_score, list[i].order_score);
}

// Sorting keeps the pushed order among equal scores, so that every build
// searches the moves of a node in one order. The move's from-square stands
// for its place in the list.
TEST(MoveLists, SortKeepsTheListOrderAmongEqualScores) {
    struct Case {
        const char* label;
        std::vector<int> scores;
    };
    const Case cases[] = {
        {"empty", {}},
        {"one move", {5}},
        {"all equal", {7, 7, 7, 7, 7}},
        {"ascending", {1, 2, 3, 4, 5, 6}},
        {"ties around a larger score", {0, 0, 9, 0, 0, 9, 0}},
        {"negative and mixed", {-3, 100'000, -3, 0, 1'000'000, 0, -3, 100'000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ScoredMoveList list;
        // The from-square records the push position i; the to-square 63 is the same for every
        // entry.
        for (std::size_t i = 0; i < c.scores.size(); ++i) list.push(ScoredMove{c.scores[i], Move(int(i), 63)});
        list.sort_by_score();
        ASSERT_EQ(list.size(), int(c.scores.size()));
        for (int i = 1; i < list.size(); ++i) {
            EXPECT_GE(list[i - 1].order_score, list[i].order_score);
            if (list[i - 1].order_score == list[i].order_score) {
                // Equal neighbours must keep push order. In "ties around a larger score" the two
                // 9s come first as from-squares 2 then 5, then the zeros as 0, 1, 3, 4, 6.
                EXPECT_LT(list[i - 1].move.from, list[i].move.from);
            }
        }
        // Every entry once, each with its own score.
        std::vector<bool> seen(c.scores.size(), false);
        // Each from-square appears once and still carries the score pushed with it, so the sort
        // moved whole entries without dropping or repeating any.
        for (const ScoredMove& sm : list) {
            ASSERT_GE(sm.move.from, 0);
            ASSERT_LT(sm.move.from, int(c.scores.size()));
            EXPECT_FALSE(seen[std::size_t(sm.move.from)]);
            seen[std::size_t(sm.move.from)] = true;
            EXPECT_EQ(sm.order_score, c.scores[std::size_t(sm.move.from)]);
        }
    }
}

// A full list of many ties: the longest a node can hold.
TEST(MoveLists, SortKeepsTheOrderOfAFullList) {
    ScoredMoveList list;
    // The scores cycle through 0 to 4 by (i * 7) % 5. From i % 64 and to i / 64 encode i itself,
    // which the check below recovers as to * 64 + from. For example, i = 70 gives from 6 and to 1,
    // so 64 + 6 = 70, with score 490 % 5 = 0.
    for (int i = 0; i < ScoredMoveList::Capacity; ++i) list.push(ScoredMove{(i * 7) % 5, Move(i % 64, i / 64)});
    list.sort_by_score();
    for (int i = 1; i < list.size(); ++i) {
        ASSERT_GE(list[i - 1].order_score, list[i].order_score);
        if (list[i - 1].order_score == list[i].order_score) {
            const int a = list[i - 1].move.to * 64 + list[i - 1].move.from;
            const int b = list[i].move.to * 64 + list[i].move.from;
            EXPECT_LT(a, b);
        }
    }
}

// The list is filled by hand with zero scores and only gives_check set; score_quiescence_moves
// assigns the scores and sorts.
TEST(MoveLists, QuiescenceLosingCaptureBelowQuietCheck) {
    auto s = std::make_unique<Searcher>();
    // Nxe6 loses the knight for a pawn (exchange value -220); Ra8 is check.
    const Position pos = from_fen("4k3/3p4/4p3/8/3N4/8/8/R3K3 w - - 0 1");
    const Move take = find_move(pos, "d4e6");
    const Move check = find_move(pos, "a1a8");
    ScoredMoveList list;
    // The third field is gives_check, here 0; the check below gets 1.
    list.push(ScoredMove{0, take, 0});
    list.push(ScoredMove{0, check, 1});
    s->score_quiescence_moves(pos, 1, list);
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].move, check);
    EXPECT_EQ(list[0].order_score, 400'000);
    // The losing capture scores ten times the exchange value, plus the capture base 100000 + 1000
    // - 320, less 120000. That is -2200 + 100680 - 120000 = -21520, far below the check's 400000.
    EXPECT_EQ(list[1].order_score, 10 * -220 + (100'000 + 1'000 - 320) - 120'000);
}

TEST(MoveLists, AlphaBetaTerms) {
    auto s = std::make_unique<Searcher>();
    // Ra8 is check; Nxe6 loses 220; Rb1 is a plain move.
    const Position pos = from_fen("4k3/3p4/4p3/8/3N4/8/8/R3K3 w - - 0 1");
    MoveList moves;
    generate_legal(pos, moves);
    const Move check = find_move(pos, "a1a8");
    const Move take = find_move(pos, "d4e6");
    const Move quiet = find_move(pos, "a1b1");

    ScoredMoveList list;
    // The arguments after the legal moves are the table move, ply, depth, previous move, whether
    // to test for an opponent mate in one, and the list to fill. The losing capture here is 100680
    // - 220 - 120000 = -19540: alpha-beta adds the exchange value once, where quiescence
    // multiplies it by ten.
    s->score_moves(pos, moves, NoMove, 2, 5, NoMove, false, list);
    ASSERT_EQ(list.size(), moves.size());
    expect_sorted(list);
    EXPECT_EQ(list[0].move, check);
    EXPECT_EQ(score_of(list, check), 400'000);
    EXPECT_EQ(entry_of(list, check)->gives_check, 1);
    EXPECT_EQ(score_of(list, take), (100'000 + 1'000 - 320) - 220 - 120'000);
    EXPECT_EQ(score_of(list, quiet), 0);
    EXPECT_EQ(entry_of(list, quiet)->gives_check, 0);

    // The candidate set counts at the root while its filter is on.
    s->root.candidate_moves.set(quiet.from * 64 + quiet.to);
    s->score_moves(pos, moves, NoMove, 0, 5, NoMove, false, list);
    EXPECT_EQ(score_of(list, quiet), 0);
    s->root.candidate_filter_active = true;
    s->score_moves(pos, moves, NoMove, 0, 5, NoMove, false, list);
    // Only with the filter on and at ply 0 does a candidate get 300000.
    EXPECT_EQ(score_of(list, quiet), 300'000);
    s->score_moves(pos, moves, NoMove, 1, 5, NoMove, false, list);
    EXPECT_EQ(score_of(list, quiet), 0) << "candidates are root moves";

    // At the root the mate-threat mark is read from the root table.
    s->root.candidate_filter_active = false;
    s->root.mate_threat[quiet.from][quiet.to] = 1;
    s->score_moves(pos, moves, NoMove, 0, 5, NoMove, false, list);
    // The root mate_threat entry gives 130000 and sets order_flag.
    EXPECT_EQ(score_of(list, quiet), 130'000);
    EXPECT_EQ(entry_of(list, quiet)->order_flag, 1);
}

// Per the cases, the mark below the root is set only at plies 1 to 3, at depths 2 to 8, and after
// a previous move flagged MoveCapture.
TEST(MoveLists, MateThreatMarksBelowTheRoot) {
    auto s = std::make_unique<Searcher>();
    // Ra2-d2 threatens Rd8 mate; the node was reached by a capture.
    const Position pos = from_fen("6k1/p4ppp/8/8/8/8/R7/7K w - - 0 1");
    MoveList moves;
    generate_legal(pos, moves);
    const Move threat = find_move(pos, "a2d2");
    // Neither previous move is played on the board. They differ in the MoveCapture flag and in the
    // target square, and that difference decides the "not after a capture" row.
    const Move capture_before(sq("c3"), sq("d4"), 0, MoveCapture);
    const Move quiet_before(sq("c3"), sq("c4"));
    ScoredMoveList list;

    struct Case {
        const char* label;
        int ply, depth;
        Move previous;
        std::uint8_t expected;
    };
    const Case cases[] = {
        {"ply 2, depth 5, after a capture", 2, 5, capture_before, 1},
        {"ply 3, depth 8", 3, 8, capture_before, 1},
        {"ply 1, depth 2", 1, 2, capture_before, 1},
        {"ply 4 is too deep", 4, 5, capture_before, 0},
        {"depth 9 is too deep", 2, 9, capture_before, 0},
        {"depth 1 is too shallow", 2, 1, capture_before, 0},
        {"not after a capture", 2, 5, quiet_before, 0},
        {"no previous move", 2, 5, NoMove, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        s->score_moves(pos, moves, NoMove, c.ply, c.depth, c.previous, false, list);
        EXPECT_EQ(entry_of(list, threat)->order_flag, c.expected);
        // A marked threat scores at least 130000; an unmarked one stays below.
        EXPECT_EQ(score_of(list, threat) >= 130'000, c.expected == 1);
    }
}

TEST(MoveLists, MateReplyCheck) {
    auto s = std::make_unique<Searcher>();
    // Black to move against Ra8 mate: ...h6 makes luft, ...Kh8 walks into it.
    const Position pos = from_fen("6k1/5ppp/8/8/8/8/8/R6K b - - 0 1");
    MoveList moves;
    generate_legal(pos, moves);
    ScoredMoveList list;
    // With the flag true, each move is tested for leaving Black mated in one. h7h6 gets
    // mate_reply_flag 1 and +220000, while g8h8 walks into Ra8 mate and gets -220000.
    s->score_moves(pos, moves, NoMove, 2, 5, NoMove, true, list);
    const ScoredMove* luft = entry_of(list, find_move(pos, "h7h6"));
    const ScoredMove* walk = entry_of(list, find_move(pos, "g8h8"));
    ASSERT_TRUE(luft && walk);
    EXPECT_EQ(luft->mate_reply_flag, 1);
    EXPECT_EQ(luft->order_score, 220'000);
    EXPECT_EQ(walk->mate_reply_flag, 0);
    EXPECT_EQ(walk->order_score, -220'000);
    expect_sorted(list);
}

TEST(MoveLists, ShelterCapturePenaltyNearTheRoot) {
    auto s = std::make_unique<Searcher>();
    const Position pos = from_fen("k6r/8/8/8/5p2/6n1/5PPP/6K1 w - - 0 1");
    MoveList moves;
    generate_legal(pos, moves);
    const Move opening = find_move(pos, "h2g3");
    ScoredMoveList list;
    // hxg3 fxg3 fxg3: the exchange ends a knight up (320).
    const int base = 100'000 + 3'200 - 100 + 320;

    // At ply 1 and depth 6 the pattern sets the flag and takes 50000 off the 103420: knight bonus
    // 3200, pawn taker 100 and exchange gain 320 on top of 100000.
    s->score_moves(pos, moves, NoMove, 1, 6, NoMove, false, list);
    EXPECT_EQ(score_of(list, opening), base - 50'000);
    EXPECT_EQ(entry_of(list, opening)->shelter_capture_flag, 1);
    s->score_moves(pos, moves, NoMove, 1, 7, NoMove, false, list);
    EXPECT_EQ(score_of(list, opening), base) << "only below depth 7";
    s->score_moves(pos, moves, NoMove, 2, 6, NoMove, false, list);
    // At ply 2 the flag stays 0, so the pattern is not applied there.
    EXPECT_EQ(entry_of(list, opening)->shelter_capture_flag, 0) << "only at plies 0 and 1";
}

TEST(MoveLists, RootMovePrior) {
    auto s = std::make_unique<Searcher>();
    const Position pos = from_fen("4k3/8/8/8/8/8/8/R3K3 w - - 0 1");
    MoveList moves;
    generate_legal(pos, moves);
    const Move a = find_move(pos, "a1a7");  // preferred by x
    const Move b = find_move(pos, "a1b1");  // preferred by y
    ScoredMoveList list;

    // x prefers a, y prefers b; (a.x - b.x) + (b.y - a.y) = 100 + 100.
    auto install = [&](int z) {
        // The prior returns three values per move. Move a is worth 100 more than b by the first
        // and 100 less by the second, so they disagree by 200.
        s->set_root_move_prior([a, b, z](const Position&, const Move& m) {
            if (m == a) return RootMovePriorValues{150, 0, z};
            if (m == b) return RootMovePriorValues{50, 100, 0};
            return RootMovePriorValues{0, 0, 0};
        });
    };
    // The switch to the second values comes only once the third value exceeds that 200, as the 201
    // case shows.
    install(200);  // 200 is not below 200: the first values stand
    s->score_moves(pos, moves, NoMove, 0, 5, NoMove, false, list);
    EXPECT_EQ(score_of(list, a), 150);
    EXPECT_EQ(score_of(list, b), 50);
    install(201);  // the second values replace them
    s->score_moves(pos, moves, NoMove, 0, 5, NoMove, false, list);
    EXPECT_EQ(score_of(list, a), 0);
    EXPECT_EQ(score_of(list, b), 100);
    // At ply 1 the prior is not read, so b scores 0.
    s->score_moves(pos, moves, NoMove, 1, 5, NoMove, false, list);
    EXPECT_EQ(score_of(list, b), 0) << "the prior is a root term";

    s->set_root_move_prior([](const Position&, const Move&) {
        return RootMovePriorValues{50'000, 0, 0};
    });
    s->score_moves(pos, moves, NoMove, 0, 5, NoMove, false, list);
    // A first value of 50000 for every move comes out as 20000.
    EXPECT_EQ(score_of(list, b), 20'000) << "clamped";
}

// ---------------------------------------------------------------------------
// Pawn patterns
// ---------------------------------------------------------------------------

TEST(OrderingPatterns, SupportedPawnLeverPush) {
    // The lever fails when a backing pawn is missing or the push lands on the fifth rank.
    const JudgeCase<bool> cases[] = {
        {"e6 between enemy d7/f7 and own d5/f5", "4k3/3p1p2/8/3PPP2/8/8/8/4K3 w - - 0 1", "e5e6", true},
        {"mirrored for Black", "4k3/8/8/8/3ppp2/8/3P1P2/4K3 b - - 0 1", "e4e3", true},
        {"one own pawn behind is missing", "4k3/3p1p2/8/3PP3/8/8/8/4K3 w - - 0 1", "e5e6", false},
        {"not on the sixth or seventh rank", "4k3/8/3p1p2/8/3PPP2/8/8/4K3 w - - 0 1", "e4e5",
         false},
    };
    for (const JudgeCase<bool>& c : cases) {
        SCOPED_TRACE(c.label);
        const Position pos = from_fen(c.fen);
        EXPECT_EQ(is_supported_pawn_lever_push(pos, find_move(pos, c.uci_move)), c.expected);
    }
}

TEST(OrderingPatterns, ShelterPawnCaptureOpensKing) {
    // The capture must be by a shelter pawn, and the recapture must open the file that a rook or
    // queen stands behind. That is why fxg3, a knight capture, and a board without the rook all
    // fail.
    const JudgeCase<bool> cases[] = {
        {"hxg3 fxg3 opens the h-file to the rook", "k6r/8/8/8/5p2/6n1/5PPP/6K1 w - - 0 1", "h2g3",
         true},
        {"mirrored for Black", "6k1/5ppp/6N1/5P2/8/8/8/K6R b - - 0 1", "h7g6", true},
        {"no rook or queen behind the file", "k7/8/8/8/5p2/6n1/5PPP/6K1 w - - 0 1", "h2g3", false},
        {"fxg3 opens a file the rook does not reach", "k6r/8/8/8/5p2/6n1/5PPP/6K1 w - - 0 1",
         "f2g3", false},
        {"a piece capture", "k6r/8/8/8/5p2/6n1/5PPP/5NK1 w - - 0 1", "f1g3", false},
    };
    for (const JudgeCase<bool>& c : cases) {
        SCOPED_TRACE(c.label);
        const Position pos = from_fen(c.fen);
        EXPECT_EQ(shelter_pawn_capture_opens_king(pos, find_move(pos, c.uci_move)), c.expected);
    }
}

}  // namespace
}  // namespace tavofish
