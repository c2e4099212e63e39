// The motifs of queen endings, rook against a minor piece, queen against a
// pawn, and of rook endings and king activity.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/board/attacks.h"
#include "engine/judges/judge_test_support.h"
#include "engine/knowledge/motifs/motif_test_support.h"
#include "engine/knowledge/motifs/motifs.h"

namespace tavofish {
namespace {

using namespace testing_support;

// The whole list of motifs, record by record.
void expect_motifs(const char* fen, const std::vector<Expected>& expected) {
    SCOPED_TRACE(fen);
    const std::vector<Motif> found = detect_motifs(from_fen(fen));
    ASSERT_EQ(found.size(), expected.size());
    for (std::size_t i = 0; i < found.size(); ++i) {
        EXPECT_EQ(found[i].kind, expected[i].kind) << motif_name(found[i].kind);
        EXPECT_EQ(found[i].side, expected[i].side);
        EXPECT_EQ(found[i].confidence, expected[i].confidence);
        EXPECT_EQ(uci_moves(found[i]), expected[i].moves);
        EXPECT_EQ(found[i].value, 0);
        EXPECT_EQ(found[i].gain, 0);
    }
}

// No recommended move of the side to move can be taken on its arrival square.
void expect_no_move_capturable_on_arrival(const Position& pos, const Motif& motif) {
    for (const Move& m : motif.moves) {
        const Position after = position_after_move(pos, m);
        for (const Move& reply : legal_moves(after))
            EXPECT_FALSE(reply.to == m.to && is_capture(after, reply)) << move_to_uci(m) << " " << move_to_uci(reply);
    }
}

TEST(HeavyEndingMotifs, KingDistanceTerm) {
    const struct {
        const char *a, *b;
        int term;
    } cases[] = {
        {"d1", "e4", 9},   // 3 x 3, e4 in the centre
        {"e4", "a1", 9},   // 3 x 4 less the corner's centre distance 3
        {"e4", "e4", 0},
        {"a1", "h8", 18},
        {"d4", "d5", 3},
    };
    for (const auto& c : cases) EXPECT_EQ(king_distance_term(sq(c.a), sq(c.b)), c.term) << c.a << " " << c.b;
}

TEST(HeavyEndingMotifs, QueenEndingSafeChecksAndActivity) {
    // Pass 1: the safe checks; Qb8+ would be taken by the d8 queen.
    const char* checks = "3q2k1/8/8/8/8/8/8/1Q4K1 w - - 0 1";
    expect_motifs(checks, {{14, 1, 84, {"b1b3", "b1g6", "b1a2"}}});
    // No safe check and no passed pawn: pass 2 watches the enemy pawns at
    // 68; Qa8+ is a check the b7 queen takes.
    const char* quiet = "7k/1q3ppp/8/8/8/8/5PPP/Q5K1 w - - 0 1";
    expect_motifs(quiet, {{14, 1, 68, {"a1c1", "a1a2", "a1c3", "a1d4", "a1e5"}}});
    for (const char* fen : {checks, quiet, "7k/1q3ppp/8/8/8/8/5PPP/Q5K1 b - - 0 1",
                            "3q2k1/7p/8/P7/8/8/8/3Q2K1 w - - 0 1"}) {
        SCOPED_TRACE(fen);
        const Position pos = from_fen(fen);
        const std::vector<Motif> found = detect_motifs(pos);
        const Motif* queen = first_of_kind(found, 14);
        ASSERT_NE(queen, nullptr);
        expect_no_move_capturable_on_arrival(pos, *queen);
    }
    // The passed a-pawn advances in pass 1.
    const std::vector<Motif> passed = detect_motifs(from_fen("3q2k1/7p/8/P7/8/8/8/3Q2K1 w - - 0 1"));
    ASSERT_FALSE(passed.empty());
    EXPECT_EQ(passed[0].confidence, 84);
    EXPECT_EQ(uci_moves(passed[0]).back(), "a5a6");
}

TEST(HeavyEndingMotifs, QueenEndingInCheck) {
    // The d1 queen checks along the first rank: the king steps to g2 or h2
    // (term 7 and 9 against 6 on g1); f2 (4) comes nearer to the queen.
    expect_motifs("6k1/8/8/8/8/8/8/1Q1q2K1 w - - 0 1", {{15, 1, 60, {"g1g2", "g1h2"}}});
}

TEST(HeavyEndingMotifs, QueenAgainstRookForTheSideToMove) {
    expect_motifs("8/8/4k3/8/3r4/8/8/4K2Q w - - 0 1",
                  {{16, 1, 78, {"e1e2", "e1f2", "h1g1", "h1h3", "h1h6", "h1h8", "h1c6"}}});
    // The rook's side keeps rook and king together.
    expect_motifs("8/8/4k3/8/3r4/8/8/4K2Q b - - 0 1",
                  {{16, 0, 78, {"d4f4", "d4g4", "d4c4", "d4d6", "d4d7", "d4d8", "e6e5"}}});
}

TEST(HeavyEndingMotifs, RookAgainstMinorInSquareOrder) {
    expect_motifs("8/8/4k3/2n5/8/8/8/R3K3 w - - 0 1",
                  {{17, 1, 78, {"a1c1", "a1d1", "a1a5", "e1d2", "e1e2", "e1f2"}}, {27, 1, 72, {"e1d2", "e1e2", "e1f2"}}});
    expect_motifs("8/8/4k3/2n5/8/8/8/R3K3 b - - 0 1",
                  {{17, 0, 78, {"c5b3", "c5e4", "c5d7", "e6d5", "e6d6"}}, {27, 0, 72, {"e6d5", "e6e5"}}});
    expect_motifs("8/8/4k3/2b5/8/8/8/R3K3 b - - 0 1",
                  {{18, 0, 78, {"c5d4", "c5d6", "c5e7", "e6d5", "e6d6"}}, {27, 0, 72, {"e6d5", "e6e5"}}});
    // Called on its own with the other letter it adds nothing.
    const Position pos = from_fen("8/8/4k3/2b5/8/8/8/R3K3 w - - 0 1");
    std::vector<Motif> out;
    detect_rook_vs_minor_motif(pos, PieceInventory(pos.board), 'n', 17, out);
    EXPECT_TRUE(out.empty());
    detect_rook_vs_minor_motif(pos, PieceInventory(pos.board), 'b', 18, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_TRUE(std::is_sorted(out[0].moves.begin(), out[0].moves.end(), [](const Move& a, const Move& b) {
        return a.from != b.from ? a.from < b.from : a.to < b.to;
    }));
}

TEST(HeavyEndingMotifs, QueenAgainstPawnOnTheSeventh) {
    // A black c-pawn on c2: the fortress holds while the king stands by c1.
    const struct {
        const char *king, *fen;
    } near[] = {
        {"b1", "7K/7Q/8/8/8/8/2p5/1k6 b - - 0 1"}, {"c1", "7K/7Q/8/8/8/8/2p5/2k5 b - - 0 1"},
        {"d1", "7K/7Q/8/8/8/8/2p5/3k4 b - - 0 1"}, {"b2", "7K/7Q/8/8/8/8/1kp5/8 b - - 0 1"},
        {"d2", "7K/7Q/8/8/8/8/2pk4/8 b - - 0 1"},
    };
    for (const auto& c : near) {
        SCOPED_TRACE(c.fen);
        const std::vector<Motif> found = detect_motifs(from_fen(c.fen));
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].kind, 20);
        EXPECT_EQ(found[0].side, 0);
        EXPECT_EQ(found[0].confidence, 90);
        for (const Move& m : found[0].moves)
            EXPECT_LE(square_distance(m.to, sq("c1")), square_distance(sq(c.king), sq("c1")));
    }
    expect_motifs("7K/7Q/8/8/8/8/2p5/1k6 b - - 0 1", {{20, 0, 90, {"b1b2", "b1c1"}}});
    expect_motifs("7K/7Q/8/8/8/k7/2p5/8 b - - 0 1", {});
    // A d-pawn loses wherever its king stands: the queen approaches with tempo.
    expect_motifs("8/8/8/8/8/8/3pk3/6QK w - - 0 1", {{19, 1, 96, {"g1f1", "g1e1", "g1d1", "g1f2", "g1e3"}}});
    expect_motifs("7K/7Q/8/8/8/k7/3p4/8 w - - 0 1", {{19, 1, 96, {"h7e7", "h7d7", "h7a7", "h7d3", "h7c2"}}});
}

TEST(RookEndingMotifs, PassedPawnKingProximity) {
    const Position bare = from_fen("k7/8/8/4p3/4P3/8/8/K7 w - - 0 1");
    const PieceInventory inv(bare.board);
    EXPECT_EQ(passed_pawn_king_proximity(bare.board, inv, 0, sq("e4")), 0);
    EXPECT_EQ(passed_pawn_king_proximity(bare.board, inv, 0, sq("a1")), -6);
    // Without passed pawns the king heads for the centre.
    expect_motifs("k7/8/8/4p3/4P3/8/8/K7 w - - 0 1", {{27, 1, 72, {"a1b2"}}});
    // A white passed pawn on a5: its front square a6 draws the black king
    // (24 - 3 x 2 - 2 x 1 on c6), the pawn itself the white one.
    const Position passer = from_fen("8/8/8/P7/8/8/8/K6k w - - 0 1");
    const PieceInventory pinv(passer.board);
    EXPECT_EQ(passed_pawn_king_proximity(passer.board, pinv, 1, sq("c6")), 24 - 3 * 2 - 2 * 1);
    EXPECT_EQ(passed_pawn_king_proximity(passer.board, pinv, 0, sq("a4")), 16 - 2 - 2 * 3);
}

TEST(RookEndingMotifs, PhilidorAndLucena) {
    expect_motifs("7r/4k3/8/4P3/4K3/8/8/R7 b - - 0 1", {{22, 0, 98, {"h8h6"}}, {27, 0, 72, {"e7e6"}}});
    const std::vector<Motif> lucena = detect_motifs(from_fen("2K5/2P1k3/8/8/8/8/7r/3R4 w - - 0 1"));
    ASSERT_FALSE(lucena.empty());
    EXPECT_EQ(lucena[0].kind, 21);
    EXPECT_EQ(lucena[0].side, 1);
    EXPECT_EQ(lucena[0].confidence, 92);
    EXPECT_EQ(uci_moves(lucena[0]), (std::vector<std::string>{"d1e1", "d1d4"}));
}

TEST(RookEndingMotifs, VancuraLaskerAndTheRookBehind) {
    // First form: the rook reaches the sixth rank from the side, or checks
    // from the d-file. The rook-behind-the-pawn test would put it on a1, but
    // the defender is to move in the Vancura setting: no such motif.
    expect_motifs("R7/6k1/P7/3K4/8/8/8/7r b - - 0 1", {{23, 0, 96, {"h1d1", "h1h6"}}, {27, 0, 72, {"g7f6", "g7f7"}}});
    // Second form: the rook already holds the pawn from the side.
    expect_motifs("R7/6k1/P6r/3K4/8/8/8/8 b - - 0 1", {{23, 0, 100, {"h6g6", "h6f6", "h6b6"}}, {27, 0, 72, {"g7f6", "g7f7"}}});
    // Lasker: the rook stays in front of the pawn on its file.
    expect_motifs("6k1/R7/8/4r3/4P3/4K3/8/8 b - - 0 1", {{24, 0, 88, {"e5e6", "e5e7", "e5e8"}}});
    // The rook behind the passed pawn for whichever side is to move.
    const std::vector<Motif> behind = detect_motifs(from_fen("8/8/4k3/8/3P4/8/K7/4r2R b - - 0 1"));
    const Motif* rook = first_of_kind(behind, 26);
    ASSERT_NE(rook, nullptr);
    EXPECT_EQ(rook->side, 0);
    EXPECT_EQ(rook->confidence, 74);
    EXPECT_EQ(uci_moves(*rook), std::vector<std::string>{"e1d1"});
}

TEST(RookEndingMotifs, ActiveRookListsEachMoveOnceInSquareOrder) {
    // Both pawns are cut off by a rook on the c- or d-file.
    expect_motifs("8/PP6/8/8/5k2/8/8/K2R4 w - - 0 1",
                  {{25, 1, 82, {"d1b1", "d1c1", "d1e1", "d1d2", "d1d3", "d1d5", "d1d6", "d1d7", "d1d8"}},
                   {27, 1, 72, {"a1a2", "a1b2"}}});
}

}  // namespace
}  // namespace tavofish
