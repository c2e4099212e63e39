/*
 * Tests of choosing a book move: most tests build a one-position JSON book, call choose_book_move
 * with a seeded mt19937_64 and check the move, how often each move comes up, or how far the
 * generator moved. A copy of the generator taken before the call shows what was drawn: an equal
 * copy means no value was drawn, and a copy advanced by discard(1) means exactly one. Frequency
 * tests tally thousands of calls from one fixed seed, so their counts repeat run after run.
 */
#include "engine/book/book_choice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "engine/board/movegen.h"
#include "engine/book/book_test_image.h"
#include "engine/book/json_book.h"

namespace tavofish {
namespace {

using book_test::StartKey;

// A JSON book of one position, moves in the given order.
OpeningBook json_book(const std::string& key, const std::vector<BookMove>& moves) {
    // Only json_index is filled and entries stay empty, so book_moves_for_position takes its JSON
    // path.
    OpeningBook book;
    book.json_index[key] = moves;
    book.name = "test";
    return book;
}

// A rejected move fails the test but the loop goes on, so the position returned is the one reached
// so far.
Position after(const std::vector<std::string>& moves) {
    Position pos;
    for (const std::string& m : moves) EXPECT_TRUE(apply_uci_move(pos, m)) << m;
    return pos;
}

// How often each move is chosen in `draws` draws from one seeded generator.
std::map<std::string, int> tally(const OpeningBook& book, const Position& pos, int variety, int draws) {
    // One generator serves every call, so each call sees fresh values; the fixed seed makes the
    // tally repeat.
    std::mt19937_64 rng(20240611);
    std::map<std::string, int> seen;
    for (int i = 0; i < draws; ++i) ++seen[move_to_uci(choose_book_move(book, pos, variety, rng))];
    return seen;
}

TEST(BookChoice, NoAnswerDrawsNothing) {
    const Position start;
    const Position sicilian = after({"e2e4", "c7c5"});
    struct Case {
        const char* label;
        OpeningBook book;
        Position pos;
    };
    const Case cases[] = {
        {"empty book", OpeningBook{}, start},
        {"position not in the book", json_book(StartKey, {{"e2e4", 5}, {"d2d4", 4}}), sicilian},
        {"only illegal moves", json_book(StartKey, {{"e2e5", 5}, {"e1g1", 4}, {"E2E4", 3}}), start},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::mt19937_64 rng(7), untouched(7);
        // Variety 80 would draw if there were a choice; the equal generator shows that every empty
        // path returns before drawing.
        EXPECT_TRUE(choose_book_move(c.book, c.pos, 80, rng).is_none());
        EXPECT_EQ(rng, untouched);
    }
    EXPECT_TRUE(book_moves_for_position(OpeningBook{}, start).empty());
}

TEST(BookChoice, PlaysTheMostFrequentMoveWithoutDrawing) {
    const Position pos = after({"e2e4", "e7e5"});
    const std::string key = fen_placement_and_side(pos);
    struct Case {
        const char* label;
        std::vector<BookMove> moves;
        int variety;
        const char* expected;
    };
    const Case cases[] = {
        {"variety 0", {{"f1c4", 3}, {"g1f3", 90}, {"b1c3", 20}}, 0, "g1f3"},
        {"negative variety", {{"f1c4", 3}, {"g1f3", 90}}, -5, "g1f3"},
        {"equal counts keep the book's order", {{"b1c3", 9}, {"g1f3", 9}}, 0, "b1c3"},
        {"one legal move among illegal ones", {{"e4e5", 50}, {"g1f3", 1}, {"a1a8", 70}}, 100, "g1f3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::mt19937_64 rng(11), untouched(11);
        EXPECT_EQ(move_to_uci(choose_book_move(json_book(key, c.moves), pos, c.variety, rng)), c.expected);
        EXPECT_EQ(rng, untouched);
    }
}

TEST(BookChoice, DrawIsReproducibleAndUsesOneValue) {
    const Position pos = after({"e2e4", "e7e5"});
    const OpeningBook book =
        json_book(fen_placement_and_side(pos), {{"g1f3", 50}, {"b1c3", 30}, {"f1c4", 20}, {"d2d4", 10}});
    std::mt19937_64 a(99), b(99);
    for (int i = 0; i < 200; ++i) {
        std::mt19937_64 before = a;
        const Move first = choose_book_move(book, pos, 80, a);
        // The same seed gives the same move on each of the 200 calls.
        EXPECT_EQ(first, choose_book_move(book, pos, 80, b));
        // A copy advanced by exactly one value must equal the generator after the call.
        before.discard(1);
        EXPECT_EQ(before, a);
    }
}

TEST(BookChoice, FrequenciesFollowTheVariety) {
    // Two moves with counts 100 and 1: the rare one's share is 1 / (1 + 100^p)
    // with p = max(2 - 0.0225 v, 0.15).
    const Position pos = after({"d2d4", "d7d5"});
    const OpeningBook book = json_book(fen_placement_and_side(pos), {{"a2a3", 1}, {"c2c4", 100}});
    constexpr int Draws = 6000;
    for (int variety : {1, 50, 80, 100, 250}) {
        SCOPED_TRACE(variety);
        const double p = std::max(2.0 - 0.0225 * std::min(variety, 100), 0.15);
        const double expected = 1.0 / (1.0 + std::pow(100.0, p));
        const auto seen = tally(book, pos, variety, Draws);
        // The rare move may never come up at low variety, so a missing tally counts as a share of
        // zero.
        const double share = seen.count("a2a3") ? seen.at("a2a3") / double(Draws) : 0.0;
        EXPECT_NEAR(share, expected, 0.02);
    }
    // Variety 100: about one time in three.
    const auto seen = tally(book, pos, 100, Draws);
    // At variety 100, p = 2 - 2.25 = -0.25 is floored to 0.15; 100^0.15 is about 1.995, so the
    // share is 1 / 2.995, about 0.334.
    EXPECT_NEAR(seen.at("a2a3") / double(Draws), 1.0 / 2.995, 0.02);
}

TEST(BookChoice, DrawsOnlyAmongTheFiveMostPlayed) {
    const Position pos = after({"e2e4", "e7e5"});
    const OpeningBook book = json_book(fen_placement_and_side(pos),
                                       {{"a2a3", 1}, {"g1f3", 6}, {"b1c3", 5}, {"f1c4", 4}, {"d2d4", 3},
                                        {"f2f4", 2}, {"h2h3", 1}});
    const auto seen = tally(book, pos, 100, 3000);
    // Most played first: g1f3 b1c3 f1c4 d2d4 f2f4, then a2a3 and h2h3.
    EXPECT_EQ(seen.size(), 5u);
    EXPECT_EQ(seen.count("f2f4"), 1u);
    EXPECT_EQ(seen.count("h2h3") + seen.count("a2a3"), 0u);
}

TEST(BookChoice, FirstMoveIsDrawnFromTheFirstMoveSet) {
    const Position start;
    const OpeningBook book =
        json_book(StartKey, {{"a2a3", 1000}, {"e2e4", 40}, {"c2c4", 10}, {"g2g3", 5}, {"b2b3", 900}});
    const auto seen = tally(book, start, 80, 3000);
    EXPECT_EQ(seen.count("a2a3") + seen.count("b2b3"), 0u);
    // White's first move in this book matches three members of the first-move set (e2e4, c2c4 and
    // g2g3), so a2a3 and b2b3 are never drawn despite their counts.
    EXPECT_EQ(seen.size(), 3u);
    EXPECT_GT(seen.at("e2e4"), seen.at("c2c4"));

    // Variety 0 ignores the set.
    std::mt19937_64 rng(1);
    // Without a draw, the front of the sorted list wins: a2a3 with 1000.
    EXPECT_EQ(move_to_uci(choose_book_move(book, start, 0, rng)), "a2a3");

    // Fewer than two set members: the whole list is drawn from, and not just
    // its five most played.
    const OpeningBook lone = json_book(StartKey, {{"a2a3", 10}, {"e2e4", 10}, {"b2b3", 10}, {"h2h3", 10},
                                                  {"a2a4", 10}, {"h2h4", 10}});
    // e2e4 is the only set member, so the full list of six is used and the five-move cap does not
    // apply.
    EXPECT_EQ(tally(lone, start, 100, 2000).size(), 6u);
}

TEST(BookChoice, ReturnsTheLegalMoveWithItsFlags) {
    const Position pos = after({"e2e4", "e7e5", "g1f3", "b8c6", "f1c4", "f8c5"});
    std::mt19937_64 rng(3);
    const Move castle = choose_book_move(json_book(fen_placement_and_side(pos), {{"e1g1", 5}}), pos, 80, rng);
    EXPECT_EQ(move_to_uci(castle), "e1g1");
    // Flags come from the generated legal move, not from the book's text.
    EXPECT_TRUE(castle.flags & MoveCastling);

    const Move capture = choose_book_move(json_book(fen_placement_and_side(pos), {{"c4f7", 5}}), pos, 80, rng);
    EXPECT_TRUE(capture.flags & MoveCapture);
}

TEST(BookChoice, BinaryBookIsFoundByItsHashes) {
    const Position pos = after({"e2e4", "c7c5"});
    std::vector<book_test::TestPosition> positions = {{fen_placement_and_side(pos), {{"g1f3", 9}, {"b1c3", 4}}}};
    // Forty filler entries give the binary search several entries to pass through; only the hashes
    // of their keys are used.
    for (int i = 0; i < 40; ++i) positions.push_back({"filler " + std::to_string(i) + " w", {{"a2a3", 1}}});
    OpeningBook book;
    ASSERT_TRUE(parse_binary_book(book, book_test::build_image(positions), "bin"));
    // A JSON index left beside a binary table is never consulted.
    book.json_index[StartKey] = {{"e2e4", 1}};

    const auto moves = book_moves_for_position(book, pos);
    ASSERT_EQ(moves.size(), 2u);
    EXPECT_EQ(moves[0].uci, "g1f3");
    EXPECT_EQ(moves[1].count, 4);
    // The start position has no entry in the binary table, and the JSON entry beside it is not
    // used.
    EXPECT_TRUE(book_moves_for_position(book, Position{}).empty());
}

}  // namespace
}  // namespace tavofish
