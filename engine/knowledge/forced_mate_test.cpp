#include "engine/knowledge/forced_mate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/judges/judge_test_support.h"
#include "engine/board/move_words.h"
#include "engine/eval/evaluation.h"

namespace tavofish {
namespace {

using namespace testing_support;

constexpr int RootMateLength = 6;
constexpr std::uint64_t RootMateBudget = 100000;

// Two rooks against the bare king in the corner: Rb7 or Ra7 cuts the
// seventh rank and the other rook mates on the eighth.
constexpr char Ladder[] = "7k/8/8/8/8/8/R7/1R4K1 w - - 0 1";

TEST(ForcedMate, KnownMatesWithinTheRootBudget) {
    // Lengths and first moves checked with an outside engine. The last
    // entry mates faster with the quiet a2-a6, which no mating picture
    // suggests: the search proves the six-move mate after b1-d1+.
    const struct {
        const char* fen;
        int length;
        std::vector<std::string> first;
    } cases[] = {
        {"6k1/5ppp/8/8/8/8/8/3R2K1 w - - 0 1", 1, {"d1d8"}},
        {Ladder, 2, {"b1b7", "a2a7"}},
        {"r5k1/5Npp/8/8/2Q5/8/8/6K1 w - - 0 1", 3, {"f7h6"}},     // Nh6+ Kh8 Qg8+ Rxg8 Nf7#
        {"r6k/6pp/8/4N3/2Q5/8/8/6K1 w - - 0 1", 4, {"e5f7"}},     // the smothered mate
        {"8/8/8/8/7k/8/R7/1RK5 w - - 0 1", 5, {"b1b4", "a2a4"}},
        {"8/3k4/8/8/8/8/R7/1R4K1 w - - 0 1", 6, {"b1d1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fen);
        const MateSearchResult r = find_forced_mate(from_fen(c.fen), RootMateLength, RootMateBudget);
        EXPECT_EQ(r.value, c.length);
        EXPECT_EQ(r.aborted, 0);
        EXPECT_EQ(uci_list(r.moves), c.first);
        EXPECT_GT(r.nodes, 0u);
        EXPECT_LE(r.nodes, RootMateBudget);
    }
    // Black mates just as well: the smothered mate mirrored.
    const MateSearchResult black = find_forced_mate(mirrored(from_fen("r6k/6pp/8/4N3/2Q5/8/8/6K1 w - - 0 1")),
                                                    RootMateLength, RootMateBudget);
    EXPECT_EQ(black.value, 4);
    EXPECT_EQ(uci_list(black.moves), std::vector<std::string>{"e4f2"});
}

TEST(ForcedMate, LengthLimitsAndNoMoves) {
    // Without a legal move nothing is searched.
    const MateSearchResult mated = find_forced_mate(from_fen("k7/1Q6/1K6/8/8/8/8/8 b - - 0 1"), 6, 1000);
    EXPECT_EQ(mated.value, 0);
    EXPECT_EQ(mated.nodes, 0u);
    // A length of 0 or less looks for mates in one only; above 6 counts as 6.
    EXPECT_EQ(find_forced_mate(from_fen(Ladder), 0, RootMateBudget).value, 0);
    EXPECT_EQ(find_forced_mate(from_fen(Ladder), -3, RootMateBudget).value, 0);
    EXPECT_EQ(find_forced_mate(from_fen(Ladder), 2, RootMateBudget).value, 2);
    EXPECT_EQ(find_forced_mate(from_fen(Ladder), 99, RootMateBudget).value, 2);
    // Every mating move of a mate in one is listed.
    const MateSearchResult two = find_forced_mate(from_fen("6k1/5ppp/8/8/8/8/8/R2R2K1 w - - 0 1"), 6, 100);
    EXPECT_EQ(two.value, 1);
    EXPECT_EQ(uci_list(two.moves), (std::vector<std::string>{"a1a8", "d1d8"}));
}

TEST(ForcedMate, ACaptureThatMatesInTwoEndsTheSearch) {
    // Rxa7 mates next move: the capture is tried before any quiet
    // candidate and returned as soon as its proof (five positions) is done.
    const MateSearchResult r = find_forced_mate(from_fen("7k/p7/8/8/8/8/R7/1R4K1 w - - 0 1"), 6, RootMateBudget);
    EXPECT_EQ(r.value, 2);
    EXPECT_EQ(uci_list(r.moves), std::vector<std::string>{"a2a7"});
    // The two checks of length one (Ra8+, Rb8+ each a node) and the proof.
    EXPECT_EQ(r.nodes, 5u);
}

TEST(ForcedMate, ABudgetOfZeroAllowsOneProofCall) {
    // Both rooks mate on the back rank: the first proof is allowed, the
    // second call exceeds the budget and the whole search gives up.
    for (const std::uint64_t budget : {std::uint64_t(0), std::uint64_t(1)}) {
        const MateSearchResult r = find_forced_mate(from_fen("6k1/5ppp/8/8/8/8/8/R2R2K1 w - - 0 1"), 6, budget);
        EXPECT_EQ(r.aborted, 1);
        EXPECT_EQ(r.value, 0);
        EXPECT_TRUE(r.moves.empty());
        EXPECT_EQ(r.nodes, 2u);
    }
    // The proof alone fits a budget of 1.
    const MateSearchResult one = find_forced_mate(from_fen("6k1/5ppp/8/8/8/8/8/3R2K1 w - - 0 1"), 6, 0);
    EXPECT_EQ(one.value, 1);
    EXPECT_EQ(one.aborted, 0);
}

TEST(ForcedMate, StalemateAndDrawsByRuleAreNoMate) {
    std::uint64_t nodes = 0;
    std::uint8_t aborted = 0;
    // The defender stalemated, the defender mated, the attacker mated.
    EXPECT_FALSE(can_force_mate(from_fen("k7/2Q5/1K6/8/8/8/8/8 b - - 0 1"), true, 4, nodes, 100, aborted));
    EXPECT_TRUE(can_force_mate(from_fen("k7/1Q6/1K6/8/8/8/8/8 b - - 0 1"), true, 4, nodes, 100, aborted));
    EXPECT_FALSE(can_force_mate(from_fen("k7/1Q6/1K6/8/8/8/8/8 b - - 0 1"), false, 4, nodes, 100, aborted));
    EXPECT_EQ(nodes, 3u);
    EXPECT_EQ(aborted, 0);
    // The fifty-move count reaches 100 before the mating move: the ladder
    // is drawn; one move earlier it still mates.
    EXPECT_EQ(find_forced_mate(from_fen("7k/8/8/8/8/8/R7/1R4K1 w - - 99 80"), 6, RootMateBudget).value, 0);
    EXPECT_EQ(find_forced_mate(from_fen("7k/8/8/8/8/8/R7/1R4K1 w - - 97 80"), 6, RootMateBudget).value, 2);
    EXPECT_EQ(find_forced_mate(from_fen("7k/8/8/8/8/8/R7/1R4K1 w - - 98 80"), 6, RootMateBudget).value, 0);
}

TEST(ForcedMate, CandidatesChecksFirstThenThreatsAndPictures) {
    const Position pos = from_fen(Ladder);
    const MoveVector legal = legal_moves(pos);
    const std::vector<std::string> checks{"b1b8", "a2h2", "a2a8"};
    EXPECT_EQ(uci_list(filter_checking_moves(pos, legal)), checks);
    const MoveVector candidates = mate_candidate_moves(pos, legal, true);
    ASSERT_GE(candidates.size(), 5u);
    // The checks in legal order, then the two mate threats Rb7 and Ra7
    // (two rooks and no queen: the threat test is on), in legal order.
    EXPECT_EQ(uci_list(MoveVector(candidates.begin(), candidates.begin() + 5)),
              (std::vector<std::string>{"b1b8", "a2h2", "a2a8", "b1b7", "a2a7"}));
    // Then at most four moves that come nearer to a mating picture.
    EXPECT_LE(candidates.size(), 3u + 2u + 4u);
    for (const Move& m : candidates) EXPECT_NE(std::find(legal.begin(), legal.end(), m), legal.end());
    // Without a second heavy piece there is no threat test: the quiet
    // moves are the picture's alone, at most four.
    const Position single = from_fen("6k1/5ppp/8/8/8/8/8/4R1K1 w - - 0 1");
    const MoveVector one_rook = mate_candidate_moves(single, legal_moves(single), true);
    ASSERT_FALSE(one_rook.empty());
    EXPECT_EQ(move_to_uci(one_rook[0]), "e1e8");
    EXPECT_LE(one_rook.size(), 1u + 4u);
}

// ---------------------------------------------------------------------------
// Profitable forced attack
// ---------------------------------------------------------------------------

TEST(ForcedAttack, NoCheckAndMatingChecks) {
    const MateSearchResult none = find_profitable_forced_attack(Position(), 4, 8000);
    EXPECT_EQ(none.value, 0);
    EXPECT_TRUE(none.moves.empty());
    EXPECT_EQ(none.nodes, 0u);
    // The only check mates: +30000 is no material gain.
    const MateSearchResult mate = find_profitable_forced_attack(from_fen("6k1/5ppp/8/8/8/8/8/3R2K1 w - - 0 1"), 4, 8000);
    EXPECT_EQ(mate.value, 0);
    EXPECT_TRUE(mate.moves.empty());
    EXPECT_EQ(mate.nodes, 1u);
    EvalCache cache;
    std::uint64_t nodes = 0;
    std::uint8_t aborted = 0;
    const Position after = position_after_move(from_fen("6k1/5ppp/8/8/8/8/8/3R2K1 w - - 0 1"), Move(3, 59));
    EXPECT_EQ(forced_attack_minimax(after, true, cache, 4, nodes, 100, aborted), 30000);
    EXPECT_EQ(forced_attack_minimax(after, false, cache, 4, nodes, 100, aborted), -30000);
}

TEST(ForcedAttack, OneMoveMeasuresTheEvaluationAfterEachCheck) {
    // With one move no reply is searched: the gain of a check is the
    // evaluation after it less the one before.
    const Position pos = from_fen("4k3/8/8/8/r7/8/8/4K2Q w - - 0 1");
    EvalCache cache;
    const int before = evaluate(pos, cache);
    int best = 0;
    std::vector<std::string> best_moves;
    for (const Move& m : legal_moves(pos)) {
        if (!gives_check(pos, m)) continue;
        const int gain = -evaluate(position_after_move(pos, m), cache) - before;
        if (gain > best) {
            best = gain;
            best_moves = {move_to_uci(m)};
        } else if (gain == best && gain > 0) {
            best_moves.push_back(move_to_uci(m));
        }
    }
    const MateSearchResult r = find_profitable_forced_attack(pos, 1, 8000);
    EXPECT_GT(best, 0);
    EXPECT_EQ(r.value, best);
    EXPECT_EQ(uci_list(r.moves), best_moves);
    EXPECT_EQ(r.nodes, 5u);  // one per check
    // Qxa1+ takes the rook with check: a gain of about a rook at every length.
    for (const int moves : {1, 2, 4}) {
        const MateSearchResult rook = find_profitable_forced_attack(from_fen("7k/8/8/8/8/8/6PP/r3QK2 w - - 0 1"), moves, 8000);
        EXPECT_GT(rook.value, 400);
        EXPECT_EQ(rook.aborted, 0);
        EXPECT_EQ(uci_list(rook.moves), std::vector<std::string>{"e1a1"});
    }
}

TEST(ForcedAttack, EqualGainsListedAndSmallBudgets) {
    // The two back-rank checks of the ladder gain alike (mirror images of
    // each other apart from the king), and only positive gains are listed.
    const MateSearchResult r = find_profitable_forced_attack(from_fen(Ladder), 4, 8000);
    EXPECT_GT(r.value, 0);
    EXPECT_EQ(uci_list(r.moves), (std::vector<std::string>{"b1b8", "a2a8"}));
    // One node cannot even see the replies to the first check.
    const MateSearchResult small = find_profitable_forced_attack(from_fen(Ladder), 4, 1);
    EXPECT_EQ(small.aborted, 1);
    EXPECT_EQ(small.value, 0);
    EXPECT_TRUE(small.moves.empty());
    EXPECT_EQ(find_profitable_forced_attack(from_fen(Ladder), 4, 0).aborted, 1);
}

}  // namespace
}  // namespace tavofish
