/*
 * Checks the key hashes against published FNV-1a values, the decoding of move codes, and the
 * binary reader against a small image from build_image that is spoiled one field at a time. Every
 * refused image must leave the fixture's book as it was. A second group shows fields the reader
 * accepts without checking, and the last test loads the two books compiled into the program.
 */
#include "engine/book/opening_book.h"

#include <gtest/gtest.h>

#include <functional>

#include "engine/book/book_choice.h"
#include "engine/book/book_test_image.h"

namespace tavofish {
namespace {

using namespace book_test;

using book_test::StartKey;
using book_test::AfterE4Key;

// An empty key hashes to the FNV offset basis in both directions. Reversing "foobar" gives
// "raboof", so the reverse hash of one equals the forward hash of the other.
TEST(BookKeyHash, IsFnv1a64ForwardAndReversed) {
    // Published FNV-1a 64 values.
    EXPECT_EQ(book_key_hash(""), 0xcbf29ce484222325ull);
    EXPECT_EQ(book_key_hash("a"), 0xaf63dc4c8601ec8cull);
    EXPECT_EQ(book_key_hash("foobar"), 0x85944171f73967e8ull);
    EXPECT_EQ(book_reverse_key_hash("raboof"), 0x85944171f73967e8ull);
    EXPECT_EQ(book_reverse_key_hash(""), book_key_hash(""));
    // Bytes are taken unsigned: the "é" of a name hashes like its UTF-8 bytes.
    EXPECT_EQ(book_key_hash("\xc3\xa9"), book_reverse_key_hash("\xa9\xc3"));
}

// Because << binds tighter than |, 12 | 28 << 6 means from 12 (e2: rank index 1 times 8, plus file
// 4) to 28 (e4). Likewise 52 and 60 are e7 and e8. Code 0 decodes to a1a1, so equal squares are
// not refused. Bit 15 lies outside the three promotion bits.
TEST(BookMoveCode, DecodesSquaresAndPromotions) {
    struct Case {
        std::uint16_t code;
        const char* uci;
    };
    const Case cases[] = {
        {0, "a1a1"},
        {12 | 28 << 6, "e2e4"},
        {63 | 7 << 6, "h8h1"},
        {52 | 60 << 6 | 1 << 12, "e7e8q"},
        {52 | 60 << 6 | 2 << 12, "e7e8r"},
        {52 | 60 << 6 | 3 << 12, "e7e8b"},
        {52 | 60 << 6 | 4 << 12, "e7e8n"},
        {52 | 60 << 6 | 5 << 12, ""},
        {52 | 60 << 6 | 7 << 12, ""},
        {static_cast<std::uint16_t>(12 | 28 << 6 | 1 << 15), "e2e4"},  // bit 15 is not read
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.uci);
        EXPECT_EQ(book_move_to_uci(c.code), c.uci);
    }
}

// A valid two-position image and a book that already holds other contents,
// so that every refusal can be seen to leave the book as it was.
class BinaryBookTest : public ::testing::Test {
protected:
    // The image holds three move records in all. The book starts with a JSON index and no table,
    // so a successful load must both fill the table and clear the index.
    BinaryBookTest() {
        image = build_image({{StartKey, {{"e2e4", 50}, {"d2d4", 40}}}, {AfterE4Key, {{"c7c5", 9}}}});
        book.name = "previous";
        book.json_index["previous key"] = {{"e2e4", 1}};
    }

    void expect_unchanged() {
        EXPECT_EQ(book.name, "previous");
        EXPECT_EQ(book.json_index.size(), 1u);
        EXPECT_TRUE(book.entries.empty());
        EXPECT_TRUE(book.moves.empty());
    }

    Bytes image;
    OpeningBook book;
};

TEST_F(BinaryBookTest, LoadsAValidImageAndClearsTheJsonIndex) {
    ASSERT_TRUE(parse_binary_book(book, image, "loaded"));
    EXPECT_EQ(book.name, "loaded");
    EXPECT_TRUE(book.json_index.empty());
    EXPECT_EQ(book.entries.size(), 2u);
    ASSERT_EQ(book.moves.size(), 3u);
    EXPECT_FALSE(book.empty());

    const auto moves = book_moves_for_position(book, Position{});
    ASSERT_EQ(moves.size(), 2u);
    EXPECT_EQ(moves[0].uci, "e2e4");
    EXPECT_EQ(moves[0].count, 50);
    EXPECT_EQ(moves[1].uci, "d2d4");
}

// The move table ends at the image's last byte, so a move count of 4 or dropping one byte each
// push it past the end. 0xffffffff entries times 24 bytes fits in 64 bits and is simply larger
// than the image. An offset of 2^64 - 8 fails the offset-against-size test before any subtraction.
// Moves placed at 128, where the metadata starts, come before the entries.
TEST_F(BinaryBookTest, RefusesEachMalformedImageAndKeepsTheBook) {
    const std::size_t size = image.size();
    // Offsets are read once from the valid image, and the lambdas capture them by value.
    const std::size_t entries_at = get(image, EntriesOffsetAt, 8);
    const std::size_t moves_at = get(image, MovesOffsetAt, 8);
    struct Case {
        const char* label;
        std::function<void(Bytes&)> spoil;
    };
    const Case cases[] = {
        {"127 bytes", [](Bytes& b) { b.resize(127); }},
        {"empty", [](Bytes& b) { b.clear(); }},
        {"bad magic", [](Bytes& b) { b[7] = '2'; }},
        {"version 2", [](Bytes& b) { put(b, VersionAt, 2, 2); }},
        {"header size 64", [](Bytes& b) { put(b, HeaderSizeAt, 64, 2); }},
        {"entry record size 16", [](Bytes& b) { put(b, EntryRecordSizeAt, 16, 4); }},
        {"move record size 4", [](Bytes& b) { put(b, MoveRecordSizeAt, 4, 4); }},
        {"metadata offset past the end", [=](Bytes& b) { put(b, MetadataOffsetAt, size + 1, 8); }},
        {"metadata length past the end", [=](Bytes& b) { put(b, MetadataLengthAt, size, 8); }},
        {"metadata length that wraps", [](Bytes& b) { put(b, MetadataLengthAt, ~0ull, 8); }},
        {"entries offset past the end", [=](Bytes& b) { put(b, EntriesOffsetAt, size + 1, 8); }},
        {"entries offset that wraps", [](Bytes& b) { put(b, EntriesOffsetAt, ~0ull - 7, 8); }},
        {"too many entries", [](Bytes& b) { put(b, EntryCountAt, 0xffffffff, 4); }},
        {"moves offset past the end", [=](Bytes& b) { put(b, MovesOffsetAt, size + 8, 8); }},
        {"too many moves", [](Bytes& b) { put(b, MoveCountAt, 4, 4); }},
        {"truncated move table", [](Bytes& b) { b.pop_back(); }},
        {"moves before the entries", [](Bytes& b) { put(b, MovesOffsetAt, 128, 8); }},
        {"no format tag", [](Bytes& b) { b[128 + 20] = 'X'; }},
        {"no entries", [](Bytes& b) { put(b, EntryCountAt, 0, 4); }},
        {"equal keys", [=](Bytes& b) {
             // Copying the first entry's 16 hash bytes over the second makes the keys equal, which
             // the strict ascending order refuses. The swap below makes them descend, and the next
             // case ties the forward hash while setting the reverse hashes to the maximum and then
             // 0.
             std::copy(b.begin() + entries_at, b.begin() + entries_at + 16, b.begin() + entries_at + 24);
         }},
        {"descending keys", [=](Bytes& b) {
             std::swap_ranges(b.begin() + entries_at, b.begin() + entries_at + 16, b.begin() + entries_at + 24);
         }},
        {"equal forward hash, descending reverse hash", [=](Bytes& b) {
             std::copy(b.begin() + entries_at, b.begin() + entries_at + 8, b.begin() + entries_at + 24);
             put(b, entries_at + 8, ~0ull, 8);
             put(b, entries_at + 32, 0, 8);
         }},
        {"move range past the table", [=](Bytes& b) { put(b, entries_at + 20, 4, 2); }},
        {"first move past the table", [=](Bytes& b) { put(b, entries_at + 16, 4, 4); put(b, entries_at + 20, 0, 2); }},
        {"promotion value 5", [=](Bytes& b) { put(b, moves_at + 8, code("e2e4") | 5 << 12, 2); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Each spoiler works on a fresh copy, so only its own change is tested.
        Bytes spoiled = image;
        c.spoil(spoiled);
        EXPECT_FALSE(parse_binary_book(book, spoiled, "spoiled"));
        expect_unchanged();
    }
}

// The digest is not verified, and the format tag is found as a bare substring even inside other
// text. Padding bytes are stored as zero whatever the image holds, as the loops below check.
TEST_F(BinaryBookTest, AcceptsWhatTheReaderDoesNotCheck) {
    const std::size_t entries_at = get(image, EntriesOffsetAt, 8);
    const std::size_t moves_at = get(image, MovesOffsetAt, 8);
    struct Case {
        const char* label;
        std::function<void(Bytes&)> change;
    };
    const Case cases[] = {
        {"wrong digest", [](Bytes& b) { b[DigestAt] ^= 0xff; }},
        {"format tag inside another string", [](Bytes& b) {
             const std::string text = "{\"note\": \"xtavomac-opening-book-bkl-v1x\"}";
             std::fill(b.begin() + 128, b.begin() + 128 + get(b, MetadataLengthAt, 8), ' ');
             std::copy(text.begin(), text.end(), b.begin() + 128);
         }},
        {"empty last position at the end of the table", [=](Bytes& b) {
             // The second entry in key order becomes an empty range at the table's end.
             put(b, entries_at + 24 + 16, 3, 4);
             // A first move of 3 with a count of 0 passes, because the range check is first_move >
             // move_count and 3 equals the three records.
             put(b, entries_at + 24 + 20, 0, 2);
         }},
        {"padding bytes set", [=](Bytes& b) { b[entries_at + 22] = 0xff; b[moves_at + 2] = 0xff; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Bytes changed = image;
        c.change(changed);
        OpeningBook fresh;
        ASSERT_TRUE(parse_binary_book(fresh, changed, "changed"));
        for (const BookEntry& e : fresh.entries) EXPECT_EQ(e.padding, 0);
        for (const BookMoveRecord& m : fresh.moves) EXPECT_EQ(m.padding, 0);
    }
}

// Each embedded book must validate and hold at least 1000 positions, under the names set in
// opening_book.h.
TEST(EmbeddedBooks, LoadUnderTheirNames) {
    OpeningBook white, black;
    ASSERT_TRUE(load_embedded_book(white, true));
    ASSERT_TRUE(load_embedded_book(black, false));
    EXPECT_EQ(white.name, "TavoBook Blancs intégré");
    EXPECT_EQ(black.name, "TavoBook Noirs intégré");
    EXPECT_TRUE(white.json_index.empty());
    EXPECT_GE(white.entries.size(), 1000u);
    EXPECT_GE(black.entries.size(), 1000u);
}

}  // namespace
}  // namespace tavofish
