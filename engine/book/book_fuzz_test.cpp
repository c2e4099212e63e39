// Random and mutated inputs for both book readers: a bounded number of cases
// from a fixed seed, so a failure always reproduces. The sanitizer build runs
// the same cases and turns any out-of-bounds read into a failure.

#include <gtest/gtest.h>

#include <random>

#include "engine/book/book_choice.h"
#include "engine/book/book_test_image.h"
#include "engine/book/json_book.h"

namespace tavofish {
namespace {

using book_test::Bytes;

constexpr int Cases = 3000;

using book_test::StartKey;
using book_test::AfterE4Key;

// Whatever a reader accepted must be usable: sorted keys, ranges inside the
// move table, and lookups and draws that stay in bounds.
void expect_sound(const OpeningBook& book) {
    for (std::size_t i = 0; i < book.entries.size(); ++i) {
        const BookEntry& e = book.entries[i];
        ASSERT_LE(std::uint64_t(e.first_move) + e.move_count, book.moves.size());
        if (i > 0) {
            const BookEntry& p = book.entries[i - 1];
            ASSERT_TRUE(p.key_hash < e.key_hash || (p.key_hash == e.key_hash && p.reverse_key_hash < e.reverse_key_hash));
        }
    }
    for (const BookMoveRecord& m : book.moves) ASSERT_FALSE(book_move_to_uci(m.move_code).empty());
    std::mt19937_64 rng(5);
    Position pos;
    book_moves_for_position(book, pos);
    choose_book_move(book, pos, 100, rng);
}

TEST(BookFuzz, BinaryReaderSurvivesMutatedImages) {
    const Bytes valid = book_test::build_image({{StartKey, {{"e2e4", 50}, {"d2d4", 40}, {"c2c4", 5}}},
                                                {AfterE4Key, {{"c7c5", 9}, {"e7e5", 8}}},
                                                {"8/8/8/8/8/8/8/K6k w", {{"a1a2", 1}}}});
    std::mt19937_64 rng(0x7a5b0c);
    // Values that sit on the edges of the size checks.
    const std::uint64_t edges[] = {0, 1, 7, 8, 24, 127, 128, valid.size() - 1, valid.size(), valid.size() + 1,
                                   0xffffffffull, 0x100000000ull, ~0ull, ~0ull - 23, 1ull << 63};
    const std::size_t fields[] = {12, 16, 20, 40, 48, 56, 64};
    int accepted = 0;
    for (int i = 0; i < Cases; ++i) {
        Bytes image = valid;
        switch (rng() % 4) {
            case 0:  // a header field set to an edge value
                book_test::put(image, fields[rng() % std::size(fields)], edges[rng() % std::size(edges)],
                               rng() % 2 ? 8 : 4);
                break;
            case 1:  // a few random bytes anywhere
                for (int k = 1 + rng() % 6; k > 0; --k) image[rng() % image.size()] = std::uint8_t(rng());
                break;
            case 2:  // truncated or extended
                image.resize(rng() % (image.size() + 64), std::uint8_t(rng()));
                break;
            default:  // pure noise, sometimes behind a valid magic
                image.assign(rng() % 600, 0);
                for (auto& b : image) b = std::uint8_t(rng());
                if (image.size() >= 8 && rng() % 2) std::copy(BookMagic, BookMagic + 8, image.begin());
        }
        SCOPED_TRACE(i);
        OpeningBook book;
        if (parse_binary_book(book, image, "fuzz")) {
            ++accepted;
            expect_sound(book);
        }
    }
    EXPECT_GT(accepted, 0);  // some mutations leave a valid book, so the checks above ran
}

TEST(BookFuzz, JsonReaderSurvivesMutatedText) {
    const std::string valid = "{\"name\": \"x\", \"index\": {\n  \"" + StartKey +
                              "\": {\"e2e4\": 12, \"d2d4\": 7},\n  \"" + AfterE4Key +
                              "\": {\"c7c5\": 3, \"e7\\/e5\": 99999999999999999999999}\n}}";
    const std::string significant = "{}[]:,\"\\ \t\n0123456789ubnrtfx/-.e";
    std::mt19937_64 rng(0x15b00c);
    int accepted = 0;
    for (int i = 0; i < Cases; ++i) {
        std::string text = valid;
        for (int k = 1 + rng() % 4; k > 0; --k) {
            const std::size_t at = rng() % (text.size() + 1);
            const char c = rng() % 3 ? significant[rng() % significant.size()] : char(rng());
            switch (rng() % 3) {
                case 0: if (at < text.size()) text[at] = c; break;
                case 1: text.insert(text.begin() + at, c); break;
                default: text.resize(at);
            }
        }
        SCOPED_TRACE(text);
        OpeningBook book;
        if (parse_json_book(book, text, "fuzz")) {
            ++accepted;
            EXPECT_FALSE(book.json_index.empty());
            for (const auto& [key, moves] : book.json_index) EXPECT_FALSE(moves.empty());
            expect_sound(book);
        }
    }
    EXPECT_GT(accepted, 0);
}

}  // namespace
}  // namespace tavofish
