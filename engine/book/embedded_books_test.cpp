// The built-in repertoires themselves: what they answer, how deep they go,
// and that every move they hold is legal where it is reached and gives no
// material away by a losing exchange.

#include <gtest/gtest.h>

#include <set>

#include "engine/board/exchange.h"
#include "engine/board/movegen.h"
#include "engine/book/book_choice.h"
#include "engine/book/opening_book.h"

namespace tavofish {
namespace {

// Both built-in books load once per suite into static members that every test shares.
class EmbeddedBooksTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(load_embedded_book(white, true));
        ASSERT_TRUE(load_embedded_book(black, false));
    }

    static Position after(const std::vector<std::string>& moves) {
        Position pos;
        for (const std::string& m : moves) EXPECT_TRUE(apply_uci_move(pos, m)) << m;
        return pos;
    }

    // Counts the distinct book positions reached and the largest ply among them.
    struct Walk {
        std::size_t positions = 0;
        int deepest_ply = 0;
    };

    // Every position the book reaches against any reply: the book's own moves
    // in its positions, every legal move of the opponent in between.
    static Walk walk(const OpeningBook& book, std::vector<std::pair<Position, int>> todo) {
        Walk result;
        std::set<std::string> seen;
        while (!todo.empty()) {
            const auto [pos, ply] = todo.back();
            todo.pop_back();
            const auto book_moves = book_moves_for_position(book, pos);
            // A position without book moves ends the line; positions already counted by placement
            // and side are skipped, so a transposition is walked once.
            if (book_moves.empty() || !seen.insert(fen_placement_and_side(pos)).second) continue;
            ++result.positions;
            result.deepest_ply = std::max(result.deepest_ply, ply);
            const MoveVector legal = legal_moves(pos);
            for (const BookMove& bm : book_moves) {
                auto it = std::find_if(legal.begin(), legal.end(),
                                       [&](const Move& m) { return move_to_uci(m) == bm.uci; });
                EXPECT_NE(it, legal.end()) << position_to_fen(pos) << " " << bm.uci;
                if (it == legal.end()) continue;
                // Each book move must score above -50 on the static exchange value.
                EXPECT_GT(static_exchange_value(pos, *it), -50) << position_to_fen(pos) << " " << bm.uci;
                EXPECT_GT(bm.count, 0);
                const Position next = position_after_move(pos, *it);
                // Every legal reply is followed, so the walk measures coverage against any
                // opponent.
                for (const Move& reply : legal_moves(next)) todo.push_back({position_after_move(next, reply), ply + 2});
            }
        }
        return result;
    }

    static OpeningBook white, black;
};

OpeningBook EmbeddedBooksTest::white;
OpeningBook EmbeddedBooksTest::black;

TEST_F(EmbeddedBooksTest, WhiteOpensWithSeveralFirstMoves) {
    std::set<std::string> first;
    for (const BookMove& m : book_moves_for_position(white, Position{})) first.insert(m.uci);
    for (const char* uci : {"e2e4", "d2d4", "g1f3", "c2c4"}) EXPECT_EQ(first.count(uci), 1u) << uci;

    // With variety the first move varies, and stays within the usual five.
    std::mt19937_64 rng(42);
    std::set<std::string> played;
    for (int i = 0; i < 200; ++i) played.insert(move_to_uci(choose_book_move(white, Position{}, 80, rng)));
    // With variety 80, 200 draws must bring at least three distinct first moves.
    EXPECT_GE(played.size(), 3u);
    for (const std::string& m : played)
        EXPECT_TRUE(m == "e2e4" || m == "d2d4" || m == "g1f3" || m == "g2g3" || m == "c2c4") << m;
}

TEST_F(EmbeddedBooksTest, BlackAnswersTheMainFirstMovesAndTheirFollowUps) {
    for (const char* first : {"e2e4", "d2d4", "c2c4", "g1f3"}) {
        SCOPED_TRACE(first);
        // Black's walk starts at ply 1, after White's first move.
        const Walk w = walk(black, {{after({first}), 1}});
        EXPECT_GE(w.positions, 50u);
        EXPECT_GE(w.deepest_ply, 11);
    }
}

TEST_F(EmbeddedBooksTest, RepertoiresAreLegalAndDeep) {
    for (bool white_side : {true, false}) {
        SCOPED_TRACE(white_side ? "white" : "black");
        std::vector<std::pair<Position, int>> starts;
        const Position start;
        if (white_side)
            starts.push_back({start, 0});
        else
            for (const Move& m : legal_moves(start)) starts.push_back({position_after_move(start, m), 1});
        const Walk w = walk(white_side ? white : black, starts);
        EXPECT_GE(w.positions, 1000u);
        EXPECT_GE(w.deepest_ply, 12);
    }
}

}  // namespace
}  // namespace tavofish
