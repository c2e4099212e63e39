#include "engine/knowledge/opening_development.h"

#include <gtest/gtest.h>

#include "engine/board/judge_test_support.h"

namespace tavofish {
namespace {

using namespace testing_support;

using Recogniser = int (*)(const Position&, const Move&);

void expect_cases(Recogniser judge, std::initializer_list<JudgeCase<int>> cases) {
    for (const JudgeCase<int>& c : cases) {
        SCOPED_TRACE(c.label);
        const Position pos = from_fen(c.fen);
        EXPECT_EQ(judge(pos, find_move(pos, c.uci_move)), c.expected);
    }
    EXPECT_EQ(judge(Position(), NoMove), 0);
}

constexpr char Sicilian[] = "rnbqkbnr/pp1ppppp/8/2p5/4P3/8/PPPP1PPP/RNBQKBNR w KQkq c6 0 2";
// White castled short, Black with queen and six more pieces.
constexpr char CastledShort[] = "r1bqk2r/pppp1ppp/2n2n2/2b1p3/2B1P3/2NP1N2/PPP2PPP/R1BQ1RK1 w kq - 0 6";
constexpr char CastledShortBlack[] = "r1bq1rk1/ppp2ppp/2np1n2/2b1p3/2B1P3/2N2N2/PPPP1PPP/R1BQK2R b KQ - 0 6";

TEST(OpeningDevelopment, PlyCountAndOpeningGate) {
    EXPECT_EQ(opening_ply_count(Position()), 0);
    EXPECT_TRUE(opening_gate_holds(Position()));
    EXPECT_EQ(opening_ply_count(from_fen(Sicilian)), 2);
    // Fullmove 1 with White to move: no man may be missing yet.
    EXPECT_FALSE(opening_gate_holds(from_fen("rnbqkbnr/1ppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1")));
}

TEST(OpeningDevelopment, OpeningMoveBonus) {
    expect_cases(opening_move_bonus, {
        {"queen's knight to the rim with both centre pawns home", StartFen, "b1a3", 20 - 38},
        {"king's knight to f3 against the Sicilian", Sicilian, "g1f3", 84},
        {"king's knight elsewhere against the Sicilian", Sicilian, "g1e2", 68},
        {"queen's knight to the rim once e2 is empty", Sicilian, "b1a3", 40 - 38},
        {"a man missing on the first move fails the gate",
         "rnbqkbnr/1ppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "g1f3", 0},
        {"mirrored: g8-f6 against e5 and c4",
         "rnbqkbnr/pppp1ppp/8/4p3/2P5/2N5/PP1PPPPP/R1BQKBNR b KQkq - 1 2", "g8f6", 84},
        {"centre double push", StartFen, "e2e4", 60},
        {"early queen", Sicilian, "d1h5", -55},
        {"bishop f1-c4 with the knight gone", "rnbqkbnr/pp1ppppp/8/2p5/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 0 2",
         "f1c4", 84},
    });
}

TEST(OpeningDevelopment, PrematureMoveBeforeCastling) {
    expect_cases(premature_move_before_castling_penalty, {
        {"h-pawn one square with four minors home", StartFen, "h2h3", 112},
        {"h-pawn two squares", StartFen, "h2h4", 80},
        {"h3 gains a tempo on the bishop on g4",
         "rn1qkbnr/ppp1pppp/8/3p4/3P2b1/8/PPP1PPPP/RNBQKBNR w KQkq - 2 3", "h2h3", 0},
        {"mirrored: a7-a6", "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1", "a7a6", 112},
        {"g-pawn from the fourth rank", "rnbqkbnr/pppppppp/8/8/6P1/8/PPPPPP1P/RNBQKBNR w KQkq - 0 1", "g4g5",
         112 + 32},
        {"centre pawn is no waste", StartFen, "e2e4", 0},
        {"rook from the corner", "4k3/8/8/8/8/8/8/1N2K2R w K - 0 1", "h1h7", 192},
        {"rook move that checks", "4k3/8/8/8/8/8/8/1N2K2R w K - 0 1", "h1h8", 0},
        {"mirrored rook from the corner", "1n2k2r/8/8/8/8/8/8/4K3 b k - 0 1", "h8h2", 192},
        {"knight from home to the rim", StartFen, "g1h3", 128},
        {"knight from home to the centre", StartFen, "g1f3", 0},
    });
}

TEST(OpeningDevelopment, KingCoverPawnPush) {
    expect_cases(king_cover_pawn_push_score, {
        {"h-pawn one square in front of the castled king", CastledShort, "h2h3", 128},
        {"g-pawn two squares on the king's file", CastledShort, "g2g4", 128 + 64 + 32},
        {"without the enemy queen",
         "r1b1k2r/pppp1ppp/2n2n2/2b1p3/2B1P3/2NP1N2/PPP2PPP/R1BQ1RK1 w kq - 0 6", "h2h3", 0},
        {"a pawn two files away", CastledShort, "a2a3", 0},
        {"mirrored: h7-h6", CastledShortBlack, "h7h6", 128},
        {"h-pawn from the third rank",
         "r1bqk2r/pppp1ppp/2n2n2/2b1p3/2B1P3/2NP1N1P/PPP2PP1/R1BQ1RK1 w kq - 0 6", "h3h4", 128 + 48},
    });
}

TEST(OpeningDevelopment, FgPawnPushNearKing) {
    expect_cases(f_g_pawn_push_near_king_penalty, {
        {"f-pawn two squares, king on e1", StartFen, "f2f4", 252 + 48 + 48},
        {"f-pawn one square", StartFen, "f2f3", 252 + 48 + 48 - 72},
        {"g-pawn two squares", StartFen, "g2g4", 252 + 48},
        {"king castled to g1 is the cover recogniser's case", CastledShort, "g2g3", 0},
        {"mirrored: f7-f5", "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1", "f7f5", 348},
        {"king on f1, one minor home",
         "r1bqk2r/pppp1ppp/2n2n2/2b1p3/2B1P3/2NP1N2/PPP2PPP/R1BQ1K1R w kq - 0 6", "g2g3",
         252 + 16 - 72 + 48},
        {"capped at 384", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBKQBNR w kq - 0 1", "f2f4", 384},
    });
}

}  // namespace
}  // namespace tavofish
