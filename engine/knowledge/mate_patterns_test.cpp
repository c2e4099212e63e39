#include "engine/knowledge/mate_patterns.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "engine/judges/judge_test_support.h"
#include "engine/knowledge/motifs/motifs.h"

namespace tavofish {
namespace {

using namespace testing_support;

bool same_hits(const std::vector<PatternHit>& a, const std::vector<PatternHit>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].id != b[i].id || a[i].mating_side != b[i].mating_side || a[i].count != b[i].count) return false;
    return true;
}

TEST(MatePatterns, BackRankMateIsCouloir) {
    const std::vector<PatternHit> white_mates = find_mate_patterns(from_fen("3R2k1/5ppp/8/8/8/8/8/6K1 b - - 0 1"));
    EXPECT_TRUE(same_hits(white_mates, {{3, 1, 5}}));
    EXPECT_EQ(mate_pattern_name(white_mates.at(0).id), "Couloir");
    // Colours swapped and the board mirrored top to bottom: White is mated.
    EXPECT_TRUE(same_hits(find_mate_patterns(from_fen("6k1/8/8/8/8/8/5PPP/3r2K1 w - - 0 1")), {{3, 0, 5}}));
}

TEST(MatePatterns, QueenRuleKeepsTheLargerCount) {
    // Kh2 mated by Qg2 guarded by Kf3: entry 2 ("ka7 Qb7 Kc6") under symmetry
    // 3 with 3 pieces; the queen rule's count 2 for the same id is not kept.
    EXPECT_TRUE(same_hits(find_mate_patterns(from_fen("8/8/8/8/8/5K2/6Qk/8 b - - 0 1")), {{0, 1, 3}}));
    // Symmetry 3 maps a7 to h2, b7 to g2 and c6 to f3.
    EXPECT_EQ(map_pattern_square(1, 7, 3), sq("h2"));
    EXPECT_EQ(map_pattern_square(2, 7, 3), sq("g2"));
    EXPECT_EQ(map_pattern_square(3, 6, 3), sq("f3"));
}

TEST(MatePatterns, NoHitWithoutMate) {
    const char* fens[] = {
        "3R2k1/5pp1/7p/8/8/8/8/6K1 b - - 0 1",  // check, the king escapes to h7
        "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1",       // stalemate
        StartFen,
    };
    for (const char* fen : fens) {
        SCOPED_TRACE(fen);
        EXPECT_TRUE(find_mate_patterns(from_fen(fen)).empty());
    }
}

TEST(MatePatterns, AddPatternHitKeepsFirstSide) {
    std::vector<PatternHit> hits;
    add_pattern_hit(hits, 4, true, 3);
    add_pattern_hit(hits, 4, false, 5);
    add_pattern_hit(hits, 4, false, 2);
    add_pattern_hit(hits, 7, false, 1);
    EXPECT_TRUE(same_hits(hits, {{4, 1, 5}, {7, 0, 1}}));
}

// The board of a picture under a symmetry: its pieces where the text puts
// them, in the colours of the attacker.
Position board_of_picture(const MatePattern& p, int symmetry, bool attacker_white) {
    Position pos;
    pos.board = Board{};
    for (std::size_t i = 0; i + 2 < p.text.size(); i += 4) {
        char letter = p.text[i];
        if (!attacker_white)
            letter = char(std::isupper(static_cast<unsigned char>(letter)) ? std::tolower(letter) : std::toupper(letter));
        pos.board[map_pattern_square(p.text[i + 1] - 'a' + 1, p.text[i + 2] - '0', symmetry)] = letter;
    }
    pos.rebuild_bits();
    return pos;
}

// The score of a picture standing complete on the board: 40 for the king,
// 6 per defending piece, 10 per attacking piece.
int full_score(const MatePattern& p) {
    int score = 0;
    for (std::size_t i = 0; i + 2 < p.text.size(); i += 4) {
        const char letter = p.text[i];
        score += letter == 'k' ? 40 : std::isupper(static_cast<unsigned char>(letter)) ? 10 : 6;
    }
    return score;
}

TEST(MatePatterns, EveryEntryScoresInFullUnderEverySymmetry) {
    for (const MatePattern& p : MatePatterns)
        for (int s = 0; s < BoardSymmetryCount; ++s)
            for (const bool attacker_white : {true, false}) {
                SCOPED_TRACE(std::string(p.text) + " symmetry " + std::to_string(s) +
                             (attacker_white ? " white" : " black"));
                const Position pos = board_of_picture(p, s, attacker_white);
                EXPECT_EQ(mate_pattern_match_score(pos, p, s, attacker_white), full_score(p));
                // A symmetry that puts the king elsewhere does not fit.
                for (int t = 0; t < BoardSymmetryCount; ++t) {
                    const char* king = p.text.data();
                    const int here = map_pattern_square(king[1] - 'a' + 1, king[2] - '0', s);
                    const int there = map_pattern_square(king[1] - 'a' + 1, king[2] - '0', t);
                    if (here != there) {
                        EXPECT_EQ(mate_pattern_match_score(pos, p, t, attacker_white), -100000);
                    }
                }
            }
}

TEST(MatePatterns, MissingAttackersScoreByDistance) {
    const MatePattern& couloir = MatePatterns[5];
    // The rook one move from d8 (on d1): 40 + 3 pawns * 6 + 6.
    EXPECT_EQ(mate_pattern_match_score(from_fen("6k1/5ppp/8/8/8/8/8/3R2K1 w - - 0 1"), couloir, 0, true), 64);
    // Two rook moves away (on c1): 3 instead of 6.
    EXPECT_EQ(mate_pattern_match_score(from_fen("6k1/5ppp/8/8/8/8/8/2R3K1 w - - 0 1"), couloir, 0, true), 61);
    // No rook at all; a missing defender adds nothing.
    EXPECT_EQ(mate_pattern_match_score(from_fen("6k1/5pp1/8/8/8/8/8/6K1 w - - 0 1"), couloir, 0, true), 52);
    EXPECT_EQ(mate_pattern_match_score(from_fen(StartFen), MatePattern{3, "k"}, 0, true), -100000);
    EXPECT_EQ(mate_pattern_match_score(from_fen(StartFen), MatePattern{3, "Rd8"}, 0, true), -100000);
}

TEST(MatePatterns, NamesAndIds) {
    EXPECT_EQ(mate_pattern_name(0), "Baiser de la mort");
    EXPECT_EQ(mate_pattern_name(3), "Couloir");
    EXPECT_EQ(mate_pattern_name(21), "Pillsbury");
    for (const int id : {22, 100, -1, -36}) EXPECT_EQ(mate_pattern_name(id), "Tableau inconnu") << id;
    const std::vector<int> ids = all_mate_pattern_ids();
    ASSERT_EQ(ids.size(), 22u);
    for (int i = 0; i < 22; ++i) EXPECT_EQ(ids[i], i);
    for (int e = 0; e < MatePatternCount; ++e) EXPECT_LE(MatePatterns[e].id, 21);
}

TEST(MatePatterns, MateInOneScore) {
    const Position pos = from_fen("6k1/5ppp/8/8/8/8/8/3R2K1 w - - 0 1");
    EXPECT_EQ(mate_in_one_score(pos, find_move(pos, "d1d8")), 700000);
    EXPECT_EQ(mate_in_one_score(pos, find_move(pos, "d1d7")), 0);
    EXPECT_EQ(mate_in_one_score(pos, NoMove), 0);
}

TEST(MatePatterns, BoardAttacksOnBareLetters) {
    const Position pos = from_fen("4k3/8/8/3p4/8/1B6/8/R3K3 w - - 0 1");
    EXPECT_TRUE(board_piece_attacks_square(pos.board, sq("b3"), sq("d5")));
    EXPECT_FALSE(board_piece_attacks_square(pos.board, sq("b3"), sq("e6")));  // d5 blocks
    EXPECT_TRUE(board_piece_attacks_square(pos.board, sq("a1"), sq("d1")));
    EXPECT_FALSE(board_piece_attacks_square(pos.board, sq("a1"), sq("a1")));
    EXPECT_FALSE(board_piece_attacks_square(pos.board, sq("c4"), sq("d5")));  // empty
    EXPECT_FALSE(board_piece_attacks_square(pos.board, -1, sq("d5")));
    EXPECT_FALSE(board_piece_attacks_square(pos.board, sq("b3"), 64));
}

}  // namespace
}  // namespace tavofish
