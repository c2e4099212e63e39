#include "engine/knowledge/motifs/motifs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "engine/judges/judge_test_support.h"
#include "engine/knowledge/motifs/motif_test_support.h"

namespace tavofish {
namespace {

using namespace testing_support;

void expect_motif(const Motif& actual, const Expected& e) {
    EXPECT_EQ(actual.kind, e.kind) << motif_name(actual.kind);
    EXPECT_EQ(actual.side, e.side);
    EXPECT_EQ(actual.confidence, e.confidence);
    EXPECT_EQ(uci_moves(actual), e.moves);
    EXPECT_EQ(actual.value, 0);
    EXPECT_EQ(actual.gain, 0);
    EXPECT_EQ(actual.has_mate_pattern, 0);
}

// The records of the pawn and minor-piece endings; the
// king activity of the later steps also speaks in most of these endings.
std::vector<Motif> pawn_and_minor_motifs(const Position& pos) {
    std::vector<Motif> out;
    for (Motif& m : detect_motifs(pos))
        if (m.kind <= MotifBishopKnightMate) out.push_back(std::move(m));
    return out;
}

void expect_pawn_and_minor_motifs(const char* fen, const std::vector<Expected>& expected) {
    SCOPED_TRACE(fen);
    const std::vector<Motif> found = pawn_and_minor_motifs(from_fen(fen));
    ASSERT_EQ(found.size(), expected.size());
    for (std::size_t i = 0; i < found.size(); ++i) expect_motif(found[i], expected[i]);
}

bool recommends(const Motif& m, const char* uci) {
    const std::vector<std::string> moves = uci_moves(m);
    return std::find(moves.begin(), moves.end(), uci) != moves.end();
}

TEST(Motifs, NamesAndInventory) {
    EXPECT_EQ(motif_name(0), "pion hors du carre");
    EXPECT_EQ(motif_name(34), "attaque forcee rentable");
    EXPECT_EQ(motif_name(35), "motif inconnu");
    EXPECT_EQ(motif_name(1000), "motif inconnu");
    EXPECT_EQ(motif_name_table[35 + 21], "Pillsbury");

    // Two white kings: the later one in a1-to-h8 order is the king.
    Board b{};
    b[sq("a1")] = 'K';
    b[sq("h8")] = 'K';
    b[sq("e4")] = 'P';
    b[sq("d5")] = 'n';
    b[sq("c3")] = 'x';
    const PieceInventory inv(b);
    EXPECT_EQ(inv.men, 5);
    EXPECT_EQ(inv.king[0], sq("h8"));
    EXPECT_EQ(inv.king[1], -1);
    EXPECT_EQ(inv.pawns[0].size(), 1);
    EXPECT_EQ(inv.minors[1].size(), 1);
    EXPECT_EQ(inv.other_letters[1], 1);
}

TEST(Motifs, StartPositionHasNone) { EXPECT_TRUE(detect_motifs(Position()).empty()); }

TEST(Motifs, KingAndPawnAgainstKing) {
    // The a1 king is outside the square of the e4 pawn; the white king
    // heads for the key squares d6, e6, f6. No king step reaches opposition.
    expect_pawn_and_minor_motifs("8/8/8/8/4P3/8/8/k3K3 w - - 0 1",
                  {{0, 1, 100, {"e4e5"}}, {2, 1, 98, {"e1d2", "e1e2", "e1f2"}}});
    // From a8 the king reaches e8 in 4 moves, as many as the pawn needs.
    expect_pawn_and_minor_motifs("k7/8/8/8/4P3/8/8/4K3 w - - 0 1", {{1, 0, 100, {}}, {2, 1, 98, {"e1d2", "e1e2", "e1f2"}}});
}

TEST(Motifs, SquareRuleWithTheDoubleStep) {
    const char* fen = "8/8/8/6k1/8/8/P7/7K w - - 0 1";
    std::vector<Motif> found = detect_motifs(from_fen(fen));
    ASSERT_FALSE(found.empty());
    expect_motif(found[0], {0, 1, 100, {"a2a3", "a2a4"}});
    // With Black to move the pawn needs one move more: the king is inside.
    found = detect_motifs(from_fen("8/8/8/6k1/8/8/P7/7K b - - 0 1"));
    ASSERT_FALSE(found.empty());
    expect_motif(found[0], {1, 0, 100, {"g5f4", "g5f5", "g5f6"}});
}

TEST(Motifs, KeySquaresOnlyForCentralPawnsUpToTheFifthRank) {
    for (const char* fen : {"8/8/4P3/8/8/8/8/k3K3 w - - 0 1", "8/8/8/8/7P/8/8/k3K3 w - - 0 1"}) {
        SCOPED_TRACE(fen);
        EXPECT_EQ(first_of_kind(detect_motifs(from_fen(fen)), 2), nullptr);
    }
    // A pawn on its fifth rank: the key squares are the sixth and seventh
    // rank squares in front of it and beside; the black pawn mirrors it.
    const std::vector<Motif> found = detect_motifs(from_fen("k7/8/8/8/3p4/8/8/7K b - - 0 1"));
    const Motif* keys = first_of_kind(found, 2);
    ASSERT_NE(keys, nullptr);
    expect_motif(*keys, {2, 0, 98, {"a8a7", "a8b7"}});
}

TEST(Motifs, OppositionWhateverTheThirdMan) {
    expect_pawn_and_minor_motifs("8/4k3/8/8/4K3/8/8/1N6 w - - 0 1", {{3, 1, 90, {"e4e5"}}});
    expect_pawn_and_minor_motifs("8/4k3/8/8/4K3/8/8/1B6 w - - 0 1", {{3, 1, 90, {"e4e5"}}});
}

TEST(Motifs, BreakthroughAndNewPassedPawns) {
    // Three pawns against three: b5-b6 breaks through.
    expect_pawn_and_minor_motifs("4k3/ppp5/8/PPP5/8/8/8/4K3 w - - 0 1", {{4, 1, 88, {"b5b6"}}});
    // A capture that leaves passed pawns is recommended like a push.
    const std::vector<Motif> found = detect_motifs(from_fen("4k3/8/8/3p4/2P1P3/8/8/4K3 w - - 0 1"));
    const Motif* passer = first_of_kind(found, 4);
    ASSERT_NE(passer, nullptr);
    EXPECT_TRUE(recommends(*passer, "c4d5"));
    EXPECT_TRUE(recommends(*passer, "e4d5"));
}

TEST(Motifs, SpareTempo) {
    // The passed d-pawn is never a spare move; the a- and h-pawn moves are.
    expect_pawn_and_minor_motifs("4k3/p6p/8/8/8/8/P2P3P/4K3 w - - 0 1", {{5, 1, 58, {"a2a3", "a2a4", "h2h3", "h2h4"}}});
    // A legal capture silences the test.
    const std::vector<Motif> found = detect_motifs(from_fen("4k3/p6p/8/8/8/1p6/P2P3P/4K3 w - - 0 1"));
    EXPECT_EQ(first_of_kind(found, 5), nullptr);
}

TEST(Motifs, KnightHelpers) {
    EXPECT_EQ(knight_distance(sq("a1"), sq("b3")), 1);
    EXPECT_EQ(knight_distance(sq("a1"), sq("a1")), 0);
    EXPECT_EQ(knight_distance(sq("a1"), sq("h8")), 6);
    EXPECT_EQ(knight_distance(sq("a1"), sq("b2")), 4);
    EXPECT_EQ(bishop_mobility(from_fen("1k6/8/8/8/8/8/8/B6K w - - 0 1"), sq("a1")), 7);
    EXPECT_EQ(bishop_mobility(from_fen("1k6/8/8/8/3B4/8/8/7K w - - 0 1"), sq("d4")), 13);
    EXPECT_EQ(bishop_mobility(from_fen("7k/8/8/8/3N4/8/8/7K w - - 0 1"), sq("d4")), 0);
    EXPECT_EQ(bishop_mobility(from_fen("1k6/8/8/8/8/8/1p6/B6K w - - 0 1"), sq("a1")), 1);
    const Position pos = from_fen("4k3/p6p/8/8/8/8/P2P3P/4K3 w - - 0 1");
    const PieceInventory inv(pos.board);
    EXPECT_EQ(count_passed_pawns(pos.board, inv, 0), 1);
    EXPECT_EQ(count_passed_pawns(pos.board, inv, 1), 0);
}

TEST(Motifs, KnightAgainstRookPawn) {
    // The a2 pawn has no route left: only taking it counts.
    expect_pawn_and_minor_motifs("7K/8/8/8/8/2N5/p7/5k2 w - - 0 1", {{6, 1, 97, {"c3a2"}}});
    // With the pawn on a4 the knight heads for a3 or a2, checks first.
    const std::vector<Motif> found = pawn_and_minor_motifs(from_fen("7K/8/8/8/p7/8/8/1k2N3 w - - 0 1"));
    ASSERT_EQ(found.size(), 1u);
    expect_motif(found[0], {6, 1, 97, {"e1c2"}});
}

TEST(Motifs, KnightBlocksPassedPawn) {
    // The passed d4 pawn: the knight comes nearer to d4 or d3, or attacks d4.
    const std::vector<Motif> found = pawn_and_minor_motifs(from_fen("7K/8/8/8/3p4/8/8/k5N1 w - - 0 1"));
    ASSERT_EQ(found.size(), 1u);
    expect_motif(found[0], {7, 1, 86, {"g1e2", "g1f3"}});
    // Mirrored: a black knight against a white pawn.
    const std::vector<Motif> twin = pawn_and_minor_motifs(from_fen("K5n1/8/8/3P4/8/8/8/7k b - - 0 1"));
    ASSERT_EQ(twin.size(), 1u);
    expect_motif(twin[0], {7, 0, 86, {"g8f6", "g8e7"}});
}

TEST(Motifs, WrongBishopAndRookPawn) {
    expect_pawn_and_minor_motifs("6k1/8/8/7P/4B3/2K5/8/8 b - - 0 1", {{8, 0, 94, {"g8h8"}}});
    expect_pawn_and_minor_motifs("6k1/8/8/7P/4B3/2K5/8/8 w - - 0 1", {{8, 0, 94, {}}});
    // The bishop on a dark square covers h8: nothing to hold.
    expect_pawn_and_minor_motifs("6k1/8/8/7P/3B4/2K5/8/8 b - - 0 1", {});
}

TEST(Motifs, WrongBishopAfterPawnSacrifice) {
    // a5-a6 b7xa6: the black a-pawn queens on a1, a dark square, which the
    // light-squared bishop cannot cover, and the white king stops it.
    const std::vector<Motif> found = detect_motifs(from_fen("8/1p6/8/P7/8/7k/K3b3/8 w - - 0 1"));
    const Motif* sac = first_of_kind(found, 8);
    ASSERT_NE(sac, nullptr);
    expect_motif(*sac, {8, 1, 96, {"a5a6"}});
}

TEST(Motifs, BishopsOfOppositeAndSameColour) {
    // Opposite colours: the king heads for a3 in front of the passed a-pawn,
    // the bishop hits the a4 pawn and also the h5 pawn that is not passed.
    expect_pawn_and_minor_motifs("4k3/2b5/8/7p/p7/6P1/8/4KB2 w - - 0 1", {{9, 1, 78, {"e1d1", "e1d2", "f1e2", "f1b5"}}});
    // Same colour: only the passed a-pawn matters, for king and bishop.
    const std::vector<Motif> found = detect_motifs(from_fen("4k3/3b4/8/7p/p7/6P1/8/4KB2 w - - 0 1"));
    ASSERT_FALSE(found.empty());
    expect_motif(found[0], {10, 1, 80, {"e1d1", "e1d2", "f1b5"}});
}

TEST(Motifs, KnightEndingNeverOffersTheKnight) {
    const std::vector<Motif> found = detect_motifs(from_fen("n6k/8/3pp3/8/4N3/8/8/K7 w - - 0 1"));
    const Motif* activity = first_of_kind(found, 11);
    ASSERT_NE(activity, nullptr);
    EXPECT_EQ(activity->side, 1);
    EXPECT_EQ(activity->confidence, 72);
    EXPECT_TRUE(recommends(*activity, "e4g5"));   // hits e6 from a safe square
    EXPECT_FALSE(recommends(*activity, "e4c5"));  // hits e6, but d6 takes it
    EXPECT_TRUE(recommends(*activity, "a1b2"));   // the king comes nearer
}

TEST(Motifs, SameBishopsActivity) {
    const std::vector<Motif> found = detect_motifs(from_fen("4k3/3b4/8/7p/p7/6P1/8/4KB2 w - - 0 1"));
    const Motif* activity = first_of_kind(found, 12);
    ASSERT_NE(activity, nullptr);
    EXPECT_TRUE(recommends(*activity, "f1e2"));   // hits h5
    EXPECT_FALSE(recommends(*activity, "f1b5"));  // hits a4, but the d7 bishop takes it
    EXPECT_FALSE(recommends(*activity, "e1d1"));  // kings are not considered
}

TEST(Motifs, BishopAndKnightMate) {
    const Position pos = from_fen("k7/3N4/1K6/8/2B5/8/8/8 w - - 0 1");
    const std::vector<Motif> found = detect_motifs(pos);
    const Motif* mate = first_of_kind(found, 13);
    ASSERT_NE(mate, nullptr);
    EXPECT_EQ(mate->side, 1);
    EXPECT_EQ(mate->confidence, 90);
    EXPECT_EQ(uci_moves(*mate), std::vector<std::string>{"c4d5"});
    // With the lone king to move there are no moves to recommend.
    const std::vector<Motif> black_to_move = detect_motifs(from_fen("k7/3N4/1K6/8/8/2B5/8/8 b - - 0 1"));
    const Motif* waiting = first_of_kind(black_to_move, 13);
    ASSERT_NE(waiting, nullptr);
    EXPECT_TRUE(waiting->moves.empty());
}

}  // namespace
}  // namespace tavofish
