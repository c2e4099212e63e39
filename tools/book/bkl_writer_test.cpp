/*
 * Tests the book writer against the engine's own reader. Move codes must decode back to the same
 * UCI text. An image built from a small two-position fixture must parse and return its moves most
 * played first. The header, metadata and digest must sit where the writer puts them, and inputs
 * the format cannot hold must be refused.
 */
#include "tools/book/bkl_writer.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/board/movegen.h"
#include "engine/book/book_choice.h"
#include "engine/book/opening_book.h"
#include "tools/book/sha256.h"

namespace tavofish::book_tools {
namespace {

TEST(BookMoveCode, RoundTripsThroughTheEnginesDecoder) {
    // Covers the board corners, a knight move and each of the four promotion letters.
    const char* moves[] = {"a1a1", "e2e4", "h8h1", "g1f3", "e7e8q", "a2a1r", "b7c8b", "h2h1n"};
    for (const char* uci : moves) {
        SCOPED_TRACE(uci);
        const auto code = uci_to_book_move_code(uci);
        ASSERT_TRUE(code.has_value());
        EXPECT_EQ(book_move_to_uci(*code), uci);
    }
    // Wrong lengths, off-board files and ranks, a king or upper-case promotion, and the null move
    // 0000 must all fail.
    const char* malformed[] = {"", "e2e", "e2e4qq", "i2e4", "e9e4", "e7e8k", "e7e8Q", "0000"};
    for (const char* uci : malformed) {
        SCOPED_TRACE(uci);
        EXPECT_FALSE(uci_to_book_move_code(uci).has_value());
    }
}

class BookImageTest : public ::testing::Test {
protected:
    BookImageTest() {
        spec.name = "Test white";
        spec.repertoire_side = "white";
        spec.games_selected = 45;
        spec.extra_metadata = {{"licence", "test \"data\""}};
        Position after_e4;
        apply_uci_move(after_e4, "e2e4");
        apply_uci_move(after_e4, "c7c5");
        // The counts differ from the text order, so the image has to reorder them to d2d4 30, e2e4
        // 10, g1f3 5.
        positions[fen_placement_and_side(start)] = {{"e2e4", 10}, {"d2d4", 30}, {"g1f3", 5}};
        positions[fen_placement_and_side(after_e4)] = {{"g1f3", 7}};
    }

    std::vector<std::uint8_t> build() {
        std::string error;
        auto image = build_book_image(positions, spec, error);
        EXPECT_TRUE(image.has_value()) << error;
        // On failure the test is already marked failed, and the empty vector lets the caller carry
        // on.
        return image.value_or(std::vector<std::uint8_t>{});
    }

    Position start;
    BookPositions positions;
    BookImageSpec spec;
};

TEST_F(BookImageTest, EngineReadsWhatTheWriterWrites) {
    const auto image = build();
    OpeningBook book;
    ASSERT_TRUE(parse_binary_book(book, image, "roundtrip"));
    EXPECT_EQ(book.entries.size(), 2u);
    // Three moves for the start position plus the one reply.
    EXPECT_EQ(book.moves.size(), 4u);

    // Most played first.
    const auto moves = book_moves_for_position(book, start);
    ASSERT_EQ(moves.size(), 3u);
    EXPECT_EQ(moves[0].uci, "d2d4");
    EXPECT_EQ(moves[0].count, 30);
    EXPECT_EQ(moves[1].uci, "e2e4");
    EXPECT_EQ(moves[2].uci, "g1f3");

    Position sicilian = start;
    apply_uci_move(sicilian, "e2e4");
    apply_uci_move(sicilian, "c7c5");
    const auto reply = book_moves_for_position(book, sicilian);
    ASSERT_EQ(reply.size(), 1u);
    EXPECT_EQ(reply[0].uci, "g1f3");
}

TEST_F(BookImageTest, HeaderMetadataAndDigestDescribeTheBook) {
    const auto image = build();
    ASSERT_GE(image.size(), 128u);
    const std::string text(image.begin(), image.end());
    EXPECT_EQ(text.substr(0, 8), "TAVOBKL1");
    EXPECT_NE(text.find("\"format\": \"tavomac-opening-book-bkl-v1\""), std::string::npos);
    EXPECT_NE(text.find("\"repertoireSide\": \"white\""), std::string::npos);
    EXPECT_NE(text.find("\"positionCount\": 2"), std::string::npos);
    EXPECT_NE(text.find("\"licence\": \"test \\\"data\\\"\""), std::string::npos);

    // The entry table starts on a multiple of 8 right after the metadata.
    const std::uint64_t entries_offset = image[56] | image[57] << 8 | image[58] << 16;
    EXPECT_EQ(entries_offset % 8, 0u);
    // Low byte of games_selected, which is 45 in the fixture.
    EXPECT_EQ(image[28], 45);

    // Recomputes the digest over everything after the 128-byte header and compares it with bytes
    // 80 to 111.
    const Sha256Digest digest = sha256({image.data() + 128, image.size() - 128});
    EXPECT_TRUE(std::equal(digest.begin(), digest.end(), image.begin() + 80));
}

TEST_F(BookImageTest, RefusesWhatTheFormatCannotHold) {
    std::string error;
    // An empty map has no position to write.
    EXPECT_FALSE(build_book_image({}, spec, error).has_value());
    // This key goes straight into the map without any FEN check; the move a1a9 has no rank 9, and
    // the error must name it.
    positions["8/8/8/8/8/8/8/K6k w"] = {{"a1a9", 1}};
    EXPECT_FALSE(build_book_image(positions, spec, error).has_value());
    EXPECT_NE(error.find("a1a9"), std::string::npos);
}

}  // namespace
}  // namespace tavofish::book_tools
