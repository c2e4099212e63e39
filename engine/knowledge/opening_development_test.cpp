/*
 * Checks the opening-development recognisers against tables of cases. Each case is a FEN, a move
 * written as from- and to-square text, and the score the recogniser must return. expect_cases runs
 * one table: it builds each position, finds the move and compares the score under the case's
 * label, then requires 0 for a default Position with NoMove. FEN constants are shared between
 * tables, and most tables also have a mirrored case with Black to move and the same expected
 * score. Expected scores are written as sums of terms so that each term stays visible.
 */
#include "engine/knowledge/opening_development.h"

#include <gtest/gtest.h>

#include "engine/judges/judge_test_support.h"
#include "engine/knowledge/recogniser_test_support.h"

namespace tavofish {
namespace {

using namespace testing_support;

// The recogniser is called with a position and a move; SCOPED_TRACE prints the case's label on
// failure, so a bad row in a long table can be found.
void expect_cases(Recogniser judge, std::initializer_list<JudgeCase<int>> cases) {
    for (const JudgeCase<int>& c : cases) {
        SCOPED_TRACE(c.label);
        const Position pos = from_fen(c.fen);
        EXPECT_EQ(judge(pos, find_move(pos, c.uci_move)), c.expected);
    }
    // This check runs once per table, after all its cases: every recogniser passed in must return
    // 0 for a default Position with NoMove.
    EXPECT_EQ(judge(Position(), NoMove), 0);
}

// 1.e4 c5 with White to move at fullmove 2; PlyCountAndOpeningGate expects 2 plies for it.
constexpr char Sicilian[] = "rnbqkbnr/pp1ppppp/8/2p5/4P3/8/PPPP1PPP/RNBQKBNR w KQkq c6 0 2";
// White castled short, Black with queen and six more pieces.
constexpr char CastledShort[] = "r1bqk2r/pppp1ppp/2n2n2/2b1p3/2B1P3/2NP1N2/PPP2PPP/R1BQ1RK1 w kq - 0 6";
// CastledShort with the colours swapped: Black is castled on g8, White keeps its queen with the
// king on e1, and Black is to move; the mirrored h7-h6 row uses it.
constexpr char CastledShortBlack[] = "r1bq1rk1/ppp2ppp/2np1n2/2b1p3/2B1P3/2N2N2/PPPP1PPP/R1BQK2R b KQ - 0 6";

// The default Position counts 0 plies and passes the gate, and the Sicilian counts 2.
TEST(OpeningDevelopment, PlyCountAndOpeningGate) {
    EXPECT_EQ(opening_ply_count(Position()), 0);
    EXPECT_TRUE(opening_gate_holds(Position()));
    EXPECT_EQ(opening_ply_count(from_fen(Sicilian)), 2);
    // Fullmove 1 with White to move: no man may be missing yet.
    EXPECT_FALSE(opening_gate_holds(from_fen("rnbqkbnr/1ppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1")));
}

// A knight on the rim scores 20 with both centre pawns home and 40 once e2 is empty, each less 38,
// so -18 and 2. The king's knight gets 84 on f3 and 68 elsewhere, the early queen gets -55, and a
// failed gate gives 0.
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

// A one-square h-pawn push costs 112 and a double push 80. A g-pawn leaving the fourth rank adds
// 32. A rook leaving the corner costs 192 unless the move checks, and a knight to the rim costs
// 128. A push that hits the g4 bishop, a centre pawn push and a knight move to the centre all cost
// 0.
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

// With CastledShort, h3 costs 128, g4 is 128 + 64 + 32, and an h-pawn already on the third rank
// adds 48. Without the enemy queen, or with the pushed pawn two files from the king, the score is
// 0.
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

// From the start, f4 costs 252 + 48 + 48 = 348, f3 costs 72 less, and g4 costs only 252 + 48. With
// the king on f1 the row is 252 + 16 - 72 + 48 = 244. With the king on d1 and the queen on e1, f4
// reaches the 384 cap.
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


// The black queen out early (1.e4 d5 2.exd5 Qxd5).
constexpr char QueenOnD5[] = "rnb1kbnr/ppp1pppp/8/3q4/8/8/PPPP1PPP/RNBQKBNR w KQkq - 0 3";
// QueenOnD5 mirrored: the White queen stands on d4 with Black to move, for the Black rows.
constexpr char QueenOnD5Black[] = "rnbqkbnr/pppp1ppp/8/8/3Q4/8/PPP1PPPP/RNB1KBNR b KQkq - 0 3";
// Opening over (move 12) with the board still full; White has three minors at
// home (c1, f1, g1), Black two (c8, f8).
constexpr char FullBoardMove12[] = "r1bqkb1r/pppp1ppp/2n2n2/4p3/4P3/2N5/PPPP1PPP/R1BQKBNR w KQkq - 0 12";

// Nc3 guarding the attacked bishop scores 76, and the bishop moves score 96: 88 + 8 for Bc4, and
// the same 96 for ...Bc5. With nothing attacked, or a move that guards nothing, the score is 0.
TEST(OpeningDevelopment, MinorDevelopmentGuardsAttackedMinor) {
    expect_cases(opening_minor_development_bonus, {
        {"Nc3 guards the bishop that a6 attacks",
         "r1bqkbnr/1ppp1ppp/p1n5/1B2p3/4P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 0 4", "b1c3", 76},
        {"nothing attacked: no guard needed",
         "r1bqkbnr/pppp1ppp/2n5/1B2p3/4P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 3 3", "b1c3", 0},
        {"bishop from f1 guards the knight on b5",
         "rnbqkb1r/1ppp1ppp/p4n2/1N2p3/4P3/8/PPPP1PPP/R1BQKBNR w KQkq - 0 4", "f1c4", 88 + 8},
        {"a developing move that guards nothing",
         "rnbqkb1r/1ppp1ppp/p4n2/1N2p3/4P3/8/PPPP1PPP/R1BQKBNR w KQkq - 0 4", "g1f3", 0},
        {"mirrored: Bf8-c5 guards the knight on b4",
         "r1bqkbnr/pppp1ppp/8/4p3/1n2P3/P4N2/1PPP1PPP/RNBQKB1R b KQkq - 0 4", "f8c5", 96},
    });
}

// Against QueenOnD5 a central development scores 176, and a bishop adds 16; a bishop to the b-file
// gets 152 + 16. A rim move, an enemy queen still on its back rank, or no enemy queen all give 0.
TEST(OpeningDevelopment, MinorDevelopsBeforeQueen) {
    expect_cases(opening_minor_develops_before_queen, {
        {"knight to c3 against the early queen", QueenOnD5, "b1c3", 176},
        {"bishop to e2", QueenOnD5, "f1e2", 176 + 16},
        {"bishop to the b-file", QueenOnD5, "f1b5", 152 + 16},
        {"knight to the rim", QueenOnD5, "g1h3", 0},
        {"enemy queen still on its back rank", StartFen, "b1c3", 0},
        {"enemy without a queen", "rnb1kbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 2", "b1c3", 0},
        {"mirrored: Nc6 against the white queen", QueenOnD5Black, "b8c6", 176},
    });
}

// A one-square push from home costs 176 when the enemy queen is out, whether on d5 or d4. A double
// push, a push that attacks the queen (c3 against d4), or a queen still at home give 0.
TEST(OpeningDevelopment, PawnPushInsteadOfDevelopment) {
    expect_cases(opening_pawn_push_instead_of_development, {
        {"h3 while Nc3 would develop with the queen out", QueenOnD5, "h2h3", 176},
        {"a double push is not judged", QueenOnD5, "c2c4", 0},
        {"c3 attacks the queen on d4", "rnb1kbnr/ppp1pppp/8/8/3q4/8/PPPP1PPP/RNBQKBNR w KQkq - 0 3", "c2c3", 0},
        {"h3 with the queen on d4", "rnb1kbnr/ppp1pppp/8/8/3q4/8/PPPP1PPP/RNBQKBNR w KQkq - 0 3", "h2h3", 176},
        {"queen at home: no developing move scores", StartFen, "h2h3", 0},
        {"mirrored: h6", QueenOnD5Black, "h7h6", 176},
    });
}

TEST(OpeningDevelopment, RepeatedMinorMove) {
    // A symmetric queen's pawn opening (1.d4 d5 2.Nf3 Nf6): the c1 (c8) bishop
    // sees g5 (g4).
    constexpr char Symmetric[] = "rnbqkb1r/ppp1pppp/5n2/3p4/3P4/5N2/PPP1PPPP/RNBQKB1R w KQkq - 2 3";
    // Each counted re-move costs 28 + 12. Ng5 onto the home bishop's diagonal adds 40 and going
    // back to g1 adds 24. A knight attacked by e4 costs 0 unless a developing move such as Bg2
    // would guard f3. A crowded board at fullmove 12 gives 64 + 32 + 40 for Nd2, and a bare board
    // at fullmove 30 gives 0.
    expect_cases(repeated_minor_move_penalty, {
        {"Ng5 onto the home bishop's diagonal", Symmetric, "f3g5", 28 + 40 + 12},
        {"Ne5", Symmetric, "f3e5", 28 + 12},
        {"back home", Symmetric, "f3g1", 28 + 24 + 12},
        {"attacked by e4, and no developing move guards f3",
         "rnbqkbnr/pppp1ppp/8/8/4p3/2P2N2/PP1PPPPP/RNBQKB1R w KQkq - 0 3", "f3d4", 0},
        {"attacked by e4, but Bg2 would guard f3",
         "rnbqkbnr/pppp1ppp/8/8/4p3/5NP1/PPPPPP1P/RNBQKB1R w KQkq - 0 3", "f3d4", 28 + 12},
        {"a knight on c1 stands on a home minor square",
         "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/R1NQKBNR w KQkq - 0 2", "c1b3", 0},
        {"no minor left at home",
         "r1bqk2r/pppp1ppp/2n2n2/2b1p3/2B1P3/2NPBN2/PPP2PPP/R2QK2R w KQkq - 0 7", "f3g5", 0},
        {"crowded board: back to d2 under the c1 bishop",
         "r1bqk2r/pppp1ppp/2n2n2/2b1p3/2B1P3/2NP1N2/PPP2PPP/R1BQ1RK1 w kq - 0 12", "f3d2", 64 + 32 + 40},
        {"neither gate", "4k3/8/8/8/8/5N2/8/1N2K3 w - - 0 30", "f3g5", 0},
        {"mirrored: Ng4", "rnbqkb1r/ppp1pppp/5n2/3p4/3P4/5N2/PPP1PPPP/RNBQKB1R b KQkq - 2 3", "f6g4", 80},
    });
}

// Running to f3 costs 120 with three minors home and 100 with one home. Going home to d1, or a
// queen that is not attacked, gives 0.
TEST(OpeningDevelopment, HarassedEarlyQueen) {
    // An early queen chased (1.e4 e5 2.Qh5 Nc6 3.Bc4 g6): it must move again.
    constexpr char QueenChased[] = "r1bqkbnr/pppp1p1p/2n3p1/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 0 4";
    expect_cases(harassed_early_queen_penalty, {
        {"queen runs to f3 with three minors home", QueenChased, "h5f3", 120},
        {"queen goes home to d1", QueenChased, "h5d1", 0},
        {"one minor home", "r1bqkbnr/pppp1p1p/2n3p1/4p2Q/2B1P3/2N2N2/PPPP1PPP/R1B1K2R w KQkq - 0 6", "h5h4",
         100},
        {"queen not attacked", "r1bqkbnr/pppp1ppp/2n5/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 2 3", "h5f3", 0},
        {"mirrored: Qh4-f6", "rnb1k1nr/pppp1ppp/8/2b1p3/4P2q/2N3P1/PPPP1P1P/R1BQKBNR b KQkq - 0 4", "h4f6", 120},
    });
}

TEST(OpeningDevelopment, QueenRegroupsOnBackRank) {
    // The bishop on g4 hits d1 through the open e2 and f3.
    constexpr char QueenPinned[] = "rn1qkbnr/ppp1pppp/8/3p4/3P1Bb1/4P3/PPP2PPP/RN1QKBNR w KQkq - 1 4";
    // The black knight on d4 attacks the queen on e2. Moving the queen to f1 scores 80, while
    // moving it to d1 scores 0.
    constexpr char QueenOnE2[] = "r1bqkbnr/pppp1ppp/8/4p3/2BnP3/5N2/PPPPQPPP/RNB1K2R w KQkq - 6 5";
    // A retreat along the first rank scores 112, and a step off that rank scores 0.
    expect_cases(queen_regroups_on_back_rank, {
        {"along the first rank", QueenPinned, "d1c1", 112},
        {"off the first rank", QueenPinned, "d1d2", 0},
        {"from the second rank to f1", QueenOnE2, "e2f1", 80},
        {"onto d1 only along the first rank", QueenOnE2, "e2d1", 0},
        {"mirrored: along the eighth rank", "rn1qkbnr/ppp2ppp/4p3/3p1bB1/3P4/8/PPP1PPPP/RN1QKBNR b KQkq - 1 4",
         "d8c8", 112},
    });
}

TEST(OpeningDevelopment, KingStepsToCornerUnderAttack) {
    // The bishop on c5 checks the king on g1 through the empty f2. Kh1 scores 72, and 0 when g1 is
    // not attacked or the enemy has no queen.
    constexpr char CheckOnG1[] = "r1bqk2r/pppp1ppp/2n2n2/2b1p3/2B1P3/2NP1N2/PPP3PP/R1BQ1RK1 w kq - 0 7";
    expect_cases(king_steps_to_corner_under_attack, {
        {"out of the bishop's check", CheckOnG1, "g1h1", 72},
        {"g1 not attacked", CastledShort, "g1h1", 0},
        {"enemy without a queen", "r1b1k2r/pppp1ppp/2n2n2/2b1p3/2B1P3/2NP1N2/PPP3PP/R1BQ1RK1 w kq - 0 7", "g1h1",
         0},
        {"mirrored: Kg8-h8", "r1bq1rk1/ppp3pp/2np1n2/2b1p3/2B1P3/2N2N2/PPPP1PPP/R1BQK2R b KQ - 0 7", "g8h8", 72},
    });
}

// Qb3 hitting b7 and f7 scores 180 + 2 * 40 = 260, and a knight on a3 added to the targets hits
// the 320 cap. Without both b7 and f7 the score is 0, even with two minors hit.
TEST(OpeningDevelopment, EarlyQueenRaid) {
    expect_cases(opening_early_queen_raid, {
        {"Qb3 hits b7 and f7, backed by the a2 pawn",
         "rnbqkbnr/pppp1ppp/8/4p3/8/2P5/PP1PPPPP/RNBQKBNR w KQkq - 0 2", "d1b3", 180 + 2 * 40},
        {"b7, f7 and the knight on a3: capped",
         "r1bqkbnr/pppp1ppp/8/4p3/8/n1P5/PP1PPPPP/RNBQKBNR w KQkq - 0 4", "d1b3", 320},
        {"two minors but neither b7 nor f7",
         "r1bqkb1r/pppp1ppp/2n5/4p3/1nP5/2N5/PP1PPPPP/R1BQKBNR w KQkq - 0 5", "d1a4", 0},
        {"f7 alone is not enough", "r1bqkbnr/pppp1ppp/2n5/4p3/2B1P3/8/PPPP1PPP/RNBQK1NR w KQkq - 2 3", "d1f3",
         0},
        {"mirrored: Qb6", "rnbqkbnr/pp1ppppp/2p5/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 2", "d8b6", 260},
    });
}

// Past the opening with a full board, the king's knight scores 52 on f3 or e2 and 0 on the rim.
// The f1 bishop scores 48 on c4 and 40 on b5. At fullmove 4 nothing scores.
TEST(OpeningDevelopment, LateMinorDevelopment) {
    expect_cases(late_minor_development_bonus, {
        {"king's knight to f3", FullBoardMove12, "g1f3", 52},
        {"king's knight to e2", FullBoardMove12, "g1e2", 52},
        {"king's knight to the rim", FullBoardMove12, "g1h3", 0},
        {"bishop to c4", FullBoardMove12, "f1c4", 48},
        {"bishop to b5", FullBoardMove12, "f1b5", 40},
        {"still the opening", "r1bqkb1r/pppp1ppp/2n2n2/4p3/4P3/2N5/PPPP1PPP/R1BQKBNR w KQkq - 4 4", "g1f3", 0},
        {"mirrored: Ng8-f6", "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/2N2N2/PPPP1PPP/R1BQKB1R b KQkq - 0 12", "g8f6", 52},
    });
}

// Taking a centre pawn scores 84 + 12, less 12 when the capture lands on the third rank. Taking a
// piece, or starting from the fourth rank, gives 0.
TEST(OpeningDevelopment, MinorTakesCentralPawn) {
    expect_cases(opening_minor_takes_central_pawn, {
        {"Nxe4", "rnbqkbnr/ppp1pppp/8/8/4p3/2N5/PPPP1PPP/R1BQKBNR w KQkq - 0 3", "c3e4", 84 + 12},
        {"Bxd3 on the third rank", "rnbqkbnr/ppp1pppp/8/4P3/8/3p4/PPPP1PPP/RNBQKBNR w KQkq - 0 4", "f1d3",
         84 + 12 - 12},
        {"takes a knight, not a pawn", "rnbqkb1r/pppppppp/8/8/4n3/2N5/PPPP1PPP/R1BQKBNR w KQkq - 0 3", "c3e4", 0},
        {"from the fourth rank to the seventh",
         "r1bqkbnr/pppp1ppp/2n5/4p3/2B1P3/8/PPPP1PPP/RNBQK1NR w KQkq - 2 3", "c4f7", 0},
        {"mirrored: Nxe5", "r1bqkbnr/pppp1ppp/2n5/4P3/8/8/PPP1PPPP/RNBQKBNR b KQkq - 0 3", "c6e5", 96},
    });
}

// The penalty is 4 plus 8 per minor at home; FullBoardMove12 has three, so 28. The same pawn
// moving again adds 32, which gives 60 in the mirrored row. A push that hits the g4 bishop, a
// centre pawn, or fullmove 4 give 0.
TEST(OpeningDevelopment, FlankPawnPush) {
    expect_cases(flank_pawn_push_penalty, {
        {"h3 with three minors home", FullBoardMove12, "h2h3", 4 + 8 * 3},
        {"a3", FullBoardMove12, "a2a3", 4 + 8 * 3},
        {"a centre pawn", FullBoardMove12, "d2d3", 0},
        {"h3 hits the bishop on g4",
         "rn1qkb1r/ppp2ppp/3p1n2/4p3/4P1b1/2N5/PPPP1PPP/R1BQKBNR w KQkq - 0 12", "h2h3", 0},
        {"the h-pawn again", "r1bqkb1r/pppp1ppp/2n2n2/4p3/4P3/2N4P/PPPP1PP1/R1BQKBNR w KQkq - 0 12", "h3h4",
         4 + 8 * 3 + 32},
        {"still the opening", "r1bqkb1r/pppp1ppp/2n2n2/4p3/4P3/2N5/PPPP1PPP/R1BQKBNR w KQkq - 4 4", "h2h3", 0},
        {"mirrored: the h-pawn again",
         "r1bqkbnr/pppp1pp1/2n4p/4p3/4P3/2N2N2/PPPP1PPP/R1BQKB1R b KQkq - 0 12", "h6h5", 60},
    });
}

TEST(OpeningDevelopment, UndevelopedPawnChase) {
    // A bishop out before the knights (1.d4 d5, then ...Bg4): on g4 (g5 for
    // White) it invites a pawn to chase it.
    constexpr char BishopOnG4[] = "rn1qkbnr/ppp1pppp/8/3p4/3P2b1/8/PPP1PPPP/RNBQKBNR w KQkq - 2 3";
    // The penalty is 48 per minor at home, four here, so 192. A push that hits the bishop loses 32
    // (160), f3 adds 48 (208), and a pawn leaving the third rank adds 48 (240). h4, which hits
    // nothing, gives 0.
    expect_cases(undeveloped_pawn_chase_penalty, {
        {"h3 against the bishop, four minors home", BishopOnG4, "h2h3", 48 * 4 - 32},
        {"f3 against the bishop", BishopOnG4, "f2f3", 48 * 4 - 32 + 48},
        {"h4 hits nothing", BishopOnG4, "h2h4", 0},
        {"from the third rank", "rn1qkbnr/ppp1pppp/8/3p2b1/3P4/7P/PPP1PPP1/RNBQKBNR w KQkq - 1 4", "h3h4",
         48 * 4 + 48},
        {"mirrored: from the third rank", "rnbqkbnr/ppp1ppp1/7p/3p4/3P2B1/8/PPP1PPPP/RN1QKBNR b KQkq - 1 4",
         "h6h5", 240},
    });
}

}  // namespace
}  // namespace tavofish
