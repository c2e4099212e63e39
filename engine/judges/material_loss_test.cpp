#include "engine/judges/material_loss.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/judges/judge_test_support.h"
#include "engine/search/searcher.h"

namespace tavofish {
namespace {

using namespace testing_support;

// Nd2-e4 puts the knight where ...dxe4 takes it for nothing.
constexpr const char* KnightIntoPawn = "k7/8/8/3p4/8/8/3N4/K7 w - - 0 1";
// The same knight move; after ...dxe4 the queen checks on b8 and h2.
constexpr const char* KnightThenQueenChecks = "7k/6p1/8/3p4/8/8/3N4/KQ6 w - - 0 1";
// The same knight move; ...dxe4 opens the d-file for Qd8 mate.
constexpr const char* KnightThenBackRankMate = "7k/6pp/8/3p4/8/8/3N4/K2Q4 w - - 0 1";

TEST(MaterialLoss, UnansweredLossAfterMove) {
    const JudgeCase<int> cases[] = {
        {"a knight taken for nothing", KnightIntoPawn, "d2e4", 320},
        {"mirrored for Black", "k7/3n4/8/8/3P4/8/8/K7 b - - 0 1", "d7e5", 320},
        {"no winning capture for the opponent: 0", KnightIntoPawn, "d2f3", 0},
        {"a rook check is not counted, though it hangs", "1k6/8/8/8/8/8/8/R5K1 w - - 0 1", "a1a8", 0},
        {"a knight check the pawn can take is examined", "1k6/1p6/8/2N5/8/8/8/6K1 w - - 0 1", "c5a6", 320},
        // a3 allows ...Rb1 mate, and ...Bxh4 is there too: base -115 + 30000.
        {"a mate in one for the opponent", "1r4k1/4b3/8/8/7N/8/P4PPP/6K1 w - - 0 1", "a2a3", 29885},
        {"a promotion is never counted", "7r/4P3/8/8/8/8/k7/4K3 w - - 0 1", "e7e8q", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const Position pos = from_fen(c.fen);
        EXPECT_EQ(unanswered_material_loss_after_move(pos, find_move(pos, c.uci_move)), c.expected);
    }
    EXPECT_EQ(unanswered_material_loss_after_move(from_fen(KnightIntoPawn), NoMove), 0);
}

TEST(MaterialLoss, SignedMaterialForSide) {
    const Position pos = from_fen(KnightThenBackRankMate);  // Q + N against three pawns
    EXPECT_EQ(signed_material_for_side(true, pos), 920);
    EXPECT_EQ(signed_material_for_side(false, pos), -920);
    EXPECT_EQ(signed_material_for_side(true, Position()), 0);
}

struct LineCase {
    const char* label;
    const char* fen;
    const char* uci_move;
    std::vector<const char*> line;
    int expected;
};

// The line's moves as legal moves, played in turn from the start position, or
// from the position after the move when the line does not begin with it.
std::vector<Move> line_moves(const Position& start, const char* uci_move,
                             const std::vector<const char*>& texts) {
    std::vector<Move> line;
    Position pos = start;
    if (!texts.empty() && std::string(texts.front()) != uci_move)
        pos = position_after_move(start, find_move(start, uci_move));
    for (const char* t : texts) {
        const Move m = find_move(pos, t);
        if (m.is_none()) break;
        line.push_back(m);
        pos = position_after_move(pos, m);
    }
    return line;
}

TEST(MaterialLoss, AlongLine) {
    const LineCase cases[] = {
        {"the hung knight, no line: the estimate", KnightIntoPawn, "d2e4", {}, 320},
        {"the line does not take it: the estimate", KnightIntoPawn, "d2e4", {"d2e4", "a8b8"}, 320},
        {"the line takes it: the material lost", KnightIntoPawn, "d2e4", {"d2e4", "d5e4"}, 320},
        {"a line without the move gets it put in front", KnightIntoPawn, "d2e4", {"a8b8"}, 320},
        {"a safe knight move loses nothing", KnightIntoPawn, "d2f3", {}, 0},
        // Estimate 220: the queen takes the pawn back on e4.
        {"two checks after the loss do not cancel it",
         KnightThenQueenChecks,
         "d2e4",
         {"d2e4", "d5e4", "b1b8", "h8h7", "b8h2", "h7g8"},
         320},
        {"a third check with few replies cancels it",
         KnightThenQueenChecks,
         "d2e4",
         {"d2e4", "d5e4", "b1b8", "h8h7", "b8h2", "h7g8", "h2b8"},
         0},
        {"the knight is taken but the line stops there",
         KnightThenBackRankMate,
         "d2e4",
         {"d2e4", "d5e4"},
         320},
        {"the line ends in mate", KnightThenBackRankMate, "d2e4", {"d2e4", "d5e4", "d1d8"}, 0},
        // Estimate max(320 - Qxd5's 100, the minimax's 0, which sees the mate).
        {"the opponent declines: the estimate", KnightThenBackRankMate, "d2e4", {"d2e4", "h7h6"}, 220},
        // Exchange value -400 and a minimax loss of 500 - 100 agree.
        {"a rook takes a guarded pawn", "k7/8/4p3/3p4/8/8/8/K2R4 w - - 0 1", "d1d5", {}, 400},
        {"an even knight trade loses nothing", "k7/8/4p3/3n4/8/2N5/8/K7 w - - 0 1", "c3d5", {}, 0},
        {"a promotion is never counted", "7r/4P3/8/8/8/8/k7/4K3 w - - 0 1", "e7e8q", {}, 0},
    };
    auto searcher = std::make_unique<Searcher>();
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.label);
        const Position pos = from_fen(c.fen);
        const std::vector<Move> line = line_moves(pos, c.uci_move, c.line);
        EXPECT_EQ(material_loss_along_line(pos, find_move(pos, c.uci_move), line), c.expected);
    }
}

TEST(MaterialLoss, IllegalLineMoveEndsTheReplay) {
    auto searcher = std::make_unique<Searcher>();
    const Position pos = from_fen(KnightIntoPawn);
    const Move knight = find_move(pos, "d2e4");
    // ...dxe4 is taken, then a move from an empty square stops the replay.
    const Position after = position_after_move(pos, knight);
    const Move take = find_move(after, "d5e4");
    const std::vector<Move> line = {knight, Move(0, 8), take};
    EXPECT_EQ(material_loss_along_line(pos, knight, line), 320);  // estimate: nothing taken
    const std::vector<Move> taken = {knight, take, Move(0, 8)};
    EXPECT_EQ(material_loss_along_line(pos, knight, taken), 320);
    EXPECT_EQ(material_loss_along_line(pos, NoMove, taken), 0);
}

}  // namespace
}  // namespace tavofish
