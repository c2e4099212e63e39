#include "engine/choice/move_predicates.h"

#include <gtest/gtest.h>

#include <memory>

#include "engine/board/judge_test_support.h"

namespace tavofish {
namespace {

using namespace testing_support;

using Alternative = Move (*)(Searcher&, const Position&, const Move&);

// Each case names the chosen move and the alternative expected ("" for none).
void expect_alternatives(Alternative rule, std::initializer_list<JudgeCase<const char*>> cases) {
    auto searcher = std::make_unique<Searcher>();
    for (const JudgeCase<const char*>& c : cases) {
        SCOPED_TRACE(c.label);
        const Position pos = from_fen(c.fen);
        const Move found = rule(*searcher, pos, find_move(pos, c.uci_move));
        EXPECT_EQ(found.is_none() ? std::string() : move_to_uci(found), c.expected);
    }
    EXPECT_TRUE(rule(*searcher, Position(), NoMove).is_none());
    // A move read from a damaged book may point off the board.
    EXPECT_TRUE(rule(*searcher, Position(), Move(12, 64)).is_none());
    EXPECT_TRUE(rule(*searcher, Position(), Move(70, 20)).is_none());
    EXPECT_TRUE(rule(*searcher, Position(), Move(20, 28)).is_none());  // e3 is empty
}

TEST(MovePredicates, SafePawnCaptureInsteadOfPush) {
    expect_alternatives(safe_pawn_capture_instead_of_push, {
        {"e7 check drops the pawn, exf7 wins one", "3k4/5p2/4P3/8/8/8/8/6K1 w - - 0 1", "e6e7", "e6f7"},
        {"the king guards e7: the push hangs nothing", "3k4/5p2/4PK2/8/8/8/8/8 w - - 0 1", "e6e7", ""},
        {"the chosen move is already the capture", "3k4/5p2/4P3/8/8/8/8/6K1 w - - 0 1", "e6f7", ""},
        {"mirrored for Black", "6k1/8/8/8/8/4p3/5P2/3K4 b - - 0 1", "e3e2", "e3f2"},
    });
}

// Both sides have played d- and e-pawn moves; the king's knight is home.
constexpr char CentreOpened[] = "rnbqkbnr/ppp2ppp/4p3/3p4/3P4/4P3/PPP2PPP/RNBQKBNR w KQkq - 0 3";
constexpr char Italian[] = "r1bqk1nr/pppp1ppp/2n5/2b1p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4";

TEST(MovePredicates, OpeningDevelopmentAlternative) {
    expect_alternatives(opening_development_alternative, {
        {"a3 with both centre pawns moved: Nf3", CentreOpened, "a2a3", "g1f3"},
        {"no enemy queen to fear", "rnb1kbnr/ppp2ppp/4p3/3p4/3P4/4P3/PPP2PPP/RNBQKBNR w KQkq - 0 3", "a2a3", ""},
        {"mirrored: a6 gives way to Nf6", "rnbqkbnr/ppp2ppp/4p3/3p4/3P4/4P3/PPP2PPP/RNBQKBNR b KQkq - 0 3",
         "a7a6", "g8f6"},
        {"the fianchetto square is the bishop's only way out",
         "rnbqkbnr/pppppppp/8/8/8/5NPP/PPPPPP2/RNBQKB1R w KQkq - 0 3", "a2a3", "f1g2"},
        {"bishop and knight out: castle", Italian, "a2a3", "e1g1"},
        {"mirrored: castle", "rnbqk2r/pppp1ppp/5n2/2b1p3/2B1P3/2N5/PPPP1PPP/R1BQK1NR b KQkq - 4 4", "a7a6",
         "e8g8"},
        {"the king has already castled",
         "r1bqk2r/pppp1ppp/2n2n2/2b1p3/2B1P3/2NP1N2/PPP2PPP/R1BQ1RK1 w kq - 0 6", "a2a3", ""},
        {"a centre pawn under attack must move",
         "rnbqkbnr/pp3ppp/4p3/2pp4/3P4/4P3/PPP2PPP/RNBQKBNR w KQkq - 0 4", "d4c5", ""},
        {"a checking move keeps its purpose",
         "rnbqkbnr/ppp2ppp/4p3/3p4/3P4/4P3/PPP2PPP/RNBQKBNR w KQkq - 0 3", "f1b5", ""},
    });
}

}  // namespace
}  // namespace tavofish
