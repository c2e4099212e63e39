/*
 * Checks the JSON string reader, the JSON index reader and the file loader that picks a reader by
 * the path's ending, case by case. Each refusal starts from a book that already holds other
 * contents and asserts they survive, because the readers change a book only on success. Lookups
 * use book_moves_for_position with a default Position, which these tests expect to find the
 * StartKey entry. File tests work in a per-process temporary folder that the fixture creates and
 * removes.
 */
#include "engine/book/json_book.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <limits>

#include "engine/book/book_choice.h"
#include "engine/book/book_test_image.h"

namespace tavofish {
namespace {

namespace fs = std::filesystem;

using book_test::StartKey;

// Each end value counts the closing quote. In the first case four blanks, the opening quote at 4,
// e2e4 at 5 to 8 and the closing quote at 9 leave pos at 10. The eight two-character escapes plus
// two quotes give 18, and the UTF-8 case is 1 + 3 + 2 + 2 + 2 + 1 = 11 bytes.
TEST(JsonString, DecodesTheSimpleEscapes) {
    struct Case {
        const char* label;
        std::string text;
        bool ok;
        std::string value;
        std::size_t end;
    };
    const Case cases[] = {
        {"plain after blanks", " \t\r\n\"e2e4\" rest", true, "e2e4", 10},
        {"every escape", R"("\"\\\/\b\f\n\r\t")", true, "\"\\/\b\f\n\r\t", 18},
        {"UTF-8 passes unchanged", "\"int\xc3\xa9gr\xc3\xa9\"", true, "int\xc3\xa9gr\xc3\xa9", 11},
        {"unicode escape", R"("\u0041")", false, "", 0},
        {"unknown escape", R"("\x")", false, "", 0},
        {"no opening quote", "e2e4\"", false, "", 0},
        {"text ends inside", "\"e2e4", false, "", 0},
        {"text ends after a backslash", "\"e2\\", false, "", 0},
        {"only blanks", "   ", false, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::size_t pos = 0;
        // Value and pos are checked only on success, so nothing here fixes what a failed read
        // leaves in them.
        std::string value = "untouched";
        EXPECT_EQ(read_json_string(c.text, pos, value), c.ok);
        if (c.ok) {
            EXPECT_EQ(value, c.value);
            EXPECT_EQ(pos, c.end);
        }
    }
}

// The book a reader is given already holds a binary table, so that a
// refusal can be seen to leave it as it was.
class JsonBookTest : public ::testing::Test {
protected:
    // One default entry makes the book non-empty through its binary table alone, so
    // expect_previous can see whether any JSON contents were added.
    static OpeningBook previous_book() {
        OpeningBook book;
        book.name = "previous";
        book.entries.resize(1);
        book.moves.resize(1);
        return book;
    }
    static void expect_previous(const OpeningBook& book) {
        EXPECT_EQ(book.name, "previous");
        EXPECT_EQ(book.entries.size(), 1u);
        EXPECT_TRUE(book.json_index.empty());
    }
    OpeningBook book = previous_book();
};

// The "name" member is ignored, because the book takes its name from the argument. The later
// "index" nested under "after" does not empty the result, which still holds 2 positions.
TEST_F(JsonBookTest, ReadsTheIndexAndReplacesABinaryBook) {
    const std::string text = R"({"name": "mine", "index": {
        ")" + StartKey + R"(": {"e2e4": 12, "d2d4": 12, "g1f3": 3},
        "some/other w": {"a2a3": 1}
      }, "after": {"index": {}}})";
    ASSERT_TRUE(parse_json_book(book, text, "book.json"));
    EXPECT_EQ(book.name, "book.json");
    EXPECT_TRUE(book.entries.empty());
    EXPECT_TRUE(book.moves.empty());
    EXPECT_FALSE(book.empty());
    ASSERT_EQ(book.json_index.size(), 2u);

    const auto moves = book_moves_for_position(book, Position{});
    ASSERT_EQ(moves.size(), 3u);
    EXPECT_EQ(moves[0].uci, "e2e4");  // text order, even among equal counts
    EXPECT_EQ(moves[1].uci, "d2d4");
    EXPECT_EQ(moves[2].count, 3);
}

// Truncation is kept only at a boundary: text cut after a complete position, or inside a
// position's moves, keeps what was read. Text ending inside a string or after a colon refuses the
// whole book. Counts must be bare digits. Move text is not checked as UCI, so "e2\ne4" is kept.
// Positions with empty move objects do not count.
TEST_F(JsonBookTest, FollowsTheScannerRules) {
    struct Case {
        const char* label;
        std::string text;
        std::size_t positions;  // 0: refused
    };
    const std::string key = "\"" + StartKey + "\"";
    const Case cases[] = {
        {"commas optional", "{\"index\":{" + key + ":{\"e2e4\":1 \"d2d4\":2} \"k2 w\":{\"a2a3\":1}}}", 2},
        {"cut off after one position", "{\"index\":{" + key + ":{\"e2e4\":1}, \"k2 w\": {\"a2", 0},
        {"cut off after a complete position", "{\"index\":{" + key + ":{\"e2e4\":1},", 1},
        {"cut off inside a position's moves", "{\"index\":{" + key + ":{\"e2e4\":1", 1},
        {"move with a newline escape", "{\"index\":{" + key + ":{\"e2\\ne4\":1}}}", 1},
        {"empty move objects only", "{\"index\":{" + key + ":{}, \"k2 w\":{}}}", 0},
        {"empty index", "{\"index\":{}}", 0},
        {"no quoted index word", "{index:{" + key + ":{\"e2e4\":1}}}", 0},
        {"no brace after index", "{\"index\": [" + key + "]}", 0},
        {"six characters", "\"index", 0},
        {"signed count", "{\"index\":{" + key + ":{\"e2e4\":-1}}}", 0},
        {"quoted count", "{\"index\":{" + key + ":{\"e2e4\":\"1\"}}}", 0},
        {"fraction", "{\"index\":{" + key + ":{\"e2e4\":1.5}}}", 0},
        {"exponent", "{\"index\":{" + key + ":{\"e2e4\":1e3}}}", 0},
        {"unicode escape in a move", "{\"index\":{" + key + ":{\"e2e\\u0034\":1}}}", 0},
        {"unicode escape in a key", "{\"index\":{\"\\u0041 w\":{\"e2e4\":1}}}", 0},
        {"key without colon", "{\"index\":{" + key + " {\"e2e4\":1}}}", 0},
        {"key with a list", "{\"index\":{" + key + ":[\"e2e4\"]}}", 0},
        {"move without count", "{\"index\":{" + key + ":{\"e2e4\"}}}", 0},
        {"text ends after a colon", "{\"index\":{" + key + ":{\"e2e4\":", 0},
        {"quoted index word as an earlier value", "{\"a\":\"index\",\"b\":{\"c\":1},\"index\":{" + key +
                                                      ":{\"e2e4\":1}}}", 0},
    };
    // The last case shows that the first quoted "index" is taken even when it is a value. No brace
    // follows it, so the book is refused instead of the real member being found.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        OpeningBook target = previous_book();
        const bool ok = parse_json_book(target, c.text, "t");
        EXPECT_EQ(ok, c.positions > 0);
        if (ok)
            EXPECT_EQ(target.json_index.size(), c.positions);
        else
            expect_previous(target);
    }
}

// The key appears three times. The empty first object is skipped, the second supplies d2d4, and
// the third is ignored because the key is already taken.
TEST_F(JsonBookTest, FirstOccurrenceOfAKeyWins) {
    const std::string key = "\"" + StartKey + "\"";
    ASSERT_TRUE(parse_json_book(book, "{\"index\":{" + key + ":{}," + key + ":{\"d2d4\":5}," + key +
                                          ":{\"e2e4\":9}}}", "t"));
    const auto moves = book_moves_for_position(book, Position{});
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0].uci, "d2d4");  // an empty object adds nothing, so it does not claim the key
}

// 18446744073709551617 is 2^64 + 1, which is beyond even an unsigned 64-bit value, and it is
// clamped to the int64 maximum. 9223372036854775806 stays one below that maximum, so clamping
// begins only above the limit.
TEST_F(JsonBookTest, HugeCountsSaturate) {
    const std::string key = "\"" + StartKey + "\"";
    ASSERT_TRUE(parse_json_book(book, "{\"index\":{" + key + ":{\"e2e4\":18446744073709551617,"
                                          "\"d2d4\":9223372036854775807, \"g1f3\":9223372036854775806}}}", "t"));
    const auto moves = book_moves_for_position(book, Position{});
    ASSERT_EQ(moves.size(), 3u);
    constexpr auto Max = std::numeric_limits<std::int64_t>::max();
    EXPECT_EQ(moves[0].count, Max);
    EXPECT_EQ(moves[1].count, Max);
    EXPECT_EQ(moves[2].count, Max - 1);
}

// Files: the reader is chosen by the ending, and only regular files of a
// bounded size are read.
class BookFileTest : public ::testing::Test {
protected:
    BookFileTest() {
        // The process id keeps test processes that run at the same time from sharing or deleting
        // each other's folder.
        dir = fs::temp_directory_path() / ("tavo-book-test-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        book.name = "previous";
        book.json_index["previous key"] = {{"e2e4", 1}};
    }
    ~BookFileTest() override { fs::remove_all(dir); }

    std::string write(const std::string& name, const std::string& bytes) {
        const fs::path path = dir / name;
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before its path is returned.
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }
    void expect_unchanged() {
        EXPECT_EQ(book.name, "previous");
        EXPECT_EQ(book.json_index.count("previous key"), 1u);
    }

    fs::path dir;
    OpeningBook book;
};

// Only the final ending decides: ".bkl" in any letter case selects the binary reader, while
// "book.bkl.json" and a bare "bkl" go to the JSON reader. Which table is filled shows which reader
// ran, and the loaded book is named by its full path.
TEST_F(BookFileTest, ChoosesTheReaderByTheEnding) {
    const auto image = book_test::build_image({{StartKey, {{"e2e4", 3}}}});
    const std::string binary(image.begin(), image.end());
    const std::string json = "{\"index\":{\"" + StartKey + "\":{\"d2d4\":1}}}";

    struct Case {
        const char* name;
        const std::string* bytes;
        bool binary_read;
    };
    const Case cases[] = {
        {"book.bkl", &binary, true},
        {"BOOK.BKL", &binary, true},
        {"book.Bkl", &binary, true},
        {"book.json", &json, false},
        {"book.bkl.json", &json, false},
        {"bkl", &json, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpeningBook fresh;
        const std::string path = write(c.name, *c.bytes);
        ASSERT_TRUE(load_book_file(fresh, path));
        EXPECT_EQ(fresh.name, path);
        EXPECT_EQ(fresh.entries.empty(), !c.binary_read);
        EXPECT_EQ(fresh.json_index.empty(), c.binary_read);
    }
    // The wrong reader for the contents refuses the file.
    EXPECT_FALSE(load_book_file(book, write("image.json", binary)));
    EXPECT_FALSE(load_book_file(book, write("text.bkl", json)));
    expect_unchanged();
}

// The empty path, a missing file of either ending and the folder itself all fail like a missing
// file, and a file of MaxBookFileBytes + 1 fails on its size alone. The small file passes with
// 1000 trailing spaces, so blanks after the index are accepted.
TEST_F(BookFileTest, RefusesWhatIsNotASmallRegularFile) {
    const std::string json = "{\"index\":{\"" + StartKey + "\":{\"d2d4\":1}}}";
    const std::string fifo = (dir / "pipe.json").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string huge = write("huge.json", json);
    fs::resize_file(huge, MaxBookFileBytes + 1);  // sparse: costs no disk
    const std::string small = write("small.json", json + std::string(1000, ' '));

    const std::string refused[] = {
        (dir / "missing.json").string(),
        (dir / "missing.bkl").string(),
        dir.string(),
        "",
        fifo,  // would block forever without the file-type check
        "/dev/zero",  // would never end without it
        huge,
    };
    for (const std::string& path : refused) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(load_book_file(book, path));
        expect_unchanged();
    }
    EXPECT_TRUE(load_book_file(book, small));
}

}  // namespace
}  // namespace tavofish
