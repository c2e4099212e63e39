// The root search and the motifs: the seeding of the root move order and
// the drawn king-and-pawn answer that the motif of the king inside the
// pawn's square narrows.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "engine/judges/judge_test_support.h"
#include "engine/board/movegen.h"
#include "engine/search/root/root_search.h"

namespace tavofish {
namespace {

using namespace testing_support;

struct SeedCase {
    const char* label;
    MotifKind kind;
    int confidence;
    int value;
    int gain;
    int knowledge_before;
    int expected_order;
    int expected_knowledge;
};

TEST(MotifSeeding, BonusesByKind) {
    // A quiet king move of a plain position: the move every motif below
    // recommends. (The Lucena bridge is graded by check; see LucenaBridgeGradesChecks.)
    const Position pos = from_fen("8/8/4k3/8/8/8/4P3/K7 w - - 0 1");
    const Move m = find_move(pos, "a1b1");
    const SeedCase cases[] = {
        {"knight ending: 30000, the offset 300 falls to 96", MotifKnightEndingActivity, 72, 0, 0, 300, 30000, 96},
        {"key squares add 18", MotifPawnKeySquares, 98, 0, 0, 10, 90000, 28},
        {"wrong bishop from below the limit", MotifWrongBishopRookPawn, 94, 0, 0, -120, 170000, -60},
        {"pawn outside the square seeds nothing but the limit", MotifPawnOutsideSquare, 100, 0, 0, -200, 0, -96},
        {"mating net in one counts as two", MotifForcedMatingNet, 100, 1, 0, 0, 650000, 0},
        {"mating net in six", MotifForcedMatingNet, 100, 6, 0, 0, 550000, 0},
        {"attack concentration by confidence", MotifKingAttackConcentration, 90, 0, 0, 0, 445000, 0},
        {"profitable attack capped at 2000", MotifProfitableForcedAttack, 100, 0, 3000, 0, 70000, 0},
        {"a negative gain lowers the bonus", MotifProfitableForcedAttack, 100, 0, -100, 0, 28000, 0},
        {"Vancura", MotifVancuraDefence, 96, 0, 0, 20, 210000, 96},
    };
    auto s = std::make_unique<Searcher>();
    for (const SeedCase& c : cases) {
        SCOPED_TRACE(c.label);
        s->root.clear();
        s->root.knowledge_bonus[m.from][m.to] = c.knowledge_before;
        Motif motif;
        motif.kind = c.kind;
        motif.confidence = c.confidence;
        motif.value = c.value;
        motif.gain = c.gain;
        motif.moves = {m};
        s->root.motifs = {motif};
        ASSERT_TRUE(seed_motif_bonuses(*s, pos));
        EXPECT_EQ(s->root.order_bonus[m.from][m.to], c.expected_order);
        EXPECT_EQ(s->root.knowledge_bonus[m.from][m.to], c.expected_knowledge);
    }
}

TEST(MotifSeeding, OrderBonusKeepsTheLargestAndOffsetsAdd) {
    const Position pos = from_fen("8/8/4k3/8/8/8/4P3/K7 w - - 0 1");
    const Move m = find_move(pos, "a1b1"), other = find_move(pos, "a1a2");
    auto s = std::make_unique<Searcher>();
    s->root.clear();
    Motif keys;
    keys.kind = MotifPawnKeySquares;
    keys.moves = {m};
    Motif opposition;
    opposition.kind = MotifPawnOpposition;
    opposition.moves = {m, other};
    Motif empty;  // no moves: nothing happens
    empty.kind = MotifBishopKnightMate;
    s->root.motifs = {keys, opposition, empty};
    ASSERT_TRUE(seed_motif_bonuses(*s, pos));
    EXPECT_EQ(s->root.order_bonus[m.from][m.to], 90000);
    EXPECT_EQ(s->root.knowledge_bonus[m.from][m.to], 18 + 12);
    EXPECT_EQ(s->root.order_bonus[other.from][other.to], 80000);
    EXPECT_EQ(s->root.knowledge_bonus[other.from][other.to], 12);
}

TEST(MotifSeeding, LucenaBridgeGradesChecks) {
    const Position pos = from_fen("1K6/1P1k4/8/8/8/8/r7/5R2 w - - 0 1");
    const Move check = find_move(pos, "f1d1"), quiet = find_move(pos, "f1f4");
    auto s = std::make_unique<Searcher>();
    s->root.clear();
    Motif lucena;
    lucena.kind = MotifLucenaBridge;
    lucena.moves = {check, quiet};
    s->root.motifs = {lucena};
    ASSERT_TRUE(seed_motif_bonuses(*s, pos));
    EXPECT_EQ(s->root.order_bonus[check.from][check.to], 205000);
    EXPECT_EQ(s->root.knowledge_bonus[check.from][check.to], 56);
    EXPECT_EQ(s->root.order_bonus[quiet.from][quiet.to], 180000);
    EXPECT_EQ(s->root.knowledge_bonus[quiet.from][quiet.to], 24);
}

TEST(MotifSeeding, StopsWhenTheStopFlagIsSet) {
    const Position pos = from_fen("8/8/4k3/8/8/8/4P3/K7 w - - 0 1");
    auto s = std::make_unique<Searcher>();
    s->root.clear();
    Motif keys;
    keys.kind = MotifPawnKeySquares;
    keys.moves = {find_move(pos, "a1b1")};
    s->root.motifs = {keys};
    std::atomic<bool> stop{true};
    s->external_stop = &stop;
    EXPECT_FALSE(seed_motif_bonuses(*s, pos));
    EXPECT_EQ(s->root.order_bonus[keys.moves[0].from][keys.moves[0].to], 0);
}

TEST(MotifSeeding, RootMotifsAreDetectedOncePerSearch) {
    // Bishop and knight against the king: the bishop-and-knight mate motif
    // of the root (king activity and the mate in one follow it).
    auto s = std::make_unique<Searcher>();
    s->set_hash_size(16);
    SearchLimits limits;
    limits.depth = 2;
    const Position root = from_fen("k7/3N4/1K6/8/2B5/8/8/8 w - - 0 1");
    const SearchResult r = s->search(root, limits, nullptr, {});
    ASSERT_EQ(s->root.motifs.size(), detect_motifs(root).size());
    ASSERT_FALSE(s->root.motifs.empty());
    EXPECT_EQ(s->root.motifs[0].kind, MotifBishopKnightMate);
    const Move mate = s->root.motifs[0].moves.at(0);
    EXPECT_EQ(move_to_uci(mate), "c4d5");
    // Bd5 also mates at once: the proven mate in one answers the search.
    EXPECT_EQ(r.best_move, mate);
    EXPECT_EQ(r.info.score, 29'999);
    // Seeded, the mate in one (as a proven mate picture) lifts its order
    // bonus above the ending's.
    s->root.clear();
    s->root.motifs = detect_motifs(root);
    ASSERT_TRUE(seed_motif_bonuses(*s, root));
    EXPECT_EQ(s->root.order_bonus[mate.from][mate.to], 700000);
    EXPECT_EQ(s->root.knowledge_bonus[mate.from][mate.to], 24);
}

TEST(DrawnKingPawnEnding, KingInsideTheSquareChoosesTheMove) {
    // The black king on c6 holds the g4 pawn: of the king moves that keep
    // the draw (c5, c7, d5, d6, d7 in generation order) the motif of the
    // king inside the square names the first that comes nearer to g8.
    const Position pos = from_fen("8/8/2k5/8/6P1/8/8/K7 b - - 0 1");
    auto s = std::make_unique<Searcher>();
    s->set_hash_size(16);
    SearchLimits limits;
    limits.depth = 4;
    limits.multipv = 3;
    int lines = 0;
    const SearchResult r = s->search(pos, limits, nullptr, [&](const SearchInfo&) { ++lines; });
    EXPECT_EQ(move_to_uci(r.best_move), "c6d5");
    ASSERT_EQ(r.root_moves.size(), 1u);
    EXPECT_EQ(r.root_moves[0].score, 0);
    EXPECT_EQ(r.info.depth, 1);
    EXPECT_EQ(lines, 1);

    // When the motif recommends none of the keeping moves (searchmoves
    // leaves only c5 and c7), the keeping moves answer as they come.
    limits.searchmoves = {find_move(pos, "c6c5"), find_move(pos, "c6c7")};
    lines = 0;
    const SearchResult both = s->search(pos, limits, nullptr, [&](const SearchInfo&) { ++lines; });
    EXPECT_EQ(move_to_uci(both.best_move), "c6c5");
    ASSERT_EQ(both.root_moves.size(), 2u);
    EXPECT_EQ(move_to_uci(both.root_moves[1].move), "c6c7");
    EXPECT_EQ(lines, 2);
}

}  // namespace
}  // namespace tavofish
